// The OME number, unit, timestamp and UUID rules accept and refuse exactly
// the listed values, and convert integers and number texts in place where
// they say so.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QUuid>

#include <cmath>
#include <limits>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonXml.h"
#include "ZarnIo/Ome.h"
#include "ZarnIo/OmeKinds.h"

namespace {

using Json::Value;

// One rule in its two forms: a predicate that answers and a check that throws. Both take the value
// by non-const reference because they may convert it in place.
struct Rule {
    const char* name;
    bool (*is)(Value&);
    void (*check)(Value&);
};

const Rule positive_int{"PositiveInt", Ome::is_positive_int, Ome::check_positive_int};
const Rule non_negative_int{"NonNegativeInt", Ome::is_non_negative_int, Ome::check_non_negative_int};
const Rule positive_float{"PositiveFloat", Ome::is_positive_float, Ome::check_positive_float};
const Rule percent_fraction{"PercentFraction", Ome::is_percent_fraction, Ome::check_percent_fraction};
const Rule units_length{"UnitsLength", Ome::is_units_length, Ome::check_units_length};
const Rule units_time{"UnitsTime", Ome::is_units_time, Ome::check_units_time};
const Rule units_power{"UnitsPower", Ome::is_units_power, Ome::check_units_power};
const Rule timestamp{"Timestamp", Ome::is_timestamp, Ome::check_timestamp};
const Rule uuid{"UUID", Ome::is_uuid, Ome::check_uuid};

// One expected outcome for both forms of a rule. The last field matters for refused values too,
// since a value can be converted and then still fail.
struct Case {
    const Rule* rule;
    Value value;
    bool passes;  // the predicate's answer; the check also lets null pass
    Value after;  // the member after the predicate and the check
};

void expect_case(const Case& c)
{
    SCOPED_TRACE(std::string(c.rule->name));
    // The predicate and the check each get their own copy. With a shared one, a conversion made by
    // the first would hide a missing conversion in the second.
    Value by_predicate = c.value;
    EXPECT_EQ(c.rule->is(by_predicate), c.passes);
    Value by_check = c.value;
    if (c.passes || c.value.is_null()) {
        EXPECT_NO_THROW(c.rule->check(by_check));
    } else {
        // Written out with try and catch because the text of the exception is compared as well as
        // its type.
        try {
            c.rule->check(by_check);
            ADD_FAILURE() << "accepted";
        } catch (const std::bad_cast& e) {
            EXPECT_STREQ(e.what(), "bad cast");
        }
    }
    EXPECT_EQ(by_predicate, c.after);
    EXPECT_EQ(by_check, c.after);
}

TEST(ValueChecks, Numbers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Conversion comes before the range test, so a refused value may still change: "-0" ends as
    // the integer 0 and fails as not positive, and "1.0" ends as a double, which an integer rule
    // refuses. "1 " has a trailing blank, is no number text and stays a string. Integers given to
    // a float rule become doubles, so 5 ends as 5.0 and -3 as -3.0, while true counts as no
    // number.
    const Case cases[] = {
        {&positive_int, Value(1), true, Value(1)},
        {&positive_int, Value(0), false, Value(0)},
        {&positive_int, Value(2.0), false, Value(2.0)},
        // A number text (one the XML reader left a string) is read as the
        // number; any other text is refused.
        {&positive_int, Value("1"), true, Value(1)},
        {&positive_int, Value("007"), true, Value(7)},
        {&positive_int, Value("-0"), false, Value(0)},
        {&positive_int, Value("1.0"), false, Value(1.0)},
        {&positive_int, Value("1 "), false, Value("1 ")},
        {&non_negative_int, Value("00"), true, Value(0)},
        {&non_negative_int, Value(0), true, Value(0)},
        {&non_negative_int, Value(-1), false, Value(-1)},
        {&non_negative_int, Value(2.0), false, Value(2.0)},
        {&positive_float, Value(5), true, Value(5.0)},
        {&positive_float, Value(-3), false, Value(-3.0)},
        {&positive_float, Value(0.0), false, Value(0.0)},
        {&positive_float, Value(1e-300), true, Value(1e-300)},
        {&positive_float, Value(true), false, Value(true)},
        {&percent_fraction, Value(0), true, Value(0.0)},
        {&percent_fraction, Value(1), true, Value(1.0)},
        {&percent_fraction, Value(0.5), true, Value(0.5)},
        {&percent_fraction, Value(1.0000001), false, Value(1.0000001)},
        {&percent_fraction, Value(-0.0000001), false, Value(-0.0000001)},
        {&percent_fraction, Value(2), false, Value(2.0)},
        {&percent_fraction, Value("0.50"), true, Value(0.5)},
        {&percent_fraction, Value("5e-001"), true, Value(0.5)},
        {&percent_fraction, Value("half"), false, Value("half")},
        {&positive_float, Value("1.953125e-005"), true, Value(1.953125e-5)},
        {&positive_float, Value("1e3"), true, Value(1000.0)},
        {&positive_float, Value("7"), true, Value(7.0)},
        {&positive_float, Value("1e999"), false, Value("1e999")},
    };
    for (const Case& c : cases)
        expect_case(c);

    // NaN does not equal itself, so it is tested without the table's comparison of the value
    // afterwards. Every ordered comparison with it is false, so a rule that only rejected values
    // below 0 or above 1 would let it pass.
    Value not_a_number(nan);
    EXPECT_FALSE(Ome::is_positive_float(not_a_number));
    EXPECT_FALSE(Ome::is_percent_fraction(not_a_number));
    EXPECT_THROW(Ome::check_positive_float(not_a_number), std::bad_cast);
}

// "inf", "infinity" and "nan" in any case and with any sign are no number
// texts: no number member takes them (a member holding what they give
// could never be written as XML), while the number texts beside them still
// read as numbers.
TEST(ValueChecks, NonFiniteTextsAreNoNumbers)
{
    // A general parser such as std::strtod takes all of these, including the leading blank in "
    // inf", and gives infinity or NaN. The last two look like ordinary numbers but lie beyond the
    // range of a double.
    const char* const refused[] = {
        "inf", "INF", "Inf", "-inf", "+inf", "-INF", "infinity", "Infinity", "-infinity", "INFINITY",
        "nan", "NaN", "NAN", "-nan", "+nan", "-NaN", "nan(1)", " inf", "1e999", "-1e999",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        Value read(text);
        Json::text_as_number(read);
        EXPECT_EQ(read, Value(text)) << "left a string";

        Value node;
        Ome::Image<> image(&node, Value(), 1);
        // The plane is bound to a node inside the image's own tree, so one comparison of the whole
        // tree covers the members of both views.
        Ome::Plane<> plane(&node[""]["ome:Pixels"][""]["ome:Plane"][0u], Value(), 1);
        image.time_increment = Value(2.5);
        plane.delta_T = Value(0.5);
        plane.the_Z = Value(1);
        // Taken after the valid values were set, so the comparison below shows that refused texts
        // neither replace nor clear them.
        const Value before = node;
        // Generic because the members are references with different rules; each has to refuse the
        // text with the same exception.
        const auto refuses = [&](auto& member) {
            try {
                member = Value(text);
                ADD_FAILURE() << "accepted";
            } catch (const std::bad_cast& e) {
                EXPECT_STREQ(e.what(), "bad cast");
            }
        };
        refuses(image.physical_size_X);  // PositiveFloat
        refuses(image.time_increment);
        refuses(plane.delta_T);  // any number
        refuses(plane.the_Z);    // NonNegativeInt
        refuses(image.significant_bits);
        EXPECT_EQ(node, before) << "every member keeps its value";
    }

    const struct {
        const char* text;
        // 4294967296 is 2 to the power 32, too large for a 32-bit int, so it is expected as a
        // double. "007" stays an integer with the value 7.
        Value number;
    } passing[] = {
        {"1.5", Value(1.5)},   {"-2", Value(-2)},          {"007", Value(7)},     {"6.5e-007", Value(6.5e-7)},
        {"1e3", Value(1e3)},   {"-0.0", Value(-0.0)},      {"+1.5", Value(1.5)},  {"1.7976931348623157e308", Value(1.7976931348623157e308)},
        {"4294967296", Value(4294967296.0)},
    };
    for (const auto& c : passing) {
        SCOPED_TRACE(c.text);
        Value read(c.text);
        Json::text_as_number(read);
        EXPECT_EQ(read, c.number);
        // The kind is compared separately, so that an integer and a double of the same value
        // cannot pass for each other.
        EXPECT_EQ(read.kind(), c.number.kind());
    }
}

// Another writer's attribute text "INF" is refused when a view binds it,
// before it could make the document unwritable.
TEST(ValueChecks, ANonFiniteAttributeTextIsRefusedWhenBound)
{
    for (const char* attribute : {"INF", "-Infinity", "NaN"}) {
        const std::string xml = std::string("<ome:Image><ome:Pixels PhysicalSizeX=\"") + attribute +
                                "\" SizeX=\"4\"/></ome:Image>";
        Value document;
        Json::XmlReader reader(document);
        const char* begin = xml.data();
        // Reading must succeed: the reader leaves the attribute a string, and the refusal belongs
        // to the view that binds it.
        ASSERT_TRUE(reader.read(begin, xml.data() + xml.size())) << xml;
        Value& image = document["ome:Image"];
        EXPECT_THROW(Ome::Image<>(&image, Value(), 1), std::bad_cast) << attribute;
        // The failed construction leaves the text as it was read, so the document still shows what
        // was wrong.
        EXPECT_EQ(image[""]["ome:Pixels"]["PhysicalSizeX"], Value(attribute));

        // Once the text is a finite number, the same node can be bound, and binding turns "0.25"
        // into the double 0.25 in the tree.
        image[""]["ome:Pixels"]["PhysicalSizeX"] = "0.25";
        EXPECT_NO_THROW(Ome::Image<>(&image, Value(), 1));
        EXPECT_EQ(image[""]["ome:Pixels"]["PhysicalSizeX"], Value(0.25));
    }
}

TEST(ValueChecks, NullFailsEveryPredicateAndPassesEveryCheck)
{
    // Each rule is run on null through both forms: the predicate answers false, the check does not
    // throw, and the value stays null, with no default put in its place.
    for (const Rule* rule : {&positive_int, &non_negative_int, &positive_float, &percent_fraction, &units_length,
                             &units_time, &units_power, &timestamp, &uuid})
        expect_case({rule, Value(), false, Value()});
    Value null;
    EXPECT_NO_THROW(Ome::check_uuid(null));
    EXPECT_TRUE(null.is_null());
}

TEST(ValueChecks, UnitSymbols)
{
    // Symbols are matched byte for byte. The micro sign (C2 B5) passes where the Greek mu that
    // looks like it (CE BC) does not, and case and blanks count: "Mm" passes, "M" and "ms " fail.
    // The text of s and a zero byte is built with its length of 2, because a comparison that
    // stopped at the zero byte would take it for the valid "s".
    const Case cases[] = {
        {&units_length, Value("\xC2\xB5m"), true, Value("\xC2\xB5m")},      // micro sign
        {&units_length, Value("\xCE\xBCm"), false, Value("\xCE\xBCm")},     // Greek mu
        {&units_length, Value("um"), false, Value("um")},
        {&units_length, Value("\xE2\x84\xAB"), true, Value("\xE2\x84\xAB")},  // angstrom sign
        {&units_length, Value("\xC3\x85"), false, Value("\xC3\x85")},       // A with ring
        {&units_length, Value("M"), false, Value("M")},
        {&units_length, Value("Mm"), true, Value("Mm")},
        {&units_length, Value("reference frame"), true, Value("reference frame")},
        {&units_length, Value("pixel"), true, Value("pixel")},
        {&units_length, Value("Pixel"), false, Value("Pixel")},
        {&units_length, Value("ms"), false, Value("ms")},
        {&units_length, Value(1), false, Value(1)},
        {&units_time, Value("ms"), true, Value("ms")},
        {&units_time, Value("ms "), false, Value("ms ")},
        {&units_time, Value("min"), true, Value("min")},
        {&units_time, Value("h"), true, Value("h")},
        {&units_time, Value("d"), true, Value("d")},
        {&units_time, Value("\xC2\xB5s"), true, Value("\xC2\xB5s")},
        {&units_time, Value(std::string("s\0", 2)), false, Value(std::string("s\0", 2))},
        {&units_power, Value("W"), true, Value("W")},
        {&units_power, Value("mW"), true, Value("mW")},
        {&units_power, Value("w"), false, Value("w")},
        {&units_power, Value("\xC2\xB5W"), true, Value("\xC2\xB5W")},
        {&units_power, Value(""), false, Value("")},
    };
    for (const Case& c : cases)
        expect_case(c);
}

TEST(ValueChecks, Timestamps)
{
    // A time may come without a zone, with an offset or with Z. Month 13 has the right shape but
    // names no date, and an integer is refused even if its digits read like one. No accepted text
    // is rewritten into another form.
    const Case cases[] = {
        {&timestamp, Value("2026-12-17T02:30:00"), true, Value("2026-12-17T02:30:00")},
        {&timestamp, Value("2026-12-17T02:30:00+01:00"), true, Value("2026-12-17T02:30:00+01:00")},
        {&timestamp, Value("2026-12-17T02:30:00Z"), true, Value("2026-12-17T02:30:00Z")},
        {&timestamp, Value("yesterday"), false, Value("yesterday")},
        {&timestamp, Value("2026-13-01T00:00:00"), false, Value("2026-13-01T00:00:00")},
        {&timestamp, Value(""), false, Value("")},
        {&timestamp, Value(20261217), false, Value(20261217)},
    };
    for (const Case& c : cases)
        expect_case(c);

    // The value is not const because the helper may change it, as the null below shows.
    Value when("2026-12-17T02:30:00");
    EXPECT_EQ(Ome::to_timestamp(when).date(), QDate(2026, 12, 17));
    Value null;
    EXPECT_FALSE(Ome::to_timestamp(null).isValid());
    EXPECT_EQ(null, Value("")) << "the helper reads through as_string";
}

TEST(ValueChecks, Uuids)
{
    // The 36 characters of a UUID without its prefix. Dropping the first of them below leaves 35,
    // which is refused.
    const std::string text = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // The rule skips the first nine characters without comparing them: "123456789" passes in place
    // of "urn:uuid:". A text of exactly nine characters leaves nothing to read as a UUID and is
    // refused.
    const Case cases[] = {
        {&uuid, Value("urn:uuid:" + text), true, Value("urn:uuid:" + text)},
        {&uuid, Value("123456789" + text), true, Value("123456789" + text)},
        {&uuid, Value("urn:uuid:" + text.substr(1)), false, Value("urn:uuid:" + text.substr(1))},
        {&uuid, Value("urn:uuid:00000000-0000-0000-0000-000000000000"), false,
         Value("urn:uuid:00000000-0000-0000-0000-000000000000")},
        {&uuid, Value("urn:uuid:"), false, Value("urn:uuid:")},
        {&uuid, Value(7), false, Value(7)},
    };
    for (const Case& c : cases)
        expect_case(c);

    // These seven characters are fewer than the nine to be skipped, so both forms throw
    // out_of_range. Even the predicate throws here instead of answering false, which a caller has
    // to allow for.
    Value short_text("urn:uui");
    EXPECT_THROW(Ome::is_uuid(short_text), std::out_of_range);
    EXPECT_THROW(Ome::check_uuid(short_text), std::out_of_range);

    QUuid id = QUuid::createUuid();
    std::string attribute = Ome::set_uuid(id);
    // Nine characters of prefix and 36 of UUID make 45.
    EXPECT_EQ(attribute.size(), 45u);
    EXPECT_EQ(attribute.substr(0, 9), "urn:uuid:");
    // A value built straight from the QUuid, the text from set_uuid and the value that set_uuid
    // fills must all agree, and to_uuid must lead back to the same id.
    Value member(id);
    EXPECT_EQ(member, Value(attribute));
    EXPECT_NO_THROW(Ome::check_uuid(member));
    EXPECT_EQ(Ome::to_uuid(member), id);
    Value stored;
    Ome::set_uuid(stored, id);
    EXPECT_EQ(stored, member);
}

TEST(ValueChecks, MemberStyleQueriesAgreeWithThePredicates)
{
    Value five(5);
    // The query is not read-only: asking whether 5 is a positive float leaves 5.0 behind.
    EXPECT_TRUE(five.is<Ome::PositiveFloat>());
    EXPECT_EQ(five, Value(5.0));
    Value unit("nm");
    EXPECT_TRUE(unit.is<Ome::UnitsLength>());
    EXPECT_FALSE(unit.is<Ome::UnitsTime>());
    Value word("Other");
    EXPECT_TRUE(word.is<Ome::ContrastMethod>());
    EXPECT_TRUE(Value(1).is<int>());
    // Null is no string to the query, although a reference to a string accepts a null member.
    EXPECT_FALSE(Value().is<std::string>());
}

}  // namespace
