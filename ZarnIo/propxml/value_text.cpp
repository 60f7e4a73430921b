// The value text of single values and lists, instantiated once for each of
// the 22 element types that have one.
#include "ZarnIo/propxml/value_text.h"

#include <cstring>

#include "ZarnIo/propxml/number_text.h"

namespace Zarn {
namespace propxml {

namespace {

template <class T>
struct complex_parts {
    static constexpr bool value = false;
};
// Matches std::complex<X> alone. The general template has no part, so code may name part only
// inside an if constexpr branch that tests value first.
template <class X>
struct complex_parts<std::complex<X>> {
    static constexpr bool value = true;
    using part = X;
};

// About how long a value's text is with its separator: "%.20g" takes about
// 22 characters, an integer a few.
template <class T>
constexpr size_t typical_length()
{
    // For a plain T the if constexpr drops this branch, which could not compile without a part. A
    // complex<double> counts 2 * 24 = 48, an integer or a text 4; a wrong guess costs a
    // reallocation and does not change the output.
    if constexpr (complex_parts<T>::value)
        return 2 * typical_length<typename complex_parts<T>::part>();
    else
        return std::is_floating_point<T>::value ? 24 : 4;
}

}  // namespace

bool ValueTextSettings::is_separator(char c) const
{
    // memchr looks at exactly size() bytes, so a NUL in the input is no separator, whereas strchr
    // would match it against the terminator. With no separators set, every character gives false.
    return std::memchr(separators.data(), c, separators.size()) != nullptr;
}

template <class T>
void ValueTextSettings::write_value(const T& value, std::string& out) const
{
    // The branch is chosen at compile time, so each T compiles just the calls that suit it. A
    // complex 1.5 - 2i comes out as "(1.5,-2)".
    if constexpr (complex_parts<T>::value) {
        out += '(';
        write_number(value.real(), out);
        out += ',';
        write_number(value.imag(), out);
        out += ')';
    } else if constexpr (std::is_same<T, ZPropstring>::value) {
        out += value.to(ZPropstring::utf8);
    } else {
        write_number(value, out);
    }
}

template <class T>
bool ValueTextSettings::read_value(const char*& p, const char* end, T& value) const
{
    if constexpr (complex_parts<T>::value) {
        // No white space before the parenthesis or the comma; a numeric part
        // skips white space before itself.
        using X = typename complex_parts<T>::part;
        // Both parts go into locals and reach value only after the ')' is seen. "(1,2" therefore
        // returns false with value as it was, although p has already moved.
        X re{};
        X im{};
        // The end test has to come before each dereference, since end bounds the range and need
        // not point at a readable character.
        if (p == end || *p != '(')
            return false;
        ++p;
        if (!read_number(p, end, re) || p == end || *p != ',')
            return false;
        ++p;
        if (!read_number(p, end, im) || p == end || *p != ')')
            return false;
        ++p;
        value = T(re, im);
        return true;
    } else if constexpr (std::is_same<T, ZPropstring>::value) {
        if (p == end)
            return false;
        // Takes separators along with everything else, so in a list the first text would use up
        // all the texts after it.
        value.from(std::string(p, end), ZPropstring::utf8);
        p = end;
        return true;
    } else {
        return read_number(p, end, value);
    }
}

template <class T>
void ValueTextSettings::write_list(const std::vector<T>& values, std::string& out) const
{
    // Guards separators[0] below: on an empty string that is a NUL, which would land in the
    // output. Without separators the values run together, 1 and 2 giving "12".
    const bool separate = !separators.empty();
    // Room for typical texts at once rather than by repeated doubling.
    out.reserve(out.size() + values.size() * typical_length<T>());
    for (size_t i = 0; i < values.size(); ++i) {
        // The separator goes in front of every value but the first, so 1, 2, 3 become "1 2 3" with
        // nothing trailing.
        if (i != 0 && separate)
            out += separators[0];
        // T is named rather than deduced because std::vector<bool> may hand out a proxy object
        // instead of a bool.
        write_value<T>(values[i], out);
    }
}

template <class T>
bool ValueTextSettings::read_list(const char*& p, const char* end, std::vector<T>& values) const
{
    // For "1 2 " with a blank as separator: 1 is read, the blank makes gap true and is skipped, 2
    // is read, the last blank is skipped and the end gives true. So trailing separators are
    // accepted. An empty range fails at the first read_value.
    for (;;) {
        T value{};
        if (!read_value(p, end, value))
            return false;
        values.push_back(value);
        // A value must be followed by a gap of separators or by the end.
        const bool gap = p != end && is_separator(*p);
        // gap has to be taken before this loop, which moves p off the separator that proves it.
        while (p != end && is_separator(*p))
            ++p;
        if (p == end)
            return true;
        // Something follows the value directly, as the 'x' in "1x". The 1 has been appended by
        // then, so callers must not use the list after false without allowing for a partial one.
        if (!gap)
            return false;
    }
}

template <class T>
std::string ValueTextSettings::value_text(const T& value) const
{
    std::string out;
    write_value(value, out);
    return out;
}

template <class T>
std::string ValueTextSettings::list_text(const ZProparray<T>& values) const
{
    std::string out;
    // Naming T turns deduction off for the parameter, so the array is simply converted to the
    // std::vector<T> reference that write_list takes.
    write_list<T>(values, out);
    return out;
}

template <class T>
bool ValueTextSettings::parse_value(const std::string& text, T& value) const
{
    // The range comes from size(), not from a terminator, so NULs inside a text value are kept. p
    // is dropped afterwards, which is why "(1,2)abc" still reads as a complex value.
    const char* p = text.data();
    return read_value(p, p + text.size(), value);
}

template <class T>
bool ValueTextSettings::parse_list(const std::string& text, ZProparray<T>& values) const
{
    const char* p = text.data();
    return read_list<T>(p, p + text.size(), values);
}

std::string ValueTextSettings::list_text(const std::vector<unsigned>& shape) const
{
    std::string out;
    // Shapes share the element list code, so extents 2 and 3 give "2 3" and follow the same
    // separator rules.
    write_list(shape, out);
    return out;
}

bool ValueTextSettings::parse_list(const std::string& text, std::vector<unsigned>& shape) const
{
    const char* p = text.data();
    return read_list(p, p + text.size(), shape);
}

// The template bodies exist in this source alone, so other sources can link only against the types
// instantiated here. A new element type has to be added to the type list that drives this macro.
// The type code arrives in the variadic part and is ignored.
#define ZARN_PROPXML_INSTANTIATE_(T, ...)                                                               \
    template void ValueTextSettings::write_value<T>(const T&, std::string&) const;                    \
    template bool ValueTextSettings::read_value<T>(const char*&, const char*, T&) const;              \
    template void ValueTextSettings::write_list<T>(const std::vector<T>&, std::string&) const;        \
    template bool ValueTextSettings::read_list<T>(const char*&, const char*, std::vector<T>&) const;  \
    template std::string ValueTextSettings::value_text<T>(const T&) const;                            \
    template std::string ValueTextSettings::list_text<T>(const ZProparray<T>&) const;                 \
    template bool ValueTextSettings::parse_value<T>(const std::string&, T&) const;                    \
    template bool ValueTextSettings::parse_list<T>(const std::string&, ZProparray<T>&) const;
ZARN_PROPXML_VALUE_TYPES(ZARN_PROPXML_INSTANTIATE_)
#undef ZARN_PROPXML_INSTANTIATE_

// Text has every member but the list readers.
template void ValueTextSettings::write_value<ZPropstring>(const ZPropstring&, std::string&) const;
// With read_list and parse_list left out for text, a call that tries to read a list of texts fails
// at link time.
template bool ValueTextSettings::read_value<ZPropstring>(const char*&, const char*, ZPropstring&) const;
template void ValueTextSettings::write_list<ZPropstring>(const std::vector<ZPropstring>&,
                                                         std::string&) const;
template std::string ValueTextSettings::value_text<ZPropstring>(const ZPropstring&) const;
template std::string ValueTextSettings::list_text<ZPropstring>(const ZProparray<ZPropstring>&) const;
template bool ValueTextSettings::parse_value<ZPropstring>(const std::string&, ZPropstring&) const;

}  // namespace propxml
}  // namespace Zarn
