// Json::Value: the seven kinds build, copy, compare, index and convert in
// place, and every refusal is "bad cast" with the value left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <limits>
#include <sstream>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonWriter.h"
#include "support/json_text.h"

namespace {

using zarn_test::json_text;

using Json::Value;

// Runs the callable and requires a bad cast with this exact text. The text is compared too, since
// what() of a plain std::bad_cast depends on the standard library.
template <class F>
void expect_bad_cast(F f)
{
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (const std::bad_cast& e) {
        EXPECT_STREQ(e.what(), "bad cast");
    }
}

TEST(ValueModel, IntegerConstructorsCheckTheirRange)
{
    struct Case {
        const char* what;
        // A function instead of a finished Value, so that a refused construction throws inside
        // expect_bad_cast and not while the table is being built.
        std::function<Value()> make;
        bool fits;
        std::int32_t expected;
    };
    // The casts and suffixes pick the constructor for each integer type. Values on both sides of
    // the int32 limits are tried, and ~0ULL shows that a large number is refused and not cut to
    // its low 32 bits, which would read as -1.
    const Case cases[] = {
        {"int8 -128", [] { return Value(static_cast<signed char>(-128)); }, true, -128},
        {"uint8 255", [] { return Value(static_cast<unsigned char>(255)); }, true, 255},
        {"int16 -32768", [] { return Value(static_cast<short>(-32768)); }, true, -32768},
        {"uint16 65535", [] { return Value(static_cast<unsigned short>(65535)); }, true, 65535},
        {"int32 min", [] { return Value(INT32_MIN); }, true, INT32_MIN},
        {"uint32 2147483647", [] { return Value(2147483647u); }, true, 2147483647},
        {"uint32 2147483648", [] { return Value(2147483648u); }, false, 0},
        {"long -2147483648", [] { return Value(-2147483648L); }, true, INT32_MIN},
        {"long -2147483649", [] { return Value(-2147483649L); }, false, 0},
        {"long 2147483648", [] { return Value(2147483648L); }, false, 0},
        {"long long -2147483648", [] { return Value(-2147483648LL); }, true, INT32_MIN},
        {"long long 2147483648", [] { return Value(2147483648LL); }, false, 0},
        {"unsigned long 2147483647", [] { return Value(2147483647UL); }, true, 2147483647},
        {"unsigned long 2147483648", [] { return Value(2147483648UL); }, false, 0},
        {"unsigned long long max", [] { return Value(~0ULL); }, false, 0},
        {"size_t 7", [] { return Value(std::size_t(7)); }, true, 7},
        {"int64_t -5", [] { return Value(std::int64_t(-5)); }, true, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fits) {
            Value v = c.make();
            ASSERT_EQ(v.kind(), Value::int_kind);
            EXPECT_EQ(*v.if_int(), c.expected);
        } else {
            expect_bad_cast(c.make);
        }
    }
}

TEST(ValueModel, EachKindBuildsCopiesAndCompares)
{
    Json::Object object;
    object["b"] = 2;
    object["a"] = Value("x");
    // No two entries are equal, which the inner loop below relies on. The string built with a
    // length of 3 has a zero byte in the middle.
    const Value values[] = {
        Value(),           Value(true),          Value(false),       Value(7),
        Value(2.5f),       Value(1.0),           Value("bytes\xff"), Value(std::string("a\0b", 3)),
        Value(Json::List{Value(1), Value("s")}), Value(object),      Value(Json::Object()),
    };
    // Runs parallel to the values above, so an entry added there needs its kind here: 0 null, 1
    // bool, 2 int, 3 double, 4 string, 5 array, 6 object.
    const std::uint32_t kinds[] = {0, 1, 1, 2, 3, 3, 4, 4, 5, 6, 6};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(values[i].kind(), kinds[i]) << i;
        Value copy(values[i]);
        EXPECT_EQ(copy, values[i]) << i;
        // Starts as an integer so that the assignment has to replace a value of another kind for
        // most entries.
        Value assigned(99);
        assigned = values[i];
        EXPECT_EQ(assigned, values[i]) << i;
        for (std::size_t j = 0; j < std::size(values); ++j) {
            if (i != j) {
                EXPECT_NE(values[i], values[j]) << i << " vs " << j;
            }
        }
    }
    // The stored length counts, so a zero byte does not end the string.
    EXPECT_EQ(Value(std::string("a\0b", 3)).if_string()->size(), 3u);
}

