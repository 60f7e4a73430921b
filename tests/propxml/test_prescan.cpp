// The pass before parsing follows the parser's tokenisation: on generated
// documents full of the parser's odd cases it measures exactly the nesting
// the parser builds, and its white-space rewrite changes nothing but the
// element texts the parser would have dropped.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/propxml/prescan.h"
#include "ZarnIo/propxml/xml_node.h"
#include "tests/prop/support/prop_support.h"
#include "tests/propxml/support/xml_tree_depth.h"

namespace {

using Zarn::propxml::PreparedXml;
using Zarn::propxml::prepare_xml;

constexpr int unbounded = 1 << 30;

TiXmlDocument* parse(const std::string& padded)
{
    Zarn::propxml::keep_white_space();
    auto* document = new TiXmlDocument;
    document->Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return document;
}

bool blank_or_marks(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0xEF && i + 2 < text.size()) {
            i += 2;
            continue;
        }
        if (!std::isspace(c))
            return false;
    }
    return true;
}

// The two trees agree node by node, except where the rewritten one holds a
// blank CDATA text in an element that has no children in the other.
std::string tree_difference(const TiXmlNode& original, const TiXmlNode& rewritten)
{
    std::vector<std::pair<const TiXmlNode*, const TiXmlNode*>> pending{{&original, &rewritten}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (a->Type() != b->Type() || a->ValueStr() != b->ValueStr())
            return "node '" + a->ValueStr() + "' against '" + b->ValueStr() + "'";
        if (a->ToElement() != nullptr && a->FirstChild() == nullptr && b->FirstChild() != nullptr) {
            const TiXmlText* kept = b->FirstChild()->ToText();
            if (kept == nullptr || !kept->CDATA() || b->FirstChild()->NextSibling() != nullptr ||
                !blank_or_marks(kept->ValueStr()))
                return "element '" + a->ValueStr() + "' gained more than its blank text";
            continue;
        }
        const TiXmlNode* x = a->FirstChild();
        const TiXmlNode* y = b->FirstChild();
        for (; x != nullptr && y != nullptr; x = x->NextSibling(), y = y->NextSibling())
            pending.push_back({x, y});
        if (x != nullptr || y != nullptr)
            return "children of '" + a->ValueStr() + "'";
    }
    return "";
}

// Tokens that reach the parser's odd corners: quotes and '>' inside
// attribute values, references that run to a far ';', lead bytes that take
// the next '<', comments, CDATA, declarations, unknown nodes, byte-order
// marks and white space.
const char* const tokens[] = {
    "<a>", "</a>", "<b x='1'>", "</b>", "<a/>", "<_c y=\"<\">", "</_c>", "<\xC3\xA9>", "</\xC3\xA9>",
    "< a>", "</a >", "<a b=c>", "<a b=c/>", "text", " ", "  ", "\t", "\n", "&#x20;", "&#32;", "&#x0A;",
    "&#x", "&#", ";", "x41;", "&amp;", "&lt;", "&", "<!-- -->", "<!--", "-->", "<![CDATA[", "]]>",
    "<!x>", "<?xml version='>'?>", "<?pi?>", "<?XML encoding=\"<a>\" ?>", "\xC3", "\xE2\x82", "\xF0",
    "\xEF\xBB\xBF", "\xEF\xBF\xBE", "'", "\"", "=", ">", "<", "/", "x", "&#x200000;",
};

TEST(Prescan, MeasuresTheParsersNestingAndKeepsItsTree)
{
    std::mt19937_64 rng(2026);
    int parsed_cleanly = 0;
    int rewritten = 0;
    for (int i = 0; i < 30000; ++i) {
        std::string xml;
        for (int n = 1 + int(rng() % 30); n > 0; --n)
            xml += tokens[rng() % (sizeof tokens / sizeof tokens[0])];
        const PreparedXml prepared = prepare_xml(xml, unbounded);
        const std::unique_ptr<TiXmlDocument> document(parse(prepared.text));
        ASSERT_EQ(prepared.depth, xml_tree_depth(*document)) << xml;
        const std::unique_ptr<TiXmlDocument> original(parse(xml + std::string(4, '\0')));
        ASSERT_EQ(document->Error(), original->Error()) << xml;
        ASSERT_EQ(tree_difference(*original, *document), "") << xml;
        parsed_cleanly += !document->Error();
        rewritten += prepared.text.size() != xml.size() + 4;
    }
    // The generator reaches both outcomes.
    EXPECT_GT(parsed_cleanly, 1000);
    EXPECT_GT(rewritten, 100);
}

TEST(Prescan, CountsDottedNamesAndFailedElements)
{
    EXPECT_EQ(prepare_xml("<a.b.c><d/></a.b.c>", unbounded).depth, 4);
    // The parser makes the element before its name fails.
    EXPECT_EQ(prepare_xml("<a><\xEF\xBB\xBF>", unbounded).depth, 2);
    EXPECT_EQ(prepare_xml("<a><b>", 2).depth, 2);
    EXPECT_EQ(zarn_message([] { prepare_xml("<a><b><c>", 2); }), "Xml input nested too deeply!");
    EXPECT_EQ(zarn_message([] { prepare_xml("<a><b.c/></a>", 2); }), "Xml input nested too deeply!");
}

TEST(Prescan, CutsAtNulAndPads)
{
    const PreparedXml prepared = prepare_xml(std::string("<a>x</a>\0<b><c>", 15), unbounded);
    EXPECT_EQ(prepared.text, std::string("<a>x</a>\0\0\0\0", 12));
    EXPECT_EQ(prepared.length, 8u);
    EXPECT_EQ(prepared.depth, 1);
}

TEST(Prescan, HandsBlankContentOverAsCdata)
{
    const struct {
        const char* xml;
        const char* text;
    } cases[] = {
        {"<a>   </a>", "<a><![CDATA[   ]]></a>"},
        {"<a>&#x20;\t&#x0A;</a>", "<a><![CDATA[ \t\n]]></a>"},
        {"<a>\xEF\xBB\xBF </a>", "<a><![CDATA[\xEF\xBB\xBF ]]></a>"},
        {"<r><a x='1'> </a><b>  <c/>  </b></r>", "<r><a x='1'><![CDATA[ ]]></a><b>  <c/>  </b></r>"},
        {"<a> x </a>", "<a> x </a>"},
        {"<a></a>", "<a></a>"},
        {"<a>&#x200000;</a>", "<a>&#x200000;</a>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prepare_xml(c.xml, unbounded).text, std::string(c.text) + std::string(4, '\0')) << c.xml;
}

TEST(Prescan, BoundsAttributesPerElement)
{
    auto element = [](int attributes) {
        std::string xml = "<a";
        for (int i = 0; i < attributes; ++i)
            xml += " a" + std::to_string(i) + "=''";
        return xml + "/>";
    };
    EXPECT_EQ(zarn_message([&] { prepare_xml(element(ZARN_MAX_XML_ATTRIBUTES), unbounded); }), "");
    EXPECT_EQ(zarn_message([&] { prepare_xml(element(ZARN_MAX_XML_ATTRIBUTES + 1), unbounded); }),
              "Xml input has too many attributes in one element!");
}

}  // namespace
