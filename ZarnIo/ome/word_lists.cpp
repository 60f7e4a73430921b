// Word lookup shared by the unit symbols and the enumerations.
#include "ZarnIo/ome/word_lists.h"

#include <cstring>

namespace Ome {

const char* const* find_word(const char* const* list, const Json::Value& v)
{
    const std::string* text = v.if_string();
    const char* const* entry = list;
    if (text == nullptr) {
        while (*entry != nullptr)
            ++entry;
        return entry;
    }
    for (; *entry != nullptr; ++entry) {
        // Equal length first: a string with a zero byte inside never matches.
        if (std::strlen(*entry) == text->size() && std::memcmp(*entry, text->data(), text->size()) == 0)
            break;
    }
    return entry;
}

}  // namespace Ome
