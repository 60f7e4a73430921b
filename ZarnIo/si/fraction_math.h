#ifndef ZARNIO_SI_FRACTION_MATH_H
#define ZARNIO_SI_FRACTION_MATH_H

#include "ZarnIo/si.h"

// Exact fraction arithmetic that says whether its result fits. The products
// are taken in 128 bits, so no operand pair overflows on the way, and the
// reduced result is stored only when both of its fields fit 32 bits.
namespace si {

// The reduced form of n/d (fraction::reduce), stored into out when it fits;
// false, out unchanged, when it does not.
bool reduce_into(__int128 n, __int128 d, fraction& out);

bool fraction_sum(const fraction& a, const fraction& b, fraction& out);
bool fraction_difference(const fraction& a, const fraction& b, fraction& out);
bool fraction_product(const fraction& a, const fraction& b, fraction& out);
bool fraction_quotient(const fraction& a, const fraction& b, fraction& out);

}  // namespace si

#endif
