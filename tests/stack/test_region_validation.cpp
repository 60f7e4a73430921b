// Proves how a region meets a stack description: the result's extents, the
// inside flag and the paired source and destination regions of every case
// in one table; malformed regions refused with their errors.
#include <gtest/gtest.h>

#include <climits>

#include "ZarnIo/ZStackRegion.h"
#include "support/vector_stack.h"
#include "support/zarn_failure.h"

namespace {

// As an end, this value stands for the stack's size on that axis, so 4 to open on an axis of 10
// has extent 6. On an axis beyond the stack it ends after index 0.
constexpr int open = ZStackRegion::open_end;

// order lists the region axes that become result axes, in result order. It may be shorter than
// start: an axis left out is held at its start and gives no extent.
struct Box {
    std::vector<int> start;
    std::vector<int> end;
    std::vector<unsigned> order;
};

// The type is left as constructed, so the types checked after validate are the ones validate set.
ZStackRegion region_of(const Box& b)
{
    ZStackRegion r;
    r.start = b.start;
    r.end = b.end;
    r.order = b.order;
    return r;
}

// source is in stack coordinates and destination in result coordinates. Walking both in their own
// order must visit matching pixels, which is what lets a copy loop advance them in step.
struct Case {
    const char* what;
    std::vector<unsigned> sizes;
    Box region;
    std::vector<unsigned> extents;
    bool inside;
    Box source;
    Box destination;
};

// A start of -2 and end of 3 on an axis of 10 gives extent 5: source is cut to 0..3 and
// destination moves by 2 to 2..5, leaving the first two results zero. When nothing overlaps, an
// end at or before its start marks the pair as empty, as in 12..10 with 0..-2. Held axes do not
// affect inside, so it can be true with an empty source; callers must test emptiness as well. An
// axis beyond the stack has only index 0, and a stack axis beyond the region is read at index 0.
const Case cases[] = {
    {"whole 10 x 20", {10, 20}, {{0, 0}, {10, 20}, {0, 1}}, {10, 20}, true,
     {{0, 0}, {10, 20}, {0, 1}}, {{0, 0}, {10, 20}, {0, 1}}},
    {"starts before the axis", {10}, {{-2}, {3}, {0}}, {5}, false,
     {{0}, {3}, {0}}, {{2}, {5}, {0}}},
    {"open end", {10}, {{4}, {open}, {0}}, {6}, true,
     {{4}, {10}, {0}}, {{0}, {6}, {0}}},
    {"ends past the axis", {10}, {{8}, {12}, {0}}, {4}, false,
     {{8}, {10}, {0}}, {{0}, {2}, {0}}},
    {"axes swapped", {10, 20}, {{0, 0}, {10, 20}, {1, 0}}, {20, 10}, true,
     {{0, 0}, {10, 20}, {0, 1}}, {{0, 0}, {20, 10}, {1, 0}}},
    {"axis 0 held", {4, 5, 6}, {{1, 0, 0}, {2, 5, 6}, {1, 2}}, {5, 6}, true,
     {{1, 0, 0}, {2, 5, 6}, {1, 2, 0}}, {{0, 0}, {5, 6}, {0, 1}}},
    {"axis 2 held at 5", {3, 4, 8}, {{0, 0, 5}, {3, 4, 6}, {0, 1}}, {3, 4}, true,
     {{0, 0, 5}, {3, 4, 6}, {0, 1, 2}}, {{0, 0}, {3, 4}, {0, 1}}},
    {"axis 2 held outside", {3, 4, 8}, {{0, 0, 9}, {3, 4, 10}, {0, 1}}, {3, 4}, true,
     {{0, 0, 0}, {3, 4, 0}, {0, 1, 2}}, {{0, 0}, {3, 4}, {0, 1}}},
    {"start past the axis", {10}, {{12}, {15}, {0}}, {3}, false,
     {{12}, {10}, {0}}, {{0}, {-2}, {0}}},
    {"axis beyond the stack, open", {4}, {{0, 0}, {4, open}, {0, 1}}, {4, 1}, false,
     {{0}, {4}, {0}}, {{0, 0}, {4, 1}, {0, 1}}},
    {"axis beyond the stack, before it", {4}, {{0, -2}, {4, 1}, {1, 0}}, {3, 4}, false,
     {{0}, {4}, {0}}, {{2, 0}, {3, 4}, {1, 0}}},
    {"axis beyond the stack, after it", {4}, {{0, 2}, {4, 3}, {0, 1}}, {4, 1}, false,
     {{0}, {4}, {0}}, {{0, 0}, {4, 0}, {0, 1}}},
    {"axis beyond the stack, region misses its index 0", {4}, {{0, -3}, {4, -1}, {0, 1}}, {4, 2},
     false, {{0}, {4}, {0}}, {{0, 0}, {4, 0}, {0, 1}}},
    {"axis beyond the stack held off index 0", {4}, {{0, 2}, {4, 3}, {0}}, {4}, false,
     {{0}, {0}, {0}}, {{0}, {4}, {0}}},
    {"no stack axes, further axis held off index 0", {}, {{2}, {3}, {}}, {}, false,
     {{0}, {0}, {}}, {{}, {}, {}}},
    {"stack axis beyond the region", {3, 4}, {{1}, {3}, {0}}, {2}, true,
     {{1, 0}, {3, 1}, {0, 1}}, {{0}, {2}, {0}}},
    {"no axes", {3, 4}, {{}, {}, {}}, {}, true,
     {{0, 0}, {1, 1}, {0, 1}}, {{}, {}, {}}},
};

TEST(RegionValidation, ExtentsInsideFlagAndCopyRegions)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VectorStack info(ZARN_DT_UINT16, c.sizes);
        ZStackRegion source;
        ZStackRegion destination;
        // Starting from the opposite of the expected value makes the test fail if validate leaves
        // the flag unset.
        bool inside = !c.inside;
        const ZStackRegion region = region_of(c.region);
        EXPECT_EQ(region.validate(&info, inside, source, destination), c.extents);
        EXPECT_EQ(inside, c.inside);
        EXPECT_EQ(source.start, c.source.start);
        EXPECT_EQ(source.end, c.source.end);
        EXPECT_EQ(source.order, c.source.order);
        EXPECT_EQ(source.type, ZARN_DT_UINT16);
        EXPECT_EQ(destination.start, c.destination.start);
        EXPECT_EQ(destination.end, c.destination.end);
        EXPECT_EQ(destination.order, c.destination.order);
        // Only source carries the stack's type; destination stays at 0 because the result's
        // element type is the caller's choice.
        EXPECT_EQ(destination.type, 0);

