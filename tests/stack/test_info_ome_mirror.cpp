// Proves that a stack description keeps its OME image element in step:
// sizes, channels and planes from the constructors and set_sizes (stale
// elements dropped when sizes shrink), and the physical sizes, time
// increment and plane positions that lengths and offsets are mirrored into.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "support/info_support.h"
#include "support/zarn_failure.h"

namespace {

using V = Json::Value;
using Values = std::vector<Json::Value>;

TEST(InfoOmeMirror, RankZeroDescribesOneElement)
{
    // A product over no axes is 1, so rank 0 means a single element. This is the opposite of rank
    // 3 with zero sizes below, which holds none.
    ZStackInfoImp info(0);
    EXPECT_EQ(info.get_rank(), 0u);
    EXPECT_EQ(info.get_number_of_elements(), 1u);
    for (const char* key : {"SizeX", "SizeY", "SizeZ", "SizeC", "SizeT"})
        EXPECT_EQ(pixel(info, key), V(1)) << key;
    EXPECT_EQ(pixel(info, "DimensionOrder"), V("XYZTC"));
    EXPECT_TRUE(pixel(info, "Type").is_null());
    EXPECT_EQ(info.meta_data().channels.size(), 1u);
    ASSERT_EQ(info.meta_data().planes.size(), 1u);
    EXPECT_EQ(each(info.meta_data().planes, "TheZ"), Values{V(0)});
    EXPECT_EQ(each(info.meta_data().planes, "TheC"), Values{V(0)});
}

TEST(InfoOmeMirror, EmptySizesLeaveTheOmeSizesAlone)
{
    // A constructor given only a rank starts with every size at 0, so the product is 0. The mirror
    // is then not filled: the OME sizes stay null rather than becoming 0, and no planes are made.
    ZStackInfoImp info(3);
    EXPECT_EQ(info.get_sizes(), (std::vector<unsigned>{0, 0, 0}));
    EXPECT_EQ(info.get_number_of_elements(), 0u);
    EXPECT_EQ(info.get_lengths(), std::vector<double>(3, 1.0));
    EXPECT_EQ(info.get_offsets(), std::vector<double>(3, 0.0));
    for (unsigned a = 0; a < 3; ++a)
        EXPECT_TRUE(info.is_equidistant(a));
    EXPECT_TRUE(pixel(info, "SizeX").is_null());
    EXPECT_TRUE(info.meta_data().planes.empty());
}

TEST(InfoOmeMirror, TypedConstructorFillsSizesChannelsAndPlanes)
{
    // The order word names the axes: in XYZCT axis 2 is Z, so SizeZ is 2. C and T have no axis
    // here and count as 1, which gives 2 x 1 x 1 = 2 planes and one channel.
    ZStackInfoImp info(Ome::type_uint16, {4, 3, 2}, Ome::XYZCT);
    EXPECT_EQ(info.get_dt(), ZARN_DT_UINT16);
    EXPECT_EQ(pixel(info, "Type"), V("uint16"));
    EXPECT_EQ(pixel(info, "DimensionOrder"), V("XYZCT"));
    EXPECT_EQ(pixel(info, "SizeX"), V(4));
    EXPECT_EQ(pixel(info, "SizeY"), V(3));
    EXPECT_EQ(pixel(info, "SizeZ"), V(2));
    EXPECT_EQ(pixel(info, "SizeC"), V(1));
    EXPECT_EQ(pixel(info, "SizeT"), V(1));
    EXPECT_EQ(info.meta_data().channels.size(), 1u);
    EXPECT_EQ(each(info.meta_data().planes, "TheZ"), (Values{V(0), V(1)}));

    EXPECT_THROW(ZStackInfoImp(Ome::type_bit, {4}, Ome::XYZCT), std::invalid_argument);
    // X and Y are fixed in front, so Z, C and T can be arranged in six ways, numbered 0 to 5. The
    // value 6 is the first one out of range.
    EXPECT_THROW(ZStackInfoImp(Ome::type_uint8, {4}, Ome::DimensionOrder(6)), std::invalid_argument);
}

TEST(InfoOmeMirror, PlanesNestZOutermostAndChannelsInnermost)
{
    ZStackInfoImp info(Ome::type_uint8, {2, 2, 2, 3, 2}, Ome::XYZCT);  // Z 2, C 3, T 2
    const auto& planes = info.meta_data().planes;
    ASSERT_EQ(planes.size(), 12u);
    // The plane at index i has i = TheZ * 6 + TheT * 3 + TheC. Index 7 is 1 * 6 + 0 * 3 + 1, so Z
    // 1, T 0, C 1. The nesting does not follow the order word, in which C comes before T.
    EXPECT_EQ(each(planes, "TheZ"), (Values{V(0), V(0), V(0), V(0), V(0), V(0), V(1), V(1), V(1),
                                            V(1), V(1), V(1)}));
    EXPECT_EQ(each(planes, "TheT"), (Values{V(0), V(0), V(0), V(1), V(1), V(1), V(0), V(0), V(0),
                                            V(1), V(1), V(1)}));
    EXPECT_EQ(each(planes, "TheC"), (Values{V(0), V(1), V(2), V(0), V(1), V(2), V(0), V(1), V(2),
                                            V(0), V(1), V(2)}));
    EXPECT_EQ(info.meta_data().channels.size(), 3u);
}

TEST(InfoOmeMirror, ShrinkingDropsStaleChannelsAndPlanesButKeepsTheRest)
{
    TestInfo info(Ome::type_uint8, {2, 2, 1, 1, 5}, Ome::XYZTC);  // C 5
    // The name is set before shrinking, on a channel that survives both size changes, so the
    // checks below can tell a kept element from a newly made one.
    info.meta_data().channels[1]->name = V("green");
    ASSERT_EQ(stored_elements(info, "ome:Channel"), 5u);
    // Going from C 5 to C 2 must remove elements from the tree as well as views from the list.
    // With Z and T at 1, two channels also mean two planes.
    info.set_sizes({2, 2, 1, 1, 2});
    EXPECT_EQ(pixel(info, "SizeC"), V(2));
    EXPECT_EQ(info.meta_data().channels.size(), 2u);
    EXPECT_EQ(stored_elements(info, "ome:Channel"), 2u);
    EXPECT_EQ(stored_elements(info, "ome:Plane"), 2u);
    EXPECT_EQ(info.meta_data().channels[1]->element["Name"], V("green"));
    // Growing again appends one channel and leaves the first two as they are, so the name set at C
    // 5 is still there.
    info.set_sizes({2, 2, 1, 1, 3});
    EXPECT_EQ(stored_elements(info, "ome:Channel"), 3u);
    EXPECT_EQ(info.meta_data().channels[1]->element["Name"], V("green"));
}

TEST(InfoOmeMirror, SizeLimits)
{
    TestInfo info(0);
    // OME knows five dimensions, so six nonzero sizes cannot be mirrored.
    EXPECT_THROW(info.set_sizes({2, 2, 2, 2, 2, 2}), std::invalid_argument);
    EXPECT_EQ(info.get_rank(), 6u);  // stored before the mirror refused it
    // The same rank passes once one size is 0: an empty description is not mirrored, so the limit
    // of five axes is not applied.
    info.set_sizes({2, 2, 0, 2, 2, 2});
    EXPECT_EQ(info.get_number_of_elements(), 0u);
    // 65536 * 65536 is 4294967296, one more than a 32-bit unsigned count can hold. The next pair,
    // 65536 * 65535, is the nearest below it with the same first size and fits.
    EXPECT_EQ(zarn_failure([&] { info.set_sizes({65536, 65536}); }),
              (ZarnFailure{"The product exceeds the maximum size.", -1}));
    info.set_sizes({65536, 65535});
    EXPECT_EQ(info.get_number_of_elements(), 4294901760u);
}

// One length or offset set on an axis, and the OME attributes it gives.
struct MirrorCase {
    const char* what;
    std::vector<unsigned> sizes;
    Ome::DimensionOrder order;
    unsigned axis;
    // The extent of the whole axis, not of one pixel. The mirror divides it by the axis size.
    double length;
    std::vector<std::pair<const char*, Json::Value>> pixels;
};

TEST(InfoOmeMirror, LengthsMirrorIntoPhysicalSizes)
{
    // The micro sign is written as its two UTF-8 bytes, so the expected text does not depend on
    // the encoding of the source. The escape ends before the m, which is not a hex digit.
    const char* um = "\xc2\xb5m";
    // Each attribute is length / size: 512.0 over 256 pixels gives 2.0, and 0.005 over 5 gives
    // 0.001, which is kept in metres. Lengths 1.0 and 0.0 on X or Y are not divided but stand for
    // an unscaled axis, one pixel per pixel. An expected V() means that the attribute stays null,
    // as for a time axis with a single step or no length.
    const MirrorCase cases[] = {
        {"one is a pixel", {5, 4}, Ome::XYZTC, 0, 1.0, {{"PhysicalSizeX", V(1.0)}, {"PhysicalSizeXUnit", V("pixel")}}},
        {"zero is a pixel", {5, 4}, Ome::XYZTC, 1, 0.0, {{"PhysicalSizeY", V(1.0)}, {"PhysicalSizeYUnit", V("pixel")}}},
        {"micrometres", {256, 4}, Ome::XYZTC, 0, 512.0, {{"PhysicalSizeX", V(2.0)}, {"PhysicalSizeXUnit", V(um)}}},
        {"metres", {5, 4}, Ome::XYZTC, 0, 0.005, {{"PhysicalSizeX", V(0.001)}, {"PhysicalSizeXUnit", V("m")}}},
        {"Z", {2, 2, 4}, Ome::XYZTC, 2, 8.0, {{"PhysicalSizeZ", V(2.0)}, {"PhysicalSizeZUnit", V(um)}}},
        {"T", {2, 2, 1, 4}, Ome::XYZTC, 3, 8.0, {{"TimeIncrement", V(2.0)}, {"TimeIncrementUnit", V("s")}}},
        {"T of one step", {2, 2, 1, 1}, Ome::XYZTC, 3, 8.0, {{"TimeIncrement", V()}, {"TimeIncrementUnit", V()}}},
        {"T of zero length", {2, 2, 1, 4}, Ome::XYZTC, 3, 0.0, {{"TimeIncrement", V()}, {"TimeIncrementUnit", V()}}},
        {"T at axis 2", {2, 2, 4}, Ome::XYTZC, 2, 2.0, {{"TimeIncrement", V(0.5)}, {"TimeIncrementUnit", V("s")}}},
    };
    for (const MirrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        ZStackInfoImp info(Ome::type_uint8, c.sizes, c.order);
        info.set_len(c.axis, c.length);
        // The getter returns the length exactly as it was set, even where the mirror shows
        // something else: 0.0 stays 0.0 although the physical size becomes 1.0 pixel.
        EXPECT_EQ(info.get_length(c.axis), c.length);
        for (const auto& [key, value] : c.pixels)
            EXPECT_EQ(pixel(info, key), value) << key;
    }
}

TEST(InfoOmeMirror, RefusedValuesAreStoredButNotMirrored)
{
    ZStackInfoImp info(Ome::type_uint8, {5, 4, 3}, Ome::XYCZT);
    // 10.0 over 5 pixels gives the PhysicalSizeX of 2.0 that must survive the refused value.
    info.set_len(0, 10.0);
    // The value is stored before it is mirrored, so after this exception the length is -4.0 while
    // the OME element still describes 10.0. A caller that catches it has to set a valid length to
    // bring the two back in step.
    EXPECT_THROW(info.set_len(0, -4.0), std::bad_cast);
    EXPECT_EQ(info.get_length(0), -4.0);
    EXPECT_EQ(pixel(info, "PhysicalSizeX"), V(2.0));
    try {
        info.set_len(2, 5.0);  // axis 2 is C
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unsupported physical dimension");
    }
    EXPECT_EQ(info.get_length(2), 5.0);
    EXPECT_THROW(info.set_off(2, 1.0), std::invalid_argument);
}

// NaN and the infinities have no OME text: a description holding one in its
// tree could never be written, so lengths and offsets refuse all three alike.
TEST(InfoOmeMirror, NonFiniteLengthsAndOffsetsAreRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double bad : {inf, -inf, nan}) {
        SCOPED_TRACE(bad);
        ZStackInfoImp info(Ome::type_uint8, {5, 4, 3, 2}, Ome::XYZTC);
        // The lengths come first so that the time axis has an increment. Without one, an offset on
        // T writes no plane positions.
        info.set_len({10.0, 8.0, 6.0, 4.0});
        info.set_off({1.0, 2.0, 3.0, 4.0});
        // A copy by value, so that later changes to the tree would show as a difference.
        const Json::Value before = *info.meta_data().element;
        for (unsigned axis = 0; axis < 4; ++axis) {
            EXPECT_THROW(info.set_len(axis, bad), std::bad_cast) << axis;
            EXPECT_THROW(info.set_off(axis, bad), std::bad_cast) << axis;
        }
        EXPECT_THROW(info.set_len({bad}), std::bad_cast);
        // The 1.0 for axis 0 equals the offset already there, so mirroring it again leaves the
        // tree unchanged and only axis 1 can make a difference.
        EXPECT_THROW(info.set_off({1.0, bad}), std::bad_cast);
        const double stored = info.get_offsets()[1];
        // NaN does not compare equal to itself, so it needs its own test.
        EXPECT_TRUE(stored == bad || (std::isnan(stored) && std::isnan(bad))) << "the value itself is stored";
        EXPECT_EQ(*info.meta_data().element, before) << "nothing reached the OME tree";
    }
    // A finite offset whose plane position overflows is refused too.
    ZStackInfoImp deep(Ome::type_uint8, {1, 1, 3}, Ome::XYZTC);
    // The step is 1.5e308 / 3 = 5e307. The last of the three planes lies one step above the
    // offset, at 1.7e308 + 5e307 = 2.2e308, beyond the largest double of about 1.8e308, though
    // both inputs are finite.
    deep.set_len(2, 1.5e308);
    EXPECT_THROW(deep.set_off(2, 1.7e308), std::bad_cast);
}

