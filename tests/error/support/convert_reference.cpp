// The reference model of the element rules, one instance per element type:
// a source element is read into a neutral value (its exact integer, its
// exact long double, its bytes), and each target type applies its rule to
// that value.
#include "tests/error/support/convert_reference.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/error/element_types.h"

namespace zarn_test {

namespace {

using i128 = __int128;
using real_types = Zarn::join_t<Zarn::real_element_types, Zarn::type_list<bool>>;

// Calls f(tag) for the real type of code; a code outside the list is a
// fault of the test itself.
template <class F>
void with_real_type(int code, F&& f)
{
    // visit_code returns false when no type in the list has the code. The exception keeps callers
    // from going on with a result that was never filled in.
    if (!Zarn::visit_code(real_types{}, code, f))
        throw std::logic_error("not a real element code: " + std::to_string(code));
}

// Copying the bytes lets p have any alignment, which matters because edge_values packs its
// elements into a plain byte vector.
template <class T>
T load(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void store(void* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// v modulo 2^bits of T, as T.
template <class T>
T wrap(i128 v)
{
    // The arithmetic runs in 128 bits because the span of a 64-bit type is 2^64, which no 64-bit
    // integer can hold.
    constexpr int bits = 8 * sizeof(T);
    const i128 span = i128(1) << bits;
    // The remainder takes the sign of v, so a negative one is lifted into [0, span). For int8,
    // -129 stays -129, and adding 256 gives 127.
    i128 m = v % span;
    if (m < 0)
        m += span;
    // The upper half of the span stands for the negative values of a signed type. For int16, 65535
    // is at least 32768 and becomes -1.
    if (std::is_signed<T>::value && m >= span / 2)
        m -= span;
    return static_cast<T>(m);
}

// Truncates first, then applies one of three rules by target: uint64 has its own, the other 8-byte
// types and unsigned int go through the int64 range, and the smaller types and int go through the
// int32 range.
template <class T>
T float_to_integer_ref(long double x)
{
    const long double two31 = 2147483648.0L, two63 = 9223372036854775808.0L;
    // The range is tested on the truncated value, so -2^31 - 0.5 becomes -2^31 and still fits
    // int32.
    const long double t = std::truncl(x);
    // NaN is singled out because converting it to an integer is undefined; it takes the
    // out-of-range value of each rule.
    const bool nan = std::isnan(x);
    if constexpr (std::is_same<T, uint64_t>::value) {
        if (!nan && t >= 0 && t < 2 * two63)
            return static_cast<T>(static_cast<i128>(t));
        // Negative values down to -2^63 wrap by adding 2^64, so -1 gives 2^64 - 1. A value like
        // -0.7 truncates to -0, which compares as >= 0 and has already returned 0 above.
        if (!nan && t >= -two63 && t < 0)
            return static_cast<T>(static_cast<i128>(t) + (i128(1) << 64));
        // NaN, the infinities and whatever lies outside [-2^63, 2^64) end as 2^63.
        return static_cast<T>(uint64_t(1) << 63);
    } else if constexpr (sizeof(T) == 8 || std::is_same<T, unsigned int>::value) {
        // For unsigned int the low 32 bits of the int64 result remain: 5e9 gives 5e9 - 2^32 =
        // 705032704. Out of range the result is -2^63, whose low 32 bits are 0, so NaN gives 0
        // there and -2^63 for int64.
        const bool fits = !nan && t >= -two63 && t < two63;
        return wrap<T>(fits ? static_cast<i128>(t) : -(i128(1) << 63));
    } else {
        // Small targets keep the low bits of an int32. 300.7 becomes 300 and then 44 as uint8,
        // while 1e10 doesn't fit, becomes -2^31 and leaves 0 as int16.
        const bool fits = !nan && t >= -two31 && t < two31;
        return wrap<T>(fits ? static_cast<i128>(t) : -(i128(1) << 31));
    }
}

// A source element, neutral of its type. Logical sources count as the
// integers 0 and 1.
struct Neutral {
    int code;
    bool is_float;
    // Set for integer and logical sources only; a floating-point source leaves it 0.
    i128 integer;
    // Set for every source. It holds each 64-bit integer exactly only where long double has a
    // 64-bit significand, as on x86.
    long double real;
    // Points into the caller's source element and is not a copy, so that element must outlive the
    // Neutral.
    const void* bytes;
};

Neutral read_neutral(int code, const void* in)
{
    Neutral n{code, false, 0, 0.0L, in};
    with_real_type(code, [&](auto tag) {
        using S = typename decltype(tag)::type;
        const S s = load<S>(in);
        n.is_float = std::is_floating_point<S>::value;
        n.real = static_cast<long double>(s);
        // Compiled for integers only, since casting a NaN or an infinity to an integer is
        // undefined.
        if constexpr (!std::is_floating_point<S>::value)
            n.integer = static_cast<i128>(s);
    });
    return n;
}

template <class T>
T convert_neutral(const Neutral& n)
{
    // Must come before the other rules: a trip through long double could change the bits of a
    // signalling NaN.
    if (n.code == ZarnDtCode<T>::value)
        return load<T>(n.bytes);  // same type: bit for bit
    if constexpr (std::is_same<T, bool>::value) {
        // NaN counts as true. 0.25 is true as well, because nothing is truncated first, and -0 is
        // false.
        return std::isnan(n.real) || n.real != 0.0L;
    } else if constexpr (std::is_floating_point<T>::value) {
        // uint64 to single rounds through double.
        if (n.code == ZARN_DT_UINT64 && std::is_same<T, float>::value)
            return static_cast<T>(static_cast<double>(n.real));
        // Rounds once, to nearest. The int64 value 2^60 + 2^36 + 1 lies just above the middle of
        // two floats 2^37 apart and goes up to 2^60 + 2^37. As uint64 it first loses the 1 in a
        // double, becomes a tie and goes to the even neighbour, 2^60.
        return static_cast<T>(n.real);
    } else {
        // Integers wrap from their exact 128-bit value and never depend on the precision of long
        // double.
        if (!n.is_float)
            return wrap<T>(n.integer);
        return float_to_integer_ref<T>(n.real);
    }
}

// The seeds of the edge values, as long double.
std::vector<long double> edge_seeds()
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
    // The count is taken before the loop because the vector grows inside it; otherwise the loop
    // would negate its own additions without end.
    const size_t n = seeds.size();
    for (size_t i = 0; i < n; ++i)
        seeds.push_back(-seeds[i]);  // -NaN and -0 included
    return seeds;
}

// Adds the bytes of v in host order without padding, so element i of the result starts at i *
// sizeof(S).
template <class S>
void append(std::vector<unsigned char>& out, S v)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

}  // namespace

const std::vector<int>& numeric_codes()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The order is that of real_element_types.
    static const std::vector<int> codes = [] {
        std::vector<int> list;
        Zarn::for_each_type(Zarn::real_element_types{}, [&](auto tag) {
            list.push_back(ZarnDtCode<typename decltype(tag)::type>::value);
        });
        return list;
    }();
    return codes;
}

const std::vector<int>& real_codes()
{
    static const std::vector<int> codes = [] {
        // Starts from a copy, so the logical code is added at the end here and numeric_codes stays
        // without it.
        std::vector<int> list = numeric_codes();
        list.push_back(ZARN_DT_LOGICAL);
        return list;
    }();
    return codes;
}

std::size_t element_size(int code)
{
    std::size_t size = 0;
    with_real_type(code, [&](auto tag) { size = sizeof(typename decltype(tag)::type); });
    return size;
}

// Returns the packed elements of one type; divide the size by element_size(code) for their number.
// Values may repeat, since different seeds can wrap to the same integer: 300 and 44 are one value
// in uint8.
std::vector<unsigned char> edge_values(int code)
{
    std::vector<unsigned char> out;
    with_real_type(code, [&](auto tag) {
        using S = typename decltype(tag)::type;
        for (long double x : edge_seeds()) {
            if constexpr (std::is_floating_point<S>::value) {
                append(out, static_cast<S>(x));
            } else if (std::isfinite(x) && std::truncl(x) == x && std::fabs(x) <= 0x1p64L) {
                // Only finite whole seeds up to 2^64 in magnitude get here, so the cast to 128
                // bits is exact. Seeds too large for the type are wrapped and not dropped: 2^64
                // gives 0.
                append(out, wrap<S>(static_cast<i128>(x)));
            }
        }
        append(out, std::numeric_limits<S>::min());
        append(out, std::numeric_limits<S>::max());
        // For floating-point types min() is the smallest positive normal number, so the most
        // negative value needs lowest(). For integers the two are equal and the value appears
        // twice.
        append(out, std::numeric_limits<S>::lowest());
    });
    return out;
}

// The result is complete before it is stored, so in and out may be the same address. Either code
// being unknown throws.
void reference(int src, const void* in, int dst, void* out)
{
    const Neutral n = read_neutral(src, in);
    with_real_type(dst, [&](auto tag) {
        using T = typename decltype(tag)::type;
        store(out, convert_neutral<T>(n));
    });
}

bool same_value(int code, const void* a, const void* b)
{
    bool same = false;
    with_real_type(code, [&](auto tag) {
        using T = typename decltype(tag)::type;
        if constexpr (std::is_floating_point<T>::value) {
            const T x = load<T>(a), y = load<T>(b);
            if (std::isnan(x) || std::isnan(y)) {
                // Any two NaNs count as equal, whatever their sign or payload; a NaN never equals
                // a number.
                same = std::isnan(x) && std::isnan(y);
                return;
            }
        }
        // Comparing bytes tells +0 from -0, which the == operator would treat as equal.
        same = std::memcmp(a, b, sizeof(T)) == 0;
    });
    return same;
}

long double as_long_double(int code, const void* value)
{
    long double x = 0;
    with_real_type(code, [&](auto tag) {
        x = static_cast<long double>(load<typename decltype(tag)::type>(value));
    });
    return x;
}

// For an integer or logical target x must be finite and fit 128 bits, as the cast is undefined
// otherwise. A fraction is cut off and the rest wraps.
void from_long_double(int code, long double x, void* out)
{
    with_real_type(code, [&](auto tag) {
        using S = typename decltype(tag)::type;
        if constexpr (std::is_floating_point<S>::value)
            store(out, static_cast<S>(x));
        else
            store(out, wrap<S>(static_cast<i128>(x)));
    });
}

std::string pair_name(int src, int dst)
{
    return std::string(zarn_dt_get_name(src)) + " -> " + zarn_dt_get_name(dst);
}

// Compares by value, with NaN matching only NaN. Unlike same_value it takes -0 and 0 as equal.
bool matches(long double got, long double want)
{
    if (std::isnan(want))
        return std::isnan(got);
    return got == want;
}

// Each row gives a source type, a value, a target type and the expected result, worked out
// independently of the model above. For example, -1.5 to uint8 truncates to -1 and wraps to 255.
// The value is first stored in the source type, so 1e19 as a single is already
// 9999999980506447872, and the uint64 result is that number.
const std::vector<Example>& examples()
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

}  // namespace zarn_test
