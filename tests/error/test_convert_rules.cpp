// The element rules value by value: convert_element agrees with an
// independent model on every pair of the eleven element types and their
// complex forms, gives every listed example, and folds constants the way it
// computes at run time.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/error/convert_element.h"
#include "ZarnIo/error/element_types.h"
#include "tests/error/support/convert_reference.h"

namespace {

using namespace zarn_test;
using real_types = Zarn::join_t<Zarn::real_element_types, Zarn::type_list<bool>>;

// What convert_element gives for one value v of S (and the complex value
// (v, w)) in T: the real form, the widened form and the complex form, each
// as raw element bytes (complex ones real part first).
struct Converted {
    unsigned char real[8];
    unsigned char widened[16];
    unsigned char both[16];
};

using ConvertFn = void (*)(const void* v, const void* w, Converted& out);

template <class S, class T>
void convert_one(const void* v, const void* w, Converted& out)
{
    S sv, sw;
    std::memcpy(&sv, v, sizeof sv);
    std::memcpy(&sw, w, sizeof sw);
    T real{};
    Zarn::convert_element(sv, real);
    std::complex<T> widened(T(1), T(1));
    Zarn::convert_element(sv, widened);
    std::complex<T> both;
    Zarn::convert_element(std::complex<S>(sv, sw), both);
    std::memcpy(out.real, &real, sizeof real);
    std::memcpy(out.widened, &widened, sizeof widened);
    std::memcpy(out.both, &both, sizeof both);
}

// The instance of convert_element for a pair of codes: the one place that
// walks the 121 pairs at compile time.
ConvertFn convert_for(int src, int dst)
{
    ConvertFn fn = nullptr;
    Zarn::visit_code(real_types{}, src, [&](auto s) {
        Zarn::visit_code(real_types{}, dst, [&](auto t) {
            fn = &convert_one<typename decltype(s)::type, typename decltype(t)::type>;
        });
    });
    return fn;
}

TEST(ConvertRules, ExamplesGiveTheirValues)
{
    for (const Example& e : examples()) {
        const ConvertFn convert = convert_for(e.src, e.dst);
        ASSERT_NE(convert, nullptr) << std::hex << e.src << " -> " << e.dst;
        unsigned char in[8];
        from_long_double(e.src, e.in, in);
        Converted out;
        convert(in, in, out);
        EXPECT_TRUE(matches(as_long_double(e.dst, out.real), e.out))
            << pair_name(e.src, e.dst) << " of " << static_cast<double>(e.in) << " gave "
            << static_cast<double>(as_long_double(e.dst, out.real));
    }
}

// All 121 real pairs, and the same pairs into complex targets from real and
// from complex sources.
TEST(ConvertRules, EveryPairAgreesWithTheReferenceModel)
{
    for (int s : real_codes()) {
        const size_t s_size = element_size(s);
        const std::vector<unsigned char> values = edge_values(s);
        const size_t n = values.size() / s_size;
        for (int t : real_codes()) {
            const size_t t_size = element_size(t);
            const ConvertFn convert = convert_for(s, t);
            const std::vector<unsigned char> zero(t_size, 0);
            int wrong = 0;
            for (size_t i = 0; i < n; ++i) {
                const unsigned char* v = values.data() + i * s_size;
                const unsigned char* w = values.data() + (n - 1 - i) * s_size;
                Converted out;
                convert(v, w, out);
                unsigned char want_v[8], want_w[8];
                reference(s, v, t, want_v);
                reference(s, w, t, want_w);
                const bool ok = same_value(t, out.real, want_v) &&
                                same_value(t, out.widened, want_v) &&
                                std::memcmp(out.widened + t_size, zero.data(), t_size) == 0 &&
                                same_value(t, out.both, want_v) &&
                                same_value(t, out.both + t_size, want_w);
                if (!ok && wrong++ < 3)
                    ADD_FAILURE() << pair_name(s, t) << " of "
                                  << static_cast<double>(as_long_double(s, v));
            }
        }
    }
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
