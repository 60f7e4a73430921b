/*
 * Walks a path such as a.b(2).c through nested properties and returns a reference to the property
 * it ends at. prop_getp resolves a member, a cell or a struct array element, using struct_getp for
 * member names, and recurses on what is left of the path. In the writable walk get_as unshares
 * each container on the way, so other properties that shared it keep their contents. With create,
 * missing members are added and arrays may grow. The getp entry points check the path length
 * first, which bounds the recursion.
 */
#include <algorithm>
#include <climits>
#include <type_traits>

#include "ZarnIo/ZProp.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/prop/path_parse.h"

// Path resolution, written once for both constnesses: P is ZProp or
// const ZProp, S the matching ZPropstruct. The const walk uses only const
// access, so it neither creates nor unshares anything.

namespace {

template <class P>
using StructOf = std::conditional_t<std::is_const<P>::value, const ZPropstruct, ZPropstruct>;

// A const array is called without create: it never grows, and an index out of range throws.
template <class A>
decltype(auto) element(A& array, const std::vector<unsigned>& pos, bool create)
{
    if constexpr (std::is_const<A>::value)
        return array(pos);
    else
        return array(pos, create);
}

// With create, an empty property on the path becomes the container its
// segment asks for.
template <class Container, class P>
void make_if_empty(P& prop, bool create)
{
    if constexpr (!std::is_const<P>::value) {
        if (create && prop.empty())
            prop.template make_as<Container>();
    }
}

template <class S>
decltype(auto) struct_getp(S& s, const std::string& path, bool create);

template <class P>
P& prop_getp(P& prop, const std::string& path, bool create)
{
    if (path.empty())
        return prop;
    std::vector<unsigned> pos;
    std::string head;
    std::string rest;
    const Zarn::PathSegment kind = Zarn::split_prop_path(path, &pos, head, rest);

    if (kind == Zarn::member_segment) {
        make_if_empty<ZPropstruct>(prop, create);
        // Only head is passed, so struct_getp resolves this one member and the walk continues from
        // it here.
        P& target = struct_getp(prop.template get_as<ZPropstruct>(), head, create);
        return rest.empty() ? target : prop_getp(target, rest, create);
    }
    if (kind == Zarn::cell_segment) {
        make_if_empty<ZProparray<ZProp>>(prop, create);
        // Tested before get_as so that the error can name the path.
        if (prop.get_id() != (ZARN_DT_ARRAY | ZARN_DT_CELL))
            Zarn::raise_error("Path ...'%s' references cell content from a non-cell array!", path.c_str());
        P& target = element(prop.template get_as<ZProparray<ZProp>>(), pos, create);
        return rest.empty() ? target : prop_getp(target, rest, create);
    }
    make_if_empty<ZProparray<ZPropstruct>>(prop, create);
    if (prop.get_id() != (ZARN_DT_ARRAY | ZARN_DT_STRUCT))
        Zarn::raise_error("Path ...'%s' references struct from a non-struct array!", path.c_str());
    // An element of a struct array is a struct, not a ZProp, so there is nothing to return without
    // a member name.
    if (rest.empty())
        Zarn::raise_error("Path ...'%s' ends in struct array!", path.c_str());
    StructOf<P>& element_struct = element(prop.template get_as<ZProparray<ZPropstruct>>(), pos, create);
    return struct_getp(element_struct, rest, create);
}

template <class S>
decltype(auto) struct_getp(S& s, const std::string& path, bool create)
{
    using P = std::conditional_t<std::is_const<S>::value, const ZProp, ZProp>;
    std::string head;
    std::string rest;
    // No positions are collected: a bracket segment is rejected here whatever its indices.
    if (Zarn::split_prop_path(path, nullptr, head, rest) != Zarn::member_segment)
        Zarn::raise_error("Expected path ...'%s' to start with struct member!", path.c_str());
    auto found = s.find(head);
    P* target = nullptr;
    if (found != s.end()) {
        target = &found->second;
    } else if constexpr (!std::is_const<S>::value) {
        if (!create)
            Zarn::raise_error("Struct member '%s' does not exist!", head.c_str());
        // The storage grows geometrically, so adding n members moves each
        // member a constant number of times on average; members move
        // without copying holders.
        if (s.size() == s.capacity())
            zarn_prop_reserve(s, unsigned(std::min<size_t>(std::max<size_t>(2 * s.size(), 4), UINT_MAX)));
        // An empty struct has just been given room for 4 members, a full one of 4 room for 8, so
        // this append does not reallocate.
        s.emplace_back(head, ZProp());
        target = &s.back().second;
    } else {
        Zarn::raise_error("Struct member '%s' does not exist!", head.c_str());
    }
    // The casts make both branches an lvalue of P, so decltype(auto) deduces a reference.
    return rest.empty() ? static_cast<P&>(*target) : static_cast<P&>(prop_getp(*target, rest, create));
}

}  // namespace

ZProp& ZProp::getp(const std::string& path, bool create)
{
    Zarn::check_path_length(path);
    return prop_getp(*this, path, create);
}

const ZProp& ZProp::getp(const std::string& path) const
{
    Zarn::check_path_length(path);
    return prop_getp(*this, path, false);
}

ZProp& ZPropstruct::getp(const std::string& path, bool create)
{
    Zarn::check_path_length(path);
    return struct_getp(*this, path, create);
}

const ZProp& ZPropstruct::getp(const std::string& path) const
{
    Zarn::check_path_length(path);
    return struct_getp(*this, path, false);
}

bool zarn_prop_is_valid_path(const std::string& path)
{
    // Any exception means no, including a failed allocation while the scratch property is filled.
    try {
        ZProp scratch;
        scratch[path] = 1;
        return true;
    } catch (...) {
        return false;
    }
}

ZPropstruct::iterator ZPropstruct::find(const std::string& name)
{
    // Linear search in stored order; with duplicate names the first one wins.
    iterator it = begin();
    while (it != end() && it->first != name)
        ++it;
    return it;
}

ZPropstruct::const_iterator ZPropstruct::find(const std::string& name) const
{
    // The cast only reaches the common search, which changes nothing.
    return const_cast<ZPropstruct*>(this)->find(name);
}

bool ZPropstruct::erase(const std::string& name)
{
    iterator it = find(name);
    if (it == end())
        return false;
    // Members behind it move down one place, so iterators to them become invalid.
    erase(it);
    return true;
}
