// The element rules value by value: convert_element agrees with an
// independent model on every pair of the eleven element types and their
// complex forms, gives every listed example, and folds constants the way it
// computes at run time.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/error/convert_element.h"
#include "tests/error/support/convert_reference.h"

namespace {

using namespace zarn_test;

template <class S, class T>
std::string pair_name()
{
    return std::string(zarn_dt_get_name(ZarnDtCode<S>::value)) + " -> " +
           zarn_dt_get_name(ZarnDtCode<T>::value);
}

TEST(ConvertRules, ExamplesGiveTheirValues)
{
    for (const Example& e : examples()) {
        const bool known = with_type(element_types{}, e.src, [&](auto s) {
            using S = typename decltype(s)::type;
            with_type(element_types{}, e.dst, [&](auto t) {
                using T = typename decltype(t)::type;
                T out{};
                Zarn::convert_element(example_input<S>(e.in), out);
                EXPECT_TRUE(matches(as_long_double(out), e.out))
                    << pair_name<S, T>() << " of " << static_cast<double>(e.in) << " gave "
                    << static_cast<double>(as_long_double(out));
            });
        });
        EXPECT_TRUE(known) << std::hex << e.src;
    }
}

// All 121 real pairs, and the same pairs into complex targets from real and
// from complex sources.
TEST(ConvertRules, EveryPairAgreesWithTheReferenceModel)
{
    for_each_type(element_types{}, [](auto s) {
        using S = typename decltype(s)::type;
        const std::vector<S> values = edge_values<S>();
        for_each_type(element_types{}, [&](auto t) {
            using T = typename decltype(t)::type;
            int wrong = 0;
            for (size_t i = 0; i < values.size(); ++i) {
                const S v = values[i];
                const S w = values[values.size() - 1 - i];
                T real{};
                Zarn::convert_element(v, real);
                std::complex<T> widened(T(1), T(1));
                Zarn::convert_element(v, widened);
                std::complex<T> both;
                Zarn::convert_element(std::complex<S>(v, w), both);
                const bool ok = same_value(real, reference<S, T>(v)) &&
                                same_value(widened.real(), reference<S, T>(v)) &&
                                same_value(widened.imag(), T(0)) &&
                                same_value(both.real(), reference<S, T>(v)) &&
                                same_value(both.imag(), reference<S, T>(w));
                if (!ok && wrong++ < 3)
                    ADD_FAILURE() << pair_name<S, T>() << " of "
                                  << static_cast<double>(as_long_double(v));
            }
        });
    });
}

TEST(ConvertRules, ComplexExamples)
{
    std::complex<double> d;
    Zarn::convert_element(true, d);
    EXPECT_EQ(d, std::complex<double>(1.0, 0.0));

    std::complex<bool> b(false, true);
    Zarn::convert_element(3.0, b);
    EXPECT_TRUE(b.real());
    EXPECT_FALSE(b.imag());

    Zarn::convert_element(std::complex<float>(0.0f, std::numeric_limits<float>::quiet_NaN()), b);
    EXPECT_FALSE(b.real());
    EXPECT_TRUE(b.imag());

    std::complex<int> i;
    Zarn::convert_element(std::complex<double>(1.5, -2.5), i);
    EXPECT_EQ(i, std::complex<int>(1, -2));
}

TEST(ConvertRules, BoolTargetIsStoredAsZeroOrOne)
{
    for (double v : {0.5, -3.0, 256.0, std::numeric_limits<double>::quiet_NaN()}) {
        bool out = false;
        Zarn::convert_element(v, out);
        unsigned char byte;
        std::memcpy(&byte, &out, 1);
        EXPECT_EQ(byte, 1) << v;
    }
}

// A complex value never converts into a real one: no such call compiles.
template <class S, class T, class = void>
struct converts : std::false_type {};
template <class S, class T>
struct converts<S, T,
                std::void_t<decltype(Zarn::convert_element(std::declval<const S&>(),
                                                           std::declval<T&>()))>>
    : std::true_type {};

static_assert(!converts<std::complex<double>, double>::value, "complex to real has no instance");
static_assert(!converts<std::complex<bool>, bool>::value, "complex to real has no instance");
static_assert(converts<double, std::complex<bool>>::value, "real to complex exists");
static_assert(converts<std::complex<char>, std::complex<uint64_t>>::value, "complex pairs exist");

// Folded at compile time, the rules give what they give at run time (the
// run-time results are checked against the model above).
static_assert(Zarn::convert_value<double, int>(3e9) == INT32_MIN, "int32 rule");
static_assert(Zarn::convert_value<double, unsigned char>(300.7) == 44, "low bits of int32");
static_assert(Zarn::convert_value<double, unsigned int>(-3e9) == 1294967296u, "int64 rule");
static_assert(Zarn::convert_value<double, uint64_t>(1e19) == 10000000000000000000u, "exact");
static_assert(Zarn::convert_value<double, uint64_t>(-1.0) == UINT64_MAX, "wrapped");
static_assert(Zarn::convert_value<double, uint64_t>(0x1p64) == uint64_t(1) << 63, "2^63");
static_assert(Zarn::convert_value<float, int64_t>(-0x1p63f) == INT64_MIN, "lowest fits");
static_assert(Zarn::convert_value<uint64_t, float>((uint64_t(1) << 60) + (uint64_t(1) << 36) + 1) ==
                  0x1p60f,
              "rounded twice");

TEST(ConvertRules, RunTimeMatchesFoldedConstants)
{
    volatile double big = 3e9, nan = std::numeric_limits<double>::quiet_NaN(), e19 = 1e19;
    EXPECT_EQ((Zarn::convert_value<double, int>(big)), INT32_MIN);
    EXPECT_EQ((Zarn::convert_value<double, int>(nan)), INT32_MIN);
    EXPECT_EQ((Zarn::convert_value<double, uint64_t>(e19)), 10000000000000000000u);
    EXPECT_EQ((Zarn::convert_value<double, uint64_t>(nan)), uint64_t(1) << 63);
}

}  // namespace
