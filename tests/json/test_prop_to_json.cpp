// Property trees come out as JSON by the conversion table: integers range
// checked, arrays nested by their extents above 1, structs as key-ordered
// objects; types without a JSON form are refused by name.
#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <string>
#include <typeinfo>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonProp.h"
#include "ZarnIo/JsonWriter.h"
#include "ZarnIo/ZProp.h"
#include "ZarnIo/ZarnError.h"
#include "support/json_text.h"

namespace {

using Json::List;
using Json::Object;
using Json::Value;
using zarn_test::json_text;

// Builds a property from a flat element list plus a shape. The extents passed by these tests
// multiply out to the number of elements, such as {2, 1, 3} for six.
template <class T>
ZProp array_of(std::vector<unsigned> extents, std::vector<T> elements)
{
    ZProparray<T> a;
    // The cast selects the std::vector base, so this assignment only fills the flat storage. The
    // shape has to come after it, from set_size.
    static_cast<std::vector<T>&>(a) = elements;
    a.set_size(extents, ZProparrayBase::keep_count);
    return ZProp(a);
}

TEST(PropToJson, ConversionTable)
{
    // The members go in as b, then a. The expected text has a first, so it shows that the output
    // is ordered by key and not by insertion.
    ZPropstruct ba;
    ba.push_back({"b", ZProp(int(1))});
    ba.push_back({"a", ZProp("x")});
    // Two cells of different types: each element must be converted by its own type, giving a list
    // that mixes a string and a number.
    ZProparray<ZProp> cells(2);
    cells(0) = ZProp("s");
    cells(1) = ZProp(int(3));
    struct Case {
        const char* what;
        ZProp property;
        const char* json;
    };
    // The array rows fix the nesting. The first extent runs fastest and ends up innermost, so 1 to
    // 6 with extents {2, 3} becomes three lists of two. An extent of 1 adds no level, yet a 1 by 1
    // array still comes out as a list, [0.5]. The float 0.1f prints the digits of its exact value
    // widened to double, hence 0.10000000149011612.
    const Case cases[] = {
        {"uint8", ZProp((unsigned char)255), "255"},
        {"int8", ZProp(char(-128)), "-128"},
        {"uint16", ZProp((unsigned short)65535), "65535"},
        {"int16", ZProp(short(-32768)), "-32768"},
        {"uint32", ZProp(2147483647u), "2147483647"},
        {"int32", ZProp(int(-5)), "-5"},
        {"uint64", ZProp(uint64_t(7)), "7"},
        {"int64", ZProp(int64_t(-5)), "-5"},
        {"single widened", ZProp(0.1f), "0.10000000149011612"},
        {"double", ZProp(2.0), "2.0"},
        {"logical", ZProp(true), "true"},
        {"text", ZProp(ZPropstring(u"\u00e9")), "\"\xc3\xa9\""},
        {"struct in key order", ZProp(ba), "{\"a\":\"x\",\"b\":1}"},
        {"cells", ZProp(cells), "[\"s\",3]"},
        {"2 by 3", array_of<int>({2, 3}, {1, 2, 3, 4, 5, 6}), "[[1,2],[3,4],[5,6]]"},
        {"2 by 1 by 3", array_of<int>({2, 1, 3}, {1, 2, 3, 4, 5, 6}), "[[1,2],[3,4],[5,6]]"},
        {"1 by 5", array_of<double>({1, 5}, {1, 2, 3, 4, 5}), "[1.0,2.0,3.0,4.0,5.0]"},
        {"5 by 1", array_of<double>({5, 1}, {1, 2, 3, 4, 5}), "[1.0,2.0,3.0,4.0,5.0]"},
        {"1 by 1", array_of<float>({1, 1}, {0.5f}), "[0.5]"},
        {"empty", ZProp(ZProparray<double>(0, 0)), "[]"},
        {"logical array", array_of<bool>({1, 3}, {true, false, true}), "[true,false,true]"},
        {"text array", array_of<ZPropstring>({2}, {u"a", u"b"}), "[\"a\",\"b\"]"},
        {"uint64 array", array_of<uint64_t>({2}, {0, 2147483647}), "[0,2147483647]"},
        {"struct array", array_of<ZPropstruct>({2}, {ba, ZPropstruct()}), "[{\"a\":\"x\",\"b\":1},{}]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json_text(Json::get_value(c.property)), c.json) << c.what;
}

// Two kinds of refusal are told apart here: a number outside the 32-bit signed range is a bad
// cast, while a type without a JSON form is an invalid_argument.
TEST(PropToJson, RefusalsAndRanges)
{
    struct Case {
        const char* what;
        ZProp property;
        const char* type;  // "" for bad cast
    };
    // The complex number sits inside a struct, so its refusal has to come through the conversion
    // of the enclosing object.
    ZPropstruct holds_complex;
    holds_complex.push_back({"z", ZProp(std::complex<float>(1, 2))});
    // The 64-bit rows lie just outside the limits: 2147483648 is one above the largest int32 and
    // -2147483649 one below the smallest. The array row has a good first element, so the range
    // check must reach the second.
    const Case cases[] = {
        {"uint32 over", ZProp(4000000000u), ""},
        {"uint64 over", ZProp(uint64_t(2147483648u)), ""},
        {"int64 below", ZProp(int64_t(-2147483649)), ""},
        {"uint32 element over", array_of<unsigned>({2}, {1, 4000000000u}), ""},
        {"empty", ZProp(), "unsupported"},
        {"complex", ZProp(std::complex<double>(1, 2)), "unsupported"},
        {"complex array", ZProp(ZProparray<std::complex<int>>(2)), "unsupported"},
        {"RGB", ZProp(_s_zarn_RGB{1, 2, 3}), "unsupported"},
        {"below a struct", ZProp(holds_complex), "unsupported"},
    };
    for (const Case& c : cases) {
        try {
            Json::get_value(c.property);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const std::bad_cast& e) {
            // Arriving here is right only for rows with an empty type. A row marked "unsupported"
            // that ends in a bad cast fails on this comparison.
            EXPECT_STREQ(c.type, "") << c.what;
            EXPECT_STREQ(e.what(), "bad cast") << c.what;
        } catch (const std::invalid_argument& e) {
            // The expected text is assembled around the type, giving "Property has unsupported
            // type". A range row that lands here fails, because its empty type leaves two adjacent
            // spaces that have to match.
            EXPECT_EQ(e.what(), std::string("Property has ") + c.type + " type") << c.what;
        }
    }
}

// Only a single struct yields parameters. An empty property, a plain number and even an array
// holding one struct give an empty object instead of an error.
TEST(PropToJson, Parameters)
{
    ZPropstruct s;
    s.push_back({"exposure", ZProp(0.25)});
    s.push_back({"binning", ZProp(int(2))});
    EXPECT_EQ(Json::get_parameters(ZProp(s)), (Object{{"binning", 2}, {"exposure", 0.25}}));
    EXPECT_TRUE(Json::get_parameters(ZProp()).empty());
    EXPECT_TRUE(Json::get_parameters(ZProp(int(1))).empty());
    EXPECT_TRUE(Json::get_parameters(ZProp(ZProparray<ZPropstruct>(1))).empty());
}

// What set_value accepts, get_value gives back.
TEST(PropToJson, BackThroughSetValue)
{
    ZPropstruct s;
    s.push_back({"grid", array_of<short>({2, 3}, {1, 2, 3, 4, 5, 6})});
    s.push_back({"name", ZProp("n")});
    ZProp p(s);
    const Value json = Json::get_value(p);
    // JSON carries neither the element type nor the storage order, so the target must already hold
    // shorts in a 2 by 3 shape. The zeros and the empty name differ from the source, so equality
    // at the end proves that both members were written.
    ZProparray<short> zeros(2, 3);
    ZPropstruct t;
    t.push_back({"grid", ZProp(zeros)});
    t.push_back({"name", ZProp("")});
    ZProp q(t);
    EXPECT_TRUE(Json::set_value(json, q));
    EXPECT_TRUE(q == p);
}

}  // namespace