TEST(ValueModel, EqualityNeverMixesKinds)
{
    EXPECT_NE(Value(1), Value(1.0));
    // NaN keeps its usual meaning and is unequal even to itself. Tests that compare values holding
    // it need a separate check.
    double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(Value(nan), Value(nan));
    EXPECT_EQ(Value(0.0), Value(-0.0));
    // A list that is only the beginning of another is not equal to it, even when the extra element
    // is null.
    EXPECT_NE(Value(Json::List{Value(1)}), Value(Json::List{Value(1), Value()}));

    // The two objects get their members in opposite order and must still be equal. Changing one
    // member from 1 to 1.0 then breaks the equality, so the kind rule holds inside containers too.
    Value ab, ba;
    ab["a"] = 1;
    ab["b"] = 2;
    ba["b"] = 2;
    ba["a"] = 1;
    EXPECT_EQ(ab, ba);
    ba["a"] = 1.0;
    EXPECT_NE(ab, ba);
}

TEST(ValueModel, CopiesAreDeep)
{
    Value original;
    // Each index converts the null it meets: the value becomes an object, its new member a list
    // grown to three, giving [null,null,"x"].
    original["list"][2] = "x";
    Value copy = original;
    // Writes into the nested list of the copy. If the two shared it, the first element of the
    // original would no longer be null.
    copy["list"][0] = 5;
    EXPECT_TRUE((*original.if_object()).at("list").if_list()->front().is_null());
    EXPECT_EQ(json_text(copy), "{\"list\":[5,null,\"x\"]}");
}

TEST(ValueModel, AccessorsConvertInPlaceOrRefuse)
{
    Value v;
    v.as_object();
    EXPECT_EQ(v.kind(), Value::object_kind);
    Value s;
    EXPECT_EQ(s.as_string(), "");
    EXPECT_EQ(s.kind(), Value::string_kind);

    // The conversion changes the stored value and not just the result, which is why the integer 3
    // is afterwards written as 3.0.
    Value i(3);
    EXPECT_EQ(i.as_double(), 3.0);
    EXPECT_EQ(json_text(i), "3.0");
    // A double converts to an integer only when nothing is lost: 2.0 does, while 2.5 and 1e10 are
    // among the refusals below.
    Value d(2.0);
    EXPECT_EQ(d.as_int(), 2);
    EXPECT_EQ(d.kind(), Value::int_kind);

    struct Refusal {
        const char* what;
        Value value;
        std::function<void(Value&)> access;
    };
    // Null is refused by as_double and as_int, although as_object and as_string above turn it into
    // an empty object or string.
    const Refusal refusals[] = {
        {"as_double on null", Value(), [](Value& v) { v.as_double(); }},
        {"as_int on null", Value(), [](Value& v) { v.as_int(); }},
        {"as_int on 2.5", Value(2.5), [](Value& v) { v.as_int(); }},
        {"as_int on 1e10", Value(1e10), [](Value& v) { v.as_int(); }},
        {"as_int on NaN", Value(std::nan("")), [](Value& v) { v.as_int(); }},
        {"as_int on bool", Value(true), [](Value& v) { v.as_int(); }},
        {"as_double on string", Value("1"), [](Value& v) { v.as_double(); }},
        {"as_object on array", Value(Json::List{}), [](Value& v) { v.as_object(); }},
        {"as_string on int", Value(1), [](Value& v) { v.as_string(); }},
        {"key on string", Value("x"), [](Value& v) { v["a"]; }},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        // The access works on a copy, so the table entry still shows what the value was before the
        // refusal.
        Value value = r.value;
        expect_bad_cast([&] { r.access(value); });
        // The NaN row cannot pass an equality check even when it is unchanged, so a double that is
        // still NaN is accepted as well.
        const double* d = value.if_double();
        EXPECT_TRUE(value == r.value || (d != nullptr && std::isnan(*d))) << "unchanged";
    }
}

