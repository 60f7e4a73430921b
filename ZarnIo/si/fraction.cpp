// Unit exponents: construction, reduction and exact arithmetic.
#include <climits>

#include "ZarnIo/si.h"
#include "ZarnIo/si/fraction_math.h"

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

}  // namespace si
