// Property XML import: dialect detection, shapes, strings, cells, structs,
// struct arrays and complex pairs, each refusal with its exact message and
// location, and the bounds on nesting and on what "size" alone creates.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ZarnIo/ZarnError.h"
#include "ZarnIo/ZarnPropXml.h"
#include "tests/prop/support/prop_support.h"

namespace {

// The message of the import's failure ("" on success); out is the target.
std::string import(const std::string& xml, ZProp& out, int flags = zarn_xml_detect)
{
    // zarn_message turns the thrown error into its text, so a row can compare success and failure
    // in the same way. The target is the caller's own object and keeps whatever was read before a
    // failure.
    return zarn_message([&] { zarn_import_xml(xml, out, flags); });
}

// The location is the path of element names from the document's root, joined by dots. Errors about
// the dialect, the nesting or the parsing come without one and are compared bare.
std::string located(const std::string& message, const std::string& location)
{
    return message + "\nLocation:\n" + location;
}

// A dialect-2 document whose root element holds attrs and content.
std::string own(const std::string& attrs, const std::string& content = "")
{
    // The version attribute is what lets flags of 0 detect the dialect, so most rows can leave the
    // format open.
    return "<root zprop_version=\"1\" " + attrs + ">" + content + "</root>";
}

// Needed next to ==, which does not compare shapes: an array read as {2, 3} equals one built as
// {6}. The value must hold an array.
std::vector<unsigned> shape_of(const ZProp& p)
{
    return p.get_arr(true)->get_size(false);
}

// Takes a string object and not a pointer, so NULs inside the text and in its padding survive.
ZProp text(const std::u16string& t)
{
    return ZProp(ZPropstring(t));
}

// The shape goes over the values already stored, so its product should match their number.
template <class T>
ZProp array_of(std::vector<unsigned> shape, std::vector<T> values)
{
    ZProparray<T> array;
    array.assign(values.begin(), values.end());
    array.set_size(shape, ZProparrayBase::keep_count);
    return ZProp(array);
}

// A refused document usually has no check, hence the empty default.
struct Case {
    const char* what;
    std::string xml;
    int flags;
    std::string message;                           // "" when it reads
    std::function<void(const ZProp&)> check = {};  // on what was read
};

// Each row reads into a fresh empty value, because a target that already holds something restricts
// the types it accepts. The check also runs when the message was wrong, since EXPECT_EQ does not
// stop the function.
void run(const Case& c)
{
    ZProp out;
    EXPECT_EQ(import(c.xml, out, c.flags), c.message) << c.what;
    if (c.check)
        c.check(out);
}

// The value is the element after Version. It is called x and not by the exporter's long name,
// which shows that the import does not depend on that name.
const std::string lvdata = "<?xml version=\"1.0\" standalone=\"yes\" ?><LVData><Version>8.2.1</Version>"
                           "<x idx=\"1\" type=\"double\" size=\"1 1\">2.5</x></LVData>";

// A version above 1 is refused whatever format is asked for. Otherwise version 1 decides, even on
// an LVData root, then a non-empty toolbox mark, then a Version inside LVData. A document with a
// mark must match the format asked for; one without any is read under a non-zero format, even 77,
// but refused when the format is to be detected.
TEST(Import, DetectsTheDialect)
{
    // One document comes from the exporter itself, which ties the two directions together.
    std::string exported;
    zarn_export_xml(exported, 2.5, zarn_xml_own);
    auto is_2_5 = [](const ZProp& p) { EXPECT_TRUE(p == ZProp(2.5)); };
    const std::string mismatch = "Specified format does not match the xml string!";
    const std::string newer = "Xml input of newer version than library!";
    const std::string unknown = "Could not determine xml format!";
    const std::string plain = "<root type=\"double\">2.5</root>";
    // The bits of 0x7fff0000 are ignored, so 0x7fff0002 means 2, but 0x1000 counts: 0x1002 is not
    // format 2. The version is read as a leading number: "1abc" is 1, while "v1" has none and is
    // an error. 0 and -3 count as no version at all.
    const Case cases[] = {
        {"own dialect, detected", exported, 0, "", is_2_5},
        {"own dialect, asked for", exported, 2, "", is_2_5},
        {"own dialect, upper flag bits", exported, 0x7fff0002, "", is_2_5},
        {"own dialect, LVData asked for", exported, 1, mismatch},
        {"own dialect, no-header bit is no format", exported, 0x1002, mismatch},
        {"newer version", "<root zprop_version=\"2\" type=\"double\">1</root>", 0, newer},
        {"newer version, any format", "<LVData zprop_version=\"2\"><Version>1</Version></LVData>", 1, newer},
        {"version 0 is absent", "<root zprop_version=\"0\" type=\"double\">2.5</root>", 0, unknown},
        {"negative version is absent", "<root zprop_version=\"-3\" type=\"double\">2.5</root>", 2, "", is_2_5},
        {"version followed by letters", "<root zprop_version=\"1abc\" type=\"double\">2.5</root>", 0, "", is_2_5},
        {"version 1 beats LVData", "<LVData zprop_version=\"1\" type=\"double\">2.5</LVData>", 2, "", is_2_5},
        {"version without number", "<root zprop_version=\"v1\"/>", 0,
         "Error parsing XML properties:\nAttribute 'zprop_version' of xml element 'root' does not read "
         "as a number: 'v1'"},
        {"toolbox mark", "<root xml_tb_version=\"3\" type=\"double\">2.5</root>", 0, "", is_2_5},
        {"toolbox mark, LVData asked for", "<root xml_tb_version=\"x\" type=\"double\">2.5</root>", 1, mismatch},
        {"empty toolbox mark", "<root xml_tb_version=\"\" type=\"double\">2.5</root>", 0, unknown},
        {"LVData, detected", lvdata, 0, "", is_2_5},
        {"LVData, asked for", lvdata, 1, "", is_2_5},
        {"LVData, own asked for", lvdata, 2, mismatch},
        {"LVData without header", "<x type=\"double\">2.5</x>", 1, "", is_2_5},
        {"Version without text", "<LVData><Version/><x type=\"double\">1</x></LVData>", 0,
         "Error parsing XML properties:\nXml element 'Version' has no text"},
        {"nothing after Version", "<LVData><Version>1</Version></LVData>", 0,
         "Error parsing XML properties:\nXml element 'Version' has no next sibling element"},
        {"LVData without child", "<LVData>text</LVData>", 1,
         "Error parsing XML properties:\nXml element 'LVData' has no child element"},
        {"LVData without Version, read from its first child",
         "<LVData><x type=\"double\">2.5</x></LVData>", 1, "", is_2_5},
        {"LVData without Version, detected", "<LVData><x type=\"double\">2.5</x></LVData>", 0, unknown},
        {"unmarked, detected", plain, 0, unknown},
        {"unmarked, own", plain, 2, "", is_2_5},
        {"unmarked, LVData", plain, 1, "", is_2_5},
        {"unmarked, element text", plain, 3, "", is_2_5},
        {"unmarked, any number", plain, 77, "", is_2_5},
        {"bare value text", "1 2 3", 2, "Error parsing XML properties:\nError document empty."},
        {"empty text", "", 2, "Error parsing XML properties:\nError document empty."},
        {"no end tag", "<root type=\"double\">1", 2,
         "Error parsing XML properties:\nError reading Element value."},
        {"unclosed attribute", "<root a=\"1>", 2,
         "Error parsing XML properties:\nError parsing Element. (line 1, column 7)"},
    };
    for (const Case& c : cases)
        run(c);
}

// Exactly two extents of 1 without an isarr attribute make a scalar; everything else is an array.
// The presence of isarr is what counts, so even isarr="0" makes one.
TEST(Import, ReadsShapesAndArrayMarks)
{
    auto scalar_7 = [](const ZProp& p) { EXPECT_TRUE(p == ZProp(7)); };
    // Returns a check for the given shape. The shape is captured by value because the check runs
    // after this call has returned.
    auto array_7 = [](std::vector<unsigned> shape) {
        return [shape](const ZProp& p) {
            // Stops here when the value is no array, before shape_of asks for one.
            ASSERT_EQ(p.get_id(), ZARN_DT_ARRAY | ZARN_DT_INT32);
            // The expected array has shape {1} in every row using this check, since == leaves the
            // shape to the next line.
            EXPECT_TRUE(p == array_of<int>({1}, {7}));
            EXPECT_EQ(shape_of(p), shape);
        };
    };
    // Numbers in size and in the text are read up to the first word: "1 2 x 4" gives two values,
    // which fit "1 2", and "2 x 3" gives the single extent 2. User bits span 64 bits: "-1" sets
    // all of them, 18446744073709551615 is the largest number read, and one more is refused.
    const Case cases[] = {
        {"{1, 1} is a scalar", own("type=\"int32\" size=\"1 1\"", "7"), 0, "", scalar_7},
        {"no size is {1, 1}", own("type=\"int32\"", "7"), 0, "", scalar_7},
        {"empty size is {1, 1}", own("type=\"int32\" size=\"\"", "7"), 0, "", scalar_7},
        {"isarr of 0 marks an array", own("type=\"int32\" size=\"1 1\" isarr=\"0\"", "7"), 0, "",
         array_7({1, 1})},
        {"one extent", own("type=\"int32\" size=\"1\"", "7"), 0, "", array_7({1})},
        {"three extents", own("type=\"int32\" size=\"1 1 1\"", "7"), 0, "", array_7({1, 1, 1})},
        {"2x3 of six values", own("type=\"double\" size=\"2 3\"", "1 2 3 4 5 6"), 0, "",
         [](const ZProp& p) {
             // The six values are compared first and their arrangement separately.
             EXPECT_TRUE(p == array_of<double>({6}, {1, 2, 3, 4, 5, 6}));
             EXPECT_EQ(shape_of(p), (std::vector<unsigned>{2, 3}));
         }},
        {"2x2 of six values", own("type=\"double\" size=\"2 2\"", "1 2 3 4 5 6"), 0,
         located("Invalid size set!", "root")},
        {"values after a word are dropped", own("type=\"int32\" size=\"1 2\"", "1 2 x 4"), 0, "",
         [](const ZProp& p) { EXPECT_TRUE(p == array_of<int>({2}, {1, 2})); }},
        {"size without a number", own("type=\"double\" size=\"many\"", "1 2 3"), 0, "",
         [](const ZProp& p) {
             // Without a readable extent the shape follows the number of values: three make one
             // row, {1, 3}.
             EXPECT_TRUE(p == array_of<double>({3}, {1, 2, 3}));
             EXPECT_EQ(shape_of(p), (std::vector<unsigned>{1, 3}));
         }},
        {"extents up to a word", own("type=\"double\" size=\"2 x 3\"", "1 2"), 0, "",
         [](const ZProp& p) { EXPECT_EQ(shape_of(p), (std::vector<unsigned>{2})); }},
        {"scalar without text", "<root zprop_version=\"1\" type=\"int32\"/>", 0,
         located("Xml element 'root' has no text", "root")},
        {"array without text", own("type=\"int32\" size=\"0 0\""), 0, "",
         [](const ZProp& p) { EXPECT_TRUE(p == array_of<int>({0, 0}, {})); }},
        {"unreadable scalar text keeps zero", own("type=\"double\"", "word"), 0, "",
         [](const ZProp& p) { EXPECT_TRUE(p == ZProp(0.0)); }},
        // Products in 64 bits: 3 x 2863311531 wraps to 1 in 32 bits.
        {"wrapping shape is no scalar", own("type=\"int32\" size=\"3 2863311531\"", "7"), 0,
         located("Invalid size set!", "root")},
        {"user bits", own("type=\"uint8\" size=\"1 2\" userbits=\" 12abc\"", "1 2"), 0, "",
         [](const ZProp& p) { EXPECT_EQ(p.get_arr(true)->userbits, 12u); }},
        {"user bits -1", own("type=\"uint8\" size=\"1 2\" userbits=\"-1\"", "1 2"), 0, "",
         [](const ZProp& p) { EXPECT_EQ(p.get_arr(true)->userbits, ~uint64_t(0)); }},
        {"user bits past 32 bits", own("type=\"uint8\" size=\"1 2\" userbits=\"4294967295\"", "1 2"), 0, "",
         [](const ZProp& p) { EXPECT_EQ(p.get_arr(true)->userbits, 4294967295u); }},
        {"user bits 2^64 - 1", own("type=\"uint8\" size=\"1 2\" userbits=\"18446744073709551615\"", "1 2"),
         0, "", [](const ZProp& p) { EXPECT_EQ(p.get_arr(true)->userbits, ~uint64_t(0)); }},
        {"user bits past 64 bits", own("type=\"uint8\" size=\"1 2\" userbits=\"18446744073709551616\"", "1 2"),
         0,
         located("Attribute 'userbits' of xml element 'root' does not read as a number: "
                 "'18446744073709551616'",
                 "root")},
        {"scalars have no user bits", own("type=\"uint8\" userbits=\"5\"", "1"), 0, "",
         [](const ZProp& p) { EXPECT_TRUE(p == ZProp(static_cast<unsigned char>(1))); }},
    };
    for (const Case& c : cases)
        run(c);
}

// The size of a char only pads: "ab" with "1 4" gains two NULs, while "ab" with "1 1" stays whole.
// For cells, bit 0 of the user bits chooses the type: 3 gives a string array and 4 a cell array.
TEST(Import, ReadsStringsAndCells)
{
    // The count of a cell array is compared with its size after the children have been read, so
    // the location names the last element reached, root.item.b, and not the cell itself. With
    // isempty set the children are skipped, which is why the type "bad" raises no error.
    const Case cases[] = {
        {"char padded to its size", own("type=\"char\" size=\"1 4\"", "ab"), 0, "",
         [](const ZProp& p) { EXPECT_TRUE(p == text(std::u16string(u"ab\0\0", 4))); }},
        {"char longer than its size", own("type=\"char\" size=\"1 1\" isarr=\"1\" userbits=\"3\"", "ab"), 0,
         "", [](const ZProp& p) { EXPECT_TRUE(p == text(u"ab")); }},
        {"char without text", "<root zprop_version=\"1\" type=\"char\" size=\"1 3\"/>", 0, "",
         [](const ZProp& p) { EXPECT_TRUE(p == text(std::u16string(3, u'\0'))); }},
        {"char of blanks", own("type=\"char\" size=\"1 3\"", "   "), 0, "",
         [](const ZProp& p) { EXPECT_TRUE(p == text(u"   ")); }},
        {"char of blank references and marks",
         own("type=\"char\" size=\"1 4\"", "&#x0A;\t&#32;\xEF\xBB\xBF"), 0, "",
         [](const ZProp& p) { EXPECT_TRUE(p == text(u"\n\t \uFEFF")); }},
        {"char with NUL", own("type=\"char\" size=\"1 3\"", "a&#x00;b"), 0, "",
         [](const ZProp& p) { EXPECT_TRUE(p == text(std::u16string(u"a\0b", 3))); }},
        {"empty cell", own("type=\"cell\" isempty=\"1\" size=\"0 0\"", "<x type=\"bad\"/>"), 0, "",
         [](const ZProp& p) { EXPECT_TRUE(p.empty()); }},
        {"isempty of a word", own("type=\"cell\" isempty=\"true\""), 0,
         located("Attribute 'isempty' of xml element 'root' does not read as a number: 'true'", "root")},
        {"user bits 3: string array", own("type=\"cell\" size=\"1 2\" userbits=\"3\"",
                                          "<a type=\"double\">x</a><b>yz</b>"),
         0, "",
         [](const ZProp& p) {
             // The type has to be certain before the value is taken as a string array.
             ASSERT_EQ(p.get_id(), ZARN_DT_ARRAY | ZARN_DT_CHAR);
             EXPECT_EQ(p.get_arr(true)->userbits, 3u);
             // In a string array the types of the children do not matter: the first claims to be
             // double and holds "x", the second has no type, and both are read as text.
             EXPECT_EQ(p.get_as<ZProparray<ZPropstring>>()[1], u"yz");
         }},
        {"ischar replaces the user bits", own("type=\"cell\" ischar=\"1\" userbits=\"4\" size=\"0 0\""), 0, "",
         [](const ZProp& p) {
             // ischar makes a string array by itself and sets the user bits to 1; the 4 in the
             // document is dropped.
             EXPECT_EQ(p.get_id(), ZARN_DT_ARRAY | ZARN_DT_CHAR);
             EXPECT_EQ(p.get_arr(true)->userbits, 1u);
         }},
        {"user bits 4: cell array", own("type=\"cell\" userbits=\"4\" size=\"1 1\"", "<q type=\"int8\">-1</q>"),
         0, "",
         [](const ZProp& p) {
             ASSERT_EQ(p.get_id(), ZARN_DT_ARRAY | ZARN_DT_CELL);
             EXPECT_EQ(p.get_arr(true)->userbits, 4u);
             // int8 values are held as char.
             EXPECT_TRUE(p(0) == ZProp(char(-1)));
         }},
        {"cell of the wrong size",
         own("type=\"cell\" size=\"1 3\"",
             "<item type=\"double\">1</item><item type=\"struct\"><b type=\"double\">2</b></item>"),
         0, located("Invalid size set!", "root.item.b")},
        {"string array of the wrong size", own("type=\"cell\" userbits=\"1\" size=\"2 2\"", "<a>x</a>"), 0,
         located("Invalid size set!", "root")},
    };
    for (const Case& c : cases)
        run(c);
}

TEST(Import, ReadsStructsAndStructArrays)
{
    const std::string invalid = "Invalid struct array!";
    // Builds one member as the exporter writes it, with idx giving the struct it belongs to,
    // counted from 1.
    auto group = [](const char* name, int idx, int value) {
        return "<" + std::string(name) + " idx=\"" + std::to_string(idx) + "\" type=\"int32\">" +
               std::to_string(value) + "</" + name + ">";
    };
    // Two structs laid out flat: {a: 1, b: 2} and then {a: 3, b: 4}.
    const std::string four = group("a", 1, 1) + group("b", 1, 2) + group("a", 2, 3) + group("b", 2, 4);
    // The children are split evenly among the structs: four for "1 2" make two fields each, four
    // for "1 3" do not divide. Within a struct idx must stay the same, and a later struct may
    // reorder the names of the first but not bring a new one. Without children the size alone
    // decides, so "2 3" creates six structs with no fields.
    const Case cases[] = {
        {"repeated member read again",
         own("type=\"struct\"", "<a type=\"int32\">1</a><b type=\"int32\">2</b><a type=\"int32\">3</a>"), 0, "",
         [](const ZProp& p) {
             // A repeated member keeps the place of its first appearance and takes the value of
             // its last, so a stays in front of b with 3.
             const ZPropstruct& s = p.get_as<ZPropstruct>();
             ASSERT_EQ(s.size(), 2u);
             EXPECT_EQ(s[0].first, "a");
             EXPECT_TRUE(s[0].second == ZProp(3));
             EXPECT_EQ(s[1].first, "b");
         }},
        {"repeated struct merged",
         own("type=\"struct\"", "<a type=\"struct\"><x type=\"int32\">1</x></a>"
                                "<a type=\"struct\"><y type=\"int32\">2</y></a>"),
         0, "", [](const ZProp& p) { EXPECT_EQ(p["a"].get_as<ZPropstruct>().size(), 2u); }},
        {"repeated member of another type",
         own("type=\"struct\"", "<a type=\"int32\">1</a><a type=\"double\">2</a>"), 0,
         located("Type mismatch: found int32, expected double", "root.a")},
        {"dotted member names are paths", own("type=\"struct\"", "<a.b type=\"int32\">1</a.b>"), 0, "",
         [](const ZProp& p) { EXPECT_TRUE(p["a"]["b"] == ZProp(1)); }},
        {"member names follow the path rules", own("type=\"struct\"", "<a:b type=\"int32\">1</a:b>"), 0,
         located(zarn_message([] { ZPropstruct s; s["a:b"]; }), "root")},
        {"struct array of two structs", own("type=\"struct\" size=\"1 2\" userbits=\"9\"", four), 0, "",
         [](const ZProp& p) {
             ASSERT_EQ(p.get_id(), ZARN_DT_ARRAY | ZARN_DT_STRUCT);
             EXPECT_EQ(p.get_arr(true)->userbits, 9u);
             // s(1) counts from 0 and is the struct with idx 2, whose b is 4.
             EXPECT_TRUE(p.s(1)["b"] == ZProp(4));
             // Two members show that no field of the first struct ended up in the second.
             EXPECT_EQ(p.s(1).size(), 2u);
         }},
        {"fields in another order", own("type=\"struct\" size=\"1 2\"",
                                        group("a", 1, 1) + group("b", 1, 2) + group("b", 2, 3) +
                                            group("a", 2, 4)),
         0, "", [](const ZProp& p) { EXPECT_EQ(p.s(1)[0].first, "b"); }},
        {"idx out of order", own("type=\"struct\" size=\"1 2\"",
                                 group("a", 1, 1) + group("b", 2, 2) + group("a", 1, 3) + group("b", 2, 4)),
         0, located(invalid, "root.a")},
        {"count not a multiple", own("type=\"struct\" size=\"1 3\"", four), 0, located(invalid, "root")},
        {"later name absent from the first", own("type=\"struct\" size=\"1 2\"",
                                                 group("a", 1, 1) + group("b", 1, 2) + group("a", 2, 3) +
                                                     group("c", 2, 4)),
         0, located(invalid, "root.a")},
        {"idx missing", own("type=\"struct\" size=\"1 1\" isarr=\"1\"", "<a type=\"int32\">1</a>"), 0,
         located("Xml element 'a' has no attribute 'idx'", "root")},
        {"empty struct array", own("type=\"struct\" size=\"0 0\""), 0, "",
         [](const ZProp& p) {
             // An array with no structs still keeps its element type and its shape {0, 0}; it does
             // not turn into an empty value.
             ASSERT_EQ(p.get_id(), ZARN_DT_ARRAY | ZARN_DT_STRUCT);
             EXPECT_EQ(p.get_arr(true)->get_count(), 0u);
             EXPECT_EQ(shape_of(p), (std::vector<unsigned>{0, 0}));
         }},
        {"structs without fields", own("type=\"struct\" size=\"2 3\""), 0, "",
         [](const ZProp& p) { EXPECT_EQ(p.get_arr(true)->get_count(), 6u); }},
        {"no struct but fields", own("type=\"struct\" size=\"0 0\"", group("a", 1, 1)), 0,
         located(invalid, "root")},
        {"1x1 struct is no array", own("type=\"struct\" size=\"1 1\"", group("a", 1, 1)), 0, "",
         [](const ZProp& p) { EXPECT_EQ(p.get_id(), ZARN_DT_STRUCT); }},
    };
    for (const Case& c : cases)
        run(c);
}

// Large structs are looked up by name, not searched: first member of a name
// wins, a path adds its first segment, and order stays that of insertion.
TEST(Import, ReadsLargeStructs)
{
    std::string children;
    // The members m0 to m19999 hold their own number, so a value stored under the wrong name is
    // easy to spot.
    for (int i = 0; i < 20000; ++i)
        children += "<m" + std::to_string(i) + " type=\"int32\">" + std::to_string(i) + "</m" + std::to_string(i) + ">";
    // The path p.q creates p with a member q, the second m5 overwrites the first, and the later
    // struct p is merged into the one the path created.
    children += "<p.q type=\"int32\">1</p.q><m5 type=\"int32\">-5</m5><p type=\"struct\"><r type=\"int32\">2</r></p>";
    ZPropstruct held;
    // The target holds m7 already, so the members that are read must be matched against old ones
    // as well as new ones.
    held["m7"] = ZProp(0);
    held.push_back({"m7", ZProp(70)});  // a duplicate the vector interface added
    ZProp target(held);
    // A failed read would leave too few members for the indexing below.
    ASSERT_EQ(import(own("type=\"struct\"", children), target), "");
    const ZPropstruct& s = target.get_as<ZPropstruct>();
    // Two held entries named m7, the 19999 other names and p: 2 + 19999 + 1 = 20002.
    ASSERT_EQ(s.size(), 20002u);
    EXPECT_EQ(s[0].first, "m7");
    // Only the first m7 receives the value read; its duplicate keeps 70.
    EXPECT_TRUE(s[0].second == ZProp(7));
    EXPECT_TRUE(s[1].second == ZProp(70));
    // New members follow the held ones, which puts m0 at index 2.
    EXPECT_EQ(s[2].first, "m0");
    EXPECT_TRUE(target["m5"] == ZProp(-5));
    // p is still last, because the second m5 was written in place and not appended.
    EXPECT_EQ(s.back().first, "p");
    // q from the path and r from the struct.
    EXPECT_EQ(target["p"].get_as<ZPropstruct>().size(), 2u);
    EXPECT_TRUE(target["p"]["r"] == ZProp(2));
}

// The first child gives the real part and the second the imaginary one. Both must have the same
// numeric type, and logical is refused because it has no complex form.
TEST(Import, ReadsComplexPairs)
{
    auto part = [](const char* type, const char* size, const char* values) {
        return "<p type=\"" + std::string(type) + "\" size=\"" + size + "\">" + values + "</p>";
    };
    // Array parts need equal counts but not equal shapes: 2x3 and 3x2 both hold six values and
    // pair up, while 2x2 holds four and is refused.
    const Case cases[] = {
        {"scalar pair", own("type=\"complex\"", part("double", "1 1", "1.5") + part("double", "1 1", "2")), 0,
         "", [](const ZProp& p) { EXPECT_TRUE(p == ZProp(std::complex<double>(1.5, 2))); }},
        {"one part", own("type=\"complex\"", part("double", "1 1", "1.5")), 0,
         located("Malformed 'complex' element!", "root")},
        {"parts of two types", own("type=\"complex\"", part("double", "1 1", "1") + part("single", "1 1", "2")),
         0, located("Real and imaginary part have different types in 'complex' element!", "root.p")},
        {"logical parts", own("type=\"complex\"", part("logical", "1 1", "1") + part("logical", "1 1", "0")), 0,
         located("Invalid type in 'complex' element!", "root.p")},
        {"array parts", own("type=\"complex\"", part("int16", "2 3", "1 2 3 4 5 6") +
                                                    part("int16", "3 2", "6 5 4 3 2 1")),
         0, "",
         [](const ZProp& p) {
             const auto& a = p.get_as<ZProparray<std::complex<short>>>();
             // The shape is that of the real part.
             EXPECT_EQ(a.get_size(false), (std::vector<unsigned>{2, 3}));
             // Elements pair by position: the last ones are 6 and 1.
             EXPECT_EQ(a[5], std::complex<short>(6, 1));
             EXPECT_EQ(a.userbits, 0u);
         }},
        {"array parts of two counts",
         own("type=\"complex\"", part("int16", "2 3", "1 2 3 4 5 6") + part("int16", "2 2", "1 2 3 4")), 0,
         located("Malformed 'complex' element!", "root.p")},
    };
    for (const Case& c : cases)
        run(c);
}

// Type names must match completely, including case. With a NUL inside, the name is not taken for
// double, yet the message shows only the part before the NUL.
TEST(Import, NamesUnknownTypesWithTheirLocation)
{
    // The location starts at the document's root even in LVData, where the value is the element v;
    // its sibling Version does not appear in the path.
    const Case cases[] = {
        {"float", own("type=\"struct\"", "<a type=\"float\">1</a>"), 0,
         located("Unknown type 'float' in xml string!", "root.a")},
        {"no type", own("type=\"struct\"", "<a>1</a>"), 0, located("Unknown type '' in xml string!", "root.a")},
        {"none", own("type=\"none\""), 0, located("Unknown type 'none' in xml string!", "root")},
        {"cplx_logical", own("type=\"cplx_logical\"", "(1,0)"), 0,
         located("Unknown type 'cplx_logical' in xml string!", "root")},
        {"NUL inside the name", own("type=\"double&#x00;x\"", "1"), 0,
         located("Unknown type 'double' in xml string!", "root")},
        {"case matters", own("type=\"Double\"", "1"), 0, located("Unknown type 'Double' in xml string!", "root")},
        {"LVData location", "<LVData><Version>1</Version><v type=\"struct\"><a type=\"x\"/></v></LVData>", 0,
         located("Unknown type 'x' in xml string!", "LVData.v.a")},
    };
    for (const Case& c : cases)
        run(c);
}

TEST(Import, ReadsIntoWhatTheTargetHolds)
{
    const std::string doc = own("type=\"struct\"", "<a type=\"int32\">1</a><b type=\"char\">x</b>");
    // A target that holds a number accepts no struct, and the refusal leaves the number untouched.
    ZProp number(2.0);
    EXPECT_EQ(import(doc, number), located("Type mismatch: found double, expected struct", "root"));
    EXPECT_TRUE(number == ZProp(2.0));

    // The target holds b and c while the document brings a and b, in that order. So b is
    // overwritten in its place, c is left alone and a is appended, which gives b, c, a.
    ZPropstruct held;
    held["b"] = ZProp(ZPropstring(u"old"));
    held["c"] = ZProp(3.0);
    ZProp target(held);
    EXPECT_EQ(import(doc, target), "");
    const ZPropstruct& s = target.get_as<ZPropstruct>();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].first, "b");
    EXPECT_TRUE(s[0].second == ZProp(ZPropstring(u"x")));
    EXPECT_TRUE(s[1].second == ZProp(3.0));
    EXPECT_EQ(s[2].first, "a");

    // What was read before a failure stays.
    ZProp partial;
    // The second member fails after the first has been stored; the import does not undo it.
    EXPECT_EQ(import(own("type=\"struct\"", "<a type=\"int32\">1</a><b type=\"bad\"/>"), partial),
              located("Unknown type 'bad' in xml string!", "root.b"));
    EXPECT_TRUE(partial["a"] == ZProp(1));

    // The wrapped error was recorded as the last one on the way.
    ZProp cells;
    // The size asks for two cells and there are no children, so the counts differ.
    EXPECT_EQ(import(own("type=\"cell\" size=\"1 2\""), cells), located("Invalid size set!", "root"));
    // The recorded error has no location: the path is added only to the message of the wrapping
    // error.
    EXPECT_STREQ(zarn_get_last_error_string(), "ERROR\n    Invalid size set!");
}

