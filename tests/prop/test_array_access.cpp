// Cells, struct-array elements and arrays reached through a property: typed
// creation with a count, growth through the property, get_arr, and
// zarn_prop_reserve moving cells without touching their holders.
#include <gtest/gtest.h>

#include "support/prop_support.h"

namespace {

using Shape = std::vector<unsigned>;

TEST(ArrayAccess, CellsGrowThroughTheProperty)
{
    ZProp p;
    // Writable access on an empty property creates the cell array. Subscripts are zero-based, so
    // (1, 2) needs extents 2 x 3.
    ZProp& cell = p(1, 2);
    EXPECT_TRUE(cell.empty());
    EXPECT_EQ(p.get_id(), int(0x80004000u));
    // The reference stays usable while p grows below: p is the sole owner of its holder, so the
    // array object grows in place and only its cells may move.
    const auto& cells = static_cast<const ZProp&>(p).get_as<ZProparray<ZProp>>();
    EXPECT_EQ(cells.get_size(true), (Shape{2, 3}));
    // The first dimension runs fastest: position (1, 2) in 2 x 3 is element 1 + 2 * 2 = 5.
    EXPECT_EQ(&cell, &cells[5]);

    p(0, 0) = ZProp(1);
    // Widens the array to 2 x 5 and writes element 1 + 2 * 4 = 9. Growth can move the cells to new
    // storage, so the reference taken by the first access is not used again.
    p(1, 4) = ZProp(2);
    EXPECT_EQ(cells.get_size(true), (Shape{2, 5}));
    EXPECT_EQ(cells[0].get_as<int>(), 1);
    EXPECT_EQ(cells[9].get_as<int>(), 2);
    // Growth is possible along the last dimension alone, so a third row is refused even on
    // writable access.
    EXPECT_EQ(zarn_message([&] { p(2, 0); }), "Index 0 out of bounds! (2 >= 2)!");

    const ZProp& cp = p;
    EXPECT_EQ(cp(1, 4).get_as<int>(), 2);
    // Const access does not grow the array, so column 5 of 5 is an error here although the
    // writable form would add it.
    EXPECT_EQ(zarn_message([&] { cp(1, 5); }), "Index 1 out of bounds! (5 >= 5)!");
}

TEST(ArrayAccess, StructElementsGrowThroughTheProperty)
{
    ZProp p;
    // A single subscript n means position (0, n), so element 2 creates a 1 x 3 struct array.
    ZPropstruct& element = p.s(2);
    EXPECT_TRUE(element.empty());
    EXPECT_EQ(p.get_id(), int(0x80008000u));
    EXPECT_EQ(p.get_arr(true)->get_size(true), (Shape{1, 3}));
    element.emplace_back("x", ZProp(1.0));
    const ZProp& cp = p;
    EXPECT_EQ(cp.s(2).size(), 1u);
}

TEST(ArrayAccess, WrongHeldTypeFailsAfterUnsharing)
{
    ZProp p(1.0);
    ZProp q(p);
    EXPECT_EQ(zarn_message([&] { p(0); }), "Type mismatch: found double, expected cell[]");
    // Although the call failed, p now has its own clone, because writable access unshares before
    // it checks the held type.
    EXPECT_NE(holder_of(p), holder_of(q));
    EXPECT_EQ(zarn_message([&] { p.s(0); }), "Type mismatch: found double, expected struct[]");
    const ZProp& cq = q;
    EXPECT_EQ(zarn_message([&] { cq(0); }), "Type mismatch: found double, expected cell[]");
    // make_as creates a value in an empty property but does not replace a held value of another
    // type.
    EXPECT_EQ(zarn_message([&] { ZProp(2.0).make_as<ZProparray<int>>(7u); }),
              "Type mismatch: found double, expected int32[]");
}

TEST(ArrayAccess, CellAccessUnsharesTheArray)
{
    ZProp p;
    p(0) = ZProp(1);
    ZProp q(p);
    // The write first gives p its own array; without that step q would read 2 as well.
    p(0) = ZProp(2);
    EXPECT_EQ(q(0).get_as<int>(), 1);
    EXPECT_EQ(static_cast<const ZProp&>(p)(0).get_as<int>(), 2);
}

TEST(ArrayAccess, TypedCreationWithACount)
{
    ZProp p;
    ZProparray<int>& a = p.make_as<ZProparray<int>>(7u);
    EXPECT_EQ(a.get_count(), 7u);
    EXPECT_EQ(a.capacity(), 7u);
    EXPECT_EQ(a.get_size(true), (Shape{1, 7}));
    EXPECT_EQ(a.get_size(false), (Shape{1, 7}));
    for (int v : a)
        EXPECT_EQ(v, 0);

    ZProp two(ZProparray<int>(1, 2));
    EXPECT_EQ(two.make_as<ZProparray<int>>(7u).get_count(), 2u) << "a held array ignores the count";

    ZProp none;
    // A count of zero gives 0 x 0, not 1 x 0.
    EXPECT_EQ(none.make_as<ZProparray<ZPropstring>>(0u).get_size(true), (Shape{0, 0}));
}

TEST(ArrayAccess, GetArr)
{
    ZProp scalar(1);
    ZProp empty;
    // The flag decides what happens without an array: false returns null, true throws.
    EXPECT_EQ(scalar.get_arr(false), nullptr);
    EXPECT_EQ(empty.get_arr(false), nullptr);
    EXPECT_EQ(zarn_message([&] { scalar.get_arr(true); }), "Type mismatch: expected 'array' type!");

    ZProp a(ZProparray<double>(2, 2));
    ZProp b(a);
    ZProparrayBase* base = a.get_arr(true);
    // The shape is changed in the holder that a and b share, so b sees it too. A caller that wants
    // to change one property alone has to call own() first.
    base->set_size(Shape{4, 1}, ZProparrayBase::keep_count);
    EXPECT_EQ(b.get_arr(true)->get_size(false), (Shape{4, 1})) << "get_arr does not unshare";

    ZProp bits(ZProparray<bool>(3));
    EXPECT_EQ(bits.get_arr(true)->get_count(), 3u);
}

TEST(ArrayAccess, ReserveMovesCellsWithoutTouchingHolders)
{
    std::vector<ZProp> cells(3);
    // The three cells cover the states a move must keep: locked, shared (once sharer exists below)
    // and empty.
    cells[0] = ZProp(1);
    cells[1] = ZProp(2.0);
    ASSERT_TRUE(cells[0].lock());
    ZProp sharer(cells[1]);
    const ZProp::placeholder* h0 = holder_of(cells[0]);
    const ZProp::placeholder* h1 = holder_of(cells[1]);

    zarn_prop_reserve(cells, 2);
    EXPECT_EQ(cells.capacity(), 3u) << "below the capacity nothing happens";

    zarn_prop_reserve(cells, 3);
    EXPECT_EQ(cells.capacity(), 3u);
    EXPECT_EQ(holder_of(cells[0]), h0);
    EXPECT_TRUE(is_locked(cells[0]));
    EXPECT_EQ(holder_of(cells[1]), h1);
    EXPECT_EQ(use_count(cells[1]), 2u);

    // Going past the capacity forces the cells into new storage. Copying a locked property would
    // clone its holder, so the unchanged pointer shows that the holder was handed over.
    zarn_prop_reserve(cells, 10);
    EXPECT_EQ(cells.capacity(), 10u);
    EXPECT_EQ(cells.size(), 3u);
    EXPECT_EQ(holder_of(cells[0]), h0);

    std::vector<std::pair<std::string, ZProp>> members;
    // Copying the locked cell gives the member an unlocked clone, which is why it is locked again
    // on its own.
    members.emplace_back("a", cells[0]);
    ASSERT_TRUE(members[0].second.lock());
    const ZProp::placeholder* hm = holder_of(members[0].second);
    zarn_prop_reserve(members, 4);
    EXPECT_EQ(members.capacity(), 4u);
    EXPECT_EQ(members[0].first, "a");
    EXPECT_EQ(holder_of(members[0].second), hm);
    EXPECT_TRUE(is_locked(members[0].second));
}

TEST(ArrayAccess, GrowingACellArrayKeepsLockedCells)
{
    ZProp p;
    p(0) = ZProp(5);
    ASSERT_TRUE(p(0).lock());
    const ZProp::placeholder* locked = holder_of(p(0));
    // The access alone grows the array from 1 x 1 to 1 x 4; the locked first cell has to survive
    // that with the same holder.
    p(3);
    EXPECT_EQ(holder_of(p(0)), locked);
    EXPECT_TRUE(is_locked(p(0)));
}

TEST(ArrayAccess, ElementsOfEveryKindValueInitialise)
{
    ZProparray<std::complex<double>> c(2);
    EXPECT_EQ(c(0, 1), std::complex<double>(0, 0));
    ZProparray<bool> b(1, 2);
    // Grows the row from two to four elements. Element 2 lies in the gap that was never written
    // and must read false.
    b(0, 3) = true;
    EXPECT_EQ(b.get_count(), 4u);
    EXPECT_FALSE(static_cast<const ZProparray<bool>&>(b)(0, 2));
    EXPECT_TRUE(static_cast<const ZProparray<bool>&>(b)(0, 3));
    ZProparray<ZPropstring> s(1);
    EXPECT_TRUE(s[0].empty());
}

}  // namespace
