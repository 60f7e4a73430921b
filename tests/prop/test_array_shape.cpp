// Shape arithmetic of property arrays: shapes from extents, repair, the
// set_size modes, linear indices, positions, growth and the 32-bit limits.
#include <gtest/gtest.h>

#include "support/prop_support.h"

namespace {

using Shape = std::vector<unsigned>;
// Marks an unused argument in the calls that take up to four extents or indices.
constexpr unsigned A = ZProparrayBase::absent;

// Fills the array with 0 to count - 1, so each element equals its linear index and any
// displacement shows. The shape is stored with shape_only, which does not compare it with the
// count, so callers can set up shapes that do not fit. An empty shape leaves none stored.
ZProparray<int> iota_array(unsigned count, const Shape& shape)
{
    ZProparray<int> a;
    for (unsigned i = 0; i < count; ++i)
        a.push_back(int(i));
    a.set_size(shape, ZProparrayBase::shape_only);
    return a;
}

TEST(ArrayShape, ShapesAndPositionsFromValues)
{
    EXPECT_EQ(ZProparrayBase::val2size(A), (Shape{0, 0}));
    // A single extent n means a row 1 x n, except that 0 gives 0 x 0.
    EXPECT_EQ(ZProparrayBase::val2size(0), (Shape{0, 0}));
    EXPECT_EQ(ZProparrayBase::val2size(5), (Shape{1, 5}));
    EXPECT_EQ(ZProparrayBase::val2size(2, 3), (Shape{2, 3}));
    EXPECT_EQ(ZProparrayBase::val2size(2, 3, 4), (Shape{2, 3, 4}));
    EXPECT_EQ(ZProparrayBase::val2size(2, 3, 4, 5), (Shape{2, 3, 4, 5}));
    EXPECT_EQ(ZProparrayBase::val2size(2, A, 7, A), (Shape{1, 2})) << "values after an absent one are ignored";
    EXPECT_EQ(ZProparrayBase::val2size(0, 4), (Shape{0, 4}));
    // Positions have no special case for zero: a single index n is (0, n) throughout.
    EXPECT_EQ(ZProparrayBase::val2pos(0), (Shape{0, 0}));
    EXPECT_EQ(ZProparrayBase::val2pos(4), (Shape{0, 4}));
    EXPECT_EQ(ZProparrayBase::val2pos(1, 2), (Shape{1, 2}));
    const unsigned values[] = {3, 4, 5};
    EXPECT_EQ(ZProparrayBase::ptr2size(3, values), (Shape{3, 4, 5}));
    EXPECT_EQ(ZProparrayBase::ptr2pos(0, values), Shape{});
    EXPECT_EQ(ZProparrayBase::size(Shape{}), 0u);
    EXPECT_EQ(ZProparrayBase::size(Shape{3, 0, 2}), 0u);
    // 65536 * 65537 is 2^32 + 65536, which wraps to 65536. The result of size() therefore cannot
    // tell whether a shape fits into 32 bits.
    EXPECT_EQ(ZProparrayBase::size(Shape{65536, 65537}), 65536u) << "size() keeps its 32-bit wrap";
}

TEST(ArrayShape, WithoutStoredShapeAnArrayIsARow)
{
    ZProparray<int> a;
    EXPECT_EQ(a.get_size(true), (Shape{0, 0}));
    a.push_back(1), a.push_back(2), a.push_back(3);
    EXPECT_EQ(a.get_size(false), (Shape{1, 3}));
    EXPECT_EQ(a.get_size(true), (Shape{1, 3}));
    EXPECT_EQ(a.get_rank(), 2u);
    EXPECT_EQ(a.get_pos(2), (Shape{0, 2}));
    EXPECT_EQ(a.get_idx(Shape{0, 2}), 2u);
}

TEST(ArrayShape, IndexAndPositionAreInverse)
{
    ZProparray<int> a(2, 3);
    EXPECT_EQ(a.get_count(), 6u);
    EXPECT_EQ(a.get_idx(Shape{1, 2}), 5u);
    EXPECT_EQ(a.get_pos(5), (Shape{1, 2}));
    // 7 % 2 = 1 gives the row and 7 / 2 = 3 the column, although the last column is 2. get_pos
    // does no bounds check.
    EXPECT_EQ(a.get_pos(7), (Shape{1, 3})) << "the last component is not reduced";
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(a.get_idx(a.get_pos(i)), i);

    ZProparray<int> rank1;
    rank1.set_size(Shape{4}, ZProparrayBase::new_data);
    EXPECT_EQ(rank1.get_pos(3), Shape{3});
}

TEST(ArrayShape, PositionOfAZeroExtentBeforeTheLast)
{
    ZProparray<int> a;
    a.set_size(Shape{0, 3}, ZProparrayBase::new_data);
    EXPECT_EQ(a.get_pos(0), (Shape{0, 0}));
    // A zero extent yields component 0 and leaves the index undivided, since dividing by it is
    // impossible.
    EXPECT_EQ(a.get_pos(5), (Shape{0, 5})) << "the index passes on to the last component";
    a.set_size(Shape{2, 0, 4}, ZProparrayBase::new_data);
    // 5 % 2 = 1 is the first component and leaves 2; the zero extent contributes 0 and passes the
    // 2 on to the last.
    EXPECT_EQ(a.get_pos(5), (Shape{1, 0, 2}));
}

TEST(ArrayShape, SetSizeModes)
{
    ZProparray<int> a = iota_array(6, {2, 3});
    a.set_size(Shape{3, 2}, ZProparrayBase::keep_count);
    EXPECT_EQ(a.get_size(true), (Shape{3, 2}));

    // keep_count accepts a shape only if its product equals the element count. Here 2 * 4 = 8
    // differs from 6, and the failed call leaves the stored shape alone.
    EXPECT_EQ(zarn_message([&] { a.set_size(Shape{2, 4}, ZProparrayBase::keep_count); }),
              "Invalid size set!");
    EXPECT_EQ(a.get_size(false), (Shape{3, 2}));

    // The shrinking is done on a copy because the shape_only checks below need a with all six
    // elements.
    ZProparray<int> kept = a;
    kept.set_size(Shape{4}, ZProparrayBase::keep_data);
    EXPECT_EQ(kept.get_size(true), Shape{4});
    EXPECT_EQ((std::vector<int>(kept)), (std::vector<int>{0, 1, 2, 3}));
    // Growing back to six elements appends zeros; the values 4 and 5 were lost when the array
    // shrank to four.
    kept.set_size(2, 3, A, A, ZProparrayBase::keep_data);
    EXPECT_EQ((std::vector<int>(kept)), (std::vector<int>{0, 1, 2, 3, 0, 0}));

    // Stores 2 x 4 over six elements without an error. The mismatch shows up later, when
    // get_size(true) or keep_data checks the stored shape.
    a.set_size(Shape{2, 4}, ZProparrayBase::shape_only);
    EXPECT_EQ(a.get_size(false), (Shape{2, 4}));
    EXPECT_EQ(zarn_message([&] { a.get_size(true); }), "Invalid size vector in property array!");
    EXPECT_EQ(zarn_message([&] { a.set_size(Shape{3}, ZProparrayBase::keep_data); }),
              "Invalid size vector in property array!");
    EXPECT_EQ(a.get_count(), 6u) << "keep_data checks the old shape before it changes anything";

    ZProparray<int> fresh = iota_array(6, {2, 3});
    fresh.set_size(1, 1, A, A, ZProparrayBase::new_data);
    EXPECT_EQ(fresh.get_size(true), (Shape{1, 1}));
    EXPECT_EQ((std::vector<int>(fresh)), std::vector<int>{0});

    ZProparray<int> none;
    none.set_size(0, A, A, A, ZProparrayBase::keep_count);
    EXPECT_EQ(none.get_size(false), (Shape{0, 0}));

    ZProparray<int> cleared = iota_array(3, {3, 1});
    cleared.set_size(Shape{}, ZProparrayBase::keep_count);
    EXPECT_EQ(cleared.get_size(false), (Shape{1, 3})) << "an empty shape removes the stored one";
}

TEST(ArrayShape, RepairOfInconsistentShapes)
{
    struct Case {
        Shape stored;
        unsigned count;
        Shape repaired;  // empty: fails
    };
    // A row 1 x n and a rank 1 shape take the real count as their length, 0 x 0 with elements
    // becomes a row, and a row without elements becomes 0 x 0. The column and the cube fail, as no
    // single extent is taken to be the wrong one.
    const Case cases[] = {
        {{1, 5}, 3, {1, 3}},
        {{5}, 3, {3}},
        {{0, 0}, 4, {1, 4}},
        {{1, 5}, 0, {0, 0}},
        {{3, 1}, 2, {}},
        {{2, 2, 2}, 3, {}},
    };
    for (const Case& c : cases) {
        ZProparray<int> a = iota_array(c.count, c.stored);
        if (c.repaired.empty())
            EXPECT_EQ(zarn_message([&] { a.get_size(true); }), "Invalid size vector in property array!");
        else
            EXPECT_EQ(a.get_size(true), c.repaired);
        EXPECT_EQ(a.get_size(false), c.stored) << "get_size never stores";
    }
}

TEST(ArrayShape, ShapesPast32BitsAreRefused)
{
    // Products past 32 bits whose 32-bit wrap looks harmless: 0 (an empty
    // array) and 2 (the element count).
    const Shape wraps_to_zero = {6, 0x80000000u, 2, 1};
    // 3 * 0x55555556 is 0x100000002 and wraps to 2, the count of the array below, so a wrapped
    // product would even satisfy keep_count. In the other shape 6 * 0x80000000 is 3 * 2^32 and
    // wraps to 0.
    const Shape wraps_to_count = {3, 0x55555556u};
    // The overflow check applies in every mode, including shape_only, which otherwise accepts a
    // product that differs from the count.
    for (auto mode : {ZProparrayBase::shape_only, ZProparrayBase::keep_count, ZProparrayBase::keep_data,
                      ZProparrayBase::new_data}) {
        for (const Shape& shape : {wraps_to_zero, wraps_to_count}) {
            ZProparray<int> a = iota_array(2, {1, 2});
            EXPECT_EQ(zarn_message([&] { a.set_size(shape, mode); }), "Invalid size set!") << mode;
            EXPECT_EQ(a.get_size(false), (Shape{1, 2}));
            EXPECT_EQ(a.get_count(), 2u);
        }
    }
    // The constructor refuses too. With the wrapped product it would hold 65536 elements under a
    // shape that claims 2^32 + 65536.
    EXPECT_EQ(zarn_message([] { ZProparray<char> big(0x10000, 0x10001); }), "Invalid size set!");
}

TEST(ArrayShape, GrowthOnlyAlongTheLastDimension)
{
    ZProparray<int> a = iota_array(6, {2, 3});
    // Column 4 widens 2 x 3 to 2 x 5, and the result is 1 + 2 * 4 = 9.
    EXPECT_EQ(a.get_idx(Shape{1, 4}, true), 9u);
    EXPECT_EQ(a.get_size(true), (Shape{2, 5}));
    // Extending the last dimension leaves the linear index of existing elements unchanged, so no
    // element has to be moved within the order.
    EXPECT_EQ((std::vector<int>(a.begin(), a.begin() + 6)), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(zarn_message([&] { a.get_idx(Shape{2, 0}, true); }), "Index 0 out of bounds! (2 >= 2)!");

    // An array without a stored shape counts as empty: any dimension grows.
    ZProparray<int> row = iota_array(5, {});
    EXPECT_EQ(row.get_idx(Shape{2, 0}, true), 2u);
    EXPECT_EQ(row.get_size(true), (Shape{3, 5}));
    EXPECT_EQ(row.get_count(), 15u);
    // Element 3 was at (0, 3) in the row and is now at (3 % 3, 3 / 3) = (0, 1). Positions change
    // when an earlier dimension grows.
    EXPECT_EQ(row[3], 3) << "old elements keep their linear indices";
}

TEST(ArrayShape, RankRules)
{
    ZProparray<int> cube(2, 2, 2);
    // A position with too few components fails with and without growth; missing components are not
    // filled in.
    for (bool grow : {false, true})
        EXPECT_EQ(zarn_message([&] { cube.get_idx(Shape{1, 1}, grow); }),
                  "Input rank '2' too low (< '3')!");

    ZProparray<int> m(2, 3);
    EXPECT_EQ(zarn_message([&] { m.get_idx(Shape{1, 1, 0}); }), "Input rank '3' too high (> '2')!");
    // With growth allowed, missing extents count as 1, so the position is looked up in 2 x 3 x 1
    // and gives 1 + 2 * 1 = 3.
    EXPECT_EQ(m.get_idx(Shape{1, 1, 0}, true), 3u);
    EXPECT_EQ(m.get_size(false), (Shape{2, 3})) << "padding alone stores nothing";
    // Growth applies to the last stored dimension, not to one that was padded on, so the third
    // index has to stay 0.
    EXPECT_EQ(zarn_message([&] { m.get_idx(Shape{1, 1, 1}, true); }), "Index 2 out of bounds! (1 >= 1)!");

    ZProparray<int> rank1;
    rank1.set_size(Shape{5}, ZProparrayBase::new_data);
    const ZProparray<int>& crank1 = rank1;
    // One subscript stands for the position (0, n), which has rank 2 and does not fit a rank 1
    // array on const access.
    EXPECT_EQ(zarn_message([&] { crank1(0); }), "Input rank '2' too high (> '1')!");
    EXPECT_EQ(rank1.get_idx(0, A, A, A, true), 0u);
    EXPECT_EQ(rank1.get_size(false), Shape{5});
    // The position is (0, 3) in the padded shape 5 x 1, not element 3 of the five.
    EXPECT_EQ(zarn_message([&] { rank1(3); }), "Index 1 out of bounds! (3 >= 1)!");

    ZProparray<int> column(3, 1);
    const ZProparray<int>& ccolumn = column;
    // In a column, subscript 1 means (0, 1), the second column, and not the second row.
    EXPECT_EQ(zarn_message([&] { ccolumn(1); }), "Index 1 out of bounds! (1 >= 1)!");
    // Adds a second column; the first element of it has index 0 + 3 * 1 = 3.
    EXPECT_EQ(column.get_idx(1, A, A, A, true), 3u);
    EXPECT_EQ(column.get_size(true), (Shape{3, 2}));
}

TEST(ArrayShape, GrowthPast32BitsFailsAndLeavesTheArray)
{
    ZProparray<char> a(1, 2);
    // Index 0xFFFFFFFF needs an extent of 2^32, which an unsigned cannot hold. The message reports
    // it as an ordinary bounds error.
    EXPECT_EQ(zarn_message([&] { a.get_idx(Shape{0, 0xFFFFFFFFu}, true); }),
              "Index 1 out of bounds! (4294967295 >= 2)!");
    ZProparray<char> b(2, 2);
    EXPECT_EQ(zarn_message([&] { b.get_idx(Shape{0, 0x80000000u}, true); }),
              "Index 1 out of bounds! (2147483648 >= 2)!")
        << "2 x 2^31 + 1 elements do not fit 32 bits";
    ZProparray<char> empty;
    // Each extent would be 65537, which fits by itself, but 65537 * 65537 passes 2^32, and the
    // error names index 1.
    EXPECT_EQ(zarn_message([&] { empty.get_idx(Shape{0x10000, 0x10000}, true); }),
              "Index 1 out of bounds! (65536 >= 0)!");
    // The counts stay small, so no elements were added before the failure was noticed.
    for (const ZProparray<char>* arr : {&a, &b, &empty})
        EXPECT_LE(arr->get_count(), 4u);
    EXPECT_EQ(a.get_size(false), (Shape{1, 2}));
    EXPECT_EQ(b.get_size(false), (Shape{2, 2}));
    EXPECT_EQ(empty.get_size(false), (Shape{0, 0}));
    EXPECT_EQ(empty.get_count(), 0u);
}

TEST(ArrayShape, ElementAccessIsBoundsChecked)
{
    ZProparray<int> a = iota_array(3, {});
    a.set_size(Shape{1, 5}, ZProparrayBase::shape_only);  // repairs to {1, 3}
    const ZProparray<int>& ca = a;
    EXPECT_EQ(ca(Shape{0, 2}), 2);
    EXPECT_THROW(ca(Shape{0, 3}), ZarnError);

    // Elements removed behind the shape's back: the stale shape is refused
    // before any element is read.
    ZProparray<int> b = iota_array(2, {2, 1});
    // One element remains under the stored shape 2 x 1. A column is not repaired the way a row is,
    // so the access below fails and does not reach index 1 past the end.
    b.pop_back();
    EXPECT_EQ(zarn_message([&] { static_cast<const ZProparray<int>&>(b)(Shape{1, 0}); }),
              "Invalid size vector in property array!");
}

}  // namespace
