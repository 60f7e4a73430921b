// Copies share one holder, writers unshare, locked holders are never shared,
// and the info pointer stays with its own property.
#include <gtest/gtest.h>

#include "support/prop_support.h"

namespace {

// The deleter casts back to int* so that delete gets the type that new created. It is kept inside
// the shared_ptr, so the incomplete type itself is never deleted.
boost::shared_ptr<ZPropInfo> some_info()
{
    // ZPropInfo is incomplete; any pointer with its own count will do.
    return boost::shared_ptr<ZPropInfo>(reinterpret_cast<ZPropInfo*>(new int(0)),
                                        [](ZPropInfo* p) { delete reinterpret_cast<int*>(p); });
}

TEST(HolderSharing, EmptyPropertyAndItsCopy)
{
    ZProp p;
    ZProp q(p);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.get_id(), 0);
    EXPECT_EQ(q.type(), typeid(void));
    EXPECT_EQ(q.value_ptr(), nullptr);
    EXPECT_TRUE(p.lock()) << "an empty property locks trivially";
}

TEST(HolderSharing, CopySharesAndOwnUnshares)
{
    ZProp p(2.5);
    ZProp q(p);
    EXPECT_EQ(holder_of(p), holder_of(q));
    EXPECT_EQ(use_count(p), 2u);
    EXPECT_EQ(p.value_ptr(), q.value_ptr());

    // Takes p out of the shared holder, which leaves both properties with a use count of 1.
    p.own();
    EXPECT_NE(holder_of(p), holder_of(q));
    EXPECT_EQ(use_count(p), 1u);
    EXPECT_EQ(use_count(q), 1u);
    p.make_as<double>() = 7.0;
    EXPECT_EQ(q.get_as<double>(), 2.5);

    const void* before = p.value_ptr();
    p.own();
    EXPECT_EQ(p.value_ptr(), before) << "a sole owner keeps its holder";
}

TEST(HolderSharing, LockRefusesSharedHoldersAndClonesOnCopy)
{
    ZProp p(1);
    {
        // The inner block ends the life of q. That brings the use count back to 1, and the lock
        // refused here succeeds after the block.
        ZProp q(p);
        EXPECT_FALSE(p.lock());
        EXPECT_FALSE(is_locked(p));
    }
    EXPECT_TRUE(p.lock());
    EXPECT_TRUE(is_locked(p));

    // A locked holder must keep a use count of 1, so the copy cannot share it and gets a clone.
    // The lock does not carry over to the clone.
    ZProp copy(p);
    EXPECT_NE(holder_of(copy), holder_of(p));
    EXPECT_EQ(use_count(copy), 1u);
    EXPECT_FALSE(is_locked(copy));
    EXPECT_EQ(use_count(p), 1u);

    ZProp assigned;
    assigned = p;
    EXPECT_NE(holder_of(assigned), holder_of(p));

    // Self-assignment on a locked holder leaves an unlocked clone.
    const ZProp::placeholder* locked_holder = holder_of(p);
    ZProp& self = p;
    // Assignment has no shortcut for the same object: the locked holder is cloned as it would be
    // for any other target, and p ends up with the clone.
    p = self;
    EXPECT_NE(holder_of(p), locked_holder);
    EXPECT_FALSE(is_locked(p));
    EXPECT_EQ(p.get_as<int>(), 1);
}

TEST(HolderSharing, InfoBelongsToItsProperty)
{
    auto info = some_info();
    ZProp p(3);
    p.set_info(info);

    ZProp copy(p);
    EXPECT_FALSE(copy.get_info());

    p.clear();
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(p.get_info(), info) << "clear keeps the info";

    // The assignment replaces the holder and resets the info, even though the source has none to
    // offer.
    p = copy;
    EXPECT_FALSE(p.get_info()) << "copy assignment drops the info";

    p.set_info(info);
    ZProp other(4.0);
    p.swap(other);
    EXPECT_EQ(other.get_info(), info);
    EXPECT_FALSE(p.get_info());
    EXPECT_EQ(p.get_as<double>(), 4.0);

    // swap exchanged value and info, leaving other with 3 and the info. swap_value exchanges the
    // values alone, so other gets 4.0 back and keeps the info, while p returns to 3.
    other.swap_value(p);
    EXPECT_EQ(other.get_info(), info);
    EXPECT_EQ(other.get_as<double>(), 4.0);
    EXPECT_EQ(p.get_as<int>(), 3);

    ZProp& same = other;
    other = same;
    EXPECT_FALSE(other.get_info()) << "self-assignment drops the info";
    EXPECT_EQ(other.get_as<double>(), 4.0);
}