// Null becomes an empty list, a list stays as it is, and the other kinds tried here become the
// single element of a new list.
TEST(ValueModel, AsListWrapsOtherKinds)
{
    Value x("x");
    EXPECT_EQ(x.as_list().size(), 1u);
    EXPECT_EQ(x, Value(Json::List{Value("x")}));
    Value null;
    EXPECT_TRUE(null.as_list().empty());
    Value list(Json::List{Value(1), Value(2)});
    list.as_list();
    EXPECT_EQ(list, Value(Json::List{Value(1), Value(2)}));
    Value object;
    object["k"] = 1;
    // Holds a copy of the object taken before as_list converts it, so the comparison has the
    // original content.
    Value expected(Json::List{object});
    object.as_list();
    EXPECT_EQ(object, expected);
}

TEST(ValueModel, IndexingGrowsAndKeysInsert)
{
    Value empty(Json::List{});
    // Asking for index 3 of an empty list grows it to four elements, the first three null. The
    // reference stays usable afterwards, because indexing an element that already exists does not
    // move it.
    Value& fourth = empty[3];
    fourth = 4;
    EXPECT_EQ(json_text(empty), "[null,null,null,4]");
    EXPECT_EQ(&empty[3], &fourth);

    // Indexing a value that is not a list first wraps it, so the string moves to position 0 and
    // the value itself becomes a list.
    Value s("s");
    EXPECT_EQ(s[0], Value("s"));
    EXPECT_EQ(s.kind(), Value::array_kind);

    Value o;
    // Merely looking up a key with [] inserts it with a null value and turns the null value into
    // an object; at() throws for a missing key instead.
    EXPECT_TRUE(o["missing"].is_null());
    EXPECT_EQ(o.if_object()->size(), 1u);
    EXPECT_THROW(o.if_object()->at("other"), std::out_of_range);
    // Repeated because EXPECT_THROW checks only the exception type and not its text.
    try {
        o.if_object()->at("other");
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Invalid Object key");
    }
}

TEST(ValueModel, KeysSortAsBytes)
{
    // Expected order: the empty key, B (0x42), a (0x61), ab after its own prefix, then 0xc3. Bytes
    // must be compared as unsigned; as signed chars 0xc3 would be negative and sort before B.
    Value o;
    o["a"] = 1;
    o["B"] = 2;
    o[""] = 3;
    o["\xc3\xa9"] = 4;
    o["ab"] = 5;
    EXPECT_EQ(json_text(o), "{\"\":3,\"B\":2,\"a\":1,\"ab\":5,\"\xc3\xa9\":4}");
}

TEST(ValueModel, AssignmentBetweenAValueAndItsMembers)
{
    Value v;
    v["a"] = 1;
    // The member is overwritten with a copy of the object that contains it, so the old content has
    // to be copied in full before the target changes.
    v["a"] = v;  // target inside the source
    EXPECT_EQ(json_text(v), "{\"a\":{\"a\":1}}");

    // Here the source belongs to the old content of the target. Releasing that content first would
    // destroy the source before it is read.
    v = v["a"];  // source inside the target
    EXPECT_EQ(json_text(v), "{\"a\":1}");

    Value list(Json::List{Value(1)});
    // Growing for index 1 makes the list [1,null], and that is the state copied into the new
    // element.
    list[1] = list;  // the target grows before the copy is taken
    EXPECT_EQ(json_text(list), "[1,[1,null]]");
    // Moving from an own element needs the same care: the element's content must be taken out
    // before the old list is released.
    list = std::move(list[1]);
    EXPECT_EQ(json_text(list), "[1,null]");

    Value self("same");
    Value& alias = self;
    self = alias;
    EXPECT_EQ(self, Value("same"));
}

