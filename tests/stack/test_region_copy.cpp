// Proves the iterator factory and the element copy loops: iterators chosen
// by element type, converted reads into buffers and regions, and a
// differential check of region validation, zero fill and the copy loops
// (combined as a stack's region copy combines them) against a naive model,
// "the source element, converted, or zero", on random stacks and regions.
#include <gtest/gtest.h>


#include "ZarnIo/stack/element_copy.h"
#include "ZarnIo/stack/typed_iterators.h"
#include "support/element_reference.h"
#include "support/region_model.h"
#include "support/region_box.h"
#include "support/vector_stack.h"
#include "support/zarn_failure.h"

namespace {

using Zarn::stack::copy_elements;
using Zarn::stack::create_typed_iterator;
using Zarn::stack::read_elements;

TEST(RegionCopy, FactoryPicksTheIteratorOfTheStacksType)
{
    VectorStack cplx(ZARN_DT_SINGLE | ZARN_DT_COMPLEX, {2});
    const ZStackRegion all = box({0}, {2}, {0});
    auto it = create_typed_iterator(&cplx, all);
    EXPECT_NE(dynamic_cast<ZStackInterface::const_iterator<std::complex<float>>*>(it.get()), nullptr);

    VectorStack int8(ZARN_DT_INT8, {2});
    EXPECT_NE(dynamic_cast<ZStackInterface::const_iterator<char>*>(create_typed_iterator(&int8, all).get()),
              nullptr);

    for (int code : {ZARN_DT_LOGICAL, ZARN_DT_NONE, ZARN_DT_RGB, ZARN_DT_CHAR}) {
        VectorStack other(code, {2});
        EXPECT_EQ(zarn_failure([&] { create_typed_iterator(&other, all); }),
                  (ZarnFailure{"Invalid type!", -1}));
    }
}

TEST(RegionCopy, LoopsConvertEachElement)
{
    VectorStack u16 = VectorStack::of<unsigned short>({3}, {1, 2, 3});
    auto src = create_typed_iterator(&u16, box({0}, {3}, {0}));
    std::vector<double> out(3, -1.0);
    read_elements(out.data(), src.get());
    EXPECT_EQ(out, (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_TRUE(src->at_end());

    VectorStack single = VectorStack::of<float>({2}, {1.5f, -2.0f});
    VectorStack cplx(ZARN_DT_SINGLE | ZARN_DT_COMPLEX, {2});
    auto from = create_typed_iterator(&single, box({0}, {2}, {0}));
    copy_elements<std::complex<float>>(&cplx, box({0}, {2}, {0}), from.get());
    EXPECT_EQ(cplx.values<std::complex<float>>(),
              (std::vector<std::complex<float>>{{1.5f, 0.0f}, {-2.0f, 0.0f}}));
}

TEST(RegionCopy, EmptyRegionsStoreNothing)
{
    VectorStack src = VectorStack::of<int>({3}, {1, 2, 3});
    VectorStack dst = VectorStack::of<int>({3}, {7, 7, 7});
    auto none = create_typed_iterator(&src, box({1}, {1}, {0}));
    EXPECT_TRUE(none->at_end());
    std::vector<int> out(3, 7);
    read_elements(out.data(), none.get());
    copy_elements<int>(&dst, box({0}, {3}, {0}), none.get());
    EXPECT_EQ(out, (std::vector<int>{7, 7, 7}));
    EXPECT_EQ(dst.values<int>(), (std::vector<int>{7, 7, 7}));
}

TEST(RegionCopy, ADestinationRegionThatEndsFirstIsNeverWrittenPast)
{
    VectorStack src = VectorStack::of<int>({4}, {1, 2, 3, 4});
    VectorStack dst = VectorStack::of<int>({4}, {0, 0, 0, 0});
    auto it = create_typed_iterator(&src, box({0}, {4}, {0}));
    copy_elements<int>(&dst, box({1}, {3}, {0}), it.get());
    EXPECT_EQ(dst.values<int>(), (std::vector<int>{0, 1, 2, 0}));
}

TEST(RegionCopy, DestinationIteratorErrorsPassThrough)
{
    VectorStack src = VectorStack::of<int>({2}, {1, 2});
    VectorStack dst(ZARN_DT_DOUBLE, {2});
    auto it = create_typed_iterator(&src, box({0}, {2}, {0}));
    EXPECT_EQ(zarn_failure([&] { copy_elements<int>(&dst, box({0}, {2}, {0}), it.get()); }),
              (ZarnFailure{"Invalid iterator type!", -1}));
    EXPECT_EQ(zarn_failure([&] { copy_elements<double>(&dst, box({0}, {3}, {0}), it.get()); }),
              (ZarnFailure{"Cannot create iterator over region exceeding the stack!", -15}));
}

// --- Differential check -------------------------------------------------

// The region copy as a stack performs it: validate, zero fill, then read
// into the buffer when the region lies inside in the stack's own axis
// order, else copy region to region.
template <class T>
VectorStack region_copy(const VectorStack& src, const ZStackRegion& region)
{
    ZStackRegion source;
    ZStackRegion destination;
    bool inside = false;
    const std::vector<unsigned> sizes = region.validate(&src, inside, source, destination);
    VectorStack dst(ZarnDtCode<T>::value, sizes);  // zero filled
    if (source.is_empty() || destination.is_empty())
        return dst;
    bool own_order = true;
    for (size_t k = 0; k < region.order.size() && k < src.get_rank(); ++k)
        own_order = own_order && region.order[k] == k;
    auto it = create_typed_iterator(&src, source);
    if (inside && own_order)
        read_elements(reinterpret_cast<T*>(dst.get_data_ptr()), it.get());
    else
        copy_elements<T>(&dst, destination, it.get());
    return dst;
}

// Random stacks of up to three axes (sizes up to max_size each, the third
// at most 3) and regions of extents up to max_size.
template <class S, class T>
void differential(unsigned seed, int rounds = 1000, unsigned max_size = 4)
{
    std::mt19937 rng(seed);
    for (int round = 0; round < rounds; ++round) {
        std::vector<unsigned> sizes(std::uniform_int_distribution<int>(0, 3)(rng));
        for (size_t k = 0; k < sizes.size(); ++k)
            sizes[k] = std::uniform_int_distribution<unsigned>(1, k < 2 ? max_size : 3)(rng);
        VectorStack src(ZarnDtCode<S>::value, sizes);
        for (unsigned char& b : src.bytes())
            b = static_cast<unsigned char>(rng());
        const ZStackRegion region = random_region(rng, sizes, int(max_size));
        bool inside = false;
        const std::vector<unsigned> extents = region.validate(&src, inside);
        SCOPED_TRACE(describe(sizes, region));
        const VectorStack got = region_copy<T>(src, region);
        ASSERT_EQ(got.get_sizes(), extents);
        const std::vector<T> want = naive_copy<S, T>(src, region, extents);
        const std::vector<T> values = got.values<T>();
        ASSERT_EQ(values.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_TRUE(same_bits(values[i], want[i])) << "round " << round << " element " << i;
    }
}

TEST(RegionCopy, MatchesTheNaiveModelOnRandomRegions)
{
    differential<unsigned short, float>(1);
    differential<short, unsigned char>(2);
    differential<double, std::complex<int>>(3);
    differential<std::complex<float>, int64_t>(4);
    differential<unsigned char, unsigned char>(5);
    differential<std::complex<short>, std::complex<double>>(6);
}

// Copies that change the axis order go through the elements in tiles; with
// extents beyond a tile, partial tiles at every edge and other axes around
// them, they still give every element the walk gives it.
TEST(RegionCopy, TiledCopiesMatchTheNaiveModel)
{
    differential<unsigned short, float>(7, 150, 150);
    differential<std::complex<double>, char>(8, 60, 140);
    differential<int64_t, std::complex<float>>(9, 60, 140);
}

TEST(RegionCopy, TransposingCopyOfATile)
{
    // 70 x 3: the source walk is fastest along region axis 1, the
    // destination's along region axis 0.
    std::vector<int> values(70 * 3);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int(i);
    VectorStack src = VectorStack::of<int>({70, 3}, values);
    VectorStack dst(ZARN_DT_DOUBLE, {3, 70});
    auto it = create_typed_iterator(&src, box({0, 0}, {70, 3}, {1, 0}));
    copy_elements<double>(&dst, box({0, 0}, {3, 70}, {0, 1}), it.get());
    EXPECT_TRUE(it->at_end());
    const std::vector<double> got = dst.values<double>();
    for (unsigned x = 0; x < 70; ++x)
        for (unsigned y = 0; y < 3; ++y)
            ASSERT_EQ(got[y + 3 * x], double(x + 70 * y)) << x << " " << y;
}

}  // namespace
