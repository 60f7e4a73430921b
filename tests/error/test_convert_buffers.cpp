// zarn_dt_convert: the 500 numeric kernels agree with an independent model
// on the edge values and write exactly `count` elements; the support matrix
// gives 0 and -1 as tabled, and -1 touches nothing; same-type copies are
// bit-exact; join, split and the colour codes round-trip.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "ZarnIo/ZarnConvert.h"
#include "ZarnIo/ZarnDataTypes.h"
#include "tests/error/support/convert_reference.h"

namespace {

using namespace zarn_test;

constexpr unsigned char fill_byte = 0xA5;
constexpr size_t guard_bytes = 32;

// A byte buffer of `bytes` plus a guard zone, all filled with fill_byte.
struct Guarded {
    explicit Guarded(size_t bytes) : size(bytes), data(bytes + guard_bytes, fill_byte) {}
    unsigned char* ptr() { return data.data(); }
    bool guard_intact() const
    {
        for (size_t i = size; i < data.size(); ++i)
            if (data[i] != fill_byte)
                return false;
        return true;
    }
    bool untouched() const
    {
        for (unsigned char c : data)
            if (c != fill_byte)
                return false;
        return true;
    }
    template <class T>
    T at(size_t i) const
    {
        T v;
        std::memcpy(&v, data.data() + i * sizeof(T), sizeof(T));
        return v;
    }
    size_t size;
    std::vector<unsigned char> data;
};

template <class S, class T>
std::string pair_name()
{
    return std::string(zarn_dt_get_name(ZarnDtCode<S>::value)) + " -> " +
           zarn_dt_get_name(ZarnDtCode<T>::value);
}

constexpr int cplx(int code)
{
    return code | ZARN_DT_COMPLEX;
}

TEST(ConvertBuffers, ExamplesGiveTheirValues)
{
    for (const Example& e : examples()) {
        if (e.src == ZARN_DT_LOGICAL || e.dst == ZARN_DT_LOGICAL)
            continue;  // the logical code is not a buffer type
        with_type(numeric_types{}, e.src, [&](auto s) {
            using S = typename decltype(s)::type;
            with_type(numeric_types{}, e.dst, [&](auto t) {
                using T = typename decltype(t)::type;
                const S in = example_input<S>(e.in);
                Guarded out(sizeof(T));
                ASSERT_EQ(zarn_dt_convert(e.src, e.dst, &in, out.ptr(), 1, nullptr, nullptr), 0);
                EXPECT_TRUE(matches(as_long_double(out.at<T>(0)), e.out))
                    << pair_name<S, T>() << " of " << static_cast<double>(e.in);
                EXPECT_TRUE(out.guard_intact());
            });
        });
    }
}

// Describes the first few mismatches of `got` (element stride `stride`,
// first element `first`) against the model applied to `in`.
template <class S, class T>
::testing::AssertionResult agrees(const char* mode, const Guarded& got, size_t stride,
                                  size_t first, const std::vector<S>& in)
{
    for (size_t i = 0; i < in.size(); ++i) {
        const T want = reference<S, T>(in[i]);
        const T have = got.at<T>(first + stride * i);
        if (!same_value(have, want))
            return ::testing::AssertionFailure()
                   << mode << " " << pair_name<S, T>() << " of "
                   << static_cast<double>(as_long_double(in[i])) << " gave "
                   << static_cast<double>(as_long_double(have)) << ", expected "
                   << static_cast<double>(as_long_double(want));
    }
    if (!got.guard_intact())
        return ::testing::AssertionFailure() << mode << " " << pair_name<S, T>()
                                             << " wrote past count";
    return ::testing::AssertionSuccess();
}

template <class T>
bool zero_parts(const Guarded& got, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!same_value(got.at<T>(2 * i + 1), T(0)))
            return false;
    return true;
}

