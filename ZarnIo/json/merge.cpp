// Filling one JSON object with what it lacks from another.
#include "ZarnIo/JsonProp.h"

namespace Json {

void merge(const Object& from, Object& into)
{
    for (const auto& member : from) {
        auto found = into.find(member.first);
        if (found == into.end()) {
            into.emplace_hint(found, member);
            continue;
        }
        const Object* inner_from = member.second.if_object();
        Object* inner_into = found->second.if_object();
        if (inner_from != nullptr && inner_into != nullptr)
            merge(*inner_from, *inner_into);
    }
}

}  // namespace Json
