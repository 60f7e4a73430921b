// Property paths resolve, create and fail as documented: member names joined
// by dots, "(...)" struct-array and "{...}" cell indices, lenient index text,
// the quoted rest of the path in messages, and the segment limit.
#include <gtest/gtest.h>

#include "support/prop_support.h"

namespace {

using Shape = std::vector<unsigned>;

// The entry point decides the behaviour as much as the path does: whether missing parts are
// created, whether the const overload is chosen, and whether the walk starts at a property or at
// the struct it holds.
enum class Lookup { create, find_mutable, find_const, struct_create, struct_const };

// One row of the table. The root is a function, not a value, so each row starts from a newly built
// tree and cannot see what another row created.
struct PathCase {
    const char* what;
    std::function<ZProp()> root;  // the starting tree
    Lookup lookup;
    std::string path;
    std::string error;  // "" when the lookup succeeds
    // May be null. It also runs after a failed lookup, with found null, so a row can examine what
    // the failed walk left in the tree.
    std::function<void(const ZProp& root, const ZProp* found)> check;
};

ZProp empty_root()
{
    return ZProp();
}

// Builds a struct with two members: a holds the int 1, and s is a struct whose x is 2.0. The path
// "s.x" creates s on the way.
ZProp struct_root()
{
    ZProp p;
    p["a"] = ZProp(1);
    p["s.x"] = ZProp(2.0);
    return p;
}

// Writing to (0, 1) of an empty property makes a cell array with two columns, which is why the row
// for "{0,2}" expects "2 >= 2".
ZProp cell_root()
{
    ZProp p;
    p(0, 1) = ZProp(7);
    return p;
}

// Returns the address of the found property, not a copy, so rows can test identity. The pointer is
// good only while root lives and is not restructured. Errors pass through to the caller.
const ZProp* run_lookup(ZProp& root, Lookup lookup, const std::string& path)
{
    switch (lookup) {
    case Lookup::create: return &root[path];
    case Lookup::find_mutable: return &root.getp(path, false);
    // The cast picks the const operator[], which never creates; without it this would be the same
    // call as Lookup::create.
    case Lookup::find_const: return &static_cast<const ZProp&>(root)[path];
    // make_as runs before the path is looked at and itself throws on a root of another type, so
    // rows with this lookup start from a struct.
    case Lookup::struct_create: return &root.make_as<ZPropstruct>()[path];
    case Lookup::struct_const: return &static_cast<const ZPropstruct&>(root.make_as<ZPropstruct>())[path];
    }
    return nullptr;
}

// Uses the const getp, so a check cannot create the member it asks about; a missing member throws
// instead.
int id_at(const ZProp& root, const std::string& path)
{
    return root.getp(path).get_id();
}

TEST(Paths, ResolutionTable)
{
    // Each row gives the name, root, lookup, path, expected message and check. Index text is read
    // leniently: "{ +3xyz}" reads 3 and yields a 1 by 4 array, while "(x)" reads 0. The value
    // still has to fit an int, so 2147483648, one past the maximum, is refused.
    const std::vector<PathCase> cases = {
        {"empty path is the root", struct_root, Lookup::find_const, "", "",
         [](const ZProp& root, const ZProp* found) { EXPECT_EQ(found, &root); }},
        {"struct lookup of the empty path", struct_root, Lookup::struct_create, "",
         "Error parsing prop path: empty path!", nullptr},
        {"nested members are created", empty_root, Lookup::create, "a.b", "",
         [](const ZProp& root, const ZProp* found) {
             // For "a.b" the walk turns the root and a into structs, but the last member stays
             // empty until the caller assigns to it.
             EXPECT_TRUE(found->empty());
             EXPECT_EQ(root.get_as<ZPropstruct>().size(), 1u);
             EXPECT_EQ(id_at(root, "a"), ZARN_DT_STRUCT);
             EXPECT_EQ(found, &root.getp("a.b"));
         }},
        {"cell index then member", empty_root, Lookup::create, "{2}.x", "",
         [](const ZProp& root, const ZProp*) {
             EXPECT_EQ(root.get_id(), int(0x80004000u));
             // A single index counts along the second dimension: {2} means (0, 2), and as indices
             // start at zero the array grows to 1 by 3.
             EXPECT_EQ(root.get_arr(true)->get_size(true), (Shape{1, 3}));
             EXPECT_EQ(root(0, 2).get_id(), ZARN_DT_STRUCT);
             EXPECT_TRUE(root(0, 2).get_as<ZPropstruct>().has_key("x"));
         }},
        {"struct-array index then member", empty_root, Lookup::create, "(1,2).y", "",
         [](const ZProp& root, const ZProp*) {
             // Two indices are row and column, so (1,2) needs two rows and three columns.
             EXPECT_EQ(root.get_arr(true)->get_size(true), (Shape{2, 3}));
             EXPECT_TRUE(root.s(1, 2).has_key("y"));
         }},
        {"optional dot before a bracket", empty_root, Lookup::create, "a.(1).b", "",
         [](const ZProp& root, const ZProp* found) { EXPECT_EQ(found, &root.getp("a(1).b")); }},
        {"trailing dot after a member", struct_root, Lookup::find_const, "s.", "",
         [](const ZProp& root, const ZProp* found) { EXPECT_EQ(found, &root.getp("s")); }},
        {"cell content by two indices", cell_root, Lookup::find_const, "{0,1}", "",
         [](const ZProp&, const ZProp* found) { EXPECT_EQ(found->get_as<int>(), 7); }},
        {"no digits read 0", empty_root, Lookup::create, "(x).a", "",
         [](const ZProp& root, const ZProp*) { EXPECT_EQ(root.get_arr(true)->get_count(), 1u); }},
        {"empty index list reads (0, 0)", empty_root, Lookup::create, "{}", "",
         [](const ZProp& root, const ZProp*) { EXPECT_EQ(root.get_arr(true)->get_count(), 1u); }},
        {"blanks, sign and trailing text", empty_root, Lookup::create, "{ +3xyz}", "",
         [](const ZProp& root, const ZProp*) { EXPECT_EQ(root.get_arr(true)->get_size(true), (Shape{1, 4})); }},
        {"ends in struct array", empty_root, Lookup::create, "a(1)", "Path ...'(1)' ends in struct array!",
         [](const ZProp& root, const ZProp*) { EXPECT_EQ(id_at(root, "a"), int(0x80008000u)); }},
        {"two dots", struct_root, Lookup::create, "s..x",
         "Error parsing prop path: '.x' starts with an empty segment!", nullptr},
        {"leading dot", struct_root, Lookup::find_const, ".a",
         "Error parsing prop path: '.a' starts with an empty segment!", nullptr},
        {"invalid name", empty_root, Lookup::create, "1a", "Error parsing prop path: '1a' is not a valid name!",
         nullptr},
        {"blank in a name", empty_root, Lookup::create, "a b", "Error parsing prop path: 'a b' is not a valid name!",
         nullptr},
        {"failure in the third segment keeps the first two", empty_root, Lookup::create, "a.b.-c",
         "Error parsing prop path: '-c' is not a valid name!",
         [](const ZProp& root, const ZProp*) {
             // A failed walk is not rolled back: a and a.b were created before "-c" was refused,
             // and they stay.
             EXPECT_EQ(id_at(root, "a"), ZARN_DT_STRUCT);
             EXPECT_TRUE(root.getp("a.b").empty());
         }},
        {"negative index", empty_root, Lookup::create, "(-1).a",
         "Invalid index '-1' specified in segment '(-1)'!", nullptr},
        {"index past int range", empty_root, Lookup::create, "{0,2147483648}",
         "Invalid index '2147483648' specified in segment '{0,2147483648}'!",
         [](const ZProp& root, const ZProp*) { EXPECT_TRUE(root.empty()); }},
        {"unclosed brace", empty_root, Lookup::create, "a{1", "Brackets not matched in '{1'!", nullptr},
        {"member right after a bracket", empty_root, Lookup::create, "(1)b", "Brackets not matched in '(1)b'!",
         nullptr},
        {"bracket inside brackets", empty_root, Lookup::create, "{1(2)}", "Brackets not matched in '{1'!",
         nullptr},
        {"member on an int", struct_root, Lookup::create, "a.b", "Type mismatch: found int32, expected struct",
         nullptr},
        {"member on an int without create", struct_root, Lookup::find_mutable, "a.b",
         "Type mismatch: found int32, expected struct", nullptr},
        {"member on an empty root without create", empty_root, Lookup::find_const, "a",
         "Type mismatch: found none, expected struct", nullptr},
        {"missing member without create", struct_root, Lookup::find_mutable, "s.y",
         "Struct member 'y' does not exist!", nullptr},
        {"const lookups never create", struct_root, Lookup::find_const, "b", "Struct member 'b' does not exist!",
         [](const ZProp& root, const ZProp*) { EXPECT_EQ(root.get_as<ZPropstruct>().size(), 2u); }},
        {"const struct lookup never creates", struct_root, Lookup::struct_const, "s.y",
         "Struct member 'y' does not exist!", nullptr},
        {"cell index on a struct", struct_root, Lookup::create, "s{1}",
         "Path ...'{1}' references cell content from a non-cell array!", nullptr},
        {"cell index on an empty root without create", empty_root, Lookup::find_const, "{1}",
         "Path ...'{1}' references cell content from a non-cell array!", nullptr},
        {"struct index on a cell array", cell_root, Lookup::create, "(0).a",
         "Path ...'(0).a' references struct from a non-struct array!", nullptr},
        {"struct path starting with a bracket", struct_root, Lookup::struct_create, "(0).a",
         "Expected path ...'(0).a' to start with struct member!", nullptr},
        {"cell index out of range without create", cell_root, Lookup::find_const, "{0,2}",
         "Index 1 out of bounds! (2 >= 2)!", nullptr},
        {"cell index of the wrong rank", cell_root, Lookup::find_mutable, "{0,0,1}",
         "Input rank '3' too high (> '2')!", nullptr},
    };
    for (const PathCase& c : cases) {
        ZProp root = c.root();
        // Stays null when the lookup throws, since the assignment inside the lambda is then never
        // reached.
        const ZProp* found = nullptr;
        // The message is empty when nothing was thrown, so the comparison below covers successful
        // rows too.
        const std::string message = zarn_message([&] { found = run_lookup(root, c.lookup, c.path); });
        EXPECT_EQ(message, c.error) << c.what;
        if (c.check)
            c.check(root, found);
    }
}

TEST(Paths, ConstLookupsNeitherCreateNorUnshare)
{
    // Being const, root can only use the const overload of operator[] in the lines below.
    const ZProp root = struct_root();
    ZProp copy(root);
    EXPECT_EQ(root["s.x"].get_as<double>(), 2.0);
    EXPECT_EQ(holder_of(copy), holder_of(root));
    // Copying the root shares only the outermost holder; the nested property s is reached through
    // it and gains no second owner.
    EXPECT_EQ(use_count(root.getp("s")), 1u);

    ZProp writable(root);
    // Passing false forbids creation, not writing: the result is still mutable, so the walk must
    // separate this tree from root first.
    writable.getp("s.x", false);
    EXPECT_NE(holder_of(writable), holder_of(root)) << "the non-const walk unshares on its way";
}

TEST(Paths, MembersGrowWithoutCopyingHolders)
{
    ZProp root;
    root["a"] = ZProp(1);
    ASSERT_TRUE(root["a"].lock());
    // Noted now so that the checks after the loop can tell whether growth moved the member along
    // with its locked holder or made a new holder.
    const ZProp::placeholder* locked = holder_of(root["a"]);
    // Storage grows geometrically: a thousand members move a handful of
    // times, never one block per member.
    const ZPropstruct& s = root.get_as<ZPropstruct>();
    unsigned moves = 0;
    for (int i = 1; i < 1000; ++i) {
        // A changed data address after the insertion means that the storage was reallocated.
        const auto* before = s.data();
        root["m" + std::to_string(i)] = ZProp(i);
        moves += s.data() != before;
    }
    // Doubling from a capacity of 1 reaches 1024 in ten steps, enough for the 1000 members.
    EXPECT_LE(moves, 10u);
    EXPECT_LT(s.capacity(), 2 * s.size() + 1);
    EXPECT_EQ(holder_of(s[0].second), locked);
    EXPECT_TRUE(is_locked(s[0].second));
    EXPECT_EQ(s[0].first, "a");
    EXPECT_EQ(s[999].first, "m999") << "insertion order is kept";
    EXPECT_EQ(root["m500"].get_as<int>(), 500);
}

TEST(Paths, SegmentLimit)
{
    std::string deep = "a";
    // The string starts with one segment and the loop adds one less than the limit, so deep has
    // exactly the largest permitted number.
    for (unsigned i = 1; i < ZARN_PROP_MAX_PATH_SEGMENTS; ++i)
        deep += ".a";
    ZProp root;
    EXPECT_NO_THROW(root[deep]);
    ZProp other;
    // A bracket group counts as a segment of its own, which takes the path one over the limit.
    const std::string too_deep = deep + "{1}";
    EXPECT_NE(zarn_message([&] { other[too_deep]; }).find("more than 512 segments"), std::string::npos);
    // Unlike a bad name met halfway, the limit is checked before the walk begins, so the root is
    // not even turned into a struct.
    EXPECT_TRUE(other.empty()) << "nothing is created before the refusal";
    EXPECT_THROW(static_cast<const ZProp&>(root).getp(too_deep), ZarnError);
    EXPECT_THROW(ZPropstruct().getp(too_deep, true), ZarnError);
    EXPECT_FALSE(zarn_prop_is_valid_path(too_deep));
}

TEST(Paths, StructMembers)
{
    ZPropstruct s;
    s.emplace_back("a", ZProp(1));
    s.emplace_back("b", ZProp(2));
    s.emplace_back("a", ZProp(3));
    EXPECT_TRUE(s.has_key("b"));
    EXPECT_FALSE(s.has_key("B"));
    // With a=1, b=2, a=3 the search runs in insertion order and stops at 1. Adding with
    // emplace_back does not look for an existing name.
    EXPECT_EQ(s.find("a")->second.get_as<int>(), 1);
    EXPECT_EQ(s["a"].get_as<int>(), 1) << "lookups act on the first of a duplicate name";
    // Removes only the first a. What remains is b followed by the a that holds 3, so the next
    // lookup of the same name succeeds with another value.
    EXPECT_TRUE(s.erase("a"));
    EXPECT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].first, "b");
    EXPECT_EQ(s["a"].get_as<int>(), 3);
    EXPECT_FALSE(s.erase("missing"));
    EXPECT_EQ(s.size(), 2u);
}

TEST(Paths, ValidNames)
{
    for (const char* good : {"_", "a-b", "x1", "Z_9-z"})
        EXPECT_TRUE(zarn_prop_is_valid_name(good)) << good;
    // Digits and dashes are accepted only after the first character. Bytes above 0x7F are refused
    // whether they form a UTF-8 character, as c3 a9 does, or not.
    for (const char* bad : {"", "1a", "-a", "a.b", "a b", "\xc3\xa9", "a\xff", "a(1)"})
        EXPECT_FALSE(zarn_prop_is_valid_name(bad)) << bad;
}

TEST(Paths, ValidPaths)
{
    // The check needs no property, so it judges the text alone. "(0).a" passes although the root
    // type is unknown.
    for (const char* good : {"", "a.b", "{1}", "(0).a", "a{2}{3}.b(1,1).c", "a."})
        EXPECT_TRUE(zarn_prop_is_valid_path(good)) << good;
    // "(0)" and "a(0)" are well formed but end in a struct array, which is not a single property,
    // so they count as invalid.
    for (const char* bad : {"(0)", "a..b", "1a", "a(1", "{-1}", ".a", "a(0)"})
        EXPECT_FALSE(zarn_prop_is_valid_path(bad)) << bad;
}

}  // namespace
