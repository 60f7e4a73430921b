// Proves that the iterators visit exactly the elements of a region, in
// odometer order with region axis 0 fastest, for every axis order tried;
// that empty and zero-extent regions visit nothing, a region without axes
// visits one element, and regions reaching outside the stack or stacks of
// another element type are refused.
#include <gtest/gtest.h>

#include <vector>

#include "ZarnIo/stack/typed_iterators.h"
#include "support/region_box.h"
#include "support/vector_stack.h"
#include "support/zarn_failure.h"

namespace {

// As an end it stands for the stack's own size on that axis: from start 2 on an axis of 4,
// elements 2 and 3 are visited.
constexpr int open = ZStackRegion::open_end;

// The element offsets a walk visits, at most limit of them.
template <class It>
std::vector<long> walk(It& it, const ZStackInterface& stack, size_t limit = 1000)
{
    std::vector<long> offsets;
    const unsigned char* data = stack.get_data_ptr();
    // element() is a byte pointer, so the distance is divided by the element size to get an index.
    // The signed type keeps a pointer before the data visible as a negative offset.
    const long size = zarn_dt_get_size(stack.get_dt());
    // The limit turns an iterator that does not end into a failed comparison instead of an endless
    // loop.
    while (!it.at_end() && offsets.size() < limit) {
        offsets.push_back(long(it.element() - data) / size);
        ++it;
    }
    return offsets;
}

TEST(IteratorWalk, VisitsTheRegionInOdometerOrder)
{
    struct Case {
        const char* what;
        ZStackRegion region;
        std::vector<long> offsets;
    };
    // In the 4 x 3 x 2 stack an element's offset is x + 4y + 12z. Axes missing from the order are
    // held at their start: with y at 2 and z at 1, x = 1 gives 1 + 8 + 12 = 21. In the reversed
    // case axis 2 has extent 1, so axis 1 is the first to move: 18, 22, then 19, 23. An empty
    // region is accepted even when its other bounds lie outside the stack.
    const Case cases[] = {
        {"own order", box({1, 0, 0}, {3, 2, 2}, {0, 1, 2}), {1, 2, 5, 6, 13, 14, 17, 18}},
        {"axes 0 and 1 swapped", box({1, 0, 0}, {3, 2, 2}, {1, 0, 2}), {1, 5, 2, 6, 13, 17, 14, 18}},
        {"axis 2 fastest", box({1, 0, 0}, {3, 2, 2}, {2, 0, 1}), {1, 13, 2, 14, 5, 17, 6, 18}},
        {"reversed", box({2, 1, 1}, {4, 3, 2}, {2, 1, 0}), {18, 22, 19, 23}},
        {"open ends", box({2, 1, 1}, {open, open, open}, {0, 1}), {18, 19, 22, 23}},
        {"axis 2 held at 1", box({1, 2, 1}, {3, 3, 2}, {0}), {21, 22}},
        {"axis 0 held at 3", box({3, 0, 1}, {4, 3, 2}, {1}), {15, 19, 23}},
        {"no axes listed", box({1, 2, 1}, {2, 3, 2}, {}), {21}},
        {"no region axes at all", box({}, {}, {}), {0}},
        {"fewer region axes than the stack", box({1}, {3}, {0}), {1, 2}},
        {"one axis of four", box({0, 1, 1}, {4, 2, 2}, {0}), {16, 17, 18, 19}},
        {"extent 0 on an open end", box({4, 0, 0}, {open, 3, 2}, {0, 1, 2}), {}},
        {"empty region", box({1, 2, 0}, {3, 2, 2}, {0, 1, 2}), {}},
        {"empty region that would reach outside", box({-5, 2, 0}, {9, 2, 2}, {0, 1, 2}), {}},
    };
    VectorStack stack(ZARN_DT_UINT16, {4, 3, 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZStackInterface::const_iterator<unsigned short> reader(&stack, c.region);
        EXPECT_EQ(walk(reader, stack), c.offsets);
        // Tells a walk that ended by itself from one cut off by the limit.
        EXPECT_TRUE(reader.at_end());
        ZStackInterface::iterator<unsigned short> writer(&stack, c.region);
        EXPECT_EQ(walk(writer, stack), c.offsets);
    }
}

TEST(IteratorWalk, ByteStepsFollowTheElementSize)
{
    VectorStack stack(ZARN_DT_UINT16, {4, 3, 2});
    ZStackInterface::const_iterator<unsigned short> it(&stack, box({1, 0, 0}, {3, 2, 2}, {0, 1, 2}));
    std::vector<long> bytes;
    for (; !it.at_end(); ++it)
        bytes.push_back(long(it.element() - stack.get_data_ptr()));
    // These are the element offsets of the first case above times 2 bytes: 1, 2, 5, 6 become 2, 4,
    // 10, 12.
    EXPECT_EQ(bytes, (std::vector<long>{2, 4, 10, 12, 26, 28, 34, 36}));

    VectorStack cplx(ZARN_DT_DOUBLE | ZARN_DT_COMPLEX, {3, 2});
    ZStackInterface::const_iterator<std::complex<double>> c(&cplx, box({1, 1}, {3, 2}, {0, 1}));
    // A complex double takes 16 bytes, and the start (1, 1) in a stack 3 wide is element 1 + 3 * 1
    // = 4.
    EXPECT_EQ(c.element() - cplx.get_data_ptr(), 16 * 4);
}

TEST(IteratorWalk, EndIsReachedOnTheLastAdvanceAndStays)
{
    VectorStack stack(ZARN_DT_INT32, {5});
    ZStackInterface::const_iterator<int> it(&stack, box({0}, {5}, {0}));
    // Four advances lead from element 0 to element 4, the last one, which can still be read. Only
    // the fifth reaches the end.
    for (int i = 0; i < 4; ++i) {
        ++it;
        EXPECT_FALSE(it.at_end());
    }
    const unsigned char* last = it.element();
    ++it;
    EXPECT_TRUE(it.at_end());
    // Advancing at the end is allowed and changes nothing.
    ++it;
    ++it;
    EXPECT_TRUE(it.at_end());
    EXPECT_EQ(it.element(), last);  // the pointer stays on the last element
}

TEST(IteratorWalk, PostIncrementReturnsTheElementBeforeTheStep)
{
    VectorStack stack = VectorStack::of<short>({3}, {7, 8, 9});
    ZStackInterface::iterator<short> it(&stack, box({0}, {3}, {0}));
    EXPECT_EQ(it++, 7);
    // The step returns a reference into the stack, not a copy, and it stays bound to element 1
    // after the iterator has moved on to element 2. Writing through it must therefore change the
    // stack.
    short& second = it++;
    EXPECT_EQ(second, 8);
    second = 80;
    EXPECT_EQ(stack.values<short>(), (std::vector<short>{7, 80, 9}));
}

TEST(IteratorWalk, RegionsReachingOutsideTheStackAreRefused)
{
    const ZarnFailure exceeding{"Cannot create iterator over region exceeding the stack!", -15};
    struct Case {
        const char* what;
        ZStackRegion region;
        ZarnFailure failure;
    };
    // Held axes are checked like listed ones: axis 2 has size 2, so holding it at index 2 is
    // refused. The last two cases fail for their own reasons, a start and end of different lengths
    // and an axis listed twice, and have to report those instead of the bounds.
    const Case cases[] = {
        {"start before the stack", box({-1, 0, 0}, {2, 1, 1}, {0, 1, 2}), exceeding},
        {"end past the stack", box({0, 0, 0}, {5, 1, 1}, {0, 1, 2}), exceeding},
        {"listed axis beyond the stack", box({0, 0, 0, 0}, {1, 1, 1, 1}, {0, 3}), exceeding},
        {"held axis outside", box({0, 0, 2}, {4, 3, 3}, {0, 1}), exceeding},
        {"held axis before the stack", box({0, -1, 0}, {4, 3, 2}, {0, 2}), exceeding},
        {"held axis beyond the stack not at 0", box({0, 0, 0, 1}, {4, 3, 2, 2}, {0, 1, 2}),
         exceeding},
        {"invalid region", box({0, 0, 0}, {4, 3}, {0, 1, 2}), {"Called on invalid region!", -1}},
        {"invalid permutation", box({0, 0, 0}, {4, 3, 2}, {0, 0}), {"Invalid permutation!", -15}},
    };
    VectorStack stack(ZARN_DT_UINT16, {4, 3, 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The check is in the constructor, so building the iterator is enough to fail; nothing is
        // read.
        EXPECT_EQ(zarn_failure([&] { ZStackInterface::const_iterator<unsigned short> it(&stack, c.region); }),
                  c.failure);
        EXPECT_EQ(zarn_failure([&] { ZStackInterface::iterator<unsigned short> it(&stack, c.region); }),
                  c.failure);
    }

    // The region covers four elements along axis 0 and so is not empty itself, which is why it is
    // refused rather than treated as a walk over nothing.
    VectorStack zero(ZARN_DT_UINT16, {4, 0});
    EXPECT_EQ(zarn_failure([&] { ZStackInterface::const_iterator<unsigned short> it(&zero, box({0}, {4}, {0})); }),
              exceeding);  // axis 1 is held at 0, which the stack lacks
}

TEST(IteratorWalk, TheStackMustHoldTheIteratorsElementType)
{
    const ZarnFailure wrong{"Invalid iterator type!", -1};
    VectorStack dbl(ZARN_DT_DOUBLE, {4});
    VectorStack cplx(ZARN_DT_SINGLE | ZARN_DT_COMPLEX, {4});
    const ZStackRegion all = box({0}, {4}, {0});
    // With start equal to end there is nothing to visit, yet a wrong element type is still
    // refused: an empty region does not bypass the type check.
    const ZStackRegion empty = box({2}, {2}, {0});
    for (const ZStackRegion* r : {&all, &empty}) {
        EXPECT_EQ(zarn_failure([&] { ZStackInterface::const_iterator<float> it(&dbl, *r); }), wrong);
        // The components are floats here, but the complex flag makes it another element type.
        EXPECT_EQ(zarn_failure([&] { ZStackInterface::iterator<float> it(&cplx, *r); }), wrong);
        EXPECT_EQ(zarn_failure([&] { ZStackInterface::iterator<float> it(&dbl, *r); }), wrong);
    }
    VectorStack int8(ZARN_DT_INT8, {4});
    // A default ZarnFailure means that nothing was thrown, so char is accepted for an INT8 stack.
    EXPECT_EQ(zarn_failure([&] { ZStackInterface::const_iterator<char> it(&int8, all); }), ZarnFailure{});
}

}  // namespace
