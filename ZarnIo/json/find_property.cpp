// Properties named by '/'-separated paths inside property trees, and
// merging one JSON object into another.
#include <charconv>

#include "ZarnIo/JsonProp.h"
#include "ZarnIo/error/element_types.h"
#include "ZarnIo/json/char_classes.h"

namespace Json {

namespace {

// An element index as unsigned stream extraction reads it (leading blanks,
// an optional '+', digits, anything after them ignored, no overflow), except
// that a '-' finds nothing: extraction would wrap "-1" to 4294967295.
bool read_index(const std::string& text, unsigned& index)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end && is_space(*p))
        ++p;
    if (p != end && *p == '+')
        ++p;
    return std::from_chars(p, end, index).ec == std::errc();
}

struct Split {
    std::string head;
    std::string rest;
    bool has_rest;
};

Split split_path(const std::string& path)
{
    const std::size_t slash = path.find('/');
    if (slash == std::string::npos)
        return {path, std::string(), false};
    return {path.substr(0, slash), path.substr(slash + 1), true};
}

// P is ZProp or const ZProp; the non-const typed access unshares what the
// walk enters.
template <class P>
using Found = std::pair<P*, std::string>;

template <class P>
Found<P> walk(P& property, const std::string& path);

template <class P, class S>
Found<P> struct_step(S& members, const std::string& path)
{
    const Split split = split_path(path);
    auto member = members.find(split.head);
    if (member == members.end())
        return {nullptr, std::string()};
    if (!split.has_rest)
        return {&member->second, std::string()};
    return walk<P>(member->second, split.rest);
}

// The element of an array (cells or structs) that the index text names, or
// null.
template <class A>
auto* element_at(A& array, const std::string& index_text)
{
    unsigned index = 0;
    auto& storage = *static_cast<std::conditional_t<std::is_const<A>::value,
                                                    const std::vector<typename A::value_type>,
                                                    std::vector<typename A::value_type>>*>(&array);
    using Element = std::remove_reference_t<decltype(storage[0])>;
    if (!read_index(index_text, index) || index >= array.get_count() || index >= storage.size())
        return static_cast<Element*>(nullptr);
    return &storage[index];
}

// Arrays of numbers, logicals and text are leaves of a path.
bool is_plain_array(int code)
{
    using Plain = Zarn::join_t<Zarn::real_element_types, Zarn::type_list<bool, ZPropstring>>;
    return (code & ZARN_DT_ARRAY) != 0 && Zarn::has_code(Plain{}, code & ~ZARN_DT_ARRAY);
}

template <class P>
Found<P> walk(P& property, const std::string& path)
{
    const int code = property.get_id();
    if (code == ZARN_DT_STRUCT)
        return struct_step<P>(property.template get_as<ZPropstruct>(), path);
    if (is_plain_array(code))
        return {&property, path};
    if (code == (ZARN_DT_CELL | ZARN_DT_ARRAY)) {
        const Split split = split_path(path);
        P* cell = element_at(property.template get_as<ZProparray<ZProp>>(), split.head);
        if (cell == nullptr)
            return {nullptr, std::string()};
        if (!split.has_rest)
            return {cell, std::string()};
        return walk<P>(*cell, split.rest);
    }
    if (code == (ZARN_DT_STRUCT | ZARN_DT_ARRAY)) {
        const Split split = split_path(path);
        if (!split.has_rest)
            return {&property, path};
        auto* element = element_at(property.template get_as<ZProparray<ZPropstruct>>(), split.head);
        if (element == nullptr)
            return {nullptr, std::string()};
        return struct_step<P>(*element, split.rest);
    }
    return {nullptr, std::string()};
}

}  // namespace

std::pair<ZProp*, std::string> find_property(ZProp& root, const std::string& path)
{
    return walk<ZProp>(root, path);
}

std::pair<const ZProp*, std::string> find_property(const ZProp& root, const std::string& path)
{
    return walk<const ZProp>(root, path);
}

// Filling one JSON object with what it lacks from another.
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