// Plain real, plain real -> complex, complex -> complex, join and split.
template <class S, class T>
void check_every_mode()
{
    const std::vector<S> re = edge_values<S>();
    const std::vector<S> im(re.rbegin(), re.rend());
    const size_t n = re.size();
    const auto count = static_cast<uint32_t>(n);
    std::vector<S> interleaved;
    for (size_t i = 0; i < n; ++i) {
        interleaved.push_back(re[i]);
        interleaved.push_back(im[i]);
    }
    const int s = ZarnDtCode<S>::value;
    const int t = ZarnDtCode<T>::value;

    Guarded plain(n * sizeof(T));
    ASSERT_EQ(zarn_dt_convert(s, t, re.data(), plain.ptr(), count, nullptr, nullptr), 0);
    EXPECT_TRUE((agrees<S, T>("plain", plain, 1, 0, re)));

    Guarded widened(2 * n * sizeof(T));
    ASSERT_EQ(zarn_dt_convert(s, cplx(t), re.data(), widened.ptr(), count, nullptr, nullptr), 0);
    EXPECT_TRUE((agrees<S, T>("real->complex", widened, 2, 0, re)));
    EXPECT_TRUE(zero_parts<T>(widened, n)) << pair_name<S, T>();

    Guarded both(2 * n * sizeof(T));
    ASSERT_EQ(zarn_dt_convert(cplx(s), cplx(t), interleaved.data(), both.ptr(), count, nullptr,
                              nullptr),
              0);
    EXPECT_TRUE((agrees<S, T>("complex re", both, 2, 0, re)));
    EXPECT_TRUE((agrees<S, T>("complex im", both, 2, 1, im)));

    Guarded joined(2 * n * sizeof(T));
    ASSERT_EQ(zarn_dt_convert(s, cplx(t), re.data(), joined.ptr(), count, im.data(), nullptr), 0);
    EXPECT_TRUE((agrees<S, T>("join re", joined, 2, 0, re)));
    EXPECT_TRUE((agrees<S, T>("join im", joined, 2, 1, im)));

    Guarded real_plane(n * sizeof(T)), imag_plane(n * sizeof(T));
    ASSERT_EQ(zarn_dt_convert(cplx(s), t, interleaved.data(), real_plane.ptr(), count, nullptr,
                              imag_plane.ptr()),
              0);
    EXPECT_TRUE((agrees<S, T>("split re", real_plane, 1, 0, re)));
    EXPECT_TRUE((agrees<S, T>("split im", imag_plane, 1, 0, im)));
}

TEST(ConvertBuffers, EveryKernelAgreesWithTheReferenceModel)
{
    for_each_type(numeric_types{}, [](auto s) {
        for_each_type(numeric_types{}, [](auto t) {
            check_every_mode<typename decltype(s)::type, typename decltype(t)::type>();
        });
    });
}

// The support table of the buffer conversion, written from the list of
// supported combinations.
enum class Mode { plain, join, split, both };

bool is_real(int c)
{
    for (int r : {ZARN_DT_UINT8, ZARN_DT_INT8, ZARN_DT_UINT16, ZARN_DT_INT16, ZARN_DT_UINT32,
                  ZARN_DT_INT32, ZARN_DT_SINGLE, ZARN_DT_DOUBLE, ZARN_DT_UINT64, ZARN_DT_INT64})
        if (c == r)
            return true;
    return false;
}

bool is_complex(int c)
{
    return (c & ZARN_DT_COMPLEX) && is_real(c & ~ZARN_DT_COMPLEX);
}

bool is_colour(int c)
{
    return c == ZARN_DT_RGB || c == ZARN_DT_RGB_PACKED;
}

bool supported(Mode m, int s, int d)
{
    switch (m) {
    case Mode::plain:
        return (is_real(s) && (is_real(d) || is_complex(d))) || (is_complex(s) && is_complex(d)) ||
               (is_colour(s) && is_colour(d));
    case Mode::join: return is_real(s) && is_complex(d);
    case Mode::split: return is_complex(s) && is_real(d);
    case Mode::both: return false;
    }
    return false;
}

