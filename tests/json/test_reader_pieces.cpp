// The incremental reader gives the same tree however the text is cut, reads
// objects back to back, and reports each syntax error with its exact text at
// the offending character.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonReader.h"
#include "ZarnIo/JsonWriter.h"
#include "support/json_text.h"

namespace {

using zarn_test::json_text;

using Json::Reader;
using Json::Value;

// Feeds text in pieces cut at the given offsets; returns the object's text
// once it is complete, or "incomplete".
std::string read_in_pieces(const std::string& text, const std::vector<std::size_t>& cuts)
{
    // One reader serves all pieces, since the parse state has to survive from one read call to the
    // next.
    Reader reader;
    std::size_t from = 0;
    std::vector<std::size_t> ends = cuts;
    // Adding the text length makes the last piece run to the end; with no cuts the whole text is
    // one piece. Cuts must be ascending and within the text, because to - from is unsigned.
    ends.push_back(text.size());
    for (std::size_t to : ends) {
        // The buffer is gone when the iteration ends, so a key or number cut in half has to be
        // kept inside the reader and not as a pointer into the piece.
        std::string piece = text.substr(from, to - from);  // own buffer per piece
        const char* begin = piece.data();
        const char* end = begin + piece.size();
        if (reader.read(begin, end)) {
            // The position within the piece plus the start of the piece gives the offset in the
            // whole text. With {"a":1} cut at 3, the second piece stops after 4 characters, and 4
            // + 3 is the length 7.
            EXPECT_EQ(std::size_t(begin - piece.data()) + from, text.size()) << "stops after the brace";
            return json_text(reader.object());
        }
        // A read that returns false must have used up its piece; otherwise the next piece would
        // skip unread characters.
        EXPECT_EQ(begin, end);
        from = to;
    }
    return "incomplete";
}

// Between them the samples hold whitespace in many places, the short escapes, empty and nested
// containers, an empty key, raw control and non-ASCII bytes, the smallest int32 and a negative
// exponent, so cuts fall inside each of these.
const char* const sample_texts[] = {
    "{\"a\":1}",
    " \t\n{ \"key\" : [ 1 , -2 , 3.25e2 , \"s\\\"\\\\\\/\\b\\f\\n\\r\\t\" , true , false , null ] , "
    "\"o\" : { } , \"l\" : [ ] , \"n\" : { \"deep\" : [ [ [ ] ] , { \"x\" : -0.5 } ] } }",
    "{\"\":\"empty key\",\"raw\":\"line\nbreak\x01\xff\",\"num\":-2147483648,\"d\":1e-05}",
};

TEST(ReaderPieces, EveryCutGivesTheSameTree)
{
    for (const char* sample : sample_texts) {
        std::string text = sample;
        std::string whole = read_in_pieces(text, {});
        ASSERT_NE(whole, "incomplete") << text;
        // Two cuts make three pieces. When i equals j the middle piece is empty, and a cut at 0 or
        // at the end gives an empty outer piece, so empty input in mid-parse is covered too. The
        // step of 3 for j keeps the number of pairs down.
        for (std::size_t i = 0; i <= text.size(); ++i) {
            for (std::size_t j = i; j <= text.size(); j += 3)
                ASSERT_EQ(read_in_pieces(text, {i, j}), whole) << text << " cut at " << i << ", " << j;
        }
        // Cuts at 1 up to size - 1 leave one byte in each piece, so no token longer than a byte
        // arrives whole.
        std::vector<std::size_t> every_byte;
        for (std::size_t i = 1; i < text.size(); ++i)
            every_byte.push_back(i);
        EXPECT_EQ(read_in_pieces(text, every_byte), whole);
    }
}

TEST(ReaderPieces, OneCharacterPerCall)
{
    const std::string text = "{\"a\":1}";
    Reader reader;
    // Each call sees exactly one character, and only the closing brace may report a complete
    // object.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* begin = text.data() + i;
        const char* end = begin + 1;
        bool done = reader.read(begin, end);
        EXPECT_EQ(done, i + 1 == text.size()) << i;
    }
    EXPECT_EQ(reader.object().at("a"), Value(1));

    const char* at = text.data();
    EXPECT_FALSE(Reader().read(at, at)) << "nothing to read";
}

