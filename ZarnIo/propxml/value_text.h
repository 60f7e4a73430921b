#ifndef ZARNIO_PROPXML_VALUE_TEXT_H
#define ZARNIO_PROPXML_VALUE_TEXT_H

// The text of one property value and of a list of values, for each element
// type that has one: the ten numeric types, their complex forms, logical
// and text. Property XML element texts, the "size" shapes and the single-
// value conversions all use these, so a value has one text everywhere.
//
// One value:  integers in decimal; logical 1 or 0; single and double as
//             "%.20g" with a three-digit exponent, or "Inf", "-Inf", "NaN";
//             complex as "(re,im)" with no blanks; text as its UTF-8 bytes.
// A list:     the values in storage order, separated by the first separator
//             character; no shape, count or type. A list of texts cannot be
//             read back (nothing marks where a text ends).
//
// The readers never throw for malformed text: they return false (one value:
// target unchanged; a list: the values read before the failure stay
// appended). Allocation failures pass through.

#include <string>
#include <vector>

#include "ZarnIo/ZProp.h"
#include "ZarnIo/error/element_types.h"

// The 21 element types with a one-value and a list text besides text: the
// ten numeric types, their complex forms and logical. X(T, CODE) for each.
#define ZARN_PROPXML_VALUE_TYPES(X) ZARN_DT_NUMERIC_TYPES(X) X(bool, ZARN_DT_LOGICAL)

namespace Zarn {
namespace propxml {

// The same 21 as a type list, for visit_code.
using value_text_types = join_t<numeric_element_types, type_list<bool>>;

// Every user builds one in its default state and never changes it.
// Thread safety: const throughout; one instance may be used by any number of
// threads at once.
class ValueTextSettings {
public:
    // A list writer puts the first character between two values; a list
    // reader takes any run of these characters as one gap.
    std::string separators = " ";

    // Character-range level: the writers append to out; the readers start
    // at p and advance it past what they took. read_value for text takes
    // everything up to end (at least one byte); read_list appends values
    // that are separated by separators until end (true) or until a value
    // that does not read or is followed by anything else (false).
    template <class T>
    void write_value(const T& value, std::string& out) const;
    template <class T>
    bool read_value(const char*& p, const char* end, T& value) const;
    template <class T>
    void write_list(const std::vector<T>& values, std::string& out) const;
    template <class T>
    bool read_list(const char*& p, const char* end, std::vector<T>& values) const;

    // Text level. parse_value reads one value from the start of the text and
    // ignores what follows it; parse_list appends the list's values to the
    // array's elements and leaves its shape alone (the empty text is false).
    template <class T>
    std::string value_text(const T& value) const;
    template <class T>
    std::string list_text(const ZProparray<T>& values) const;
    template <class T>
    bool parse_value(const std::string& text, T& value) const;
    template <class T>
    bool parse_list(const std::string& text, ZProparray<T>& values) const;

    // Shapes ("size"): extents as unsigned decimal numbers.
    std::string list_text(const std::vector<unsigned>& shape) const;
    bool parse_list(const std::string& text, std::vector<unsigned>& shape) const;

private:
    bool is_separator(char c) const;
};

}  // namespace propxml
}  // namespace Zarn

#endif
