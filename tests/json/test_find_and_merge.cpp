// Paths find the properties they name (and only those, with the rest of the
// path below a plain array), writes through a found property reach no copy,
// merging adds only what is missing, and the shared type names and nesting
// shapes hold.
#include <gtest/gtest.h>

#include <complex>
#include <string>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonProp.h"
#include "ZarnIo/ZProp.h"
#include "ZarnIo/json/prop_bridge.h"

namespace {

using Json::Object;
using Json::Value;

// root: a {b: int32}, m: double array, c: three cells (the first a struct
// with k), s: two structs with k, n: a text.
ZProp tree()
{
    ZPropstruct a;
    a.push_back({"b", ZProp(int(1))});
    ZPropstruct first_cell;
    first_cell.push_back({"k", ZProp(int(10))});
    ZProparray<ZProp> cells(3);
    cells(0) = ZProp(first_cell);
    cells(1) = ZProp(int(11));
    cells(2) = ZProp(int(12));
    ZProparray<ZPropstruct> structs(2);
    structs(0).push_back({"k", ZProp(int(20))});
    structs(1).push_back({"k", ZProp(int(21))});
    // The order of these members matters, because the tests below also reach them by index: a is
    // 0, m is 1, c is 2, s is 3 and n is 4.
    ZPropstruct root;
    root.push_back({"a", ZProp(a)});
    root.push_back({"m", ZProp(ZProparray<double>(4))});
    root.push_back({"c", ZProp(cells)});
    root.push_back({"s", ZProp(structs)});
    root.push_back({"n", ZProp("text")});
    return ZProp(root);
}

TEST(FindProperty, PathsAndTheirRests)
{
    // The root is const and stays alive throughout, so the addresses taken from it below remain
    // valid and can be compared with what the search returns.
    const ZProp root = tree();
    const ZPropstruct& members = root.get_as<ZPropstruct>();
    const ZProp& a = members[0].second;
    const ZProp& m = members[1].second;
    const ZProp& c = members[2].second;
    const ZProp& s = members[3].second;
    const ZProp* b = &a.get_as<ZPropstruct>()[0].second;
    const ZProp* cell0 = &c(0);
    const ZProp* cell2 = &c(2);
    const ZProp* k0 = &cell0->get_as<ZPropstruct>()[0].second;
    const ZProp* s1k = &s.s(1)[0].second;
    // A null pointer in found means that the path leads nowhere. The rest is the part of the path
    // that the search left for the caller.
    struct Case {
        const char* path;
        const ZProp* found;
        const char* rest;
    };
    // A plain array ends the search and hands back what follows, so "m/x/y" leaves "x/y" unjudged.
    // Cells are entered by index: a leading space, a plus sign or trailing letters are tolerated,
    // but the number must not wrap. In 32 bits -4294967295 would become 1 and 4294967296 would
    // become 0, both existing cells. A struct array is returned whole for "s/1", with the index as
    // rest, and entered once a member name follows.
    const Case cases[] = {
        {"a/b", b, ""},
        {"a", &a, ""},
        {"a/", nullptr, ""},
        {"a/b/", nullptr, ""},
        {"a/b/x", nullptr, ""},
        {"a/c", nullptr, ""},
        {"", nullptr, ""},
        {"zz", nullptr, ""},
        {"m", &m, ""},
        {"m/3", &m, "3"},
        {"m/x/y", &m, "x/y"},
        {"m/", &m, ""},
        {"c", &c, ""},
        {"c/2", cell2, ""},
        {"c/3", nullptr, ""},
        {"c/-1", nullptr, ""},
        {"c/-4294967295", nullptr, ""},
        {"c/ -1", nullptr, ""},
        {"c/4294967296", nullptr, ""},
        {"c/x", nullptr, ""},
        {"c/", nullptr, ""},
        {"c/ 2", cell2, ""},
        {"c/+2", cell2, ""},
        {"c/2x", cell2, ""},
        {"c/0/k", k0, ""},
        {"c/0/", nullptr, ""},
        {"c/2/", nullptr, ""},
        {"s", &s, ""},
        {"s/1", &s, "1"},
        {"s/1/k", s1k, ""},
        {"s/7/k", nullptr, ""},
        {"s/1/", nullptr, ""},
        {"s/1/zz", nullptr, ""},
        {"n", &members[4].second, ""},
        {"n/0", nullptr, ""},
    };
    for (const Case& k : cases) {
        const auto found = Json::find_property(root, k.path);
        // Compares addresses, so an equal property elsewhere in the tree would not pass.
        EXPECT_EQ(found.first, k.found) << k.path;
        EXPECT_EQ(found.second, k.rest) << k.path;
    }
}

TEST(FindProperty, Roots)
{
    // A scalar root has nothing below it, and even the empty path does not return the root itself.
    for (const ZProp& scalar : {ZProp(), ZProp(int(1)), ZProp("t")}) {
        for (const char* path : {"", "a", "0"}) {
            EXPECT_EQ(Json::find_property(scalar, path).first, nullptr) << path;
        }
    }
    // A plain array as root takes the whole path as its rest. Complex arrays do not count as
    // plain, so the last search finds nothing.
    const ZProp plain(ZProparray<int>(3));
    EXPECT_EQ(Json::find_property(plain, "x/1").first, &plain);
    EXPECT_EQ(Json::find_property(plain, "x/1").second, "x/1");
    const ZProp complex(ZProparray<std::complex<double>>(3));
    EXPECT_EQ(Json::find_property(complex, "1").first, nullptr);
}

TEST(FindProperty, WritesReachNoCopy)
{
    ZProp root = tree();
    const ZProp copy = root;
    // The search on a root that is not const has to detach each shared level on its way down.
    // Otherwise the write through the returned pointer would change the copy too.
    auto found = Json::find_property(root, "c/0/k");
    ASSERT_NE(found.first, nullptr);
    found.first->get_as<int>() = 99;
    // The copy keeps 10 and the root has 99, so the pointer led into the root's own data.
    EXPECT_EQ(copy.getp("c{0}.k").get_as<int>(), 10);
    EXPECT_EQ(root.getp("c{0}.k").get_as<int>(), 99);

    // The same rule for an element of a struct array, this time written through set_value.
    auto element = Json::find_property(root, "s/1/k");
    ASSERT_NE(element.first, nullptr);
    EXPECT_TRUE(Json::set_value(Value(5), *element.first));
    EXPECT_EQ(copy.getp("s(1).k").get_as<int>(), 21);
}

TEST(Merge, AddsOnlyWhatIsMissing)
{
    // The four members cover the cases: x exists with another value, y is an object on both sides,
    // a is a list on both sides, and o is an object here but a number in the target.
    const Object from{{"x", 1}, {"y", Object{{"z", 2}}}, {"a", Json::List{1}}, {"o", Object{{"p", 1}}}};
    Object into{{"x", 5}, {"y", Object{{"w", 3}}}, {"a", Json::List{7, 8}}, {"o", 4}};
    Json::merge(from, into);
    // Only y changes. Objects on both sides are merged member by member, so z joins w, while lists
    // are not joined and a different type is not replaced.
    EXPECT_EQ(into, (Object{{"x", 5},
                            {"y", Object{{"w", 3}, {"z", 2}}},
                            {"a", Json::List{7, 8}},
                            {"o", 4}}));
    // Everything is missing from an empty target, so it ends up equal to the source.
    Object empty;
    Json::merge(from, empty);
    EXPECT_EQ(empty, from);
}

TEST(BridgeShared, TypeNames)
{
    struct Case {
        ZProp property;
        const char* name;
    };
    // The name follows the element type, and an array adds " array" even with one element. An
    // array of cells is plain "array", because its elements have no common type. Empty, complex
    // and colour properties all give "unsupported".
    const Case cases[] = {
        {ZProp(), "unsupported"},
        {ZProp((unsigned char)1), "8 bit unsigned integer"},
        {ZProp(ZProparray<char>(1)), "8 bit signed integer array"},
        {ZProp(ZProparray<uint64_t>(1)), "64 bit unsigned integer array"},
        {ZProp(int64_t(1)), "64 bit signed integer"},
        {ZProp(1.0f), "decimal"},
        {ZProp(ZProparray<double>(1)), "decimal array"},
        {ZProp(true), "boolean"},
        {ZProp(ZProparray<ZPropstring>(1)), "string array"},
        {ZProp(ZPropstruct()), "structure"},
        {ZProp(ZProparray<ZPropstruct>(1)), "structure array"},
        {ZProp(ZProparray<ZProp>(1)), "array"},
        {ZProp(std::complex<float>(1, 1)), "unsupported"},
        {ZProp(ZProparray<std::complex<double>>(1)), "unsupported"},
        {ZProp(_s_zarn_RGB{1, 2, 3}), "unsupported"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Json::property_type_name(c.property), c.name) << c.name;
    // The exception builds its text from the same name as above.
    const Json::WrongTypeError wrong(ZProp(ZProparray<unsigned short>(1)));
    EXPECT_STREQ(wrong.what(), "Property has 16 bit unsigned integer array type");
}

TEST(BridgeShared, NestingShapes)
{
    using Shape = std::vector<unsigned>;
    // The shape lists the levels of JSON nesting from the outside in, so it runs from the last
    // dimension to the first and drops those of size 1: 2 by 1 by 3 gives {3, 2}. A single element
    // still keeps one level, {1}, and an array without elements has no levels, even when one
    // dimension is 3.
    EXPECT_EQ(Json::nesting_shape(ZProparray<int>(2, 1, 3)), (Shape{3, 2}));
    EXPECT_EQ(Json::nesting_shape(ZProparray<int>(1, 5)), (Shape{5}));
    EXPECT_EQ(Json::nesting_shape(ZProparray<int>(1, 1)), (Shape{1}));
    EXPECT_EQ(Json::nesting_shape(ZProparray<int>(0, 0)), Shape{});
    EXPECT_EQ(Json::nesting_shape(ZProparray<int>(3, 0)), Shape{});
}

TEST(NoParameterError, TextAndCopies)
{
    Json::NoParameterError e("gain");
    EXPECT_STREQ(e.what(), "No parameter 'gain'");
    Json::NoParameterError copy(e);
    Json::NoParameterError other("x");
    // Copying and assigning have to carry the text along, since exceptions are copied when thrown.
    other = copy;
    EXPECT_STREQ(other.what(), "No parameter 'gain'");
    // The error can be caught as std::invalid_argument, the type that failed conversions throw as
    // well.
    const std::invalid_argument& base = other;
    EXPECT_STREQ(base.what(), "No parameter 'gain'");
}

}  // namespace
