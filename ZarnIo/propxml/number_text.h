#ifndef ZARNIO_PROPXML_NUMBER_TEXT_H
#define ZARNIO_PROPXML_NUMBER_TEXT_H

// The decimal text of one number, written and read exactly as a classic-
// locale string stream would, whatever locale the process (C or C++) has
// set: property XML is a stored format, and a host that switches to a
// decimal comma must still write and read the same bytes.

#include <cstdint>
#include <string>

namespace Zarn {
namespace propxml {

// White space as the classic locale classifies it: blank, \t, \n, \v, \f, \r.
inline bool is_classic_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Appends the text of value, for T one of the ten real numeric types or
// bool: integers in decimal (the 8-bit types as numbers, never as
// characters), bool as 1 or 0, float and double as "%.20g" with an exponent
// of at least three digits ("1e+020"), and "Inf", "-Inf" or "NaN" for values
// that are not finite. A float is written as the double it converts to.
template <class T>
void write_number(T value, std::string& out);

// Reads one number at p as classic-locale formatted extraction of T reads it
// and advances p past what it took. White space before a number is skipped
// and '+' is taken; reading stops before the first character that cannot
// continue the number ("12abc" reads 12). On failure false, value unchanged
// and p anywhere in [p, end].
//   - 16-, 32- and 64-bit integers: the number must lie in the type's range;
//     a '-' on an unsigned type negates modulo 2^width ("-1" is the maximum).
//   - the 8-bit integers: a signed 32-bit number, of which the low 8 bits
//     are kept (256 reads 0 as "uint8", 200 reads -56 as "int8").
//   - bool: the number 0 or 1.
//   - float and double: a decimal number within the type's range ("1e" and
//     "1e+" fail, an overflow fails, an underflow gives a zero of its sign),
//     else, from p itself with nothing skipped, the keywords "Inf", "NaN"
//     or "-Inf" (a trailing "inity" stays unread).
template <class T>
bool read_number(const char*& p, const char* end, T& value);

// A decimal integer in -2^63 .. 2^64 - 1, stored modulo 2^64 (so "-1" sets
// all 64 bits), with the same white space and stopping rules.
bool read_bits64(const char*& p, const char* end, uint64_t& value);

}  // namespace propxml
}  // namespace Zarn

#endif
