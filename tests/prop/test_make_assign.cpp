// Typed creation gives an empty property the default value and never
// converts; typed assignment always installs a fresh holder and keeps the info.
#include <gtest/gtest.h>

#include <cmath>

#include "support/prop_support.h"

namespace {

// The pointer really addresses an int, so the deleter casts it back before deleting. Tests may
// only compare the address; reading it as a ZPropInfo would be invalid.
boost::shared_ptr<ZPropInfo> some_info()
{
    return boost::shared_ptr<ZPropInfo>(reinterpret_cast<ZPropInfo*>(new int(0)),
                                        [](ZPropInfo* p) { delete reinterpret_cast<int*>(p); });
}

// A fresh property for each call makes the returned code the one that make_as picks for an empty
// property, not one left by an earlier type.
template <class T>
int made_code()
{
    ZProp p;
    p.make_as<T>();
    return p.get_id();
}

TEST(MakeAs, EmptyPropertiesGetTheDefault)
{
    ZProp d;
    double& value = d.make_as<double>();
    EXPECT_EQ(d.get_id(), ZARN_DT_DOUBLE);
    EXPECT_EQ(value, 0.0);
    // Negative zero also compares equal to 0.0, so only the sign bit proves a plain zero.
    EXPECT_FALSE(std::signbit(value));
    value = 4.5;
    EXPECT_EQ(static_cast<const ZProp&>(d).get_as<double>(), 4.5);

    ZProp b;
    EXPECT_FALSE(b.make_as<bool>());
    EXPECT_EQ(b.get_id(), ZARN_DT_LOGICAL);

    ZProp c;
    EXPECT_EQ(c.make_as<std::complex<short>>(), std::complex<short>(0, 0));
    ZProp s;
    EXPECT_TRUE(s.make_as<ZPropstruct>().empty());
    ZProp t;
    EXPECT_TRUE(t.make_as<ZPropstring>().empty());
    ZProp cells;
    EXPECT_EQ(cells.make_as<ZProparray<ZProp>>().get_count(), 0u);
    EXPECT_EQ(cells.get_id(), int(0x80004000u));

    EXPECT_EQ(made_code<unsigned char>(), 0x1);
    EXPECT_EQ(made_code<int64_t>(), 0x2000);
    // The scalar complex float has code 0x40000040 in the assignment test below; its array adds
    // 0x80000000, which gives 0xC0000040. The cast to int matches the signed result of get_id.
    EXPECT_EQ(made_code<ZProparray<std::complex<float>>>(), int(0xC0000040u));
    EXPECT_EQ(made_code<ZProparray<bool>>(), int(0x80010000u));
}

TEST(MakeAs, AHeldValueIsReturnedUnchanged)
{
    ZProp s;
    s.make_as<ZPropstruct>().emplace_back("a", ZProp(1));
    EXPECT_EQ(s.make_as<ZPropstruct>().size(), 1u);

    ZProp locked(3);
    ASSERT_TRUE(locked.lock());
    const void* address = locked.value_ptr();
    EXPECT_EQ(&locked.make_as<int>(), address);
    EXPECT_TRUE(is_locked(locked));
}

TEST(MakeAs, CellIsNeverHeldBare)
{
    ZProp p;
    EXPECT_EQ(zarn_message([&] { p.make_as<ZProp>(); }), "Type mismatch: found none, expected cell");
    EXPECT_TRUE(p.empty());
}

TEST(MakeAs, CopyOnWrite)
{
    ZProp p(1);
    ZProp q(p);
    EXPECT_EQ(use_count(q), 2u);
    // The write must go to a holder of p's own. Otherwise q would read 2, and its count would stay
    // at 2.
    p.make_as<int>() = 2;
    EXPECT_EQ(q.get_as<int>(), 1);
    EXPECT_EQ(use_count(q), 1u);

    ZProp r(1.5);
    ZProp sharer(r);
    const ZProp::placeholder* shared = holder_of(r);
    // Unsharing comes before the type check: the call throws, yet r already has its own holder,
    // still with 1.5 in it.
    EXPECT_THROW(r.make_as<int>(), ZarnError);
    EXPECT_NE(holder_of(r), shared);
    EXPECT_EQ(holder_of(sharer), shared);
    EXPECT_EQ(r.get_as<double>(), 1.5);
}

TEST(MakeAs, InfoIsKept)
{
    auto info = some_info();
    ZProp p;
    p.set_info(info);
    p.make_as<int>();
    EXPECT_EQ(p.get_info(), info);
    p = std::complex<double>(1, 2);
    EXPECT_EQ(p.get_info(), info);
}

TEST(TypedAssignment, ReplacesAnyValueWithAFreshHolder)
{
    ZProp strings(ZProparray<ZPropstring>(2));
    strings = std::complex<float>(1, 2);
    EXPECT_EQ(strings.get_id(), 0x40000040);

    ZProp locked(std::complex<double>(1, 1));
    ASSERT_TRUE(locked.lock());
    // Even with the same type the locked holder is not written to; a new, unlocked one replaces
    // it.
    locked = std::complex<double>(2, 2);
    EXPECT_FALSE(is_locked(locked));
    ZProp copy(locked);
    EXPECT_EQ(holder_of(copy), holder_of(locked)) << "the new holder is shared again";

    ZProp p(5);
    ZProp q(p);
    p = 6;
    EXPECT_EQ(q.get_as<int>(), 5);
    EXPECT_EQ(p.get_as<int>(), 6);
    EXPECT_EQ(use_count(q), 1u);
}

TEST(TypedAssignment, OwnValueIsCopiedBeforeTheOldHolderGoes)
{
    ZProp p;
    std::complex<float>& own = p.make_as<std::complex<float>>();
    own = {3, 4};
    // The right side refers into the holder that this assignment releases, so the value has to be
    // copied first.
    p = own;
    EXPECT_EQ(p.get_as<std::complex<float>>(), std::complex<float>(3, 4));
}

TEST(TypedAssignment, ArraysAreCopiedDeeply)
{
    ZProparray<double> source(1, 3);
    source[0] = 1.0;
    ZProp p;
    p = source;
    source[0] = 2.0;
    EXPECT_EQ(p.get_as<ZProparray<double>>()[0], 1.0);
    // This checks the other direction: a write into the property must not reach the source array.
    p.get_as<ZProparray<double>>()[1] = 9.0;
    EXPECT_EQ(source[1], 0.0);

    ZProp c;
    c = ZProparray<std::complex<int64_t>>(2, 2);
    EXPECT_EQ(c.get_id(), int(0xC0002000u));
}

}  // namespace
