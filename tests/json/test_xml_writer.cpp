// The XML writer gives the exact text of each tree shape, refuses what has no
// XML form (after writing what came before) and never writes a bad name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonXml.h"

namespace {

using Json::List;
using Json::Object;
using Json::Value;

// Expected in front of every output, even for a null document and for documents that are refused.
const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// An exception from the writer passes through and the partial text is lost with the stream, so
// tests of refusals use a stream of their own.
std::string xml_text(const Value& document)
{
    std::ostringstream os;
    Json::write_xml(document, os);
    return os.str();
}

Value doc(const std::string& key, const Value& value)
{
    // Indexing a null value turns it into an object, so an empty key or a malformed name can be
    // stored here and is judged only by the writer.
    Value d;
    d[key] = value;
    return d;
}

Value obj(std::initializer_list<std::pair<const std::string, Value>> members)
{
    return Value(Object(members));
}

TEST(XmlWriter, TextOfEachShape)
{
    struct Case {
        const char* what;
        Value document;
        std::string text;
    };
    // Each index step creates the missing level, and z goes in before b to show that children are
    // sorted by key.
    Value reordered;
    reordered["a"][""]["z"] = 1;
    reordered["a"][""]["b"] = 2;
    // The key "" sorts before every other, yet attributes must be written first and the content
    // after the tag. Missing or null content closes the tag as <a/>, while an empty content object
    // gives <a></a>. Null, an empty string and an empty array write no element at all, so the
    // array of null, "" and 3 yields just <a>3</a>. Attributes follow the byte order of their
    // names: ':' is 0x3A, '_' is 0x5F, and the UTF-8 lead bytes come last.
    const Case cases[] = {
        {"null document", Value(), ""},
        {"empty document", Value(Object()), ""},
        {"attribute and text", doc("a", obj({{"", "x"}, {"id", "1"}})), "<a id=\"1\">x</a>"},
        {"attribute only", doc("a", obj({{"id", 2}})), "<a id=\"2\"/>"},
        {"null content", doc("a", obj({{"id", 2}, {"", Value()}})), "<a id=\"2\"/>"},
        {"empty content object", doc("a", obj({{"", Value(Object())}})), "<a></a>"},
        {"empty object", doc("a", Value(Object())), "<a/>"},
        {"repeated", doc("a", List{1, 2}), "<a>1</a><a>2</a>"},
        {"empty array", doc("a", List{}), ""},
        {"empty string", doc("a", ""), ""},
        {"null", doc("a", Value()), ""},
        {"null entries", doc("a", List{Value(), "", 3}), "<a>3</a>"},
        {"children in key order", reordered, "<a><b>2</b><z>1</z></a>"},
        {"scalars", obj({{"b", true}, {"c", false}, {"d", -7}, {"e", 2.0}, {"f", 0.1}}),
         "<b>true</b><c>false</c><d>-7</d><e>2.0</e><f>0.1</f>"},
        {"escaped text", doc("a", "<&>'\""), "<a>&lt;&amp;&gt;&apos;&quot;</a>"},
        {"escaped attribute", doc("a", obj({{"v", "q\"&"}})), "<a v=\"q&quot;&amp;\"/>"},
        {"scalar attributes", doc("a", obj({{"b", true}, {"d", 1.5}, {"i", 3}, {"n", Value()}})),
         "<a b=\"true\" d=\"1.5\" i=\"3\"/>"},
        {"other bytes as they are", doc("a", "x\t\n\xc3\xa9\x7f"), "<a>x\t\n\xc3\xa9\x7f</a>"},
        {"names that are XML names",
         doc("ome:Image", obj({{"_x-1.b", 1}, {"\xc3\xa9", 2}, {":", 3}, {"\xe4\xb8\xad\xcc\x80", 4}})),
         "<ome:Image :=\"3\" _x-1.b=\"1\" \xc3\xa9=\"2\" \xe4\xb8\xad\xcc\x80=\"4\"/>"},
        {"repeated children",
         doc("a", obj({{"", obj({{"c", List{obj({{"id", 1}}), obj({{"id", 2}})}}})}})),
         "<a><c id=\"1\"/><c id=\"2\"/></a>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xml_text(c.document), decl + c.text) << c.what;
}

// No document is ill-formed: what XML cannot hold becomes U+FFFD, one per
// control byte and per ill-formed sequence; whitespace a reader would change
// becomes a character reference.
TEST(XmlWriter, TextsAlwaysWellFormed)
{
    // The UTF-8 bytes of U+FFFD.
    const std::string fffd = "\xef\xbf\xbd";
    // A cut sequence that could begin a character is replaced once: \xe4\xb8 before A gives one
    // U+FFFD. In \xed\xa0\x80 the second byte can never follow the first, so each of the three
    // bytes gets its own. Leading blanks become references in texts, where a reader would drop
    // them, but stay raw in attributes; tab and LF are the reverse after the start. The explicit
    // length 6 keeps the zero byte from ending the string, and split literals such as "\x80" "b"
    // stop the hex escape from taking in the next letter.
    const struct {
        const char* what;
        std::string value;
        std::string as_text;
        std::string as_attribute;
    } cases[] = {
        {"escape sequence", "scan\x1b[0m", "scan" + fffd + "[0m", "scan" + fffd + "[0m"},
        {"zero and other C0 controls", std::string("a\0\x01\x0b\x0c\x1f", 6) + "b",
         "a" + fffd + fffd + fffd + fffd + fffd + "b", "a" + fffd + fffd + fffd + fffd + fffd + "b"},
        {"stray continuation byte", "a\x80" "b", "a" + fffd + "b", "a" + fffd + "b"},
        {"cut sequence before a character", "\xe4\xb8" "A", fffd + "A", fffd + "A"},
        {"broken lead before a character", "\xc3\xc3\xa9", fffd + "\xc3\xa9", fffd + "\xc3\xa9"},
        {"encoded surrogate", "x\xed\xa0\x80", "x" + fffd + fffd + fffd, "x" + fffd + fffd + fffd},
        {"U+FFFE and U+FFFF", "\xef\xbf\xbe\xef\xbf\xbf", fffd + fffd, fffd + fffd},
        {"overlong", "\xc0\xaf", fffd + fffd, fffd + fffd},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", fffd + fffd + fffd + fffd, fffd + fffd + fffd + fffd},
        {"line ends and tabs", "a\tb\nc\rd", "a\tb\nc&#13;d", "a&#9;b&#10;c&#13;d"},
        {"leading whitespace", " \t\n\rx y ", "&#32;&#9;&#10;&#13;x y ", " &#9;&#10;&#13;x y "},
        {"only blanks", "  ", "&#32;&#32;", "  "},
        {"a replaced byte first", "\x01 x", fffd + " x", fffd + " x"},
    };
    // Every value is tried in both places, since the two escape whitespace differently.
    for (const auto& c : cases) {
        EXPECT_EQ(xml_text(doc("a", c.value)), decl + "<a>" + c.as_text + "</a>") << c.what;
        EXPECT_EQ(xml_text(doc("a", obj({{"v", c.value}}))), decl + "<a v=\"" + c.as_attribute + "\"/>") << c.what;
    }
}

TEST(XmlWriter, RefusalsKeepWhatWasWritten)
{
    struct Case {
        const char* what;
        Value document;
        std::string written;
        std::string message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The written text shows how far the writer gets before each check. A name is tested after its
    // "<" or blank, and an attribute's kind after id= but before the quote. A non-finite number
    // fails later, once the quote or start tag is out. In the nested array the first entry stays
    // complete, giving <a>1</a><a>.
    const Case cases[] = {
        {"object attribute", doc("a", obj({{"id", Value(Object())}})), "<a id=", "No xml attribute"},
        {"array attribute", doc("a", obj({{"id", List{1}}})), "<a id=", "No xml attribute"},
        {"array content", doc("a", obj({{"", List{1}}})), "<a>", "No xml content"},
        {"array in array", doc("a", List{1, List{2}}), "<a>1</a><a>", "No xml content"},
        {"empty name", doc("", 1), "<", "No xml name"},
        {"blank in name", doc("a b", 1), "<", "No xml name"},
        {"digit first", doc("1a", 1), "<", "No xml name"},
        {"minus first", doc("-a", 1), "<", "No xml name"},
        {"markup in attribute name", doc("a", obj({{"x=\"1\" y", 1}})), "<a ", "No xml name"},
        {"quote in child name", doc("a", obj({{"", obj({{"b\"", 1}})}})), "<a><", "No xml name"},
        {"less-than in name", doc("a<b", 1), "<", "No xml name"},
        {"control byte in name", doc("a\x01", 1), "<", "No xml name"},
        {"ill-formed UTF-8 in name", doc("a\xc3", 1), "<", "No xml name"},
        {"encoded surrogate in name", doc("a\xed\xa0\x80", 1), "<", "No xml name"},
        {"no name character", doc("a\xc3\x97", 1), "<", "No xml name"},  // U+00D7
        {"combining mark first", doc("\xcc\x80", 1), "<", "No xml name"},  // U+0300
        {"NaN text", doc("a", nan), "<a>", ""},
        {"infinite attribute", doc("a", obj({{"v", inf}})), "<a v=\"", ""},
    };
    for (const Case& c : cases) {
        std::ostringstream os;
        try {
            Json::write_xml(c.document, os);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const std::invalid_argument& e) {
            // An empty message means that only the exception type is checked, as for the
            // non-finite numbers.
            if (!c.message.empty()) {
                EXPECT_STREQ(e.what(), c.message.c_str()) << c.what;
            }
        }
        // Compared after the catch, so it also covers a case where nothing was thrown.
        EXPECT_EQ(os.str(), decl + c.written) << c.what;
    }
}

TEST(XmlWriter, DocumentMustBeAnObject)
{
    // Unlike null, which writes the bare declaration and succeeds, any of these three is refused.
    for (const Value& d : {Value(1), Value("x"), Value(List{})}) {
        std::ostringstream os;
        EXPECT_THROW(Json::write_xml(d, os), std::bad_cast);
        // The declaration goes out before the document's type is looked at.
        EXPECT_EQ(os.str(), decl);
    }
}

// A null or empty member skips the element but not the check of a name it
// never writes.
TEST(XmlWriter, SkippedElementsNeedNoName)
{
    // The same name with the value 1 throws "No xml name", so it is the skipped element that
    // avoids the check.
    EXPECT_EQ(xml_text(doc("a b", Value())), decl);
    EXPECT_EQ(xml_text(doc("a b", List{})), decl);
}

}  // namespace
