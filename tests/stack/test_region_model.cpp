// Proves the plain region, physical region and position values: whole-stack
// regions, emptiness, pixel counts in 64 bits, and positions made for sizes
// and descriptions.
#include <gtest/gtest.h>

#include <cstdint>

#include "ZarnIo/ZStackRegion.h"
#include "support/region_box.h"
#include "support/vector_stack.h"
#include "support/zarn_failure.h"

namespace {

// Built from sizes alone, a type of 0 stays 0. Each axis runs from 0 to its size, so 4 * 5 * 6
// gives the 120 pixels expected.
TEST(RegionModel, CreateCoversTheWholeStackInItsOwnLayout)
{
    ZStackRegion r;
    r.create({4, 5, 6}, 0);
    EXPECT_EQ(r.start, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(r.end, (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(r.order, (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.get_num_pixels(), 120u);
    EXPECT_FALSE(r.is_empty());

    // Given a stack, a type of 0 takes the stack's own type and a nonzero type is kept. Reusing r
    // also shows that create replaces the three axes of the earlier call.
    VectorStack s(ZARN_DT_INT16, {3, 2});
    r.create(&s, 0);
    EXPECT_EQ(r.type, ZARN_DT_INT16);
    EXPECT_EQ(r.end, (std::vector<int>{3, 2}));
    r.create(&s, ZARN_DT_DOUBLE);
    EXPECT_EQ(r.type, ZARN_DT_DOUBLE);
}

TEST(RegionModel, EmptinessAndPixelCounts)
{
    struct Case {
        ZStackRegion region;
        bool empty;
        uint64_t pixels;
    };
    // A region without axes holds one pixel, the empty product, so it is not empty. Lengths are
    // end minus start: -2 to 3 gives 5. The full int range gives 4294967295, which int subtraction
    // could not hold, and 65536 * 65536 would wrap to 0 in 32 bits. In the last two rows the other
    // axes alone exceed 64 bits, so the empty axis has to settle the count before an overflow is
    // reported.
    const Case cases[] = {
        {box({0, 2}, {4, 2}), true, 0},
        {box({-2, 0}, {3, 1}), false, 5},
        {ZStackRegion(), false, 1},
        // Differences and products beyond 32 bits.
        {box({-2147483647 - 1}, {2147483647}), false, 4294967295u},
        {box({0, 0}, {65536, 65536}), false, uint64_t(1) << 32},
        {box({0, 0, 0, 0}, {65536, 65536, 65536, 65535}), false, (uint64_t(1) << 48) * 65535},
        // An empty axis makes no pixels, however large the others.
        {box({0, 0, 0, 0, 7}, {65536, 65536, 65536, 65536, 7}), true, 0},
        {box({-2147483647 - 1, 0, 0, 0, 0}, {2147483647, 2147483647, 2147483647, 2147483647, 0}), true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.region.is_empty(), c.empty);
        EXPECT_EQ(c.region.get_num_pixels(), c.pixels);
    }
}

// An end before its start and lists of unequal length fail with different messages, so callers can
// tell the two apart.
TEST(RegionModel, MalformedRegionsAreRefusedByThePixelCount)
{
    EXPECT_EQ(zarn_failure([] { box({0, 3}, {4, 2}).get_num_pixels(); }),
              (ZarnFailure{"Invalid region!", -1}));
    EXPECT_EQ(zarn_failure([] { box({0, 3}, {4}).get_num_pixels(); }),
              (ZarnFailure{"Called on invalid region!", -1}));
    // A count beyond 64 bits is refused, never wrapped (four axes of 65536
    // would wrap to 0).
    EXPECT_EQ(zarn_failure([] { box({0, 0, 0, 0}, {65536, 65536, 65536, 65536}).get_num_pixels(); }),
              (ZarnFailure{"Region too large!", -1}));
    // The first two axes multiply to just under 2^63 and still fit; only the factor 65536 passes
    // 64 bits, so each multiplication needs its own check.
    EXPECT_EQ(zarn_failure([] { box({-2147483647 - 1, 0, 0}, {2147483647, 2147483647, 65536}).get_num_pixels(); }),
              (ZarnFailure{"Region too large!", -1}));
    // A short end list is never read beyond.
    EXPECT_FALSE(box({0, 3}, {4}).is_empty());
}

TEST(RegionModel, PhysicalRegionHoldsZerosAndTheIdentity)
{
    const ZStackPhysicalRegion p(3);
    EXPECT_EQ(p.type, 0);
    EXPECT_EQ(p.start, std::vector<double>(3, 0.0));
    EXPECT_EQ(p.end, std::vector<double>(3, 0.0));
    EXPECT_EQ(p.matrix.get_size(true), (std::vector<unsigned>{3, 3}));
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j)
            EXPECT_EQ(p.matrix(i, j), i == j ? 1.0 : 0.0);

    // With no axes the matrix has no elements at all, rather than a single 1.
    const ZStackPhysicalRegion none(0);
    EXPECT_TRUE(none.start.empty());
    EXPECT_EQ(none.matrix.get_count(), 0u);
}

TEST(RegionModel, PositionForSizes)
{
    ZStackPosition p;
    EXPECT_EQ(p.axes.get_count(), 0u);
    EXPECT_EQ(p.projection.get_size(false), (std::vector<unsigned>{0, 0}));

    // The projection has one row per global axis and one column per stack axis. With 3 global axes
    // and 2 sizes, the row of global axis 2 is all zeros.
    p.create({4, 5}, 3);
    EXPECT_EQ(p.axes.get_size(true), (std::vector<unsigned>{3}));
    for (unsigned g = 0; g < 3; ++g) {
        EXPECT_TRUE(p.axes[g].empty());
        EXPECT_EQ(p.offset[g], 0.0);
    }
    EXPECT_EQ(p.projection.get_size(true), (std::vector<unsigned>{3, 2}));
    for (unsigned g = 0; g < 3; ++g)
        for (unsigned k = 0; k < 2; ++k)
            EXPECT_EQ(p.projection(g, k), g == k ? 1.0 : 0.0);

    // Four sizes cannot map onto three global axes. The copy taken first shows that the refused
    // call leaves the projection's shape as it was.
    const ZStackPosition before = p;
    EXPECT_EQ(zarn_failure([&] { p.create({4, 5, 6, 7}, 3); }),
              (ZarnFailure{"Rank cannot be larger than the number of global axes!", -1}));
    EXPECT_EQ(p.projection.get_size(true), before.projection.get_size(true));

    // A global axis count of 0 means as many axes as there are sizes, here 2.
    p.create({4, 5}, 0);
    EXPECT_EQ(p.axes.get_count(), 2u);
}

TEST(RegionModel, PositionForADescriptionIsNamedAndFitsOnlyItsRank)
{
    VectorStack s(ZARN_DT_UINT8, {2, 3, 4});
    // Labels go in as UTF-8 and come out as UTF-16: the two bytes c2 b5 become the single unit
    // 00b5.
    s.set_labels_for_test({"X", "Y", "\xc2\xb5Z"});
    ZStackPosition p;
    p.create(&s, 0);
    EXPECT_EQ(p.axes.get_count(), 3u);
    EXPECT_TRUE(p.axes[0] == u"X");
    EXPECT_TRUE(p.axes[2] == u"\u00b5Z");
    EXPECT_TRUE(p.is_valid_for(&s));

    // The fourth axis has size 1 and adds no pixels, yet it still counts towards the rank, so a
    // position made for three axes does not fit.
    VectorStack four(ZARN_DT_UINT8, {2, 3, 4, 1});
    EXPECT_FALSE(p.is_valid_for(&four));
    ZStackPosition empty;
    VectorStack rank0(ZARN_DT_UINT8, {});
    EXPECT_TRUE(empty.is_valid_for(&rank0));

    p.offset.push_back(1.0);  // offsets no longer match the names
    EXPECT_FALSE(p.is_valid_for(&s));
}

}  // namespace
