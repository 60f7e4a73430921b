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

// Converts raw element bytes with zarn_dt_convert and compares the output with the reference model
// or with literal bytes. Outputs mostly go into a Guarded buffer, prefilled with a fixed byte, so
// a write past the last element or during a refused call shows up. The complex flag of the two
// codes and the two plane pointers together select the mode: a non-null imaginary source joins, a
// non-null imaginary destination splits. check_every_mode runs five modes for one numeric pair,
// while supported() is a separate table that the return codes are held against.
constexpr unsigned char fill_byte = 0xA5;
constexpr size_t guard_bytes = 32;

// A byte buffer of `bytes` plus a guard zone, all filled with fill_byte.
struct Guarded {
    // size keeps the payload length alone while data is 32 bytes longer, so the guard starts at
    // data[size]. With bytes equal to 0 only the guard is left, and ptr() is still non-null.
    explicit Guarded(size_t bytes) : size(bytes), data(bytes + guard_bytes, fill_byte) {}
    unsigned char* ptr() { return data.data(); }
    bool guard_intact() const
    {
        for (size_t i = size; i < data.size(); ++i)
            if (data[i] != fill_byte)
                return false;
        return true;
    }
    // Scans payload and guard alike, so it also serves for source buffers and planes that a call
    // must leave as they were.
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
        // Copied out because the buffer holds bytes, not T objects. i counts elements of T and is
        // not checked against size.
        T v;
        std::memcpy(&v, data.data() + i * sizeof(T), sizeof(T));
        return v;
    }
    size_t size;
    std::vector<unsigned char> data;
};

constexpr int cplx(int code)
{
    // OR leaves a code that is already complex unchanged; double, 0x80, becomes 0x40000080.
    return code | ZARN_DT_COMPLEX;
}

TEST(ConvertBuffers, ExamplesGiveTheirValues)
{
    for (const Example& e : examples()) {
        if (e.src == ZARN_DT_LOGICAL || e.dst == ZARN_DT_LOGICAL)
            continue;  // the logical code is not a buffer type
        unsigned char in[8];
        from_long_double(e.src, e.in, in);
        Guarded out(element_size(e.dst));
        ASSERT_EQ(zarn_dt_convert(e.src, e.dst, in, out.ptr(), 1, nullptr, nullptr), 0);
        // Both sides are compared as long double, which is exact for every real code, so one check
        // serves all target types.
        EXPECT_TRUE(matches(as_long_double(e.dst, out.ptr()), e.out))
            << pair_name(e.src, e.dst) << " of " << static_cast<double>(e.in);
        EXPECT_TRUE(out.guard_intact());
    }
}

// Describes the first mismatch of `got` (element stride `stride`, first
// element `first`) against the model applied to the n elements of `in`.
::testing::AssertionResult agrees(const char* mode, int s, int t, const Guarded& got,
                                  size_t stride, size_t first, const unsigned char* in, size_t n)
{
    const size_t s_size = element_size(s), t_size = element_size(t);
    unsigned char want[8];
    for (size_t i = 0; i < n; ++i) {
        reference(s, in + i * s_size, t, want);
        // stride and first count elements, not bytes: for the imaginary parts of interleaved
        // 4-byte elements (stride 2, first 1), element 3 starts at byte (1 + 2 * 3) * 4 = 28.
        const unsigned char* have = got.data.data() + (first + stride * i) * t_size;
        // Stored bits must match, so 0.0 and -0.0 differ; NaNs alone may vary. The casts to double
        // serve the message and can round 64-bit integers.
        if (!same_value(t, have, want))
            return ::testing::AssertionFailure()
                   << mode << " " << pair_name(s, t) << " of "
                   << static_cast<double>(as_long_double(s, in + i * s_size)) << " gave "
                   << static_cast<double>(as_long_double(t, have)) << ", expected "
                   << static_cast<double>(as_long_double(t, want));
    }
    if (!got.guard_intact())
        return ::testing::AssertionFailure() << mode << " " << pair_name(s, t) << " wrote past count";
    return ::testing::AssertionSuccess();
}

bool zero_parts(int t, const Guarded& got, size_t n)
{
    const size_t size = element_size(t);
    const std::vector<unsigned char> zero(size, 0);
    // Imaginary parts sit at the odd element positions. The byte comparison wants all bits zero,
    // so -0.0 in a floating target would fail.
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp(got.data.data() + (2 * i + 1) * size, zero.data(), size) != 0)
            return false;
    return true;
}

// The elements of `values` in reverse order.
std::vector<unsigned char> reversed(const std::vector<unsigned char>& values, size_t size)
{
    std::vector<unsigned char> out;
    // i is the end offset of the element being copied, and testing it before subtracting keeps the
    // unsigned value from wrapping. Twelve bytes with size 4 give the ranges 8-12, 4-8 and 0-4;
    // the bytes inside an element keep their order.
    for (size_t i = values.size(); i >= size; i -= size)
        out.insert(out.end(), values.begin() + (i - size), values.begin() + i);
    return out;
}