// A short document can ask for a huge value through size alone, so the elements that size creates
// without any text behind them are charged to a budget.
TEST(Import, BoundsWhatSizeAloneCreates)
{
    const std::string too_large = "Size too large for the xml input!";
    // Two characters with a size of 2000000 ask for 1999998 NULs.
    const std::string padding = own("type=\"char\" size=\"1 2000000\"", "ab");
    // 65536 x 65537 is 4295032832, more than an unsigned 32-bit count can hold, so it fails as a
    // size before the budget matters. The char size 3 x 2863311531 is 8589934593, which would pass
    // as 1 if it were cut to 32 bits. Two texts of 600000 exceed the budget together, and the
    // second is the one refused.
    const Case cases[] = {
        {"padding beyond the budget", padding, 0, located(too_large, "root")},
        {"structs beyond the budget", own("type=\"struct\" size=\"1 2000000\""), 0, located(too_large, "root")},
        {"more structs than 32 bits count", own("type=\"struct\" size=\"65536 65537\""), 0,
         located("Invalid size set!", "root")},
        {"wrapping padding", own("type=\"char\" size=\"3 2863311531\""), 0, located(too_large, "root")},
        {"padding within the budget", own("type=\"char\" size=\"1 1048576\""), 0, "",
         [](const ZProp& p) { EXPECT_EQ(p.get_as<ZPropstring>().size(), 1048576u); }},
        // One budget for the whole document.
        {"budget shared by the values",
         own("type=\"cell\" size=\"1 2\"", "<i type=\"char\" size=\"1 600000\"/><i type=\"char\" size=\"1 600000\"/>"),
         0, located(too_large, "root.i")},
    };
    for (const Case& c : cases)
        run(c);
    // The document's own length adds to the budget.
    const std::string filler(100000, ' ');
    // One character with a size of 1148000 needs 1147999 NULs, 99423 more than the 1048576 read
    // above. The 100000 blanks after the root's end tag make up for the difference without
    // becoming part of the text.
    ZProp long_text;
    EXPECT_EQ(import(own("type=\"char\" size=\"1 1148000\"", "x") + filler, long_text), "");
}