TEST(InfoOmeMirror, VectorFormsSkipAxesWithoutALetter)
{
    ZStackInfoImp info(Ome::type_uint8, {4, 4, 2, 3, 2}, Ome::XYZTC);  // C is axis 4
    // The 9.0 belongs to C, which has no physical size. The vector form stores it and moves on,
    // where the single-axis form throws.
    info.set_len({4.0, 8.0, 4.0, 6.0, 9.0});
    info.set_off({1.0, 2.0, 3.0, 4.0, 5.0});
    EXPECT_EQ(info.get_lengths(), (std::vector<double>{4.0, 8.0, 4.0, 6.0, 9.0}));
    EXPECT_EQ(info.get_offsets(), (std::vector<double>{1.0, 2.0, 3.0, 4.0, 5.0}));
    EXPECT_EQ(pixel(info, "PhysicalSizeY"), V(2.0));
    EXPECT_EQ(pixel(info, "TimeIncrement"), V(2.0));

    // An order that is no known word leaves axes 2 to 4 without letters.
    ZStackInfoImp host(Ome::type_uint8, {4, 4, 2}, Ome::XYZTC);
    *host.meta_data().dimension_order = V();
    host.set_len({4.0, 8.0, 3.0});
    EXPECT_EQ(host.get_length(2), 3.0);
    // The length equals the one just accepted; only the single-axis form turns the missing letter
    // into an error.
    EXPECT_THROW(host.set_len(2, 3.0), std::invalid_argument);
}