// The begin pointer carries over from call to call, so each read starts where the previous one
// stopped.
TEST(ReaderPieces, ObjectsBackToBack)
{
    const std::string text = "{\"a\":1}{\"b\":[2]} \n{\"a\":3}";
    Reader reader;
    const char* begin = text.data();
    const char* end = begin + text.size();
    ASSERT_TRUE(reader.read(begin, end));
    // The first object is 7 characters long. The brace that opens the next one must be left for
    // the next call.
    EXPECT_EQ(begin, text.data() + 7);
    EXPECT_EQ(json_text(reader.object()), "{\"a\":1}");
    // Clearing drops the members of the first object but does not touch begin, which stays at the
    // second object.
    reader.clear();
    ASSERT_TRUE(reader.read(begin, end));
    EXPECT_EQ(json_text(reader.object()), "{\"b\":[2]}");
    // Without clear() the next object's members join the old ones.
    ASSERT_TRUE(reader.read(begin, end));
    EXPECT_EQ(json_text(reader.object()), "{\"a\":3,\"b\":[2]}");
    EXPECT_EQ(begin, end);
}

TEST(ReaderPieces, ValuesOfEachKind)
{
    struct Case {
        const char* member;
        Value expected;
    };
    Value nested;
    nested["x"] = Json::List{};
    // The kind follows from the spelling: a point or an exponent makes a double, so 1E+2 is 100.0,
    // and otherwise the number is an int. Leading zeros are accepted, and 1e-400, too small for a
    // double, reads as 0.0 without an error.
    const Case cases[] = {
        {"1.5", Value(1.5)},
        {"-2", Value(-2)},
        {"1e-05", Value(0.00001)},
        {"2.0", Value(2.0)},
        {"-0.0", Value(-0.0)},
        {"2147483647", Value(2147483647)},
        {"1E+2", Value(100.0)},
        {"007", Value(7)},
        {"1.2.3", Value(1.2)},  // the longest number at the start counts
        {"1e-400", Value(0.0)},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", Value("\"\\/\b\f\n\r\t")},
        {"\"raw\nline\"", Value("raw\nline")},
        {"\"\xc3\xa9\"", Value("\xc3\xa9")},
        {"true", Value(true)},
        {"false", Value(false)},
        {"null", Value()},
        {"[]", Value(Json::List{})},
        {"{}", Value(Json::Object())},
        {"[[],{}]", Value(Json::List{Value(Json::List{}), Value(Json::Object())})},
        {"{\"x\":[]}", nested},
    };
    for (const Case& c : cases) {
        // Wrapping the text as a member is needed because the reader accepts only an object at the
        // top level. It also gives a number the closing brace that marks its end.
        std::string text = std::string("{\"m\":") + c.member + "}";
        Reader reader;
        const char* begin = text.data();
        ASSERT_TRUE(reader.read(begin, text.data() + text.size())) << text;
        EXPECT_EQ(reader.object().at("m"), c.expected) << text;
    }
}

// The later value replaces the earlier one even though the kinds differ; the list is neither
// extended nor merged.
TEST(ReaderPieces, RepeatedKeyKeepsTheLastValue)
{
    std::string text = "{\"k\":[1,2],\"k\":\"last\"}";
    Reader reader;
    const char* begin = text.data();
    ASSERT_TRUE(reader.read(begin, text.data() + text.size()));
    EXPECT_EQ(json_text(reader.object()), "{\"k\":\"last\"}");
}