std::vector<int> probe_codes()
{
    std::vector<int> codes;
    for (int r : {ZARN_DT_UINT8, ZARN_DT_INT8, ZARN_DT_UINT16, ZARN_DT_INT16, ZARN_DT_UINT32,
                  ZARN_DT_INT32, ZARN_DT_SINGLE, ZARN_DT_DOUBLE, ZARN_DT_UINT64, ZARN_DT_INT64}) {
        codes.push_back(r);
        codes.push_back(cplx(r));
    }
    for (int c : {ZARN_DT_RGB, ZARN_DT_RGB_PACKED, cplx(ZARN_DT_RGB), cplx(ZARN_DT_RGB_PACKED),
                  ZARN_DT_LOGICAL, cplx(ZARN_DT_LOGICAL), ZARN_DT_CHAR, ZARN_DT_CELL,
                  ZARN_DT_STRUCT, ZARN_DT_NONE, ZARN_DT_DOUBLE | ZARN_DT_ARRAY,
                  cplx(ZARN_DT_DOUBLE) | ZARN_DT_ARRAY, ZARN_DT_INT8 | ZARN_DT_ARRAY,
                  ZARN_DT_RGB | ZARN_DT_ARRAY, ZARN_DT_ARRAY, ZARN_DT_COMPLEX, 0x3, 0x100, -1})
        codes.push_back(c);
    return codes;
}

int call(Mode m, int s, int d, const void* src, void* dst, uint32_t count, const void* si,
         void* di)
{
    return zarn_dt_convert(s, d, src, dst, count, m == Mode::join || m == Mode::both ? si : nullptr,
                           m == Mode::split || m == Mode::both ? di : nullptr);
}

TEST(ConvertBuffers, SupportMatrixAndUntouchedBuffers)
{
    int counted[4] = {0, 0, 0, 0};
    const std::vector<int> codes = probe_codes();
    for (Mode m : {Mode::plain, Mode::join, Mode::split, Mode::both}) {
        for (int s : codes) {
            for (int d : codes) {
                const bool yes = supported(m, s, d);
                counted[int(m)] += yes;
                for (uint32_t count : {0u, 3u}) {
                    Guarded src(64), dst(64), src_imag(64), dst_imag(64);  // 3 complex int64 fit
                    const int rc = call(m, s, d, src.ptr(), dst.ptr(), count, src_imag.ptr(),
                                        dst_imag.ptr());
                    EXPECT_EQ(rc, yes ? 0 : -1)
                        << "mode " << int(m) << std::hex << " " << s << " -> " << d;
                    if (!yes || count == 0) {
                        EXPECT_TRUE(src.untouched() && dst.untouched() && src_imag.untouched() &&
                                    dst_imag.untouched())
                            << "mode " << int(m) << std::hex << " " << s << " -> " << d;
                    }
                }
                if (yes) {
                    // count 0 touches no memory: null buffers are fine (a
                    // plane pointer still selects the mode).
                    Guarded plane(0);
                    EXPECT_EQ(call(m, s, d, nullptr, nullptr, 0, plane.ptr(), plane.ptr()), 0);
                    EXPECT_TRUE(plane.untouched());
                }
            }
        }
    }
    EXPECT_EQ(counted[int(Mode::plain)], 304);
    EXPECT_EQ(counted[int(Mode::join)], 100);
    EXPECT_EQ(counted[int(Mode::split)], 100);
    EXPECT_EQ(counted[int(Mode::both)], 0);
}

TEST(ConvertBuffers, SameTypeCopiesAreBitExact)
{
    // A signalling NaN with a payload, and a negative zero.
    const uint64_t snan_bits = 0x7ff0000000000123u;
    const uint32_t snan_bits_f = 0x7f800123u;
    double d[4];
    std::memcpy(&d[0], &snan_bits, 8);
    d[1] = -0.0;
    d[2] = std::numeric_limits<double>::denorm_min();
    std::memcpy(&d[3], &snan_bits, 8);
    for (int code : {ZARN_DT_DOUBLE, cplx(ZARN_DT_DOUBLE)}) {
        const uint32_t count = code == ZARN_DT_DOUBLE ? 4 : 2;
        Guarded out(sizeof d);
        ASSERT_EQ(zarn_dt_convert(code, code, d, out.ptr(), count, nullptr, nullptr), 0);
        EXPECT_EQ(std::memcmp(out.ptr(), d, sizeof d), 0);
        EXPECT_TRUE(out.guard_intact());
    }
    float f[2];
    std::memcpy(&f[0], &snan_bits_f, 4);
    f[1] = -0.0f;
    Guarded out(sizeof f);
    ASSERT_EQ(zarn_dt_convert(ZARN_DT_SINGLE, ZARN_DT_SINGLE, f, out.ptr(), 2, nullptr, nullptr), 0);
    EXPECT_EQ(std::memcmp(out.ptr(), f, sizeof f), 0);
}

