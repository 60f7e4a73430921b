// JSON values written into existing property trees, in place.
#include <cmath>
#include <limits>
#include <type_traits>

#include "ZarnIo/JsonProp.h"
#include "ZarnIo/json/prop_bridge.h"

namespace Json {

namespace {

template <class T>
constexpr bool is_integer = std::is_integral<T>::value && !std::is_same<T, bool>::value;

// The exact conversions into the integer types: every bound is tested before
// any cast, so no cast ever meets a value outside its target.
template <class T>
bool exact_from_int(std::int32_t i, T& out)
{
    if constexpr (std::is_signed<T>::value) {
        if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max())
            return false;
    } else {
        if (i < 0 || std::uint32_t(i) > std::numeric_limits<T>::max())
            return false;
    }
    out = T(i);
    return true;
}

template <class T>
bool exact_from_double(double d, T& out)
{
    // NaN fails the comparison; the infinities fail the bounds.
    if (!(d == std::trunc(d)))
        return false;
    constexpr int bits = std::numeric_limits<T>::digits;  // without the sign bit
    const double limit = std::ldexp(1.0, bits);
    const double lowest = std::is_signed<T>::value ? -limit : 0.0;
    if (!(d >= lowest && d < limit))
        return false;
    out = T(d);
    return true;
}

// Rounds to single precision with IEEE overflow: from halfway between the
// largest single and 2^128 on, the result is an infinity.
float to_single(double d)
{
    const double overflow = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
    if (d >= overflow)
        return std::numeric_limits<float>::infinity();
    if (d <= -overflow)
        return -std::numeric_limits<float>::infinity();
    return float(d);
}

// A JSON number or bool as the value of a numeric or logical element type;
// false when the kind is not accepted or the conversion is not exact.
template <class T>
bool convert_scalar(const Value& value, T& out)
{
    if constexpr (std::is_same<T, bool>::value) {
        const bool* b = value.if_bool();
        if (b != nullptr)
            out = *b;
        return b != nullptr;
    } else {
        const std::int32_t* i = value.if_int();
        const double* d = value.if_double();
        if (i == nullptr && d == nullptr)
            return false;
        if constexpr (is_integer<T>)
            return i != nullptr ? exact_from_int(*i, out) : exact_from_double(*d, out);
        else if constexpr (std::is_same<T, float>::value)
            out = i != nullptr ? float(*i) : to_single(*d);
        else
            out = i != nullptr ? double(*i) : *d;
        return true;
    }
}

template <class T>
constexpr bool is_scalar_element = std::is_arithmetic<T>::value;

// JSON text as property text, in the system code page.
ZPropstring text_of(const std::string& text)
{
    ZPropstring converted;
    converted.from(text, ZPropstring::system_codepage);
    return converted;
}

bool fill_members(const Object& members, ZPropstruct& target);

// Writes a converted value when it differs from what is stored.
template <class Ref, class T>
bool store_if_changed(Ref&& element, const T& converted)
{
    if (element == converted)
        return false;
    element = converted;
    return true;
}

// Writes one element in place when it differs; any value the element type
// does not take raises BadCast (the array step reports the whole array).
template <class T, class Ref>
bool store_element(const Value& value, Ref&& element)
{
    if constexpr (is_scalar_element<T>) {
        T converted;
        if (!convert_scalar(value, converted))
            throw_bad_cast();
        return store_if_changed(element, converted);
    } else if constexpr (std::is_same<T, ZPropstring>::value) {
        const std::string* text = value.if_string();
        if (text == nullptr)
            throw_bad_cast();
        return store_if_changed(element, text_of(*text));
    } else if constexpr (std::is_same<T, ZPropstruct>::value) {
        const Object* members = value.if_object();
        if (members == nullptr)
            throw_bad_cast();
        return fill_members(*members, element);
    } else {
        return set_value(value, element);
    }
}

// Walks the nesting of a JSON array and the storage together, level by
// level; a length or kind that does not fit raises BadCast.
template <class T>
bool fill_level(const Value& value, std::vector<T>& storage, const std::vector<unsigned>& shape,
                std::size_t level, std::size_t& cursor)
{
    const List* list = value.if_list();
    if (list == nullptr || list->size() != (shape.empty() ? 0 : shape[level]))
        throw_bad_cast();
    bool changed = false;
    const bool innermost = level + 1 >= shape.size();
    for (const Value& entry : *list) {
        if (innermost)
            changed |= store_element<T>(entry, storage[cursor++]);
        else
            changed |= fill_level(entry, storage, shape, level + 1, cursor);
    }
    return changed;
}

template <class T>
bool fill_array(const Value& value, ZProp& property)
{
    try {
        ZProparray<T>& array = property.get_as<ZProparray<T>>();
        const std::vector<unsigned> shape = nesting_shape(array);
        std::size_t cursor = 0;
        return fill_level<T>(value, array, shape, 0, cursor);
    } catch (const std::bad_cast&) {
        throw WrongTypeError(property);
    }
}

bool fill_members(const Object& members, ZPropstruct& target)
{
    bool changed = false;
    for (const auto& member : members) {
        auto found = target.find(member.first);
        if (found == target.end())
            throw std::invalid_argument("No property '" + member.first + "'");
        try {
            changed |= set_value(member.second, found->second);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("Invalid argument for property '" + member.first + "'\n" +
                                        e.what());
        }
    }
    return changed;
}

bool set_number(const Value& value, ZProp& property)
{
    bool changed = false;
    bool handled = Zarn::visit_code(bridge_element_types{}, property.get_id(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        if constexpr (is_scalar_element<T> && !std::is_same<T, bool>::value) {
            T converted;
            // Converted before the typed access: a refusal leaves the holder
            // untouched.
            if (!convert_scalar(value, converted))
                throw WrongTypeError(property);
            changed = store_if_changed(property.get_as<T>(), converted);
        } else {
            throw WrongTypeError(property);
        }
    });
    if (!handled)
        throw WrongTypeError(property);
    return changed;
}

bool set_array(const Value& value, ZProp& property)
{
    const int code = property.get_id();
    if ((code & ZARN_DT_ARRAY) == 0)
        throw WrongTypeError(property);
    const int element = code & ~ZARN_DT_ARRAY;
    if (element == ZARN_DT_CELL)
        return fill_array<ZProp>(value, property);
    bool changed = false;
    bool handled = Zarn::visit_code(bridge_element_types{}, element, [&](auto tag) {
        changed = fill_array<typename decltype(tag)::type>(value, property);
    });
    if (!handled)
        throw WrongTypeError(property);
    return changed;
}

}  // namespace

bool set_value(const Value& value, ZProp& property)
{
    const int code = property.get_id();
    switch (value.kind()) {
    case Value::null_kind: throw WrongTypeError(property);
    case Value::bool_kind:
        if (code != ZARN_DT_LOGICAL)
            throw WrongTypeError(property);
        return store_element<bool>(value, property.get_as<bool>());
    case Value::int_kind:
    case Value::double_kind: return set_number(value, property);
    case Value::string_kind: {
        if (code != ZARN_DT_CHAR)
            throw WrongTypeError(property);
        // Converted before the typed access, as for numbers.
        const ZPropstring converted = text_of(*value.if_string());
        return store_if_changed(property.get_as<ZPropstring>(), converted);
    }
    case Value::array_kind: return set_array(value, property);
    case Value::object_kind:
        if (code != ZARN_DT_STRUCT)
            throw WrongTypeError(property);
        return fill_members(*value.if_object(), property.get_as<ZPropstruct>());
    default: throw_bad_cast();
    }
}

}  // namespace Json