TEST(ReaderPieces, SyntaxErrorsNameTheCharacterAndContext)
{
    struct Case {
        const char* text;
        std::size_t consumed;  // begin stands just behind the offending character
        const char* message;
    };
    // A number is judged only once the character behind it is seen, so begin has passed that one
    // too: in {"a":1e} the prefix takes 5, the number 2 and the brace 1, giving 8. A bad escape
    // stops right behind the letter after the backslash.
    const Case cases[] = {
        {"{\"a\":[1,]}", 9, "Unexpected ']' character in value value"},
        {"{\"a\":1,}", 8, "Unexpected '}' character in object value"},
        {"{\"a\":3000000000}", 16, "Unexpected '3000000000' string in number value"},
        {"{\"a\":-}", 7, "Unexpected '-' string in number value"},
        {"{\"a\":1e}", 8, "Unexpected '1e' string in number value"},
        {"{\"a\":1e400}", 11, "Unexpected '1e400' string in number value"},
        {"{\"a\":\"\\u0041\"}", 8, "Unexpected '\\u' string in string value"},
        {"{\"a\":\"\\x\"}", 8, "Unexpected '\\x' string in string value"},
        {"{\"a\":tru}", 9, "Unexpected '}' character in 'true' value"},
        {"{\"a\":fals}", 10, "Unexpected '}' character in 'false' value"},
        {"{\"a\":nul}", 9, "Unexpected '}' character in 'null' value"},
        {"{\"a\":nill}", 7, "Unexpected 'i' character in 'null' value"},
        {"[1]", 1, "Unexpected '[' character in object value"},
        {"x", 1, "Unexpected 'x' character in object value"},
        {"{a:1}", 2, "Unexpected 'a' character in object value"},
        {"{\"a\" 1}", 6, "Unexpected '1' character in object value"},
        {"{\"a\":}", 6, "Unexpected '}' character in value value"},
        {"{\"a\":x}", 6, "Unexpected 'x' character in value value"},
        {"{\"a\":[1 2]}", 9, "Unexpected '2' character in array value"},
        {"{\"a\":1 2}", 8, "Unexpected '2' character in object value"},
        {"{\"a\":[}", 7, "Unexpected '}' character in value value"},
        {"{\"a\":\"\x80\"}\x80", 10, "Unexpected '\x80' character in object value"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        Reader reader;
        // Declared outside the try block because read advances it by reference, and the handler
        // needs the position at the moment of the throw.
        const char* begin = text.data();
        const char* end = begin + text.size();
        try {
            while (!reader.read(begin, end) && begin != end) {
            }
            // Reached by the last row, whose text starts with a complete object: read returns true
            // at offset 9, and the second read then meets the stray byte and throws at 10.
            reader.clear();
            reader.read(begin, end);
            ADD_FAILURE() << text << ": no error";
        } catch (const Reader::Unexpected& e) {
            EXPECT_STREQ(e.what(), c.message) << text;
            EXPECT_EQ(std::size_t(begin - text.data()), c.consumed) << text;
        }
    }
}

TEST(ReaderPieces, NestingIsBounded)
{
    auto nested = [](std::size_t arrays) {
        return "{\"a\":" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
    };
    // The enclosing object takes one level of the depth, so max_depth - 1 arrays are the most that
    // fit inside it.
    std::string deepest = nested(Reader::max_depth - 1);
    Reader reader;
    const char* begin = deepest.data();
    EXPECT_TRUE(reader.read(begin, deepest.data() + deepest.size()));

    std::string too_deep = nested(Reader::max_depth);
    reader.clear();
    begin = too_deep.data();
    try {
        reader.read(begin, too_deep.data() + too_deep.size());
        ADD_FAILURE() << "accepted";
    } catch (const Reader::Unexpected& e) {
        EXPECT_STREQ(e.what(), "Unexpected '[' character in value value");
        // The prefix {"a": is 5 characters long and is followed by max_depth opening brackets. The
        // last of these is one level too many, and begin stands just behind it.
        EXPECT_EQ(std::size_t(begin - too_deep.data()), 5 + Reader::max_depth);
    }

    // Objects count towards the same limit. The loop runs max_depth + 1 times, each adding the 5
    // characters {"k":, so max_depth levels are open after max_depth * 5 characters and the next
    // brace is the one refused.
    std::string objects;
    for (std::size_t i = 0; i <= Reader::max_depth; ++i)
        objects += "{\"k\":";
    reader.clear();
    begin = objects.data();
    EXPECT_THROW(reader.read(begin, objects.data() + objects.size()), Reader::Unexpected);
    EXPECT_EQ(std::size_t(begin - objects.data()), Reader::max_depth * 5 + 1);
}

TEST(ReaderPieces, ClearAfterAnErrorStartsAfresh)
{
    Reader reader;
    // The texts break off inside a nested string, a number, a literal and after a key; those just
    // run out of input. The last one is a syntax error and throws.
    for (const char* broken : {"{\"a\":[1,{\"b\":\"half", "{\"a\":12", "{\"a\":tr", "{\"a\"", "{\"a\":[1,]"}) {
        std::string text = broken;
        const char* begin = text.data();
        try {
            reader.read(begin, text.data() + text.size());
        } catch (const Reader::Unexpected&) {
        }
        // Besides finished members, clear has to drop the open containers and any half-read token,
        // or the next text would be taken as their continuation.
        reader.clear();
        std::string good = "{\"ok\":[true]}";
        begin = good.data();
        ASSERT_TRUE(reader.read(begin, good.data() + good.size())) << broken;
        EXPECT_EQ(json_text(reader.object()), good) << broken;
        // Removes the "ok" member, so the next broken text starts from an empty reader.
        reader.clear();
    }
}

}  // namespace
