// The XML reader builds the trees of the XML convention, types its texts,
// reads in pieces of any size and refuses everything outside its subset at
// the offending character, with the context that names it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonXml.h"

namespace {

using Json::List;
using Json::Object;
using Json::Value;
using Json::XmlReader;

// Builds an object value in the reader's convention: attributes stand under their names, and the
// key "" holds the element's text or an object of its children.
Value obj(std::initializer_list<std::pair<const std::string, Value>> members)
{
    return Value(Object(members));
}

// Wraps a value as a document whose one top-level element is key.
Value doc(const std::string& key, const Value& value) { return obj({{key, value}}); }

// Reads the whole text; true when the last read completed an element.
bool read_all(const std::string& text, Value& document)
{
    XmlReader reader(document);
    const char* begin = text.data();
    const char* end = begin + text.size();
    bool done = false;
    // read moves begin forward and returns at each outermost close, so a text with several
    // top-level elements takes several calls. done keeps the last result only: "<a/>" followed by
    // an unfinished element gives false, and so does an empty text, which is never read at all.
    while (begin != end)
        done = reader.read(begin, end);
    return done;
}

Value read_doc(const std::string& text)
{
    Value d;
    // The expectation is not fatal, so an incomplete text is reported and the partial tree is
    // still returned for comparison.
    EXPECT_TRUE(read_all(text, d)) << text;
    return d;
}

TEST(XmlReader, TreesAndTypedValues)
{
    struct Case {
        const char* text;
        Value document;
    };
    // An element without attributes collapses to its content, so <r>12</r> is the int 12 and <r/>
    // is null. With attributes, <r a='1'/> has no "" member, but an explicit end tag adds one
    // holding null. Raw whitespace before a text is dropped and whitespace after it kept, so "\n
    // 12 " becomes the string "12 "; attribute values keep both. A blank written as &#32; counts
    // as text, so the raw blank after it stays too. A null <c/> followed by <c>2</c> leaves just
    // 2, not an array.
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r id=\"5\">x</r>", doc("r", obj({{"id", 5}, {"", "x"}}))},
        {"<r>12</r>", doc("r", 12)},
        {"<r>1.5</r>", doc("r", 1.5)},
        {"<r>-7</r>", doc("r", -7)},
        {"<r>3.0</r>", doc("r", 3.0)},
        {"<r>-0.0</r>", doc("r", -0.0)},
        {"<r>1e-07</r>", doc("r", 1e-7)},
        {"<r>2147483648.0</r>", doc("r", 2147483648.0)},
        // Number texts that the writer would not give back stay texts.
        {"<r>1e3</r>", doc("r", "1e3")},
        {"<r>2147483648</r>", doc("r", "2147483648")},
        {"<r>007</r>", doc("r", "007")},
        {"<r>1.50</r>", doc("r", "1.50")},
        {"<r>-0</r>", doc("r", "-0")},
        {"<r>3.</r>", doc("r", "3.")},
        {"<r>1E-07</r>", doc("r", "1E-07")},
        {"<r a='2024' b='0.1'/>", doc("r", obj({{"a", 2024}, {"b", 0.1}}))},
        {"<r>true</r>", doc("r", true)},
        {"<r>false</r>", doc("r", false)},
        {"<r>True</r>", doc("r", "True")},
        {"<r>truer</r>", doc("r", "truer")},
        {"<r>fals</r>", doc("r", "fals")},
        {"<r>-</r>", doc("r", "-")},
        {"<r>1-2</r>", doc("r", "1-2")},
        {"<r>12x</r>", doc("r", "12x")},
        {"<r>1e999</r>", doc("r", "1e999")},
        {"<r>  x y </r>", doc("r", "x y ")},
        {"<r>\n 12 </r>", doc("r", "12 ")},
        {"<r a=\"\"/>", doc("r", obj({{"a", ""}}))},
        {"<r a=' 5'/>", doc("r", obj({{"a", " 5"}}))},
        {"<r a='1' b=\"true\"></r>", doc("r", obj({{"a", 1}, {"b", true}, {"", Value()}}))},
        {"<r a='1'/>", doc("r", obj({{"a", 1}}))},
        {"<r></r>", doc("r", Value())},
        {"<r/>", doc("r", Value())},
        {"<r />", doc("r", Value())},
        {"<r><c>1</c><c>2</c></r>", doc("r", obj({{"", obj({{"c", List{1, 2}}})}}))},
        {"<r><c/><c>2</c></r>", doc("r", obj({{"", obj({{"c", 2}})}}))},
        {"<r>\n  <a:b x='1'/>\n  <c>t</c>\n</r >", doc("r", obj({{"", obj({{"a:b", obj({{"x", 1}})}, {"c", "t"}})}}))},
        {"<r>&lt;&gt;&amp;&apos;&quot;</r>", doc("r", "<>&'\"")},
        {"<r>&amp;12</r>", doc("r", "&12")},
        {"<r>&#65;&#x20AC;&#x20ac;</r>", doc("r", "A\xe2\x82\xac\xe2\x82\xac")},
        {"<r a='&#9;&#10;&#13;'>&#32; x&#13;</r>", doc("r", obj({{"a", "\t\n\r"}, {"", "  x\r"}}))},
        {"<r>&#x1F600;&#0065;</r>", doc("r", "\xf0\x9f\x98\x80" "A")},
        {"<r>12&amp;</r>", doc("r", "12&")},
        {"<r a='&quot;x&quot;'/>", doc("r", obj({{"a", "\"x\""}}))},
        {"<r a=\"it's\" b='say \"hi\"'/>", doc("r", obj({{"a", "it's"}, {"b", "say \"hi\""}}))},
        {"<r>a>b</r>", doc("r", "a>b")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_doc(c.text), c.document) << c.text;
}

