#ifndef ZARN_TESTS_ERROR_CONVERT_REFERENCE_H
#define ZARN_TESTS_ERROR_CONVERT_REFERENCE_H

// An independent model of the element rules in long double and __int128
// arithmetic, the edge values every pair is checked on, and type-list
// helpers to walk the element types in tests.

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "ZarnIo/ZarnDataTypes.h"

namespace zarn_test {

template <class T>
struct tag {
    using type = T;
};

template <class... Ts>
struct types {};

using numeric_types = types<unsigned char, char, unsigned short, short, unsigned int, int, float,
                            double, uint64_t, int64_t>;
using element_types = types<unsigned char, char, unsigned short, short, unsigned int, int, float,
                            double, uint64_t, int64_t, bool>;

template <class... Ts, class F>
void for_each_type(types<Ts...>, F&& f)
{
    (f(tag<Ts>{}), ...);
}

// Calls f(tag<T>) for the element type T behind a real code; false when the
// code is not one of the list.
template <class... Ts, class F>
bool with_type(types<Ts...>, int code, F&& f)
{
    return ((ZarnDtCode<Ts>::value == code ? (f(tag<Ts>{}), true) : false) || ...);
}

using i128 = __int128;

template <class T>
constexpr bool ref_is_float = std::is_floating_point<T>::value;

// v modulo 2^bits of T, as T.
template <class T>
T wrap(i128 v)
{
    constexpr int bits = 8 * sizeof(T);
    const i128 span = i128(1) << bits;
    i128 m = v % span;
    if (m < 0)
        m += span;
    if (std::is_signed<T>::value && m >= span / 2)
        m -= span;
    return static_cast<T>(m);
}

template <class T>
T float_to_integer_ref(long double x)
{
    const long double two31 = 2147483648.0L, two63 = 9223372036854775808.0L;
    const long double t = std::truncl(x);
    const bool nan = std::isnan(x);
    if constexpr (std::is_same<T, uint64_t>::value) {
        if (!nan && t >= 0 && t < 2 * two63)
            return static_cast<T>(static_cast<i128>(t));
        if (!nan && t >= -two63 && t < 0)
            return static_cast<T>(static_cast<i128>(t) + (i128(1) << 64));
        return static_cast<T>(uint64_t(1) << 63);
    } else if constexpr (sizeof(T) == 8 || std::is_same<T, unsigned int>::value) {
        const bool fits = !nan && t >= -two63 && t < two63;
        return wrap<T>(fits ? static_cast<i128>(t) : -(i128(1) << 63));
    } else {
        const bool fits = !nan && t >= -two31 && t < two31;
        return wrap<T>(fits ? static_cast<i128>(t) : -(i128(1) << 31));
    }
}

// The reference conversion of one real value (bool included).
template <class S, class T>
T reference(S s)
{
    if constexpr (std::is_same<S, T>::value) {
        T t;
        std::memcpy(&t, &s, sizeof t);
        return t;
    } else if constexpr (std::is_same<T, bool>::value) {
        const long double x = static_cast<long double>(s);
        return std::isnan(x) || x != 0.0L;
    } else if constexpr (std::is_same<S, bool>::value) {
        return static_cast<T>(s ? 1 : 0);
    } else if constexpr (!ref_is_float<S> && !ref_is_float<T>) {
        return wrap<T>(static_cast<i128>(s));
    } else if constexpr (std::is_same<S, uint64_t>::value && std::is_same<T, float>::value) {
        return static_cast<T>(static_cast<double>(s));
    } else if constexpr (ref_is_float<T>) {
        return static_cast<T>(static_cast<long double>(s));
    } else {
        return float_to_integer_ref<T>(static_cast<long double>(s));
    }
}

// Equal as stored bits, except that any NaN matches any NaN.
template <class T>
bool same_value(T a, T b)
{
    if constexpr (ref_is_float<T>) {
        if (std::isnan(a) || std::isnan(b))
            return std::isnan(a) && std::isnan(b);
    }
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The edge values as long double: specials, powers of two around the range
// limits, subnormals, the rounding case 2^60 + 2^36 + 1 and the examples.
inline std::vector<long double> edge_seeds()
{
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double p31 = 0x1p31L, p32 = 0x1p32L, p63 = 0x1p63L, p64 = 0x1p64L;
    std::vector<long double> seeds = {
        nan, inf, 0.0L, 1.0L, 0.5L, 0.25L, 0.7L, 2.5L, 2.9L, 3.0L, 1.5L, 255.9L, 300.7L, 300.0L,
        127.0L, 128.0L, 129.0L, 255.0L, 256.0L, 4e4L, 32767.0L, 32768.0L, 65535.0L, 65536.0L,
        70000.0L, 1e10L, 3e9L, 5e9L, 1e19L, 1e39L, 0x1p-149L, 0x1p-1074L, 0x1p-126L, 0x1p-1022L,
        0x1.fffffep127L, 0x1.fffffffffffffp1023L, 0x1p53L + 1, p31 - 1, p31, p31 + 1, p31 + 0.5L,
        p32 - 1, p32, p32 + 1, p63 - 1, p63, p63 + 2048, p64 - 1, p64, p64 + 4096,
        0x1p60L + 0x1p36L + 1, 1.9e19L, 0x1p100L,
    };
    const size_t n = seeds.size();
    for (size_t i = 0; i < n; ++i)
        seeds.push_back(-seeds[i]);  // -NaN and -0 included
    return seeds;
}

// The edge values that S can hold: floating types round each seed, integer
// types take the integral seeds wrapped to their width, plus their limits.
template <class S>
std::vector<S> edge_values()
{
    std::vector<S> out;
    for (long double x : edge_seeds()) {
        if constexpr (ref_is_float<S>) {
            out.push_back(static_cast<S>(x));
        } else {
            if (std::isfinite(x) && std::truncl(x) == x && std::fabs(x) <= 0x1p64L)
                out.push_back(wrap<S>(static_cast<i128>(x)));
        }
    }
    out.push_back(std::numeric_limits<S>::min());
    out.push_back(std::numeric_limits<S>::max());
    out.push_back(std::numeric_limits<S>::lowest());
    return out;
}

// One example: a value of the code `src` and what it gives in the code
// `dst` (NaN: any NaN). The bool examples hold for the element conversion
// only; the buffer conversion does not take the logical code.
struct Example {
    int src;
    long double in;
    int dst;
    long double out;
};

inline const std::vector<Example>& examples()
{
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double p31 = 0x1p31L, p32 = 0x1p32L, p63 = 0x1p63L, p64 = 0x1p64L;
    static const std::vector<Example> table = {
        // integers wrap
        {ZARN_DT_INT32, -129, ZARN_DT_INT8, 127},
        {ZARN_DT_INT32, 300, ZARN_DT_UINT8, 44},
        {ZARN_DT_INT8, -1, ZARN_DT_UINT64, p64 - 1},
        {ZARN_DT_UINT16, 65535, ZARN_DT_INT16, -1},
        {ZARN_DT_INT32, -1, ZARN_DT_UINT32, 4294967295.0L},
        {ZARN_DT_INT64, -1, ZARN_DT_UINT64, p64 - 1},
        // integers to floating point: nearest, unsigned by value, uint64 via double
        {ZARN_DT_UINT32, 4294967295.0L, ZARN_DT_SINGLE, 4294967296.0L},
        {ZARN_DT_UINT64, p64 - 1, ZARN_DT_DOUBLE, p64},
        {ZARN_DT_UINT64, 0x1p60L + 0x1p36L + 1, ZARN_DT_SINGLE, 0x1p60L},
        {ZARN_DT_INT64, 0x1p60L + 0x1p36L + 1, ZARN_DT_SINGLE, 0x1p60L + 0x1p37L},
        // floating point narrowing
        {ZARN_DT_DOUBLE, 1e39L, ZARN_DT_SINGLE, inf},
        {ZARN_DT_DOUBLE, -1e39L, ZARN_DT_SINGLE, -inf},
        {ZARN_DT_DOUBLE, nan, ZARN_DT_SINGLE, nan},
        {ZARN_DT_DOUBLE, 0x1p-149L, ZARN_DT_SINGLE, 0x1p-149L},
        {ZARN_DT_SINGLE, 0x1p-149L, ZARN_DT_DOUBLE, 0x1p-149L},
        // truncation toward zero, the int32 rule
        {ZARN_DT_DOUBLE, 2.5L, ZARN_DT_INT32, 2},
        {ZARN_DT_DOUBLE, -2.5L, ZARN_DT_INT32, -2},
        {ZARN_DT_DOUBLE, -0.7L, ZARN_DT_INT32, 0},
        {ZARN_DT_DOUBLE, 255.9L, ZARN_DT_UINT8, 255},
        {ZARN_DT_DOUBLE, 2.9L, ZARN_DT_INT32, 2},
        {ZARN_DT_DOUBLE, -2.9L, ZARN_DT_INT32, -2},
        {ZARN_DT_DOUBLE, 300.7L, ZARN_DT_UINT8, 44},
        {ZARN_DT_DOUBLE, 300.0L, ZARN_DT_UINT8, 44},
        {ZARN_DT_DOUBLE, -1.5L, ZARN_DT_UINT8, 255},
        {ZARN_DT_DOUBLE, 256.0L, ZARN_DT_UINT8, 0},
        {ZARN_DT_DOUBLE, nan, ZARN_DT_UINT8, 0},
        {ZARN_DT_DOUBLE, 4e4L, ZARN_DT_INT16, -25536},
        {ZARN_DT_DOUBLE, 70000.0L, ZARN_DT_UINT16, 4464},
        {ZARN_DT_DOUBLE, 1e10L, ZARN_DT_INT16, 0},
        {ZARN_DT_DOUBLE, 3e9L, ZARN_DT_INT32, -p31},
        {ZARN_DT_DOUBLE, inf, ZARN_DT_INT32, -p31},
        {ZARN_DT_DOUBLE, nan, ZARN_DT_INT32, -p31},
        {ZARN_DT_SINGLE, nan, ZARN_DT_INT32, -p31},
        {ZARN_DT_DOUBLE, p31, ZARN_DT_INT32, -p31},
        {ZARN_DT_DOUBLE, -p31, ZARN_DT_INT32, -p31},
        {ZARN_DT_DOUBLE, -p31 - 0.5L, ZARN_DT_INT32, -p31},
        {ZARN_DT_DOUBLE, p32, ZARN_DT_UINT16, 0},
        // the int64 rule: uint32 keeps the low 32 bits
        {ZARN_DT_DOUBLE, -1.0L, ZARN_DT_UINT32, 4294967295.0L},
        {ZARN_DT_DOUBLE, 5e9L, ZARN_DT_UINT32, 5e9L - p32},
        {ZARN_DT_DOUBLE, -3e9L, ZARN_DT_UINT32, p32 - 3e9L},
        {ZARN_DT_DOUBLE, nan, ZARN_DT_UINT32, 0},
        {ZARN_DT_DOUBLE, p32, ZARN_DT_UINT32, 0},
        {ZARN_DT_DOUBLE, nan, ZARN_DT_INT64, -p63},
        {ZARN_DT_DOUBLE, p63, ZARN_DT_INT64, -p63},
        {ZARN_DT_DOUBLE, -p63, ZARN_DT_INT64, -p63},
        {ZARN_DT_DOUBLE, -inf, ZARN_DT_INT64, -p63},
        // uint64 targets: exact in [0, 2^64), wrapped in [-2^63, 0), else 2^63
        {ZARN_DT_DOUBLE, -1.0L, ZARN_DT_UINT64, p64 - 1},
        {ZARN_DT_DOUBLE, 1e19L, ZARN_DT_UINT64, 1e19L},
        {ZARN_DT_SINGLE, 1e19L, ZARN_DT_UINT64, 9999999980506447872.0L},
        {ZARN_DT_DOUBLE, p63, ZARN_DT_UINT64, p63},
        {ZARN_DT_DOUBLE, p64 - 2048, ZARN_DT_UINT64, p64 - 2048},
        {ZARN_DT_DOUBLE, -p63, ZARN_DT_UINT64, p63},
        {ZARN_DT_DOUBLE, p64, ZARN_DT_UINT64, p63},
        {ZARN_DT_DOUBLE, -1e19L, ZARN_DT_UINT64, p63},
        {ZARN_DT_DOUBLE, nan, ZARN_DT_UINT64, p63},
        {ZARN_DT_DOUBLE, inf, ZARN_DT_UINT64, p63},
        {ZARN_DT_DOUBLE, -inf, ZARN_DT_UINT64, p63},
        // the logical type (element conversion only)
        {ZARN_DT_SINGLE, nan, ZARN_DT_LOGICAL, 1},
        {ZARN_DT_SINGLE, -0.0L, ZARN_DT_LOGICAL, 0},
        {ZARN_DT_DOUBLE, 0.25L, ZARN_DT_LOGICAL, 1},
        {ZARN_DT_INT32, 256, ZARN_DT_LOGICAL, 1},
        {ZARN_DT_LOGICAL, 1, ZARN_DT_DOUBLE, 1.0L},
        {ZARN_DT_LOGICAL, 1, ZARN_DT_INT8, 1},
    };
    return table;
}

// A value as long double (exact for every element type).
template <class T>
long double as_long_double(T v)
{
    return static_cast<long double>(v);
}

// The value of the example as S.
template <class S>
S example_input(long double x)
{
    if constexpr (ref_is_float<S>)
        return static_cast<S>(x);
    else
        return wrap<S>(static_cast<i128>(x));
}

inline bool matches(long double got, long double want)
{
    if (std::isnan(want))
        return std::isnan(got);
    return got == want;
}

}  // namespace zarn_test

#endif