// Plain real, plain real -> complex, complex -> complex, join and split.
void check_every_mode(int s, int t)
{
    const size_t s_size = element_size(s), t_size = element_size(t);
    const std::vector<unsigned char> re = edge_values(s);
    // The imaginary plane holds the same edge values in another order, so swapped planes or a
    // plane used twice do not pass as correct.
    const std::vector<unsigned char> im = reversed(re, s_size);
    const size_t n = re.size() / s_size;
    const auto count = static_cast<uint32_t>(n);
    std::vector<unsigned char> interleaved;
    for (size_t i = 0; i < n; ++i) {
        interleaved.insert(interleaved.end(), re.begin() + i * s_size, re.begin() + (i + 1) * s_size);
        interleaved.insert(interleaved.end(), im.begin() + i * s_size, im.begin() + (i + 1) * s_size);
    }

    Guarded plain(n * t_size);
    // ASSERT_EQ returns from this helper only: after a failed call the remaining modes of the pair
    // are skipped and the caller goes on with the next pair.
    ASSERT_EQ(zarn_dt_convert(s, t, re.data(), plain.ptr(), count, nullptr, nullptr), 0);
    EXPECT_TRUE(agrees("plain", s, t, plain, 1, 0, re.data(), n));

    // One real element becomes two target elements, and the imaginary one must be written as zero,
    // not left at the fill byte.
    Guarded widened(2 * n * t_size);
    ASSERT_EQ(zarn_dt_convert(s, cplx(t), re.data(), widened.ptr(), count, nullptr, nullptr), 0);
    EXPECT_TRUE(agrees("real->complex", s, t, widened, 2, 0, re.data(), n));
    EXPECT_TRUE(zero_parts(t, widened, n)) << pair_name(s, t);

    Guarded both(2 * n * t_size);
    // count is still n, since it counts complex elements and not their 2 * n parts.
    ASSERT_EQ(zarn_dt_convert(cplx(s), cplx(t), interleaved.data(), both.ptr(), count, nullptr,
                              nullptr),
              0);
    EXPECT_TRUE(agrees("complex re", s, t, both, 2, 0, re.data(), n));
    EXPECT_TRUE(agrees("complex im", s, t, both, 2, 1, im.data(), n));

    Guarded joined(2 * n * t_size);
    ASSERT_EQ(zarn_dt_convert(s, cplx(t), re.data(), joined.ptr(), count, im.data(), nullptr), 0);
    EXPECT_TRUE(agrees("join re", s, t, joined, 2, 0, re.data(), n));
    EXPECT_TRUE(agrees("join im", s, t, joined, 2, 1, im.data(), n));

    // Separate guards let agrees() check each plane for an overrun on its own.
    Guarded real_plane(n * t_size), imag_plane(n * t_size);
    ASSERT_EQ(zarn_dt_convert(cplx(s), t, interleaved.data(), real_plane.ptr(), count, nullptr,
                              imag_plane.ptr()),
              0);
    EXPECT_TRUE(agrees("split re", s, t, real_plane, 1, 0, re.data(), n));
    EXPECT_TRUE(agrees("split im", s, t, imag_plane, 1, 0, im.data(), n));
}

TEST(ConvertBuffers, EveryKernelAgreesWithTheReferenceModel)
{
    // Ten source codes by ten target codes through five modes make the 500 kernels, same-type
    // pairs included.
    for (int s : numeric_codes())
        for (int t : numeric_codes())
            check_every_mode(s, t);
}

// The support table of the buffer conversion, written from the list of
// supported combinations.
enum class Mode { plain, join, split, both };

bool is_real(int c)
{
    // Whole codes are compared, so a numeric code carrying the complex or array flag does not
    // count as real.
    for (int r : numeric_codes())
        if (c == r)
            return true;
    return false;
}

bool is_complex(int c)
{
    // Only the complex flag is stripped, so an array flag left behind, a colour or the logical
    // code still fails.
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
        // Complex to real is absent here because it needs a plane for the imaginary part, which
        // makes it a split. Colours convert only among themselves.
        return (is_real(s) && (is_real(d) || is_complex(d))) || (is_complex(s) && is_complex(d)) ||
               (is_colour(s) && is_colour(d));
    case Mode::join: return is_real(s) && is_complex(d);
    case Mode::split: return is_complex(s) && is_real(d);
    // Passing both plane pointers is refused for every pair of codes.
    case Mode::both: return false;
    }
    return false;
}

