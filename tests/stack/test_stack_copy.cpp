// Proves the copies of an in-memory stack: whole stacks byte for byte or
// converted (a pair the converter refuses falls back to the iterators),
// regions with zero fill and axis order, copies of a stack into itself, and
// every path against the naive model on random stacks and regions.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ZarnIo/ZStack.h"
#include "support/region_box.h"
#include "support/region_model.h"
#include "support/zarn_failure.h"

namespace {

// The values go in as raw bytes, so T must have the sample layout of type and values may not hold
// more elements than the sizes multiply to; the first axis runs fastest.
template <class T>
ZStackImp stack_of(Ome::Type type, std::vector<unsigned> sizes, const std::vector<T>& values)
{
    ZStackImp s(type, sizes, Ome::XYZTC);
    std::memcpy(static_cast<void*>(s.get_data_ptr()), values.data(), values.size() * sizeof(T));
    return s;
}

TEST(StackCopy, WholeStacks)
{
    const ZStackImp src = stack_of<short>(Ome::type_int16, {3, 2}, {1, -2, 3, -4, 5, -6});
    ZStackImp same;
    // Type 0 asks for no conversion: the result keeps the int16 of the source.
    same.copy(&src, 0);
    EXPECT_EQ(same.get_dt(), ZARN_DT_INT16);
    EXPECT_EQ(same.get_sizes(), src.get_sizes());
    EXPECT_EQ(samples_of<short>(same), samples_of<short>(src));

    ZStackImp converted;
    converted.copy(&src, ZARN_DT_DOUBLE);
    EXPECT_EQ(converted.get_dt(), ZARN_DT_DOUBLE);
    EXPECT_EQ(samples_of<double>(converted), (std::vector<double>{1, -2, 3, -4, 5, -6}));

    // Complex to real: the converter refuses the pair, the iterators take
    // the real part.
    const ZStackImp cplx = stack_of<std::complex<float>>(Ome::type_complex, {2}, {{1.5f, 2.5f}, {-3.0f, 4.0f}});
    ZStackImp real;
    real.copy(&cplx, ZARN_DT_SINGLE);
    EXPECT_EQ(samples_of<float>(real), (std::vector<float>{1.5f, -3.0f}));
}

TEST(StackCopy, Regions)
{
    std::vector<int> values(120);
    for (int i = 0; i < 120; ++i)
        values[i] = i;
    const ZStackImp src = stack_of<int>(Ome::type_int32, {4, 5, 6}, values);

    ZStackImp column;
    ZStackImp flat = stack_of<int>(Ome::type_int32, {4, 5}, std::vector<int>(values.begin(), values.begin() + 20));
    // The box gives start, exclusive end and axis order. Running x from -1 to 4 makes the result
    // five wide, with its first column outside the source and so zero. Result x is source x - 1:
    // at y=2, x=3 the value is 4*2+3-1 = 10.
    column.copy(&flat, box({-1, 0}, {4, 5}, {0, 1}));
    EXPECT_EQ(column.get_sizes(), (std::vector<unsigned>{5, 5}));
    const std::vector<int> c = samples_of<int>(column);
    for (unsigned y = 0; y < 5; ++y) {
        EXPECT_EQ(c[5 * y], 0);
        for (unsigned x = 1; x < 5; ++x)
            EXPECT_EQ(c[5 * y + x], int(4 * y + x - 1));
    }

    ZStackImp plane;
    // One slice, z=2, starts at element 2*4*5 = 40 and ends before 60. The axis list leaves z out,
    // so the result has two axes.
    plane.copy(&src, box({0, 0, 2}, {4, 5, 3}, {0, 1}));
    EXPECT_EQ(plane.get_sizes(), (std::vector<unsigned>{4, 5}));
    EXPECT_EQ(samples_of<int>(plane), std::vector<int>(values.begin() + 40, values.begin() + 60));

    ZStackImp outside = stack_of<int>(Ome::type_int32, {3}, {9, 9, 9});
    // The source is only 4 wide, so x from 7 to 10 misses it entirely; the old nines must still be
    // overwritten with zeros.
    outside.copy(&src, box({7, 0, 0}, {10, 1, 1}, {0}));
    EXPECT_EQ(samples_of<int>(outside), (std::vector<int>{0, 0, 0}));

    ZStackImp swapped;
    swapped.copy(&flat, box({0, 0}, {4, 5}, {1, 0}));
    EXPECT_EQ(swapped.get_sizes(), (std::vector<unsigned>{5, 4}));
    EXPECT_EQ(samples_of<int>(swapped)[1], 4);  // (x=1 in the result) is y=1 of the source
}

TEST(StackCopy, IntoItself)
{
    ZStackImp s = stack_of<unsigned char>(Ome::type_uint8, {4, 2}, {1, 2, 3, 4, 5, 6, 7, 8});
    // Columns 1 and 2 hold {2, 3} and {6, 7}; with the axes swapped they read 2, 6, 3, 7. Source
    // and destination are one object, so its old samples have to stay readable until the result is
    // complete.
    s.copy(&s, box({1, 0}, {3, 2}, {1, 0}));
    EXPECT_EQ(s.get_sizes(), (std::vector<unsigned>{2, 2}));
    EXPECT_EQ(samples_of<unsigned char>(s), (std::vector<unsigned char>{2, 6, 3, 7}));

    ZStackImp t = stack_of<unsigned char>(Ome::type_uint8, {4}, {1, 2, 3, 4});
    const ZStackImp sibling(t);  // shares t's samples
    // The shift by one brings in a zero and drops the 4. Writing in place would also change the
    // sibling, so t has to end up with samples of its own.
    t.copy(&sibling, box({-1}, {3}, {0}));
    EXPECT_EQ(samples_of<unsigned char>(t), (std::vector<unsigned char>{0, 1, 2, 3}));
    EXPECT_EQ(samples_of<unsigned char>(sibling), (std::vector<unsigned char>{1, 2, 3, 4}));
}

// S is the sample type of the source, T that of the result. The fixed seed makes a failing round
// repeatable. A failed ASSERT leaves only this call, so the other type pairs still run.
template <class S, class T>
void differential(unsigned seed)
{
    std::mt19937 rng(seed);
    for (int round = 0; round < 300; ++round) {
        // Between zero and three axes, so the stack without axes is drawn too.
        std::vector<unsigned> sizes(std::uniform_int_distribution<int>(0, 3)(rng));
        for (unsigned& s : sizes)
            s = std::uniform_int_distribution<unsigned>(1, 4)(rng);
        ZStackImp src(0);
        src.create(sizes, ZarnDtCode<S>::value);
        // Random bytes rather than random values give floating types odd bit patterns as well, NaN
        // among them, which == could not compare. get_size(0) serves as the byte count here.
        for (unsigned i = 0; i < src.get_size(0); ++i)
            src.get_data_ptr()[i] = static_cast<unsigned char>(rng());
        ZStackRegion region = random_region(rng, sizes);
        region.type = ZarnDtCode<T>::value;
        SCOPED_TRACE(describe(sizes, region));
        ZStackImp dst(0);
        dst.create(std::vector<unsigned>{3}, ZarnDtCode<T>::value);
        std::memset(dst.get_data_ptr(), 0xA5, dst.get_size(0));  // stale bytes must not survive
        dst.copy(&src, region);
        bool inside = false;
        const std::vector<unsigned> extents = region.validate(&src, inside);
        ASSERT_EQ(dst.get_sizes(), extents);
        const std::vector<T> want = naive_copy<S, T>(src, region, extents);
        const std::vector<T> got = samples_of<T>(dst);
        // Must come before the loop, which indexes both vectors by the length of want.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_TRUE(same_bits(got[i], want[i])) << "round " << round << " element " << i;
    }
}

TEST(StackCopy, EveryPathMatchesTheNaiveModel)
{
    differential<unsigned short, unsigned short>(11);
    differential<unsigned short, double>(12);
    differential<double, unsigned char>(13);
    differential<std::complex<float>, float>(14);
    differential<int, std::complex<double>>(15);
    differential<char, int>(16);
}

}  // namespace
