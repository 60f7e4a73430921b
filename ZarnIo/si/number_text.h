#ifndef ZARNIO_SI_NUMBER_TEXT_H
#define ZARNIO_SI_NUMBER_TEXT_H

#include <string>

// Decimal number text for unit expressions, independent of the process
// locale (a host may switch LC_NUMERIC to a decimal comma).
namespace si {

// The ASCII digits 0 to 9, whatever the locale says a digit is.
inline bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads the longest decimal number at the start of [begin, end), as the C
// conversion "%lf" reads it: an optional sign ("+" included), digits with at
// most one point, an optional exponent; a magnitude beyond the double range
// gives an infinity of its sign, one below it a zero of its sign. False when
// no number starts there.
bool read_number(const char* begin, const char* end, double& out);

// x with the given count of decimals, as "%.*f" writes it: correctly
// rounded, with "inf", "-inf" and "nan" for non-finite x. The count is held
// within 0 and max_decimals; further digits of a double would all be zeros.
std::string fixed_text(double x, long long decimals);

constexpr int max_decimals = 1100;

}  // namespace si

#endif
