// get_ptr hands out the held value's address and get_to a copy, both only
// for the exact held type and leaving the output untouched on a mismatch.
#include <gtest/gtest.h>

#include "support/prop_support.h"

namespace {

TEST(PtrCopyOut, PointerDesignatesTheHolder)
{
    ZProp p(ZProparray<int>(1, 2));
    ZProp q(p);
    const ZProparray<int>* out = nullptr;
    p.get_ptr(out);
    EXPECT_EQ(out, p.value_ptr());
    EXPECT_EQ(use_count(p), 2u) << "no unsharing";

    // value_ptr gives access to the holder without unsharing it, so this write shows through out
    // and would show through q as well.
    static_cast<ZProparray<int>*>(p.value_ptr())->at(0) = 7;
    EXPECT_EQ((*out)[0], 7);

    p = ZProp(1);  // p moves on; q keeps the old holder alive
    EXPECT_EQ((*out)[0], 7);
    // The pointer from get_ptr owns nothing. It is still good here only because q keeps the holder
    // that p gave up.
    EXPECT_EQ(out, q.value_ptr());
}

TEST(PtrCopyOut, MismatchLeavesTheOutputAlone)
{
    ZProp p(ZProparray<int>(2));
    // A recognisable address that is never dereferenced; it only shows whether the failed call
    // wrote to its output.
    const int* scalar = reinterpret_cast<const int*>(0x10);
    EXPECT_EQ(zarn_message([&] { p.get_ptr(scalar); }), "Type mismatch: found int32[], expected int32");
    EXPECT_EQ(scalar, reinterpret_cast<const int*>(0x10));

    double d = 42;
    EXPECT_EQ(zarn_message([&] { ZProp().get_to(d); }), "Type mismatch: found none, expected double");
    EXPECT_EQ(zarn_message([&] { ZProp(1).get_to(d); }), "Type mismatch: found int32, expected double");
    EXPECT_EQ(d, 42);

    const ZProparray<double>* arr = nullptr;
    EXPECT_EQ(zarn_message([&] { ZProp(1.0).get_ptr(arr); }), "Type mismatch: found double, expected double[]");
    // Text is held as its own char type, so asking for a pointer to int8 is a mismatch even though
    // both are narrow characters.
    const char* int8 = nullptr;
    EXPECT_EQ(zarn_message([&] { ZProp("text").get_ptr(int8); }), "Type mismatch: found char, expected int8");
}

TEST(PtrCopyOut, CopiesOfScalars)
{
    _s_zarn_RGB rgb{};
    ZProp(_s_zarn_RGB{1, 2, 3}).get_to(rgb);
    EXPECT_EQ(rgb.r, 1);
    EXPECT_EQ(rgb.b, 3);
    std::complex<uint64_t> c;
    // The largest 64-bit value has no exact double, so any detour through floating point would
    // show in the real part.
    ZProp(std::complex<uint64_t>(~0ull, 5)).get_to(c);
    EXPECT_EQ(c.real(), ~0ull);
    bool b = false;
    ZProp(true).get_to(b);
    EXPECT_TRUE(b);
    unsigned packed = 0;
    ZProp(0x00030201u).get_to(packed);
    EXPECT_EQ(packed, 0x00030201u);
}

TEST(PtrCopyOut, CopiesOfArraysAreDeep)
{
    ZProparray<ZPropstring> texts(1, 2);
    texts[0] = ZPropstring(u"a");
    ZProp p(texts);
    ZProparray<ZPropstring> out;
    p.get_to(out);
    EXPECT_EQ(out.get_size(true), (std::vector<unsigned>{1, 2}));
    // Independence is tested both ways: this change must not reach the property, and the later
    // write to its second element must not reach out.
    out[0] = ZPropstring(u"changed");
    EXPECT_EQ(p.get_as<ZProparray<ZPropstring>>()[0], u"a");
    p.get_as<ZProparray<ZPropstring>>()[1] = ZPropstring(u"b");
    EXPECT_TRUE(out[1].empty());

    ZProparray<double> numbers;
    numbers.userbits = 5;
    numbers.push_back(1.5);
    ZProparray<double> copy;
    // userbits has to survive two copies, into the property and out again.
    ZProp(numbers).get_to(copy);
    EXPECT_EQ(copy.userbits, 5u);
    EXPECT_EQ(copy[0], 1.5);
}

}  // namespace
