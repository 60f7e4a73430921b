// JSON values go into existing properties by the property's type and shape:
// exact integer conversions, the refusals with their texts, arrays along
// their nesting, cells and structs, in place and without rollback.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonProp.h"
#include "ZarnIo/ZProp.h"

// Counts allocations, to show that a large array is written in place.
static std::size_t g_allocations = 0;

// Replacing the global operator makes the counter see allocations made inside the library's
// conversion code, not just those of this file.
void* operator new(std::size_t n)
{
    ++g_allocations;
    // malloc(0) may return null, which would look like exhausted memory, so at least one byte is
    // requested.
    if (void* p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
// The memory came from malloc, so both forms of delete have to give it back with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Json::List;
using Json::Object;
using Json::Value;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
// 2^64 is exact as a double and is the first value that a 64 bit unsigned integer cannot hold.
const double two64 = 18446744073709551616.0;
// The largest double under 2^64. Neighbouring doubles are 2048 apart here, so this is 2^64 - 2048.
const double below_two64 = 18446744073709549568.0;
// Halfway between the largest single and 2^128.
const double single_overflow = 3.4028235677973366e38;

// The text of the std::invalid_argument that set_value throws, or "" when it
// succeeds.
std::string refusal(const Value& value, ZProp& property)
{
    // Exceptions of other types pass through and fail the test. Whether the value changed is not
    // reported here.
    try {
        Json::set_value(value, property);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

// Builds the text of a type refusal, so the tables below need just the type name.
std::string wrong(const char* type) { return std::string("Property has ") + type + " type"; }

TEST(JsonToProp, ScalarConversions)
{
    // A row gives either the value stored afterwards or the type named in the refusal. An empty
    // stored property marks a refusal, which works because no accepted row stores an empty one.
    struct Case {
        const char* what;
        ZProp property;
        Value value;
        ZProp stored;  // empty: refused with the type name below
        const char* type;
    };
    using u8 = unsigned char;
    using s8 = char;
    // Integers accept a number, written as int or double, when it is whole and in range. So 3.0
    // fits a char, while 2.5, NaN, infinity and 300 for a byte are refused. Singles round instead
    // of refusing: 16777217 is 2^24 + 1, lies between two singles and becomes 16777216, and 1e40
    // becomes infinity. Booleans and numbers do not convert into each other, and neither do texts
    // and numbers. Null is refused too.
    const Case cases[] = {
        {"uint8 from int", ZProp(u8(7)), Value(255), ZProp(u8(255)), ""},
        {"uint8 over", ZProp(u8(7)), Value(300), ZProp(), "8 bit unsigned integer"},
        {"uint8 negative", ZProp(u8(7)), Value(-1), ZProp(), "8 bit unsigned integer"},
        {"int8 from whole double", ZProp(s8(0)), Value(3.0), ZProp(s8(3)), ""},
        {"int8 lowest", ZProp(s8(0)), Value(-128.0), ZProp(s8(-128)), ""},
        {"int8 below", ZProp(s8(0)), Value(-129), ZProp(), "8 bit signed integer"},
        {"int8 fraction", ZProp(s8(0)), Value(2.5), ZProp(), "8 bit signed integer"},
        {"int8 NaN", ZProp(s8(0)), Value(nan), ZProp(), "8 bit signed integer"},
        {"uint16 top", ZProp((unsigned short)0), Value(65535.0), ZProp((unsigned short)65535), ""},
        {"uint16 over", ZProp((unsigned short)0), Value(65536), ZProp(), "16 bit unsigned integer"},
        {"int16 over", ZProp(short(0)), Value(32768.0), ZProp(), "16 bit signed integer"},
        {"int16 lowest", ZProp(short(0)), Value(-32768), ZProp(short(-32768)), ""},
        {"uint32 -1", ZProp(0u), Value(-1), ZProp(), "32 bit unsigned integer"},
        {"uint32 top", ZProp(0u), Value(4294967295.0), ZProp(4294967295u), ""},
        {"uint32 over", ZProp(0u), Value(4294967296.0), ZProp(), "32 bit unsigned integer"},
        {"uint32 -0.0", ZProp(5u), Value(-0.0), ZProp(0u), ""},
        {"int32 from double", ZProp(0), Value(-2147483648.0), ZProp(-2147483647 - 1), ""},
        {"int32 over", ZProp(0), Value(2147483648.0), ZProp(), "32 bit signed integer"},
        {"int32 infinity", ZProp(0), Value(inf), ZProp(), "32 bit signed integer"},
        {"int64 -1", ZProp(int64_t(0)), Value(-1), ZProp(int64_t(-1)), ""},
        {"int64 lowest", ZProp(int64_t(0)), Value(-9223372036854775808.0),
         ZProp(std::numeric_limits<int64_t>::min()), ""},
        {"int64 2^63", ZProp(int64_t(0)), Value(9223372036854775808.0), ZProp(), "64 bit signed integer"},
        {"uint64 below 2^64", ZProp(uint64_t(0)), Value(below_two64), ZProp(uint64_t(18446744073709549568u)), ""},
        {"uint64 2^64", ZProp(uint64_t(0)), Value(two64), ZProp(), "64 bit unsigned integer"},
        {"uint64 -1", ZProp(uint64_t(0)), Value(-1), ZProp(), "64 bit unsigned integer"},
        {"uint64 -inf", ZProp(uint64_t(0)), Value(-inf), ZProp(), "64 bit unsigned integer"},
        {"single rounds", ZProp(0.0f), Value(16777217), ZProp(16777216.0f), ""},
        {"single overflows", ZProp(0.0f), Value(1e40), ZProp(std::numeric_limits<float>::infinity()), ""},
        {"single below", ZProp(0.0f), Value(-1e40), ZProp(-std::numeric_limits<float>::infinity()), ""},
        {"single rounds down to the largest", ZProp(0.0f), Value(std::nextafter(single_overflow, 0.0)),
         ZProp(std::numeric_limits<float>::max()), ""},
        {"single overflows from halfway", ZProp(0.0f), Value(single_overflow),
         ZProp(std::numeric_limits<float>::infinity()), ""},
        {"single tiny", ZProp(1.0f), Value(1e-50), ZProp(0.0f), ""},
        {"double from int", ZProp(0.5), Value(7), ZProp(7.0), ""},
        {"double NaN", ZProp(0.5), Value(nan), ZProp(nan), ""},
        {"logical", ZProp(false), Value(true), ZProp(true), ""},
        {"logical from int", ZProp(false), Value(1), ZProp(), "boolean"},
        {"int32 from bool", ZProp(0), Value(true), ZProp(), "32 bit signed integer"},
        {"text", ZProp("old"), Value("n\xc3\xa9w"), ZProp(ZPropstring(u"n\u00e9w")), ""},
        {"text from int", ZProp("old"), Value(1), ZProp(), "string"},
        {"int32 from text", ZProp(1), Value("1"), ZProp(), "32 bit signed integer"},
        {"null for double", ZProp(1.0), Value(), ZProp(), "decimal"},
        {"null for struct", ZProp(ZPropstruct()), Value(), ZProp(), "structure"},
        {"empty property", ZProp(), Value(1), ZProp(), "unsupported"},
        {"empty property, array", ZProp(), Value(List{}), ZProp(), "unsupported"},
        {"empty property, object", ZProp(), Value(Object()), ZProp(), "unsupported"},
        {"complex", ZProp(std::complex<double>(1, 2)), Value(1.0), ZProp(), "unsupported"},
        {"RGB", ZProp(_s_zarn_RGB{1, 2, 3}), Value(1), ZProp(), "unsupported"},
        {"scalar for array", ZProp(ZProparray<double>(2)), Value(1.0), ZProp(), "decimal array"},
        {"array for scalar", ZProp(1.0), Value(List{1.0}), ZProp(), "decimal"},
        {"object for array", ZProp(ZProparray<ZPropstruct>(1)), Value(Object()), ZProp(), "structure array"},
        {"complex array", ZProp(ZProparray<std::complex<float>>(1)), Value(List{1}), ZProp(),
         "unsupported"},
    };
    for (const Case& c : cases) {
        // The table is const, so each row works on a copy, and the row's own property remains for
        // comparison.
        ZProp p = c.property;
        if (c.stored.empty()) {
            EXPECT_EQ(refusal(c.value, p), wrong(c.type)) << c.what;
            // A refused scalar must not be half written.
            EXPECT_TRUE(p == c.property) << c.what << ": kept its value";
        } else {
            EXPECT_EQ(refusal(c.value, p), "") << c.what;
            EXPECT_TRUE(p == c.stored) << c.what;
            // The property keeps its type. The value is converted to it, and an int given to a
            // double property does not turn it into an int.
            EXPECT_EQ(p.get_id(), c.property.get_id()) << c.what;
        }
    }
}

TEST(JsonToProp, ChangedOnlyWhenTheValueDiffers)
{
    ZProp i(5);
    // The result tells whether the stored value changed. 5 and 5.0 both convert to the 5 already
    // there, so nothing is written.
    EXPECT_FALSE(Json::set_value(Value(5), i));
    EXPECT_FALSE(Json::set_value(Value(5.0), i));
    EXPECT_TRUE(Json::set_value(Value(6), i));

    ZProp zero(0.0);
    // The comparison is numeric, and -0.0 equals 0.0. The old value therefore stays, with its
    // positive sign.
    EXPECT_FALSE(Json::set_value(Value(-0.0), zero));
    EXPECT_FALSE(std::signbit(zero.get_as<double>())) << "-0.0 is not written over 0.0";

    ZProp not_a_number(nan);
    // NaN is unequal even to itself, so storing it again counts as a change each time.
    EXPECT_TRUE(Json::set_value(Value(nan), not_a_number));

    ZProp text("same");
    EXPECT_FALSE(Json::set_value(Value("same"), text));
    EXPECT_TRUE(Json::set_value(Value("other"), text));
}

TEST(JsonToProp, AFailedConversionLeavesSharedHoldersShared)
{
    ZProp original(int(9));
    // Copying shares one holder between both properties until one of them is written.
    ZProp copy = original;
    EXPECT_THROW(Json::set_value(Value(2.5), copy), std::invalid_argument);
    // Equal pointers show that the holder is still shared: the conversion has to fail before the
    // property is detached for writing.
    EXPECT_EQ(copy.value_ptr(), original.value_ptr());
    EXPECT_TRUE(Json::set_value(Value(3), copy));
    // A successful write gives the copy its own holder first, so the original keeps 9.
    EXPECT_EQ(original.get_as<int>(), 9) << "the write unshared the holder";
}

TEST(JsonToProp, ArraysFollowTheirNesting)
{
    ZProp grid(ZProparray<int>(2, 3));
    // Two rows and three columns take three lists of two. The outer list runs over the last
    // dimension, so each inner list is one column.
    EXPECT_TRUE(Json::set_value(Value(List{List{1, 2}, List{3, 4}, List{5, 6}}), grid));
    const ZProparray<int>& g = grid.get_as<ZProparray<int>>();
    // Elements are stored column by column, so the lists read in order give the storage order, 1
    // to 6. The cast compares the elements alone, without the dimensions.
    EXPECT_EQ(static_cast<const std::vector<int>&>(g), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // The first list is column 0, so its second number belongs to row 1. The 5 opens the third
    // list and lands in row 0 of column 2.
    EXPECT_EQ(g(1, 0), 2) << "[j][i] lands at (i, j)";
    EXPECT_EQ(g(0, 2), 5);
    // Writing equal values again reports no change, for a whole array as for a scalar.
    EXPECT_FALSE(Json::set_value(Value(List{List{1, 2}, List{3, 4}, List{5, 6}}), grid));

    struct Case {
        const char* what;
        ZProp property;
        Value value;
        const char* type;  // "" when accepted
    };
    // Dimensions of size 1 add no nesting, so 1 by 5 takes a flat list and refuses a nested one. A
    // single element still needs a list around it, and an array without elements takes the empty
    // list. The lengths must match exactly, since arrays are not resized. Elements convert by the
    // scalar rules, and one that does not fit is reported with the type of the array, as with 256
    // in the second byte.
    const Case cases[] = {
        {"1 by 5 flat", ZProp(ZProparray<double>(1, 5)), Value(List{1, 2, 3, 4, 5}), ""},
        {"1 by 5 nested", ZProp(ZProparray<double>(1, 5)), Value(List{List{1, 2, 3, 4, 5}}), "decimal array"},
        {"5 by 1 flat", ZProp(ZProparray<double>(5, 1)), Value(List{1, 2, 3, 4, 5}), ""},
        {"one element", ZProp(ZProparray<double>(1, 1)), Value(List{7}), ""},
        {"one element bare", ZProp(ZProparray<double>(1, 1)), Value(7.0), "decimal array"},
        {"no elements", ZProp(ZProparray<double>(0, 0)), Value(List{}), ""},
        {"no elements, one given", ZProp(ZProparray<double>(0, 0)), Value(List{1}), "decimal array"},
        {"too short", ZProp(ZProparray<int>(3)), Value(List{1, 2}), "32 bit signed integer array"},
        {"too long", ZProp(ZProparray<int>(3)), Value(List{1, 2, 3, 4}), "32 bit signed integer array"},
        {"double widens ints", ZProp(ZProparray<double>(2)), Value(List{1, 2.5}), ""},
        {"single", ZProp(ZProparray<float>(2)), Value(List{1, 1e40}), ""},
        {"logical refuses ints", ZProp(ZProparray<bool>(2)), Value(List{1, 0}), "boolean array"},
        {"logical", ZProp(ZProparray<bool>(3)), Value(List{true, false, true}), ""},
        {"text refuses ints", ZProp(ZProparray<ZPropstring>(1)), Value(List{1}), "string array"},
        {"text", ZProp(ZProparray<ZPropstring>(2)), Value(List{"a", "b"}), ""},
        {"uint8 range", ZProp(ZProparray<unsigned char>(2)), Value(List{255, 256}), "8 bit unsigned integer array"},
        {"uint64 exact", ZProp(ZProparray<uint64_t>(2)), Value(List{below_two64, 0.0}), ""},
        {"int16 fraction", ZProp(ZProparray<short>(2)), Value(List{1, 0.5}), "16 bit signed integer array"},
        {"null element", ZProp(ZProparray<double>(2)), Value(List{1, Value()}), "decimal array"},
        {"struct elements", ZProp(ZProparray<ZPropstruct>(2)), Value(List{Object(), 1}), "structure array"},
        {"complex array", ZProp(ZProparray<std::complex<double>>(1)), Value(List{1}), "unsupported"},
    };
    for (const Case& c : cases) {
        ZProp p = c.property;
        // An empty type name stands for acceptance, where refusal() returns an empty text.
        EXPECT_EQ(refusal(c.value, p), *c.type == '\0' ? "" : wrong(c.type)) << c.what;
    }
}

TEST(JsonToProp, ArrayFailuresKeepWhatCameBefore)
{
    ZProparray<int> square(2, 2);
    // Assigning through the vector base fills the elements and leaves the 2 by 2 dimensions as
    // they are.
    static_cast<std::vector<int>&>(square) = {9, 9, 9, 9};
    ZProp p(square);
    // The second list is one short. Its length is checked when it is reached, after the first
    // column has been written and before its own 3 is stored, which leaves 1, 2, 9, 9.
    EXPECT_EQ(refusal(Value(List{List{1, 2}, List{3}}), p), wrong("32 bit signed integer array"));
    EXPECT_EQ(static_cast<const std::vector<int>&>(p.get_as<ZProparray<int>>()),
              (std::vector<int>{1, 2, 9, 9}));

    // std::vector<bool> has no real bool elements to point at, so it needs a write path of its
    // own. Forty elements take it past the first 32 bits, and both ends are set to true.
    ZProp bits(ZProparray<bool>(40));
    List values(40, Value(false));
    values.back() = true;
    values.front() = true;
    EXPECT_TRUE(Json::set_value(Value(values), bits));
    const std::vector<bool>& b = bits.get_as<ZProparray<bool>>();
    EXPECT_TRUE(b[0]);
    EXPECT_FALSE(b[1]);
    EXPECT_TRUE(b[39]);
}

TEST(JsonToProp, CellsTakeTheirOwnTypes)
{
    ZProparray<ZProp> cells(2);
    cells(0) = ZProp(int(1));
    cells(1) = ZProp("x");
    ZProp p(cells);
    // Each cell converts by its own type, so one list can mix numbers and texts.
    EXPECT_TRUE(Json::set_value(Value(List{5, "y"}), p));
    EXPECT_EQ(p(0).get_as<int>(), 5);
    EXPECT_TRUE(p(1).get_as<ZPropstring>() == u"y");
    // The refusal names the integer, not the string: cell 0 fails on "z" before the 6 for the text
    // cell is tried. The type named is that of the cell and not "array".
    EXPECT_EQ(refusal(Value(List{"z", 6}), p), wrong("32 bit signed integer"));
    EXPECT_EQ(p(0).get_as<int>(), 5);
}

// An integer and a double, so that the tests can change one member and watch the other.
ZProp small_struct()
{
    ZPropstruct s;
    s.push_back({"a", ZProp(int(0))});
    s.push_back({"keep", ZProp(2.5)});
    return ZProp(s);
}

TEST(JsonToProp, StructsMemberByMember)
{
    ZProp p = small_struct();
    // Names have to exist already, because set_value adds no members. The failure comes at zz, and
    // there is no rollback of what was written earlier.
    EXPECT_EQ(refusal(Value(Object{{"a", 1}, {"zz", 2}}), p), "No property 'zz'");
    EXPECT_EQ(p["a"].get_as<int>(), 1) << "a was written before the failure";
    // A member that the object does not mention keeps its value.
    EXPECT_EQ(p["keep"].get_as<double>(), 2.5);

    // The refusal of a member is passed on with a line in front that names the property.
    EXPECT_EQ(refusal(Value(Object{{"a", "text"}}), p),
              "Invalid argument for property 'a'\n" + wrong("32 bit signed integer"));

    ZPropstruct outer;
    ZPropstruct middle;
    middle.push_back({"inner", ZProp(int(0))});
    outer.push_back({"outer", ZProp(middle)});
    ZProp nested(outer);
    // Each level adds its line in front as the error travels outwards, so the names read from the
    // outermost to the innermost and the reason comes last.
    EXPECT_EQ(refusal(Value(Object{{"outer", Object{{"inner", "s"}}}}), nested),
              "Invalid argument for property 'outer'\nInvalid argument for property 'inner'\n" +
                  wrong("32 bit signed integer"));
    // A missing name is reported as such and gets no "Invalid argument" line of its own. The
    // struct around it still adds one.
    EXPECT_EQ(refusal(Value(Object{{"outer", Object{{"nope", 1}}}}), nested),
              "Invalid argument for property 'outer'\nNo property 'nope'");

    // Every element of a struct array has its own members, so k must be added to both.
    ZProparray<ZPropstruct> elements(2);
    elements(0).push_back({"k", ZProp(0.0)});
    elements(1).push_back({"k", ZProp(0.0)});
    ZProp array(elements);
    EXPECT_TRUE(Json::set_value(Value(List{Object{{"k", 1}}, Object{{"k", 2}}}), array));
    EXPECT_EQ(array.s(1)["k"].get_as<double>(), 2.0);
    // An empty object is accepted and changes nothing. As k in the first element is already 1, the
    // whole call reports no change.
    EXPECT_FALSE(Json::set_value(Value(List{Object{{"k", 1}}, Object()}), array));
}

TEST(JsonToProp, AnyChangeMakesTheResultTrue)
{
    ZProp p = small_struct();
    // The changed member comes first and the equal one after it, so the result has to be gathered
    // over the members and not taken from the last.
    EXPECT_TRUE(Json::set_value(Value(Object{{"a", 1}, {"keep", 2.5}}), p));
    EXPECT_FALSE(Json::set_value(Value(Object{{"a", 1}, {"keep", 2.5}}), p));
    ZProp a(ZProparray<double>(3));
    // Here it is the third element that makes the difference, after two zeros.
    EXPECT_TRUE(Json::set_value(Value(List{0, 0, 1}), a));
}

TEST(JsonToProp, AMillionDoublesInPlace)
{
    const unsigned n = 1000000;
    ZProp p{ZProparray<double>(n)};
    List values;
    // Even positions get a half added and odd ones stay whole, so both sorts of double are stored.
    for (unsigned i = 0; i < n; ++i)
        values.push_back(Value(i % 2 == 0 ? double(i) + 0.5 : 0.0 + int(i)));
    const Value json(std::move(values));
    // The address of the elements is noted to show later that the array was filled where it stood
    // and not replaced by a new one.
    const void* storage = p.get_as<ZProparray<double>>().data();
    // Read directly before the call, so that the allocations for building the list do not count.
    const std::size_t before = g_allocations;
    EXPECT_TRUE(Json::set_value(json, p));
    // A small fixed bound: one temporary per element would already make a million allocations.
    EXPECT_LT(g_allocations - before, 16u);
    const ZProparray<double>& a = p.get_as<ZProparray<double>>();
    EXPECT_EQ(a.data(), storage);
    // The last position, 999999, is odd and holds a whole number. The one before it is even and
    // holds 999998.5.
    EXPECT_EQ(a[n - 1], double(n - 1));
    EXPECT_EQ(a[n - 2], double(n - 2) + 0.5);
}

}  // namespace
