#ifndef ZARN_TESTS_PROPXML_RANDOM_VALUES_H
#define ZARN_TESTS_PROPXML_RANDOM_VALUES_H

#include <random>
#include <vector>

#include "ZarnIo/ZProp.h"

// The 22 element codes that have a value text: the ten numeric types, their
// complex forms, logical and char.
extern const std::vector<int> value_text_codes;

// A random scalar of the element type of one of those codes: integers over
// their whole range, floating point from random bits (NaN, the infinities
// and subnormals included), text of blanks, tabs, NUL, markup characters
// and characters beyond the BMP.
ZProp random_scalar(int code, std::mt19937_64& rng);

// A random text of up to max_units pieces of the same alphabet.
ZPropstring random_text(std::mt19937_64& rng, unsigned max_units = 8);

#endif