TEST(ValueModel, ListConversions)
{
    // The conversion to a vector also rewrites the elements in place, so the source holds "" where
    // it had null. Only null gets this treatment; an integer among strings is refused.
    Value strings(Json::List{Value("a"), Value(), Value("c")});
    EXPECT_EQ(std::vector<std::string>(strings), (std::vector<std::string>{"a", "", "c"}));
    EXPECT_EQ(strings, Value(Json::List{Value("a"), Value(""), Value("c")})) << "null became \"\"";
    Value one("solo");
    EXPECT_EQ(std::vector<std::string>(one), std::vector<std::string>{"solo"});
    expect_bad_cast([] { Value v(Json::List{Value(1)}); (void)std::vector<std::string>(v); });

    // Integers widen to double inside the stored list as well. Null and bool are refused, unlike
    // null in a string list.
    Value doubles(Json::List{Value(1.5), Value(2)});
    EXPECT_EQ(std::vector<double>(doubles), (std::vector<double>{1.5, 2.0}));
    EXPECT_EQ(doubles, Value(Json::List{Value(1.5), Value(2.0)})) << "the integer became a double";
    expect_bad_cast([] { Value v(Json::List{Value()}); (void)std::vector<double>(v); });
    expect_bad_cast([] { Value v(Json::List{Value(true)}); (void)std::vector<double>(v); });

    struct SizeCase {
        Value element;
        bool ok;
        std::size_t expected;
    };
    // A double is accepted as a size when it is whole and lies in 0 to 4294967295. The next
    // number, 4294967296.0, is refused even where size_t could hold it.
    const SizeCase sizes[] = {
        {Value(0), true, 0},           {Value(7), true, 7},
        {Value(-1), false, 0},         {Value(3.0), true, 3},
        {Value(4294967295.0), true, 4294967295u},
        {Value(4294967296.0), false, 0}, {Value(2.5), false, 0},
        {Value(-1.0), false, 0},       {Value(std::nan("")), false, 0},
        {Value("1"), false, 0},        {Value(), false, 0},
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(&c - sizes);
        // Each row gets a list of its own, because a conversion can change the value it reads.
        Value v(Json::List{c.element});
        if (c.ok)
            EXPECT_EQ(std::vector<std::size_t>(v), std::vector<std::size_t>{c.expected});
        else
            expect_bad_cast([&] { (void)std::vector<std::size_t>(v); });
    }
}

TEST(ValueModel, KindChecksAcceptNullAndTheirKinds)
{
    const Value samples[] = {Value(), Value(true), Value(1), Value(1.5), Value("s"),
                             Value(Json::List{}), Value(Json::Object())};
    struct Check {
        const char* name;
        void (*check)(const Value&);
        // The kind numbers for which the check must not throw. Null, 0, is in each list, and
        // check_number takes both ints and doubles.
        std::vector<std::uint32_t> accepted;
    };
    const Check checks[] = {
        {"object", Json::check_object, {0, 6}}, {"string", Json::check_string, {0, 4}},
        {"int", Json::check_int, {0, 2}},       {"number", Json::check_number, {0, 2, 3}},
        {"bool", Json::check_bool, {0, 1}},
    };
    for (const Check& c : checks) {
        // There is one sample of each kind from 0 to 6, so each check is tried on what it accepts
        // and on what it must refuse.
        for (const Value& v : samples) {
            SCOPED_TRACE(std::string(c.name) + " on kind " + std::to_string(v.kind()));
            bool accepted = std::find(c.accepted.begin(), c.accepted.end(), v.kind()) != c.accepted.end();
            if (accepted)
                EXPECT_NO_THROW(c.check(v));
            else
                expect_bad_cast([&] { c.check(v); });
        }
    }
}

TEST(ValueModel, ExactIntAndIntFromUnsigned)
{
    // Both ends of the int32 range belong to it, and -0.0 counts as the integer 0.
    EXPECT_EQ(Json::exact_int(-2147483648.0), INT32_MIN);
    EXPECT_EQ(Json::exact_int(2147483647.0), INT32_MAX);
    EXPECT_EQ(Json::exact_int(-0.0), 0);
    // The first two lie one step outside the range, 0.5 has a fraction, and infinity and NaN have
    // no integer value.
    for (double bad : {2147483648.0, -2147483649.0, 0.5, std::numeric_limits<double>::infinity(),
                       std::nan("")})
        expect_bad_cast([&] { Json::exact_int(bad); });
    EXPECT_EQ(Json::int_from_unsigned(2147483647u), INT32_MAX);
    expect_bad_cast([] { Json::int_from_unsigned(2147483648u); });
}

}  // namespace