// n elements nested in one another, each named name.
std::string nested(int n, const std::string& name = "a")
{
    // Only the first word of name is the element's name.
    const std::string end_tag = "</" + name.substr(0, name.find(' ')) + ">";
    // The root is a level of its own, so the document is n + 1 elements deep.
    std::string xml = "<root zprop_version=\"1\" type=\"struct\">";
    for (int i = 0; i < n; ++i)
        xml += "<" + name + " type=\"struct\">";
    for (int i = 0; i < n; ++i)
        xml += end_tag;
    return xml + "</root>";
}

// The root and 511 elements make 512 levels, the deepest input that is read; one more is refused.
TEST(Import, BoundsNesting)
{
    const std::string deep = "Xml input nested too deeply!";
    ZProp out;
    EXPECT_EQ(import(nested(511), out), "");
    // The target is reset within the argument, before the import starts, so the structs of the
    // previous document cannot affect this one.
    EXPECT_EQ(import(nested(512), out = ZProp()), deep);
    // A dotted name is one level per segment.
    EXPECT_EQ(import(nested(255, "a.b"), out = ZProp()), "");
    // Two levels for each name and one for the root: 255 elements come to 511 and are read, 256
    // come to 513 and are refused.
    EXPECT_EQ(import(nested(256, "a.b"), out = ZProp()), deep);
    std::string dots = "a";
    // The name gets 511 segments, so 512 such elements stand for 512 x 511 = 261632 levels below
    // the root.
    for (int i = 1; i < 511; ++i)
        dots += ".a";
    EXPECT_EQ(import(nested(512, dots), out = ZProp()), deep);
    // TinyXML parses nested elements by recursion, so input this deep must end in a refusal and
    // not in an exhausted stack.
    EXPECT_EQ(import(nested(100000), out = ZProp()), deep);
    // Comments, CDATA, declarations and quoted values hide no levels; a
    // lead byte takes the '<' after it, so "</a>" there closes nothing.
    EXPECT_EQ(import(nested(100000, "a x='</a>' y=\"<!--\""), out = ZProp()), deep);
    std::string hidden = "<root zprop_version=\"1\" type=\"struct\">";
    // Each round opens one element and offers three false end tags: in a comment, in CDATA and
    // after the lead byte. If any of them counted, the depth would stay near the root and the 600
    // levels would go unnoticed.
    for (int i = 0; i < 600; ++i)
        hidden += "<a type=\"struct\"><!-- </a> --><![CDATA[</a>]]>\xC3</a>";
    // The elements are left open, and the nesting is still what gets reported, not the missing end
    // tags.
    EXPECT_EQ(import(hidden, out = ZProp()), deep);
    // Too many attributes in one element.
    std::string attributes = "<root zprop_version=\"1\" type=\"double\"";
    // The names are numbered so that the 300 attributes all differ, which leaves their number as
    // the reason for the refusal.
    for (int i = 0; i < 300; ++i)
        attributes += " a" + std::to_string(i) + "=\"\"";
    EXPECT_EQ(import(attributes + ">1</root>", out = ZProp()),
              "Xml input has too many attributes in one element!");
}

}  // namespace
