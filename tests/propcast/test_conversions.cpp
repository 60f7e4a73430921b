// Every pair of every route converts like the independent model of the
// element rules: all 1,089 instances reached through zarn_prop_cast, on the
// edge values, both parts of complex values; and the examples that the
// rules are known by.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ZarnIo/ZPropTypes.h"
#include "ZarnIo/ZarnPropCast.h"
#include "support/cast_support.h"

namespace {

using namespace zarn_cast_test;

// Reports the first few wrong values of one pair.
struct Mismatches {
    std::string pair;
    int count = 0;
    // The && stops before count++ when the values agree, so count holds mismatches only, and those
    // after the third are counted but not printed. The cap is per pair, because for_each_pair
    // makes a new object for each.
    void check(Parts got, Parts want, Parts in)
    {
        if (!same(got, want) && count++ < 3)
            ADD_FAILURE() << pair << " of " << text(in) << " gave " << text(got) << ", expected "
                          << text(want);
    }
};

// Calls test(s, t, edge values of s, mismatches) for every pair that has an
// instance (a real target takes real sources only) and returns their number.
template <class F>
int for_each_pair(const char* route, F&& test)
{
    // A real source goes to all 22 targets and a complex one to the 11 complex targets: 11 * 22 +
    // 11 * 11 = 363, the number each test compares with to show that no pair was passed over.
    int pairs = 0;
    for (const Adapter& s : adapters()) {
        // The edge values depend on the source alone, so one list serves every target of the inner
        // loop.
        const std::vector<Parts> values = s.edge_values();
        for (const Adapter& t : adapters()) {
            if (s.complex && !t.complex)
                continue;
            ++pairs;
            Mismatches m{std::string(route) + " " + s.name + " -> " + t.name};
            test(s, t, values, m);
        }
    }
    return pairs;
}

// A failed ASSERT inside the lambda returns from the lambda alone, which ends this pair;
// for_each_pair then goes on with the next one, so the number of pairs still comes out right.
TEST(Conversions, ScalarToScalarEveryPair)
{
    const int pairs = for_each_pair("scalar", [](const Adapter& s, const Adapter& t,
                                               const std::vector<Parts>& values, Mismatches& m) {
        for (const Parts& v : values) {
            // The widest elements, complex double and complex 64-bit integers, take 16 bytes, so
            // at least 16 of the 32 remain as a guard behind the value.
            alignas(16) unsigned char dst[32];
            // Refilling for each value keeps the bytes of one cast from being taken for the work
            // of the next.
            std::memset(dst, 0xA5, sizeof dst);
            zarn_prop_cast(s.scalar(v), dst, t.code);
            m.check(t.value(dst), expected(s.code, t.code, v), v);
            // Exactly one T is written.
            for (size_t i = t.size; i < sizeof dst; ++i)
                ASSERT_EQ(dst[i], 0xA5) << m.pair;
        }
    });
    EXPECT_EQ(pairs, 363);
}

TEST(Conversions, ScalarToArrayEveryPair)
{
    const int pairs = for_each_pair("scalar to array", [](const Adapter& s, const Adapter& t,
                                                 const std::vector<Parts>& values, Mismatches& m) {
        // One array takes all values of the pair, so each cast after the first meets the previous
        // result plus the pushed element and has to bring it back to one element.
        const std::shared_ptr<void> dst = t.new_array();
        for (const Parts& v : values) {
            t.push(dst.get(), {1, 1});  // something to discard
            zarn_prop_cast(s.scalar(v), dst.get(), t.code | ZARN_DT_ARRAY);
            // Count and shape are asserted before the element is read, because element 0 is there
            // only if the cast left one.
            ASSERT_EQ(t.base(dst.get()).get_count(), 1u) << m.pair;
            ASSERT_EQ(t.base(dst.get()).get_size(false), (std::vector<unsigned>{1, 1}));
            m.check(t.element(dst.get(), 0), expected(s.code, t.code, v), v);
        }
    });
    EXPECT_EQ(pairs, 363);
}

TEST(Conversions, ArrayToArrayEveryPair)
{
    const int pairs = for_each_pair("array", [](const Adapter& s, const Adapter& t,
                                                   const std::vector<Parts>& values, Mismatches& m) {
        const std::shared_ptr<void> dst = t.new_array();
        // All edge values go through in a single cast, so position i of the result belongs to
        // values[i].
        zarn_prop_cast(s.array(values), dst.get(), t.code | ZARN_DT_ARRAY);
        // Equal counts keep t.element within the destination in the loop below.
        ASSERT_EQ(t.base(dst.get()).get_count(), values.size()) << m.pair;
        for (size_t i = 0; i < values.size(); ++i)
            m.check(t.element(dst.get(), i), expected(s.code, t.code, values[i]), values[i]);
    });
    EXPECT_EQ(pairs, 363);
}

// The examples the element rules are described by, in all three routes.
TEST(Conversions, KnownExamplesInEveryRoute)
{
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const long double inf = std::numeric_limits<long double>::infinity();
    // These powers of two are exact. p64 - 1 needs 64 significant bits, so the table relies on a
    // long double of that precision; in a double it would round to p64.
    const long double p31 = 0x1p31L, p32 = 0x1p32L, p63 = 0x1p63L, p64 = 0x1p64L;
    const int cplx = ZARN_DT_COMPLEX;
    struct Case {
        int src;
        Parts in;
        int dst;
        Parts out;
    };
    // Fractions are cut toward zero, then small targets wrap: 300.7 gives 300, and 300 - 256 = 44.
    // A double too large for int32 gives its minimum: 3e9 becomes -2^31, and p32 + 1 to uint8 is
    // 0, the low byte of that minimum. Singles near 2^60 are 2^37 apart, so 2^60 + 2^36 + 1 lies
    // just above a midpoint: the int64 row rounds up, while the uint64 row gives 2^60, as when
    // rounding to double first drops the 1 and leaves a tie that goes to even.
    const Case cases[] = {
        {ZARN_DT_DOUBLE, {300.7L, 0}, ZARN_DT_INT8, {44, 0}},
        {ZARN_DT_DOUBLE, {300.7L, 0}, ZARN_DT_UINT8, {44, 0}},
        {ZARN_DT_DOUBLE, {200.0L, 0}, ZARN_DT_INT8, {-56, 0}},
        {ZARN_DT_DOUBLE, {-2.9L, 0}, ZARN_DT_UINT8, {254, 0}},
        {ZARN_DT_DOUBLE, {0x1p15L + 0.5L, 0}, ZARN_DT_INT16, {-0x1p15L, 0}},
        {ZARN_DT_DOUBLE, {3e9L, 0}, ZARN_DT_INT32, {-p31, 0}},
        {ZARN_DT_DOUBLE, {3e9L, 0}, ZARN_DT_UINT32, {3e9L, 0}},
        {ZARN_DT_DOUBLE, {5e9L, 0}, ZARN_DT_UINT32, {5e9L - p32, 0}},
        {ZARN_DT_DOUBLE, {p32 + 1, 0}, ZARN_DT_UINT8, {0, 0}},
        {ZARN_DT_DOUBLE, {nan, 0}, ZARN_DT_INT64, {-p63, 0}},
        {ZARN_DT_DOUBLE, {1e19L, 0}, ZARN_DT_UINT64, {1e19L, 0}},
        {ZARN_DT_DOUBLE, {1e19L, 0}, ZARN_DT_INT64, {-p63, 0}},
        {ZARN_DT_DOUBLE, {2e19L, 0}, ZARN_DT_UINT64, {p63, 0}},
        {ZARN_DT_DOUBLE, {-1.0L, 0}, ZARN_DT_UINT64, {p64 - 1, 0}},
        {ZARN_DT_DOUBLE, {-inf, 0}, ZARN_DT_UINT64, {p63, 0}},
        {ZARN_DT_DOUBLE, {1e39L, 0}, ZARN_DT_SINGLE, {inf, 0}},
        {ZARN_DT_DOUBLE, {-0.0L, 0}, ZARN_DT_SINGLE, {-0.0L, 0}},
        {ZARN_DT_DOUBLE, {-0.0L, 0}, ZARN_DT_LOGICAL, {0, 0}},
        {ZARN_DT_SINGLE, {nan, 0}, ZARN_DT_LOGICAL, {1, 0}},
        {ZARN_DT_INT64, {p32, 0}, ZARN_DT_LOGICAL, {1, 0}},
        {ZARN_DT_UINT32, {p32 - 1, 0}, ZARN_DT_SINGLE, {p32, 0}},
        {ZARN_DT_UINT64, {0x1p60L + 0x1p36L + 1, 0}, ZARN_DT_SINGLE, {0x1p60L, 0}},
        {ZARN_DT_INT64, {0x1p60L + 0x1p36L + 1, 0}, ZARN_DT_SINGLE, {0x1p60L + 0x1p37L, 0}},
        {ZARN_DT_UINT64, {p63, 0}, ZARN_DT_INT64, {-p63, 0}},
        {ZARN_DT_INT8, {-1, 0}, ZARN_DT_UINT16, {65535, 0}},
        {ZARN_DT_INT32, {70000, 0}, ZARN_DT_INT16, {4464, 0}},
        {ZARN_DT_LOGICAL, {1, 0}, ZARN_DT_DOUBLE, {1, 0}},
        // A real source leaves +0 in the imaginary part, whatever its sign.
        {ZARN_DT_DOUBLE, {-1.5L, 0}, ZARN_DT_DOUBLE | cplx, {-1.5L, 0}},
        {ZARN_DT_DOUBLE, {nan, 0}, ZARN_DT_LOGICAL | cplx, {1, 0}},
        {ZARN_DT_UINT64, {p64 - 1, 0}, ZARN_DT_DOUBLE | cplx, {p64, 0}},
        {ZARN_DT_LOGICAL, {1, 0}, ZARN_DT_SINGLE | cplx, {1, 0}},
        // Complex sources convert part by part.
        {ZARN_DT_DOUBLE | cplx, {2.7L, -300.7L}, ZARN_DT_UINT8 | cplx, {2, 212}},
        {ZARN_DT_DOUBLE | cplx, {2.7L, -300.7L}, ZARN_DT_INT8 | cplx, {2, -44}},
        {ZARN_DT_DOUBLE | cplx, {2.7L, -300.7L}, ZARN_DT_INT32 | cplx, {2, -300}},
        {ZARN_DT_DOUBLE | cplx, {2.7L, -300.7L}, ZARN_DT_LOGICAL | cplx, {1, 1}},
        {ZARN_DT_DOUBLE | cplx, {1e300L, -2.5L}, ZARN_DT_SINGLE | cplx, {inf, -2.5L}},
        {ZARN_DT_SINGLE | cplx, {nan, -0.0L}, ZARN_DT_LOGICAL | cplx, {1, 0}},
        {ZARN_DT_SINGLE | cplx, {nan, -0.0L}, ZARN_DT_INT32 | cplx, {-p31, 0}},
        {ZARN_DT_SINGLE | cplx, {300.7L, -300.7L}, ZARN_DT_UINT16 | cplx, {300, 65536 - 300}},
        {ZARN_DT_INT64 | cplx, {p32 + 5, -1}, ZARN_DT_INT32 | cplx, {5, -1}},
        {ZARN_DT_UINT64 | cplx, {p64 - 1, p63}, ZARN_DT_DOUBLE | cplx, {p64, p63}},
        {ZARN_DT_LOGICAL | cplx, {1, 0}, ZARN_DT_INT16 | cplx, {1, 0}},
    };
    for (const Case& c : cases) {
        // The result of adapter_for is dereferenced at once, so a row may use only codes that have
        // an adapter.
        const Adapter& s = *adapter_for(c.src);
        const Adapter& t = *adapter_for(c.dst);
        const std::string pair = std::string(s.name) + " " + text(c.in) + " -> " + t.name;
        alignas(16) unsigned char value[16];
        zarn_prop_cast(s.scalar(c.in), value, t.code);
        EXPECT_TRUE(same(t.value(value), c.out)) << pair << " gave " << text(t.value(value));
        const std::shared_ptr<void> one = t.new_array();
        zarn_prop_cast(s.scalar(c.in), one.get(), t.code | ZARN_DT_ARRAY);
        EXPECT_TRUE(same(t.element(one.get(), 0), c.out)) << pair << " into an array";
        const std::shared_ptr<void> many = t.new_array();
        // The value goes in twice and the second copy is checked, which shows that the conversion
        // does not stop at the first element.
        zarn_prop_cast(s.array({c.in, c.in}), many.get(), t.code | ZARN_DT_ARRAY);
        EXPECT_TRUE(same(t.element(many.get(), 1), c.out)) << pair << " array to array";
    }
}

// Same-type casts copy bits: a signalling NaN stays signalling, payloads
// and the sign of zero survive.
TEST(Conversions, SameTypeCopiesAreBitExact)
{
    // The results are compared with memcmp because == cannot do it: a NaN is unequal even to
    // itself, and -0.0 equals 0.0.
    const double snan = std::numeric_limits<double>::signaling_NaN();
    const float snanf = std::numeric_limits<float>::signaling_NaN();
    double payload;
    // 0xFFF is the sign bit and all eleven exponent bits, which makes a NaN. The next digit, 4, is
    // 0100 in binary, so the quiet bit at its top is clear, and 0x123 is left as a payload that a
    // careless copy could lose.
    const uint64_t bits = 0xFFF4000000000123u;  // negative, signalling, with a payload
    // Copying the bytes builds the NaN without a floating-point operation that could quiet it.
    std::memcpy(&payload, &bits, sizeof bits);

    double d = 0;
    zarn_prop_cast(ZProp(payload), &d, ZARN_DT_DOUBLE);
    EXPECT_EQ(std::memcmp(&d, &payload, sizeof d), 0);
    float f = 0;
    zarn_prop_cast(ZProp(snanf), &f, ZARN_DT_SINGLE);
    EXPECT_EQ(std::memcmp(&f, &snanf, sizeof f), 0);

    // The two parts hold different NaNs, so swapped parts would show as well.
    const std::complex<double> c(snan, payload);
    std::complex<double> cd;
    zarn_prop_cast(ZProp(c), &cd, ZARN_DT_DOUBLE | ZARN_DT_COMPLEX);
    EXPECT_EQ(std::memcmp(&cd, &c, sizeof c), 0);

    ZProparray<double> values;
    values.assign({payload, snan, -0.0});
    ZProparray<double> out;
    zarn_prop_cast(ZProp(values), &out, ZARN_DT_DOUBLE | ZARN_DT_ARRAY);
    EXPECT_EQ(std::memcmp(out.data(), values.data(), 3 * sizeof(double)), 0);

    ZProparray<std::complex<float>> cvalues;
    cvalues.assign({{snanf, -0.0f}, {1.5f, snanf}});
    ZProparray<std::complex<float>> copied;
    zarn_prop_cast(ZProp(cvalues), &copied, ZARN_DT_SINGLE | ZARN_DT_COMPLEX | ZARN_DT_ARRAY);
    EXPECT_EQ(std::memcmp(copied.data(), cvalues.data(), 2 * sizeof(std::complex<float>)), 0);

    // A single scalar put into an array must keep its payload too, not only the element-by-element
    // copies above.
    ZProparray<double> one;
    zarn_prop_cast(ZProp(payload), &one, ZARN_DT_DOUBLE | ZARN_DT_ARRAY);
    EXPECT_EQ(std::memcmp(one.data(), &payload, sizeof payload), 0);
}

}  // namespace
