// Typed references check their member at construction and on assignment,
// apply defaults, and tell their listener once per real change.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <limits>
#include <vector>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonReference.h"
#include "ZarnIo/OmeKinds.h"
#include "../json/support/json_text.h"

namespace {

using Json::Value;
using zarn_test::json_text;

template <class K>
using Signaling = Json::TypedReference<K, Json::SignalingReference>;
template <class K>
using Plain = Json::TypedReference<K, Json::PlainReference>;

// Keeps what it was told in the order of arrival, so a test can compare the number of calls as
// well as their contents.
template <class Content>
struct Recorder : Json::ChangeListener<Content> {
    std::vector<Content> seen;
    void changed(const Content& content) override { seen.push_back(content); }
};

TEST(TypedReference, DefaultsFillOnlyNullMembers)
{
    Value x;
    // The default is written into the bound value itself, not merely returned when the reference
    // is read.
    Signaling<std::string> with_default(&x, Value("x"));
    EXPECT_EQ(x, Value("x"));

    Value y("y");
    Signaling<std::string> kept(&y, Value("x"));
    EXPECT_EQ(y, Value("y"));

    // XML carries no kinds: a text member read back as a number or a bool
    // becomes the text the writer gave it.
    Value number(3);
    Signaling<std::string> text_of_number(&number, Value("x"));
    EXPECT_EQ(number, Value("3"));
    Value truth(true);
    Signaling<std::string> text_of_bool(&truth);
    EXPECT_EQ(truth, Value("true"));
    // The text keeps its ".0", so a whole double does not turn into the text of an integer.
    Value whole(2.0);
    Signaling<std::string> text_of_double(&whole);
    EXPECT_EQ(whole, Value("2.0"));
    // Infinity gets no text here. It is not null either, so the default does not step in and
    // binding fails.
    Value infinite(std::numeric_limits<double>::infinity());
    EXPECT_THROW(Signaling<std::string>(&infinite, Value("x")), std::bad_cast);
    Value list(Json::List{Value(1)});
    EXPECT_THROW(Signaling<std::string>{&list}, std::bad_cast);

    // Leading zeros are read as decimal: "0042" gives 42, where an octal reading would give 34.
    Value number_text("0042");
    Signaling<int> as_int(&number_text);
    EXPECT_EQ(number_text, Value(42));
    Value not_a_number("4x");
    EXPECT_THROW(Signaling<double>{&not_a_number}, std::bad_cast);

    Value object;
    // Binding alone leaves a null member null; only the call of as_object turns it into an empty
    // object.
    Signaling<Json::Object> null_object(&object);
    EXPECT_TRUE(object.is_null());
    null_object.as_object();
    EXPECT_EQ(object, Value(Json::Object()));

    // The default is stored first and checked afterwards, so a caller that catches the exception
    // finds 0 in a member that was null before.
    Value refused_default;
    EXPECT_THROW(Signaling<Ome::PositiveInt>(&refused_default, Value(0)), std::bad_cast);
    EXPECT_EQ(refused_default, Value(0)) << "the default stays stored";
}

TEST(TypedReference, AssignmentChecksAndKeepsTheOldValueOnRefusal)
{
    Value member;
    Plain<Ome::PositiveInt> size(&member);
    size = Value(5);
    EXPECT_EQ(member, Value(5));
    EXPECT_THROW(size = Value(0), std::bad_cast);
    EXPECT_EQ(member, Value(5));
    // A double is refused even when it is whole: this rule does not convert 5.0 to 5.
    EXPECT_THROW(size = Value(5.0), std::bad_cast);
    // Null passes the check and so serves to clear the member.
    size = Value();
    EXPECT_TRUE(member.is_null());
}

TEST(TypedReference, ConvertingRulesWorkOnACopyOfTheNewValue)
{
    Value member;
    Signaling<Ome::PositiveFloat> length(&member);
    const Value two(2);
    // The rule turns the integer 2 into 2.0, and it may do so only on a private copy, because the
    // source is const and belongs to the caller.
    length = two;
    EXPECT_EQ(two, Value(2)) << "the caller's value is not converted";
    EXPECT_EQ(member, Value(2.0));

    Value refused(-1);
    EXPECT_THROW(length = refused, std::bad_cast);
    EXPECT_EQ(refused, Value(-1));
    EXPECT_EQ(member, Value(2.0));

    // Binding differs from assignment: the member itself is the value being checked, so 4 becomes
    // 4.0 where it lies.
    Value at_construction(4);
    Signaling<Ome::PositiveFloat> converted(&at_construction);
    EXPECT_EQ(at_construction, Value(4.0)) << "a bound member is converted in place";
}

TEST(TypedReference, ListenerHearsEachRealChangeOnce)
{
    Value name;
    Signaling<std::string> ref(&name);
    auto recorder = boost::make_shared<Recorder<std::string>>();
    ref.set_listener(recorder);
    ref = Value("a");
    ref = Value("a");
    ref = Value("b");
    EXPECT_EQ(recorder->seen, (std::vector<std::string>{"a", "b"}));
    EXPECT_THROW(ref = Value(Json::List{}), std::bad_cast);
    EXPECT_EQ(recorder->seen.size(), 2u) << "a refused value is not reported";
    // The number is converted before it is stored and reported, so the listener hears the text
    // "1".
    ref = Value(1);
    EXPECT_EQ(name, Value("1"));
    EXPECT_EQ(recorder->seen.back(), "1");

    Value number(1.0);
    Signaling<double> real(&number);
    // A reference to a double reports the whole Value, which lets the listener tell 1 from 1.0.
    auto values = boost::make_shared<Recorder<Value>>();
    real.set_listener(values);
    real = Value(1);  // another kind counts as a change
    real = Value(1);
    ASSERT_EQ(values->seen.size(), 1u);
    EXPECT_EQ(values->seen[0], Value(1));

    Value order;
    Signaling<Ome::DimensionOrder> dimension_order(&order);
    auto orders = boost::make_shared<Recorder<Ome::DimensionOrder>>();
    dimension_order.set_listener(orders);
    dimension_order = Value("XYCZT");
    // Clearing is a change too. A null order has no enumerator, so the listener receives -1 in its
    // place.
    dimension_order = Value();
    EXPECT_EQ(orders->seen, (std::vector<Ome::DimensionOrder>{Ome::XYCZT, Ome::DimensionOrder(-1)}));

    Value plain_member;
    Plain<std::string> plain(&plain_member);
    plain = Value("p");
    EXPECT_EQ(plain_member, Value("p"));
}

TEST(TypedReference, CopiesShareTheMemberAndTheListener)
{
    Value member;
    Signaling<std::string> first(&member);
    auto recorder = boost::make_shared<Recorder<std::string>>();
    first.set_listener(recorder);
    // The copy is made after the listener was set. A change through it must reach the recorder
    // exactly once, not once for each reference.
    Signaling<std::string> second(first);
    second = Value("via copy");
    EXPECT_EQ(*first, Value("via copy"));
    EXPECT_EQ(recorder->seen.size(), 1u);

    Value other("other");
    Signaling<std::string> third(&other);
    third = first;  // assigns the value; the binding stays
    EXPECT_EQ(third.target(), &other);
    EXPECT_EQ(other, Value("via copy"));
}

TEST(TypedReference, AssigningAMemberOfItsOwnTarget)
{
    Value tree;
    tree["a"]["b"] = 1;
    Signaling<Json::Object> top(&tree);
    // The source lies inside the value being replaced. Its content must be secured before the old
    // tree is released, or the assignment would read freed memory; {"a":{"b":1}} has to end as
    // {"b":1}.
    top = tree["a"];
    EXPECT_EQ(json_text(tree), "{\"b\":1}");
}

}  // namespace