std::vector<int> probe_codes()
{
    // The 20 numeric codes and 19 others, among them flagged, non-numeric and meaningless ones,
    // give 39 * 39 pairs per mode.
    std::vector<int> codes;
    for (int r : numeric_codes()) {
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
    // The callee is not told the mode; it follows from which plane pointers are non-null, so
    // unused ones must be passed as null.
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
                // Adds 0 or 1, so the totals below check the supported() table itself against
                // counts worked out by hand.
                counted[int(m)] += yes;
                for (uint32_t count : {0u, 3u}) {
                    Guarded src(64), dst(64), src_imag(64), dst_imag(64);  // 3 complex int64 fit
                    const int rc = call(m, s, d, src.ptr(), dst.ptr(), count, src_imag.ptr(),
                                        dst_imag.ptr());
                    EXPECT_EQ(rc, yes ? 0 : -1)
                        << "mode " << int(m) << std::hex << " " << s << " -> " << d;
                    // A refused call must leave even the sources alone, and so must a supported
                    // one with count 0. After a real conversion dst holds results, so it is not
                    // checked here.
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
                    // The empty plane supplies a non-null pointer whose target is all guard, so
                    // any write through it is seen.
                    EXPECT_EQ(call(m, s, d, nullptr, nullptr, 0, plane.ptr(), plane.ptr()), 0);
                    EXPECT_TRUE(plane.untouched());
                }
            }
        }
    }
    // 100 real to real, 100 real to complex, 100 complex to complex and 2 * 2 colour pairs make
    // 304.
    EXPECT_EQ(counted[int(Mode::plain)], 304);
    EXPECT_EQ(counted[int(Mode::join)], 100);
    EXPECT_EQ(counted[int(Mode::split)], 100);
    EXPECT_EQ(counted[int(Mode::both)], 0);
}

TEST(ConvertBuffers, SameTypeCopiesAreBitExact)
{
    // A signalling NaN with a payload, and a negative zero.
    const uint64_t snan_bits = 0x7ff0000000000123u;
    // Exponent bits all set, quiet bit clear and a nonzero fraction: the single-precision
    // counterpart of the value above.
    const uint32_t snan_bits_f = 0x7f800123u;
    double d[4];
    // The bits are placed with memcpy because passing a signalling NaN as a floating value can
    // turn it into a quiet one.
    std::memcpy(&d[0], &snan_bits, 8);
    d[1] = -0.0;
    d[2] = std::numeric_limits<double>::denorm_min();
    std::memcpy(&d[3], &snan_bits, 8);
    for (int code : {ZARN_DT_DOUBLE, cplx(ZARN_DT_DOUBLE)}) {
        // Four doubles are the same 32 bytes as two complex doubles, so both codes copy the whole
        // array.
        const uint32_t count = code == ZARN_DT_DOUBLE ? 4 : 2;
        Guarded out(sizeof d);
        ASSERT_EQ(zarn_dt_convert(code, code, d, out.ptr(), count, nullptr, nullptr), 0);
        // Raw bytes are compared, since same_value would accept any NaN and miss a lost payload.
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

TEST(ConvertBuffers, JoinThenSplitGivesThePlanesBack)
{
    for (int code : numeric_codes()) {
        const size_t size = element_size(code);
        const std::vector<unsigned char> re = edge_values(code);
        const std::vector<unsigned char> im = reversed(re, size);
        const auto n = static_cast<uint32_t>(re.size() / size);
        std::vector<unsigned char> joined(2 * re.size()), re_back(re.size()), im_back(re.size());
        ASSERT_EQ(zarn_dt_convert(code, cplx(code), re.data(), joined.data(), n, im.data(), nullptr),
                  0);
        ASSERT_EQ(zarn_dt_convert(cplx(code), code, joined.data(), re_back.data(), n, nullptr,
                                  im_back.data()),
                  0);
        // The vectors compare byte by byte, so NaNs must come back with their exact bits too.
        EXPECT_EQ(re_back, re) << zarn_dt_get_name(code);
        EXPECT_EQ(im_back, im) << zarn_dt_get_name(code);
    }
}

TEST(ConvertBuffers, ColourPackingPutsByteZeroLowest)
{
    const unsigned char triples[] = {0x11, 0x22, 0x33, 0xff, 0x00, 0x80};
    Guarded words(2 * sizeof(rgb_packed));
    ASSERT_EQ(zarn_dt_convert(ZARN_DT_RGB, ZARN_DT_RGB_PACKED, triples, words.ptr(), 2, nullptr,
                              nullptr),
              0);
    // 0x11 | 0x22 << 8 | 0x33 << 16 gives 0x00332211; the unused top byte is written as zero.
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
    // The first word yields ef, be, ad and loses de; the second has bits in the top byte only and
    // yields three zeros.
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
    // A packed copy must keep the top byte, which a detour through triples would drop.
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
