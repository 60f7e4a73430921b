// Property trees as JSON values.
#include <type_traits>

#include "ZarnIo/JsonProp.h"
#include "ZarnIo/json/prop_bridge.h"

namespace Json {

namespace {

// Converts the members through get_value, which comes back here for nested structs, so the
// recursion follows the depth of the tree. A member of an unsupported type throws WrongTypeError
// and the whole object is dropped.
Value object_of(const ZPropstruct& members)
{
    Object object;
    for (const auto& member : members)
        object[member.first] = get_value(member.second);
    return Value(std::move(object));
}

// The JSON form of one scalar or element. Integers take the range-checked
// Value constructors (uint32 through int_from_unsigned).
template <class T>
Value element_value(const T& element)
{
    // The special cases come first because the last branch hands the element to a Value
    // constructor as it is. A char is widened to int so that it becomes a number and not text.
    if constexpr (std::is_same<T, unsigned int>::value)
        return Value(int_from_unsigned(element));
    else if constexpr (std::is_same<T, char>::value)
        return Value(int(element));
    else if constexpr (std::is_same<T, ZPropstring>::value)
        return Value(std::string(element));
    else if constexpr (std::is_same<T, ZPropstruct>::value)
        return object_of(element);
    else if constexpr (std::is_same<T, ZProp>::value)
        return get_value(element);
    else
        return Value(element);
}

// Builds the list for one level of shape and recurses for the inner ones. The cursor is shared by
// all calls, so elements are taken in storage order: shape {2, 3} gives [[e0, e1, e2], [e3, e4,
// e5]]. The shape must not be empty, and the product of its extents must not exceed the element
// count.
template <class T>
Value nested_level(const std::vector<T>& elements, const std::vector<unsigned>& shape,
                   std::size_t level, std::size_t& cursor)
{
    List list;
    const bool innermost = level + 1 == shape.size();
    for (unsigned i = 0; i < shape[level]; ++i) {
        if (innermost)
            list.push_back(element_value<T>(elements[cursor++]));
        else
            list.push_back(nested_level(elements, shape, level + 1, cursor));
    }
    return Value(std::move(list));
}

template <class T>
Value nested_arrays(const ZProparray<T>& array)
{
    const std::vector<unsigned> shape = nesting_shape(array);
    // An array without elements has no extents, and nested_level would read shape[0] past the end.
    if (shape.empty())
        return Value(List());
    std::size_t cursor = 0;
    return nested_level<T>(array, shape, 0, cursor);
}

}  // namespace

Value get_value(const ZProp& property)
{
    const int code = property.get_id();
    Value result;
    bool handled;
    if ((code & ZARN_DT_ARRAY) != 0) {
        const int element = code & ~ZARN_DT_ARRAY;
        // ZProp is not among the bridge element types, so cells are handled before the lookup.
        // Each cell returns to get_value through element_value and may itself be an array or a
        // struct.
        if (element == ZARN_DT_CELL)
            return nested_arrays(property.get_as<ZProparray<ZProp>>());
        handled = Zarn::visit_code(bridge_element_types{}, element, [&](auto tag) {
            using T = typename decltype(tag)::type;
            result = nested_arrays(property.get_as<ZProparray<T>>());
        });
    } else {
        handled = Zarn::visit_code(bridge_element_types{}, code, [&](auto tag) {
            using T = typename decltype(tag)::type;
            result = element_value<T>(property.get_as<T>());
        });
    }
    if (!handled)
        throw WrongTypeError(property);
    return result;
}

// Anything but a single struct, a struct array included, gives an empty object and no exception. A
// struct with a member that cannot be converted still throws.
Object get_parameters(const ZProp& property)
{
    if (property.get_id() != ZARN_DT_STRUCT)
        return Object();
    // object_of returns an object kind on every path, so the pointer is not null. The members are
    // moved out before the temporary Value ends.
    return std::move(*object_of(property.get_as<ZPropstruct>()).if_object());
}

}  // namespace Json