TEST(XmlReader, ReturnsAtTheOutermostClose)
{
    const std::string good = "<?xml version='1.0'?> <r a='1'><b/></r><s/>";
    Value d;
    XmlReader reader(d);
    const char* begin = good.data();
    const char* end = begin + good.size();
    EXPECT_TRUE(reader.read(begin, end));
    // The first call must stop right behind </r> and leave the next element unread; the pointer
    // can be made a string because good ends in a zero.
    EXPECT_EQ(std::string(begin), "<s/>");
    EXPECT_TRUE(reader.read(begin, end));
    EXPECT_EQ(begin, end);
    // An empty range completes no element, so the result is false and not an error.
    EXPECT_FALSE(reader.read(begin, end));
    // Both top-level elements land in the same document, since the reader adds to it from call to
    // call.
    EXPECT_EQ(d, obj({{"r", obj({{"a", 1}, {"", obj({{"b", Value()}})}})}, {"s", Value()}}));
}

TEST(XmlReader, PiecesOfAnySizeGiveTheSameTree)
{
    const std::string text =
        "<?xml version=\"1.0\"?><OME UUID=\"urn:uuid:x\" Creator='c'><Image ID=\"Image:0\">"
        "<Pixels SizeX=\"2\" Type=\"uint16\"/><Description>a &amp; b</Description></Image>"
        "<Image ID=\"Image:1\"/></OME>";
    const Value whole = read_doc(text);
    // Small pieces cut through names, quoted values and references: with a piece of 1, &amp;
    // arrives over five reads, so the reader has to carry its state between calls.
    for (std::size_t piece = 1; piece <= 7; ++piece) {
        Value d;
        XmlReader reader(d);
        bool done = false;
        for (std::size_t at = 0; at < text.size(); at += piece) {
            // Each part is a new string that dies at the end of the pass, so the reader may not
            // hold on to pointers into earlier input.
            std::string part = text.substr(at, piece);
            const char* begin = part.data();
            const char* end = begin + part.size();
            // One call per piece is enough because the only outermost close is the last character
            // of the text; the final piece therefore decides done.
            done = reader.read(begin, end);
        }
        EXPECT_TRUE(done) << piece;
        EXPECT_EQ(d, whole) << piece;
    }
    Value d;
    XmlReader reader(d);
    // The two blanks behind the root let the second stream read find only whitespace, which must
    // give false without an error.
    std::istringstream in(text + "  ");
    EXPECT_TRUE(reader.read(in));
    EXPECT_EQ(d, whole);
    EXPECT_FALSE(reader.read(in));
}

TEST(XmlReader, TheReaderNullsItsDocument)
{
    Value d(5);
    // Construction alone replaces the old value 5 by null; no read is needed.
    XmlReader reader(d);
    EXPECT_TRUE(d.is_null());
}

