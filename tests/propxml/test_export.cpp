// Property XML export: golden documents written from the format's rules,
// byte for byte, in every format with and without header; the refusals,
// each leaving the output as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ZarnIo/ZarnPropXml.h"
#include "tests/prop/support/prop_support.h"

namespace {

// The LVData format names the value's element with this text, so the format 1 documents below
// repeat it in both tags. The refusal of an empty value in format 3 quotes it as well. It has to
// match the exporter's spelling byte for byte.
const std::string lvdata_name = "DefaultValueCausedByCreatingAnElementWithNoParameters";

// The output starts out non-empty so that a document of "" proves the exporter replaced the
// string: formats 0 and 4 must clear it, and an exporter that appended would leave the old word in
// front. A refusal throws through this helper and fails the test, so only values that export
// belong here.
std::string exported(const ZProp& value, int flags)
{
    std::string out = "unchanged";
    zarn_export_xml(out, value, flags);
    return out;
}

// Takes the text up to its first NUL; a text with a NUL inside needs a string built with an
// explicit length, as the escaping case does with its 20 units.
ZProp text(const char16_t* t)
{
    return ZProp(ZPropstring(t));
}

// The values go in before the shape, because set_size with keep_count lays a shape over elements
// that are already there. The product of the extents should equal the number of values, such as
// {2, 3} with six. An empty shape leaves the array without a stored one, which is then written as
// one row: two values give "1 2".
template <class T>
ZProp array_of(std::vector<unsigned> shape, std::vector<T> values, uint64_t userbits = 0)
{
    ZProparray<T> array;
    array.assign(values.begin(), values.end());
    array.set_size(shape, ZProparrayBase::keep_count);
    array.userbits = userbits;
    return ZProp(array);
}

// The value is a function, so a row can build a struct or an array in several statements and does
// so only when its turn comes.
struct Golden {
    const char* what;
    std::function<ZProp()> value;
    int flags;
    std::string document;
};

// Bit 0x1000 drops the header: in format 1 the declaration, the LVData element and its Version, in
// format 2 just the zprop_version attribute, in format 3 nothing. The bits of 0x70000000 change
// nothing, so 0x70000003 writes the same as 3.
TEST(Export, WritesGoldenDocuments)
{
    // Sizes of text count UTF-16 units: the one character U+1F600 is a surrogate pair and has size
    // "1 2", though it is written as four UTF-8 bytes. User bits are written unsigned, so
    // 0x8000000000000001 reads 9223372036854775809 and not a negative number.
    const Golden cases[] = {
        {"double, own dialect", [] { return ZProp(0.5); }, 2,
         "<root idx=\"1\" type=\"double\" size=\"1 1\" zprop_version=\"1\">0.5</root>\n"},
        {"double, own dialect without header", [] { return ZProp(0.5); }, 0x1002,
         "<root idx=\"1\" type=\"double\" size=\"1 1\">0.5</root>\n"},
        {"double, element text", [] { return ZProp(0.5); }, 3, "0.5"},
        {"double, element text without header", [] { return ZProp(0.5); }, 0x1003, "0.5"},
        {"double, LVData", [] { return ZProp(0.5); }, 1,
         "<?xml version=\"1.0\" standalone=\"yes\" ?>\n"
         "<LVData>\n"
         "    <Version>8.2.1</Version>\n"
         "    <" + lvdata_name + " idx=\"1\" type=\"double\" size=\"1 1\">0.5</" + lvdata_name + ">\n"
         "</LVData>\n"},
        {"double, LVData without header", [] { return ZProp(0.5); }, 0x1001,
         "<" + lvdata_name + " idx=\"1\" type=\"double\" size=\"1 1\">0.5</" + lvdata_name + ">\n"},
        {"format 0", [] { return ZProp(0.5); }, 0, ""},
        {"format 4", [] { return ZProp(0.5); }, 4, ""},
        {"no header alone", [] { return ZProp(0.5); }, 0x1000, ""},
        {"upper flag bits ignored", [] { return ZProp(0.5); }, 0x70000003, "0.5"},
        {"struct members in insertion order",
         [] {
             // "z" goes in before "b", so an exporter that sorted the names would fail here.
             ZPropstruct s;
             s["z"] = ZProp(1.0);
             s["b"] = text(u"hi");
             return ZProp(s);
         },
         2,
         "<root idx=\"1\" type=\"struct\" size=\"1 1\" zprop_version=\"1\">\n"
         "    <z idx=\"1\" type=\"double\" size=\"1 1\">1</z>\n"
         "    <b idx=\"1\" type=\"char\" size=\"1 2\">hi</b>\n"
         "</root>\n"},
        {"struct in LVData",
         [] {
             // Inside LVData the value sits one level deeper, which moves the member's indentation
             // from four blanks to eight.
             ZPropstruct s;
             s["a"] = ZProp(true);
             return ZProp(s);
         },
         1,
         "<?xml version=\"1.0\" standalone=\"yes\" ?>\n"
         "<LVData>\n"
         "    <Version>8.2.1</Version>\n"
         "    <" + lvdata_name + " idx=\"1\" type=\"struct\" size=\"1 1\">\n"
         "        <a idx=\"1\" type=\"logical\" size=\"1 1\">1</a>\n"
         "    </" + lvdata_name + ">\n"
         "</LVData>\n"},
        {"1x2 struct array: no element per struct",
         [] {
             // The members of both structs become direct children of the root, and idx alone tells
             // which struct each belongs to, counted from 1. The import regroups them by that
             // number.
             ZProparray<ZPropstruct> a(1, 2);
             a[0]["a"] = ZProp(1);
             a[0]["b"] = ZProp(2);
             a[1]["a"] = ZProp(3);
             a[1]["b"] = ZProp(4);
             a.userbits = 6;
             return ZProp(a);
         },
         0x1002,
         "<root idx=\"1\" userbits=\"6\" type=\"struct\" size=\"1 2\">\n"
         "    <a idx=\"1\" type=\"int32\" size=\"1 1\">1</a>\n"
         "    <b idx=\"1\" type=\"int32\" size=\"1 1\">2</b>\n"
         "    <a idx=\"2\" type=\"int32\" size=\"1 1\">3</a>\n"
         "    <b idx=\"2\" type=\"int32\" size=\"1 1\">4</b>\n"
         "</root>\n"},
        {"cell array: items from 1, bit 0 of the user bits cleared",
         [] {
             // The third cell stays a default value, which is written as a self-closing element
             // with isempty.
             ZProparray<ZProp> cells(1, 3);
             cells[0] = ZProp(1.0);
             cells[1] = text(u"x");
             // Bit 0 marks a string array, so a cell array must not carry it: binary 11 is written
             // as 2. The import picks the array type from this bit.
             cells.userbits = 3;
             return ZProp(cells);
         },
         0x1002,
         "<root idx=\"1\" userbits=\"2\" type=\"cell\" size=\"1 3\">\n"
         "    <item idx=\"1\" type=\"double\" size=\"1 1\">1</item>\n"
         "    <item idx=\"2\" type=\"char\" size=\"1 1\">x</item>\n"
         "    <item idx=\"3\" isempty=\"1\" type=\"cell\" size=\"0 0\" />\n"
         "</root>\n"},
        {"string array: items from 0, bit 0 set",
         [] {
             // The user bits stay 0 here and are still written as 1, the mark of a string array.
             ZProparray<ZPropstring> texts(1, 2);
             texts[0] = u"a";
             texts[1] = u"b c";
             return ZProp(texts);
         },
         0x1002,
         "<root idx=\"1\" userbits=\"1\" type=\"cell\" size=\"1 2\">\n"
         "    <item idx=\"0\" type=\"char\" size=\"1 1\">a</item>\n"
         "    <item idx=\"1\" type=\"char\" size=\"1 3\">b c</item>\n"
         "</root>\n"},
        {"one-element array", [] { return array_of<short>({1, 1}, {7}); }, 0x1002,
         "<root idx=\"1\" isarr=\"1\" userbits=\"0\" type=\"int16\" size=\"1 1\">7</root>\n"},
        {"two-element array", [] { return array_of<short>({2, 1}, {7, -8}, 5); }, 0x1002,
         "<root idx=\"1\" userbits=\"5\" type=\"int16\" size=\"2 1\">7 -8</root>\n"},
        {"2x3 array", [] { return array_of<double>({2, 3}, {1, 2, 3, 4, 5, 0.25}); }, 0x1002,
         "<root idx=\"1\" userbits=\"0\" type=\"double\" size=\"2 3\">1 2 3 4 5 0.25</root>\n"},
        {"empty array", [] { return array_of<double>({0, 0}, {}); }, 0x1002,
         "<root idx=\"1\" userbits=\"0\" type=\"double\" size=\"0 0\"></root>\n"},
        {"array without stored shape", [] { return array_of<bool>({}, {true, false}); }, 0x1002,
         "<root idx=\"1\" userbits=\"0\" type=\"logical\" size=\"1 2\">1 0</root>\n"},
        {"64-bit user bits",
         [] { return array_of<std::complex<float>>({1, 1}, {{1, -2}}, 0x8000000000000001u); }, 0x1002,
         "<root idx=\"1\" isarr=\"1\" userbits=\"9223372036854775809\" type=\"cplx_single\" "
         "size=\"1 1\">(1,-2)</root>\n"},
        {"empty value", [] { return ZProp(); }, 2,
         "<root idx=\"1\" isempty=\"1\" type=\"cell\" size=\"0 0\" zprop_version=\"1\" />\n"},
        {"empty text", [] { return text(u""); }, 0x1002,
         "<root idx=\"1\" type=\"char\" size=\"0 0\"></root>\n"},
        {"empty text, element text", [] { return text(u""); }, 3, ""},
        {"character beyond the BMP", [] { return text(u"\U0001F600"); }, 0x1002,
         "<root idx=\"1\" type=\"char\" size=\"1 2\">\xF0\x9F\x98\x80</root>\n"},
        {"markup, controls and NUL escaped",
         [] { return ZProp(ZPropstring(std::u16string(u"<a & 'b\">\t\n\r\0x&#x41;", 20))); }, 0x1002,
         "<root idx=\"1\" type=\"char\" size=\"1 20\">&lt;a &amp; &apos;b&quot;&gt;&#x09;&#x0A;&#x0D;"
         "&#x00;x&amp;#x41;</root>\n"},
        {"blanks kept as they are", [] { return text(u"   "); }, 0x1002,
         "<root idx=\"1\" type=\"char\" size=\"1 3\">   </root>\n"},
    };
    for (const Golden& c : cases)
        EXPECT_EQ(exported(c.value(), c.flags), c.document) << c.what;
}

// Values are read from text by their type code, which spares the table a C++ type for each row.
TEST(Export, NamesEveryValueType)
{
    const std::pair<int, const char*> types[] = {
        {ZARN_DT_UINT8, "uint8"},   {ZARN_DT_INT8, "int8"},     {ZARN_DT_UINT16, "uint16"},
        {ZARN_DT_INT16, "int16"},   {ZARN_DT_UINT32, "uint32"}, {ZARN_DT_INT32, "int32"},
        {ZARN_DT_SINGLE, "single"}, {ZARN_DT_DOUBLE, "double"}, {ZARN_DT_UINT64, "uint64"},
        {ZARN_DT_INT64, "int64"},   {ZARN_DT_LOGICAL, "logical"},
    };
    for (const auto& type : types) {
        const ZProp real = zarn_string2val("1", type.first);
        EXPECT_EQ(exported(real, 0x1002),
                  "<root idx=\"1\" type=\"" + std::string(type.second) + "\" size=\"1 1\">1</root>\n");
        // Complex forms exist for the ten numeric types only, so logical ends with its real check.
        if (type.first == ZARN_DT_LOGICAL)
            continue;
        const ZProp complex = zarn_string2val("(1,0)", type.first | ZARN_DT_COMPLEX);
        EXPECT_EQ(exported(complex, 0x1002), "<root idx=\"1\" type=\"cplx_" + std::string(type.second) +
                                                 "\" size=\"1 1\">(1,0)</root>\n");
    }
}

// A struct chain: the outermost value and levels - 1 nested structs.
ZProp nested(int levels)
{
    // The innermost number counts as a level: nested(1) is the bare double and nested(3) has two
    // structs around it. Building from the inside out needs no recursion.
    ZProp value(1.0);
    for (int i = 1; i < levels; ++i) {
        ZPropstruct s;
        s["a"] = value;
        value = ZProp(s);
    }
    return value;
}

// The deepest tree that exports has 512 levels, and the LVData element uses up one of them: 512
// levels pass in format 2 and in format 1 without header, but format 1 with header stops at 511.
// The limit holds for format 3 too.
TEST(Export, RefusesWhatHasNoDocument)
{
    // The good member comes before the refused one, so a partly written document would show up in
    // the output. The same value is refused in format 0 as well, although that format writes no
    // text.
    ZPropstruct holds_rgb;
    holds_rgb["ok"] = ZProp(1.0);
    holds_rgb["colour"] = ZProp(_s_zarn_RGB{1, 2, 3});
    ZPropstruct bad_name;
    // push_back stores the name as it stands, whereas operator[] would apply the path rules to it.
    // Written out unchecked, this name would add an attribute b to the element.
    bad_name.push_back({"a\" b=\"1", ZProp(1.0)});
    ZPropstruct empty_name;
    empty_name.push_back({"", ZProp(1.0)});
    // The name check has to reach into the structs of an array, not just into plain structs.
    ZProparray<ZPropstruct> bad_in_array(1, 1);
    bad_in_array[0].push_back({"x<y", ZProp(1.0)});

    const std::string deep = "Property tree nested too deeply for xml export!";
    // An empty message marks a value that must export; these rows sit right beside the limits they
    // test.
    const struct {
        ZProp value;
        int flags;
        std::string message;
    } cases[] = {
        {ZProp(_s_zarn_RGB{1, 2, 3}), 2, "Type unknown or incompatible with xml export!"},
        {ZProp(holds_rgb), 2, "Type unknown or incompatible with xml export!"},
        {ZProp(holds_rgb), 0, "Type unknown or incompatible with xml export!"},
        {ZProp(bad_name), 2, "Invalid member name 'a\" b=\"1' for xml export!"},
        {ZProp(empty_name), 3, "Invalid member name '' for xml export!"},
        {ZProp(bad_in_array), 2, "Invalid member name 'x<y' for xml export!"},
        {ZProp(), 3, "Error writing XML properties to string:\nXml element '" + lvdata_name + "' has no text"},
        {ZProp(holds_rgb["ok"]), 3, ""},
        {nested(513), 2, deep},
        {nested(512), 2, ""},
        {nested(512), 0x1001, ""},
        {nested(512), 1, deep},
        {nested(511), 1, ""},
        {nested(2000), 3, deep},
    };
    for (const auto& c : cases) {
        std::string out = "unchanged";
        const std::string message = zarn_message([&] { zarn_export_xml(out, c.value, c.flags); });
        EXPECT_EQ(message, c.message) << c.flags;
        // The output is compared only after a refusal, since a successful export replaces it.
        if (!c.message.empty()) {
            EXPECT_EQ(out, "unchanged");
        }
    }
}

}  // namespace