TEST(HolderSharing, ConstAccessNeverUnshares)
{
    ZProp p(5);
    ZProp q(p);
    const ZProp& cp = p;
    EXPECT_EQ(cp.get_as<int>(), 5);
    // The const accessor checks the type as well, but its failure leaves the holder shared, unlike
    // that of the writable one.
    EXPECT_THROW(cp.get_as<double>(), ZarnError);
    EXPECT_EQ(use_count(p), 2u);
    EXPECT_EQ(holder_of(p), holder_of(q));
}

TEST(HolderSharing, WritableAccessUnsharesBeforeItsCheck)
{
    ZProp p(5);
    ZProp q(p);
    const ZProp::placeholder* shared = holder_of(q);
    EXPECT_THROW(p.get_as<double>(), ZarnError);
    EXPECT_NE(holder_of(p), shared) << "the failed call already took a clone";
    EXPECT_EQ(holder_of(q), shared);
    EXPECT_EQ(use_count(q), 1u);
    EXPECT_EQ(p.get_as<int>(), 5);

    // Unshared and locked: no clone, lock kept.
    ASSERT_TRUE(p.lock());
    const void* address = p.value_ptr();
    p.get_as<int>() = 9;
    EXPECT_EQ(p.value_ptr(), address);
    EXPECT_TRUE(is_locked(p));
    EXPECT_EQ(q.get_as<int>(), 5);
}

TEST(HolderSharing, ReadReferenceKeepsShowingTheSharedHolder)
{
    ZProp p(1);
    ZProp q(p);
    // The cast selects the const accessor. A writable access would clone at this point, and the
    // reference would then show later writes through p.
    const int& read = static_cast<const ZProp&>(p).get_as<int>();
    // p moves to a clone and writes 2 there. The reference still points into the old holder, which
    // stays alive because q uses it.
    p.get_as<int>() = 2;
    EXPECT_EQ(read, 1) << "the old holder now belongs to q alone";
    EXPECT_EQ(&read, &q.get_as<int>());
}

TEST(HolderSharing, CloneOfCellArrayCopiesOneLevel)
{
    ZProp cells;
    // Writing the second cell first gives the array its final size 1 x 2, so the next write does
    // not grow it.
    cells(0, 1) = ZProp(1.5);
    cells(0, 0) = ZProp(2);
    ASSERT_TRUE(cells(0, 0).lock());

    ZProp copy(cells);
    // Cloning the array copies its cells by the ordinary copy rules: an unlocked cell shares its
    // holder with the original, a locked one is cloned and comes out unlocked.
    copy.own();  // clones the top-level holder
    // Writable access does not clone here, since own() has already left cells as the sole user of
    // its array.
    const auto& mine = cells.get_as<ZProparray<ZProp>>();
    const auto& theirs = static_cast<const ZProp&>(copy).get_as<ZProparray<ZProp>>();
    EXPECT_EQ(holder_of(theirs[1]), holder_of(mine[1]));
    EXPECT_EQ(use_count(mine[1]), 2u);
    EXPECT_NE(holder_of(theirs[0]), holder_of(mine[0])) << "a locked cell is cloned";
    EXPECT_TRUE(is_locked(mine[0]));
    EXPECT_FALSE(is_locked(theirs[0]));
}

TEST(HolderSharing, TextConstructorsAgreeOnAscii)
{
    ZProp narrow("plain text");
    ZProp wide(L"plain text");
    ZProp narrow_string(std::string("plain text"));
    ZProp wide_string(std::wstring(L"plain text"));
    EXPECT_EQ(narrow.get_id(), ZARN_DT_CHAR);
    EXPECT_EQ(narrow.get_as<ZPropstring>(), wide.get_as<ZPropstring>());
    // Text is held as ZPropstring whatever the constructor, so it compares with a char16_t
    // literal.
    EXPECT_EQ(narrow_string.get_as<ZPropstring>(), u"plain text");
    EXPECT_EQ(wide_string.get_as<ZPropstring>(), u"plain text");
}

TEST(HolderSharing, MoveTakesHolderAndInfo)
{
    auto info = some_info();
    ZProp p(8);
    p.set_info(info);
    const ZProp::placeholder* h = holder_of(p);
    ZProp moved(std::move(p));
    EXPECT_EQ(holder_of(moved), h);
    EXPECT_EQ(moved.get_info(), info);
    // A count of 1 shows that the holder was taken over and not shared with the source, which is
    // not read again after the move.
    EXPECT_EQ(use_count(moved), 1u);
}

}  // namespace