TEST(XmlReader, SyntaxErrorsNameTheirContext)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // A message joins the offending character, name or reference to its context. In "<r/ >" the
    // offender is itself a blank, hence the three blanks in a row. 99999999999999999999 exceeds
    // even 64 bits, so the number must be refused and not wrap round to a valid character.
    // References are quoted as written, with their own digits and letter case.
    const Case cases[] = {
        {"<r>&#0;</r>", "Unexpected &#0; reference"},
        {"<r>&#x1B;</r>", "Unexpected &#x1B; reference"},
        {"<r>&#xD800;</r>", "Unexpected &#xD800; reference"},
        {"<r>&#xFFFE;</r>", "Unexpected &#xFFFE; reference"},
        {"<r>&#x110000;</r>", "Unexpected &#x110000; reference"},
        {"<r>&#99999999999999999999;</r>", "Unexpected &#99999999999999999999; reference"},
        {"<r>&#;</r>", "Unexpected &#; reference"},
        {"<r>&#x;</r>", "Unexpected &#x; reference"},
        {"<r>&#12a;</r>", "Unexpected &#12a; reference"},
        {"<r>&#X41;</r>", "Unexpected &#X41; reference"},
        {"<r>&foo;</r>", "Unexpected &foo; reference"},
        {"<r a='1' a='2'/>", "Unexpected a duplicate attribute"},
        {"<?xml v='1' v='2'?>", "Unexpected v duplicate attribute"},
        {"<r a 1/>", "Unexpected 1 in attribute"},
        {"<r a=1/>", "Unexpected 1 in attribute"},
        {"<r a='1'b/>", "Unexpected / in attribute"},
        {"<r a='1' 9/>", "Unexpected 9 in tag"},
        {"<r/ >", "Unexpected   in tag"},
        {"</r>", "Unexpected r end tag at the beginning"},
        {"<r></s>", "Unexpected s end tag"},
        {"<?php?>", "Unexpected php processing tag"},
        {"<r><b/>x</r>", "Unexpected x at the beginning"},
        {"x", "Unexpected x at the beginning"},
        {"<r>x<b/></r>", "Unexpected b after value"},
        {"<r a='1'>x<b/></r>", "Unexpected b after content"},
        {"<r-x/>", "Unexpected - in tag r"},
        {"<r><!-- c --></r>", "Unexpected ! in tag name"},
        {"<![CDATA[x]]>", "Unexpected ! in tag name"},
        {"<!DOCTYPE r>", "Unexpected ! in tag name"},
        {"<1/>", "Unexpected 1 in tag name"},
        {"<//r>", "Unexpected / in tag name"},
        {"<??xml?>", "Unexpected ? in tag name"},
        {"<r></r/>", "Unexpected / in tag r"},
        {"<?xml>", "Unexpected > in tag xml"},
    };
    for (const Case& c : cases) {
        Value d;
        try {
            read_all(c.text, d);
            // Reached only when nothing was thrown; the failure is recorded without stopping the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << c.text << ": no error";
        } catch (const XmlReader::Unexpected& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
}

TEST(XmlReader, WhatWasBuiltStaysAfterAnError)
{
    Value d;
    // The z follows a finished child inside the still open r, where text is not allowed. By then a
    // and b, with its attribute and its text, must already hang in the document.
    EXPECT_THROW(read_all("<r><a>1</a><b x='2'>y</b>z", d), XmlReader::Unexpected);
    EXPECT_EQ(d, doc("r", obj({{"", obj({{"a", 1}, {"b", obj({{"x", 2}, {"", "y"}})}})}})));
}

TEST(XmlReader, ADeclarationOnlyOnceUntilCleared)
{
    Value d;
    XmlReader reader(d);
    const std::string text = "<?xml version='1.0'?><a/><?xml version='1.0'?><b/>";
    const char* begin = text.data();
    const char* end = begin + text.size();
    EXPECT_TRUE(reader.read(begin, end));
    // The first read stopped behind <a/>, so this one starts at the second declaration and is
    // refused.
    EXPECT_THROW(reader.read(begin, end), XmlReader::Unexpected);

    Value d2;
    XmlReader again(d2);
    begin = text.data();
    EXPECT_TRUE(again.read(begin, end));
    // Clearing between the two elements allows another declaration but keeps the tree: a, read
    // before the call, is still in d2 afterwards.
    again.clear();
    EXPECT_TRUE(again.read(begin, end));
    EXPECT_EQ(d2, obj({{"a", Value()}, {"b", Value()}}));
}

TEST(XmlReader, RepeatedTopLevelElementsBecomeAnArray)
{
    // The second a turns the plain value 1 into an array, and each entry keeps its own shape, here
    // an int and an object.
    EXPECT_EQ(read_doc("<a>1</a><a x='2'/>"), doc("a", List{1, obj({{"x", 2}})}));
}

TEST(XmlReader, NestingIsBounded)
{
    std::string deep;
    for (std::size_t i = 0; i < XmlReader::max_depth; ++i)
        deep += "<e>";
    Value d;
    try {
        // With max_depth elements open, f would be one level more, and the error names it.
        read_all(deep + "<f>", d);
        ADD_FAILURE() << "no error";
    } catch (const XmlReader::Unexpected& e) {
        EXPECT_STREQ(e.what(), "Unexpected f nested too deeply");
    }
    std::string closed = deep;
    for (std::size_t i = 0; i < XmlReader::max_depth; ++i)
        closed += "</e>";
    Value ok;
    // Exactly max_depth levels are accepted, so the limit itself is inclusive.
    EXPECT_TRUE(read_all(closed, ok));
}

}  // namespace
