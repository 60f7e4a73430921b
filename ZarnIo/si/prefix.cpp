// SI prefixes and powers of ten.
#include "ZarnIo/si/prefix.h"

#include <cmath>
#include <cstdlib>

namespace si {

namespace {

struct prefix {
    char letter;
    int power;
};

// Both directions read this one table. Micro comes first so that a power of
// -6 is written with the micro sign; "u" is read as micro as well.
const prefix prefixes[] = {
    {'Y', 24},  {'Z', 21},  {'E', 18},  {'P', 15},  {'T', 12},  {'G', 9},
    {'M', 6},   {'k', 3},   {'h', 2},   {'d', -1},  {'c', -2},  {'m', -3},
    {micro_sign, -6}, {'u', -6}, {'n', -9}, {'p', -12}, {'f', -15}, {'a', -18},
    {'z', -21}, {'y', -24},
};

}  // namespace

int si_prefix_exponent(char c)
{
    for (const prefix& p : prefixes) {
        if (p.letter == c)
            return p.power;
    }
    return no_prefix;
}

char si_prefix_letter(int power)
{
    if (power == 0)
        return 0;
    for (const prefix& p : prefixes) {
        if (p.power == power)
            return p.letter;
    }
    return '\x80';
}

double power_of_ten(int p)
{
    // The magnitude in unsigned arithmetic, so that INT_MIN has one too.
    unsigned n = p < 0 ? 0u - static_cast<unsigned>(p) : static_cast<unsigned>(p);
    double result = 1.0;
    double square = 10.0;
    while (n != 0) {
        if (n & 1u)
            result *= square;
        square *= square;
        n >>= 1;
    }
    return p < 0 ? 1.0 / result : result;
}

int decimal_exponent(double x)
{
    if (x == 0.0 || !std::isfinite(x))
        return 0;
    return static_cast<int>(std::floor(std::log(std::fabs(x)) / std::log(10.0) + 0.0001));
}

}  // namespace si
