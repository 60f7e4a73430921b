#ifndef ZARN_TESTS_SI_QUANTITY_H
#define ZARN_TESTS_SI_QUANTITY_H

// Quantities written out by their exponents, for tables of cases.
#include <initializer_list>

#include "ZarnIo/si.h"

namespace si_test {

// factor with integer exponents in the order m, kg, s, A, K, mol, cd, rad,
// sr; trailing zeros may be left out.
inline si::value q(double factor, std::initializer_list<int> exponents = {})
{
    si::value v(factor);
    int i = 0;
    for (int e : exponents)
        v.exponents[i++] = si::fraction(e);
    return v;
}

// v with one exponent set as given.
inline si::value with_exponent(si::value v, int index, si::fraction f)
{
    v.exponents[index] = f;
    return v;
}

}  // namespace si_test

#endif
