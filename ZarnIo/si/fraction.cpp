// Unit exponents: construction, reduction, exact arithmetic, and the
// exponent texts after "^" ("2", "-1", "1/2", "(-3/2)", "(1/-2)").
#include "ZarnIo/si.h"

#include <climits>
#include <cstdint>
#include <string>

#include "ZarnIo/si/fraction_math.h"
#include "ZarnIo/si/number_text.h"

namespace si {

namespace {

using wide = __int128;

bool fits(wide x)
{
    return x >= INT_MIN && x <= INT_MAX;
}

}  // namespace

bool reduce_into(wide n, wide d, fraction& out)
{
    if (n == 0) {
        d = 1;
    } else {
        // Euclid on the signed values with truncating remainders: g takes a
        // sign, which decides where the reduced form carries its sign
        // (-1/2 becomes 1/-2, -2/3 stays -2/3). Stored files hold that form.
        wide a = n;
        wide b = d;
        while (b != 0) {
            wide r = a % b;
            a = b;
            b = r;
        }
        n /= a;
        d /= a;
    }
    if (!fits(n) || !fits(d))
        return false;
    out.numerator = static_cast<int>(n);
    out.denominator = static_cast<int>(d);
    return true;
}

bool fraction_sum(const fraction& a, const fraction& b, fraction& out)
{
    return reduce_into(wide(a.numerator) * b.denominator + wide(b.numerator) * a.denominator,
                       wide(a.denominator) * b.denominator, out);
}

bool fraction_difference(const fraction& a, const fraction& b, fraction& out)
{
    return reduce_into(wide(a.numerator) * b.denominator - wide(b.numerator) * a.denominator,
                       wide(a.denominator) * b.denominator, out);
}

bool fraction_product(const fraction& a, const fraction& b, fraction& out)
{
    return reduce_into(wide(a.numerator) * b.numerator, wide(a.denominator) * b.denominator, out);
}

bool fraction_quotient(const fraction& a, const fraction& b, fraction& out)
{
    return reduce_into(wide(a.numerator) * b.denominator, wide(a.denominator) * b.numerator, out);
}

fraction::fraction() : numerator(0), denominator(1) {}

fraction::fraction(int n) : numerator(n), denominator(1) {}

fraction::fraction(int n, int d) : numerator(n), denominator(d)
{
    reduce();
}

fraction& fraction::operator+=(const fraction& o)
{
    fraction_sum(*this, o, *this);
    return *this;
}

fraction& fraction::operator-=(const fraction& o)
{
    fraction_difference(*this, o, *this);
    return *this;
}

fraction& fraction::operator*=(const fraction& o)
{
    fraction_product(*this, o, *this);
    return *this;
}

fraction& fraction::operator/=(const fraction& o)
{
    fraction_quotient(*this, o, *this);
    return *this;
}

bool fraction::operator==(const fraction& o) const
{
    return numerator == o.numerator && denominator == o.denominator;
}

bool fraction::operator!=(const fraction& o) const
{
    return !(*this == o);
}

void fraction::reduce()
{
    reduce_into(numerator, denominator, *this);
}

// Exponent texts after '^': "2", "-1", "1/2", "(-3/2)", "(1/-2)".

namespace {

// An optional '-' (when allowed) and a run of digits, at pos; an empty run
// reads as 0. The magnitude is accumulated in 64 bits and refused as soon as
// the signed result can no longer fit 32 bits, so a long run of digits costs
// nothing and overflows nothing.
bool read_integer(const std::string& text, size_t& pos, bool sign_allowed, int& out)
{
    bool negative = false;
    if (sign_allowed && pos < text.size() && text[pos] == '-') {
        negative = true;
        ++pos;
    }
    const int64_t limit = negative ? -int64_t(INT_MIN) : int64_t(INT_MAX);
    int64_t magnitude = 0;
    for (; pos < text.size() && is_digit(text[pos]); ++pos) {
        magnitude = magnitude * 10 + (text[pos] - '0');
        if (magnitude > limit)
            return false;
    }
    out = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

}  // namespace

bool fraction::parse(const std::string& text)
{
    size_t pos = 0;
    const bool bracketed = !text.empty() && text[0] == '(';
    if (bracketed) {
        if (text.back() != ')')
            return false;
        pos = 1;
    }
    int n = 0;
    if (!read_integer(text, pos, true, n))
        return false;
    int d = 1;
    if (pos < text.size()) {
        if (text[pos] != '/')
            return false;
        ++pos;
        // A negative denominator is read too: the formatter writes exponents
        // such as 1/-2 as they are held.
        if (!read_integer(text, pos, true, d) || d == 0)
            return false;
        // Either the end, or the closing bracket as the last byte.
        if (pos < text.size() && !(text[pos] == ')' && pos + 1 == text.size()))
            return false;
    }
    numerator = n;
    denominator = d;
    return true;
}

}  // namespace si