        // The short overload skips the copy regions but must agree on extents and flag.
        bool inside2 = !c.inside;
        EXPECT_EQ(region.validate(&info, inside2), c.extents);
        EXPECT_EQ(inside2, c.inside);
    }
}

TEST(RegionValidation, WholeRegionValidatesToItself)
{
    VectorStack info(ZARN_DT_SINGLE, {10, 20});
    ZStackRegion whole;
    // create with 0 takes the stack's type, the same one validate writes to source, so the type
    // can be compared along with the bounds and order.
    whole.create(&info, 0);
    ZStackRegion source;
    ZStackRegion destination;
    bool inside = false;
    EXPECT_EQ(whole.validate(&info, inside, source, destination), (std::vector<unsigned>{10, 20}));
    EXPECT_TRUE(inside);
    EXPECT_EQ(source.start, whole.start);
    EXPECT_EQ(source.end, whole.end);
    EXPECT_EQ(source.order, whole.order);
    EXPECT_EQ(source.type, whole.type);
}

TEST(RegionValidation, MalformedRegionsAreRefused)
{
    struct Bad {
        const char* what;
        std::vector<unsigned> sizes;
        Box region;
        ZarnFailure failure;
    };
    const ZarnFailure invalid{"Called on invalid region!", -1};
    const ZarnFailure permutation{"Invalid permutation!", -15};
    // An open end is resolved before the order check, so 12 to open on an axis of 10 becomes 12 to
    // 10 and is refused, while the closed 12 to 15 in the table above is accepted. INT_MIN is
    // refused because its negation, 2147483648, does not fit an int, and an open end on 3000000000
    // because it exceeds the int limit of 2147483647.
    const Bad bad[] = {
        {"more ends than starts", {10}, {{0}, {10, 1}, {0}}, invalid},
        {"fewer ends than starts", {10, 2}, {{0, 0}, {10}, {0}}, invalid},
        {"end before start", {10}, {{3}, {2}, {0}}, invalid},
        {"open end before start", {10}, {{12}, {open}, {0}}, invalid},
        {"axis listed twice", {10, 20}, {{0, 0}, {10, 20}, {0, 0}}, permutation},
        {"axis not in the region", {10, 20}, {{0, 0}, {10, 20}, {0, 2}}, permutation},
        {"start whose negation overflows", {10}, {{INT_MIN}, {3}, {0}}, invalid},
        {"beyond-rank start whose negation overflows", {10}, {{0, INT_MIN}, {10, 1}, {0, 1}},
         invalid},
        {"axis longer than the region fields", {3000000000u}, {{0}, {open}, {0}}, invalid},
        {"extent past 32 bits", {3000000000u}, {{-5}, {open}, {0}}, invalid},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        VectorStack info(ZARN_DT_NONE, b.sizes);  // no element size: no buffer
        ZStackRegion source;
        ZStackRegion destination;
        // A value validate would not produce here, so the later check for 0 proves the reset.
        source.type = 99;
        bool inside = false;
        EXPECT_EQ(zarn_failure([&] { region_of(b.region).validate(&info, inside, source, destination); }),
                  b.failure);
        // The two regions are reset before any check.
        EXPECT_EQ(source.end.size(), b.sizes.size());
        // Even after a refusal, source has one entry per stack axis and destination one per entry
        // of order, with no stale type left.
        EXPECT_EQ(source.type, 0);
        EXPECT_EQ(destination.start.size(), b.region.order.size());
    }
}

}  // namespace
