// The JSON writer gives the exact wire text: number forms, escaping, key
// order, no whitespace; it refuses NaN and infinity and keeps what it wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonWriter.h"
#include "support/json_text.h"

namespace {

using zarn_test::json_text;

using Json::Value;

// Inserts b before a, so the expected {"a":2,"b":1} shows that members come out in key order and
// not in insertion order.
Value object_b_then_a()
{
    Value v;
    v["b"] = 1;
    v["a"] = 2;
    return v;
}

// The null member must be written as "b":null and not dropped, and 2.5 beside 1 shows that list
// entries keep their own number form.
Value mixed_object()
{
    Value v;
    v["a"] = Json::List{Value(1), Value(2.5), Value("x")};
    v["b"] = Value();
    return v;
}

TEST(WriterText, EdgeCases)
{
    struct Case {
        Value value;
        const char* text;
    };
    // Only the quote and the backslash gain a backslash here; newline, tab, 0x01, 0x7f and 0xff
    // pass through as raw bytes. The least int is spelled -2147483647 - 1 because 2147483648 does
    // not fit a 32-bit int. 0.1f is widened to double first, which is why its text shows the
    // float's rounding error.
    const Case cases[] = {
        {Value(Json::Object()), "{}"},
        {Value(Json::List{}), "[]"},
        {Value(""), "\"\""},
        {Value(), "null"},
        {Value(true), "true"},
        {Value(false), "false"},
        {Value(2), "2"},
        {Value(-2147483647 - 1), "-2147483648"},
        {Value("a\"b\\c"), "\"a\\\"b\\\\c\""},
        {Value("line\nfeed\t\x01\x7f\xff/"), "\"line\nfeed\t\x01\x7f\xff/\""},
        // Whole doubles keep one decimal in fixed notation.
        {Value(2.0), "2.0"},
        {Value(-0.0), "-0.0"},
        {Value(1e20), "100000000000000000000.0"},
        {Value(-3.0), "-3.0"},
        // Other doubles: the shortest text that reads back to the same value.
        {Value(0.5), "0.5"},
        {Value(0.1), "0.1"},
        {Value(2.5), "2.5"},
        {Value(0.0001), "0.0001"},
        {Value(0.00001), "1e-05"},
        {Value(1.0 / 3.0), "0.3333333333333333"},
        {Value(1234567891234.5), "1.2345678912345e+12"},
        {Value(12345.000001), "12345.000001"},
        {Value(5e-324), "5e-324"},
        {Value(0.1f), "0.10000000149011612"},
        {object_b_then_a(), "{\"a\":2,\"b\":1}"},
        {mixed_object(), "{\"a\":[1,2.5,\"x\"],\"b\":null}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json_text(c.value), c.text);
}

TEST(WriterText, KeysAreEscapedLikeStrings)
{
    Value v;
    v["k\"\\"] = "v";
    EXPECT_EQ(json_text(v), "{\"k\\\"\\\\\":\"v\"}");
}

TEST(WriterText, MapWriterMatchesValueWriter)
{
    Value v = mixed_object();
    std::ostringstream os;
    // Dereferencing the object pointer selects the stream operator for the bare map, which must
    // agree with the one for Value.
    os << *v.if_object();
    EXPECT_EQ(os.str(), json_text(v));
}

TEST(WriterText, StreamFormatIsLeftAlone)
{
    std::ostringstream os;
    os << std::scientific << std::setprecision(3) << std::showpos;
    os << Value(0.5) << ' ' << Value(2.0) << ' ' << Value(7) << ' ';
    // The plain 1.5 proves that the caller's flags survive: it still prints as +1.500e+00, while
    // the three values before it ignored them.
    os << 1.5;
    EXPECT_EQ(os.str(), "0.5 2.0 7 +1.500e+00");
}

TEST(WriterText, NonFiniteDoublesAreRefusedAfterTheTextBeforeThem)
{
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        Value v;
        v["a"] = 1;
        // Storing a non-finite double is accepted; the refusal comes only when it is written.
        v["b"] = bad;
        v["c"] = 3;
        std::ostringstream os;
        os << "prefix";
        EXPECT_THROW(os << v, std::invalid_argument);
        // The key and its colon are already out when the value is refused, and "c" is never
        // reached.
        EXPECT_EQ(os.str(), "prefix{\"a\":1,\"b\":");
    }
}

TEST(WriterText, LongTextsPassTheBufferIntact)
{
    std::string big(100000, 'x');
    big[50000] = '"';
    Value v(Json::List{Value(big), Value(big)});
    std::string text = json_text(v);
    std::string escaped = big;
    // Each copy grows by one backslash, to 100001 characters between its quotes.
    escaped.insert(50000, 1, '\\');
    EXPECT_EQ(text, "[\"" + escaped + "\",\"" + escaped + "\"]");
}

}  // namespace