TEST(InfoOmeMirror, OffsetsMirrorIntoEveryPlane)
{
    ZStackInfoImp info(Ome::type_uint8, {1, 1, 3}, Ome::XYZTC);
    // This has to come before the offset, because the plane positions are computed from the step
    // it sets.
    info.set_len(2, 6.0);  // PhysicalSizeZ 2.0
    info.set_off(2, 10.0);
    const auto& planes = info.meta_data().planes;
    // The offset is the centre of the axis: plane z lies at offset + (z - (3 - 1) / 2) * step, so
    // plane 0 is at 10 - 2 = 8 and plane 1 at 10 itself.
    EXPECT_EQ(each(planes, "PositionZ"), (Values{V(8.0), V(10.0), V(12.0)}));
    EXPECT_EQ(each(planes, "PositionZUnit"), (Values(3, V("\xc2\xb5m"))));

    info.set_off(0, 3.5);
    // X does not change from plane to plane, so each plane gets the offset unaltered. No length
    // was set on X, hence the unit pixel.
    EXPECT_EQ(each(planes, "PositionX"), (Values(3, V(3.5))));
    EXPECT_EQ(each(planes, "PositionXUnit"), (Values(3, V("pixel"))));

    ZStackInfoImp timed(Ome::type_uint8, {1, 1, 1, 3}, Ome::XYZTC);
    timed.set_off(3, 1.0);  // no time increment yet
    EXPECT_EQ(each(timed.meta_data().planes, "DeltaT"), (Values(3, V())));
    timed.set_len(3, 3.0);
    // The offset is set again now that the increment is 3.0 / 3 = 1.0, and the centred times
    // become 0, 1 and 2.
    timed.set_off(3, 1.0);
    EXPECT_EQ(each(timed.meta_data().planes, "DeltaT"), (Values{V(0.0), V(1.0), V(2.0)}));
    EXPECT_EQ(each(timed.meta_data().planes, "DeltaTUnit"), (Values(3, V("s"))));
}

}  // namespace