template <class T>
void check_join_split_round_trip()
{
    std::vector<T> re = edge_values<T>();
    const std::vector<T> im(re.rbegin(), re.rend());
    const int code = ZarnDtCode<T>::value;
    const auto n = static_cast<uint32_t>(re.size());
    std::vector<T> joined(2 * re.size()), re_back(re.size()), im_back(re.size());
    ASSERT_EQ(zarn_dt_convert(code, cplx(code), re.data(), joined.data(), n, im.data(), nullptr), 0);
    ASSERT_EQ(zarn_dt_convert(cplx(code), code, joined.data(), re_back.data(), n, nullptr,
                              im_back.data()),
              0);
    EXPECT_EQ(std::memcmp(re.data(), re_back.data(), n * sizeof(T)), 0) << zarn_dt_get_name(code);
    EXPECT_EQ(std::memcmp(im.data(), im_back.data(), n * sizeof(T)), 0) << zarn_dt_get_name(code);
}

TEST(ConvertBuffers, JoinThenSplitGivesThePlanesBack)
{
    for_each_type(numeric_types{},
                  [](auto t) { check_join_split_round_trip<typename decltype(t)::type>(); });
}

TEST(ConvertBuffers, ColourPackingPutsByteZeroLowest)
{
    const unsigned char triples[] = {0x11, 0x22, 0x33, 0xff, 0x00, 0x80};
    Guarded words(2 * sizeof(rgb_packed));
    ASSERT_EQ(zarn_dt_convert(ZARN_DT_RGB, ZARN_DT_RGB_PACKED, triples, words.ptr(), 2, nullptr,
                              nullptr),
              0);
    EXPECT_EQ(words.at<rgb_packed>(0), 0x00332211u);
    EXPECT_EQ(words.at<rgb_packed>(1), 0x008000ffu);
    EXPECT_TRUE(words.guard_intact());

    Guarded back(sizeof triples);
    ASSERT_EQ(zarn_dt_convert(ZARN_DT_RGB_PACKED, ZARN_DT_RGB, words.ptr(), back.ptr(), 2, nullptr,
                              nullptr),
              0);
    EXPECT_EQ(std::memcmp(back.ptr(), triples, sizeof triples), 0);
    EXPECT_TRUE(back.guard_intact());
}

TEST(ConvertBuffers, ColourUnpackIgnoresTheTopByte)
{
    const rgb_packed words[] = {0xdeadbeefu, 0xff000000u};
    unsigned char triples[6];
    ASSERT_EQ(zarn_dt_convert(ZARN_DT_RGB_PACKED, ZARN_DT_RGB, words, triples, 2, nullptr, nullptr),
              0);
    const unsigned char want[] = {0xef, 0xbe, 0xad, 0, 0, 0};
    EXPECT_EQ(std::memcmp(triples, want, sizeof want), 0);
}

TEST(ConvertBuffers, ColourCopiesKeepEveryBit)
{
    const rgb_packed words[] = {0xdeadbeefu, 0x01020304u};
    rgb_packed copy[2];
    ASSERT_EQ(zarn_dt_convert(ZARN_DT_RGB_PACKED, ZARN_DT_RGB_PACKED, words, copy, 2, nullptr,
                              nullptr),
              0);
    EXPECT_EQ(std::memcmp(copy, words, sizeof words), 0);
    const unsigned char triples[] = {1, 2, 3, 4, 5, 6};
    Guarded triple_copy(sizeof triples);
    ASSERT_EQ(zarn_dt_convert(ZARN_DT_RGB, ZARN_DT_RGB, triples, triple_copy.ptr(), 2, nullptr,
                              nullptr),
              0);
    EXPECT_EQ(std::memcmp(triple_copy.ptr(), triples, sizeof triples), 0);
    EXPECT_TRUE(triple_copy.guard_intact());
}

}  // namespace
