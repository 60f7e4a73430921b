#ifndef ZARNIO_ERROR_ELEMENT_RULES_H
#define ZARNIO_ERROR_ELEMENT_RULES_H

// The element rules: how one value of a real element type S becomes a value
// of a real element type T. Buffer conversion, the stack iterators and the
// property casts all call convert_value<S, T>, so every path gives the same
// result.
//
// Every range rule is written out: a C++ cast of an out-of-range floating
// value is undefined, and the compiler folds such a cast in constants
// differently from what the processor does at run time. Here each cast only
// ever sees a value that fits, and the out-of-range results are chosen by
// selects that vectorise.

#include <cstdint>
#include <type_traits>

namespace Zarn {
namespace element_rules {

template <class T>
constexpr bool is_float = std::is_floating_point<T>::value;

// The integer element types; bool is the logical type, not an integer.
template <class T>
constexpr bool is_integer = std::is_integral<T>::value && !std::is_same<T, bool>::value;

// The truncated value as int32 when it lies in [-2^31, 2^31); otherwise
// (infinities and NaN included) INT32_MIN.
template <class F>
constexpr int32_t truncate_to_int32(F x) noexcept
{
    // No float lies strictly between -2^31 - 1 and -2^31; doubles do.
    const bool fits = sizeof(F) == sizeof(float)
                          ? x >= F(-2147483648.0) && x < F(2147483648.0)
                          : x > F(-2147483649.0) && x < F(2147483648.0);
    const int32_t t = static_cast<int32_t>(fits ? x : F(0));
    return fits ? t : INT32_MIN;
}

// The truncated value as int64 when it lies in [-2^63, 2^63); otherwise
// (infinities and NaN included) INT64_MIN. Neither float nor double has a
// value strictly between -2^63 - 1 and -2^63.
template <class F>
constexpr int64_t truncate_to_int64(F x) noexcept
{
    const bool fits = x >= F(-0x1p63) && x < F(0x1p63);
    const int64_t t = static_cast<int64_t>(fits ? x : F(0));
    return fits ? t : INT64_MIN;
}

// The truncated value t: t itself for t in [0, 2^64), t + 2^64 for t in
// [-2^63, 0), and 2^63 for NaN, the infinities and everything else.
template <class F>
constexpr uint64_t truncate_to_uint64(F x) noexcept
{
    const bool high = x >= F(0x1p63);
    // Exact: at 2^63 and above every value is an integer that keeps its
    // significant bits after subtracting 2^63.
    const F y = high ? F(x - F(0x1p63)) : x;
    const uint64_t low = static_cast<uint64_t>(truncate_to_int64(y));
    const bool fits = y >= F(-0x1p63) && y < F(0x1p63);
    return (high && fits) ? (low ^ (uint64_t(1) << 63)) : low;
}

// Floating point to an integer target: truncation toward zero, then the
// target's range rule. Targets up to 32 bits (uint32 excepted) keep the low
// bits of the int32 rule; uint32 and int64 those of the int64 rule.
template <class T, class F>
constexpr T float_to_integer(F x) noexcept
{
    if constexpr (std::is_same<T, uint64_t>::value) {
        return truncate_to_uint64(x);
    } else if constexpr (sizeof(T) == 8 || std::is_same<T, uint32_t>::value) {
        return static_cast<T>(truncate_to_int64(x));
    } else {
        return static_cast<T>(truncate_to_int32(x));
    }
}

}  // namespace element_rules

// One value of S as T. S and T are the ten numeric element types or bool.
template <class S, class T>
constexpr T convert_value(S s) noexcept
{
    using namespace element_rules;
    static_assert(is_float<S> || std::is_integral<S>::value, "real element types only");
    static_assert(is_float<T> || std::is_integral<T>::value, "real element types only");
    if constexpr (std::is_same<S, T>::value) {
        return s;
    } else if constexpr (std::is_same<T, bool>::value) {
        return s != S(0);  // NaN gives true, both zeros false
    } else if constexpr (std::is_same<S, bool>::value) {
        return s ? T(1) : T(0);
    } else if constexpr (is_integer<S> && is_integer<T>) {
        return static_cast<T>(s);  // two's complement wrap to the low bits
    } else if constexpr (std::is_same<S, uint64_t>::value && is_float<T>) {
        // Rounded to double first, then (for a single target) again.
        return static_cast<T>(static_cast<double>(s));
    } else if constexpr (is_integer<S> || is_float<T>) {
        return static_cast<T>(s);  // nearest, ties to even; overflow to infinity
    } else {
        return float_to_integer<T>(s);
    }
}

}  // namespace Zarn

#endif
