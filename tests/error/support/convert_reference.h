#ifndef ZARN_TESTS_ERROR_CONVERT_REFERENCE_H
#define ZARN_TESTS_ERROR_CONVERT_REFERENCE_H

// An independent model of the element rules in long double and __int128
// arithmetic, and the edge values every pair is checked on. Everything is
// driven by data-type code over raw element bytes, so a test walks the type
// pairs in plain loops: the model is compiled once, one instance per type.
//
// "Real codes" are the ten numeric codes and the logical code.

#include <cstddef>
#include <string>
#include <vector>

namespace zarn_test {

// The ten numeric codes in the library's list order, and the same followed
// by the logical code.
const std::vector<int>& numeric_codes();
const std::vector<int>& real_codes();

// The bytes of one element of a real code (1 for logical).
std::size_t element_size(int code);

// The edge values a real code can hold, element after element: floating
// types round each seed (specials, powers of two around the range limits,
// subnormals, 2^60 + 2^36 + 1, the examples), integer types take the
// integral seeds wrapped to their width, plus their limits.
std::vector<unsigned char> edge_values(int code);

// The model's conversion of one element `in` of code `src` into `out` of
// code `dst` (both real codes).
void reference(int src, const void* in, int dst, void* out);

// Equal as stored bits, except that any NaN matches any NaN.
bool same_value(int code, const void* a, const void* b);

// One element as long double (exact for every real code).
long double as_long_double(int code, const void* value);

// x as an element of code (floating types round it, integers wrap it).
void from_long_double(int code, long double x, void* out);

// "uint8 -> double" and the like.
std::string pair_name(int src, int dst);

// NaN wants any NaN; otherwise equal values.
bool matches(long double got, long double want);

// One example: a value of the code `src` and what it gives in the code
// `dst` (NaN: any NaN). The logical examples hold for the element
// conversion only; the buffer conversion does not take the logical code.
struct Example {
    int src;
    long double in;
    int dst;
    long double out;
};

const std::vector<Example>& examples();

}  // namespace zarn_test

#endif
