// The five OME word lists, the dimension-order and pixel-type conversions,
// the pixel type of a data-type code, and identifier texts.
#include <gtest/gtest.h>

#include "ZarnIo/Json.h"
#include "ZarnIo/OmeKinds.h"
#include "ZarnIo/ZarnDataTypes.h"

namespace {

using Json::Value;

// One row per word list, so that the same tests run over all five. words has count entries
// followed by a null pointer.
struct WordList {
    const char* name;
    const char* const* words;
    std::size_t count;
    // Gives the place of the matching word inside words, or the place of the closing null when
    // nothing matches; it does not return null itself.
    const char* const* (*find)(const Value&);
    bool (*is)(Value&);
    // Reports a refusal by throwing, where is returns false; the two also differ on null.
    void (*check)(Value&);
};

// The order of the rows matters: UnlistedValuesAreRefused picks them by index. The counts leave
// out the closing null.
const WordList lists[] = {
    {"illumination", Ome::illumination_type_names, 5, Ome::find_illumination_type, Ome::is_illumination_type,
     Ome::check_illumination_type},
    {"acquisition", Ome::acquisition_mode_names, 20, Ome::find_acquisition_mode, Ome::is_acquisition_mode,
     Ome::check_acquisition_mode},
    {"contrast", Ome::contrast_method_names, 9, Ome::find_contrast_method, Ome::is_contrast_method,
     Ome::check_contrast_method},
    {"order", Ome::dimension_order_names, 6, Ome::find_dimension_order, Ome::is_dimension_order,
     Ome::check_dimension_order},
    {"type", Ome::type_names, 11, Ome::find_pixel_type, Ome::is_pixel_type, Ome::check_pixel_type},
};

TEST(Enumerations, EveryListedWordIsFoundAtItsPlace)
{
    for (const WordList& list : lists) {
        SCOPED_TRACE(list.name);
        // The closing null must sit right behind the last counted word, so this also catches a
        // word added to a list without its count.
        EXPECT_EQ(list.words[list.count], nullptr);
        for (std::size_t i = 0; i < list.count; ++i) {
            Value word(list.words[i]);
            // Compares pointers and not texts, so the word must be found at its own index.
            EXPECT_EQ(list.find(word), list.words + i);
            EXPECT_TRUE(list.is(word));
            EXPECT_NO_THROW(list.check(word));
        }
        Value null;
        EXPECT_EQ(list.find(null), list.words + list.count);
        EXPECT_FALSE(list.is(null));
        // A null value passes check although is says it is not a listed word, so check must not be
        // replaced by is plus a throw.
        EXPECT_NO_THROW(list.check(null));
    }
}

TEST(Enumerations, UnlistedValuesAreRefused)
{
    struct Case {
        const WordList* list;
        Value value;
        bool listed;
    };
    const WordList& illumination = lists[0];
    const WordList& acquisition = lists[1];
    const WordList& contrast = lists[2];
    const WordList& order = lists[3];
    const WordList& type = lists[4];
    // Matching is exact: letter case, a trailing blank and the empty string all count. A number or
    // an array is refused like an unknown word, even an array that holds a listed one.
    const Case cases[] = {
        {&illumination, Value("Other"), true},
        {&acquisition, Value("Other"), true},
        {&contrast, Value("Other"), true},
        {&illumination, Value("Confocal"), false},
        {&acquisition, Value("WideField"), true},
        {&acquisition, Value("widefield"), false},
        {&acquisition, Value("WideField "), false},
        {&acquisition, Value(""), false},
        {&acquisition, Value("BrightField"), false},  // added by later schema editions
        {&type, Value("bit"), true},
        {&type, Value("uint64"), false},
        {&type, Value(4), false},
        {&order, Value("XYZ"), false},
        {&order, Value(3), false},
        {&order, Value(Json::List{Value("XYZCT")}), false},
    };
    for (const Case& c : cases) {
        // Values that are not strings have no text to show and appear as "?".
        SCOPED_TRACE(std::string(c.list->name) + " " + (c.value.if_string() ? *c.value.if_string() : "?"));
        // is and check take a non-const reference while the case is const, so they work on a copy,
        // which is compared with the original at the end.
        Value v = c.value;
        EXPECT_EQ(c.list->is(v), c.listed);
        // Dereferencing is valid for unlisted values too, since find then points at the closing
        // null.
        EXPECT_EQ(*c.list->find(v) != nullptr, c.listed);
        if (c.listed) {
            EXPECT_NO_THROW(c.list->check(v));
        } else {
            EXPECT_THROW(c.list->check(v), std::bad_cast);
        }
        EXPECT_EQ(v, c.value) << "never changed";
    }
}

TEST(Enumerations, OrdersAndTypesConvertBothWays)
{
    EXPECT_STREQ(Ome::word(Ome::XYZTC), "XYZTC");
    EXPECT_EQ(Ome::word_string(Ome::XYZCT), "XYZCT");
    EXPECT_EQ(Ome::json_value(Ome::XYZTC), Value("XYZTC"));
    EXPECT_STREQ(Ome::word(Ome::type_bit), "bit");
    EXPECT_EQ(Ome::json_value(Ome::type_double_complex), Value("double-complex"));

    // Six orders are numbered from 0, so -1 and 6 lie just outside the range on either side.
    for (int bad : {-1, 6, 1000})
        EXPECT_THROW(Ome::word(Ome::DimensionOrder(bad)), std::invalid_argument) << bad;
    // The same bounds for the eleven types, this time through json_value.
    for (int bad : {-1, 11})
        EXPECT_THROW(Ome::json_value(Ome::Type(bad)), std::invalid_argument) << bad;

    EXPECT_EQ(Ome::type_of(Value("uint16")), Ome::type_uint16);
    // The way back does not throw: null, a number and a word in the wrong case all give -1, which
    // a caller has to test for before using the result.
    EXPECT_EQ(Ome::type_of(Value()), -1);
    EXPECT_EQ(Ome::type_of(Value(5)), -1);
    EXPECT_EQ(Ome::type_of(Value("UINT16")), -1);
    EXPECT_EQ(Ome::dimension_order_of(Value("XYTZC")), Ome::XYTZC);
    EXPECT_EQ(Ome::dimension_order_of(Value("xytzc")), -1);
}

TEST(Enumerations, PixelTypeOfADataTypeCode)
{
    const std::pair<int, Ome::Type> table[] = {
        {ZARN_DT_UINT8, Ome::type_uint8},     {ZARN_DT_INT8, Ome::type_int8},
        {ZARN_DT_UINT16, Ome::type_uint16},   {ZARN_DT_INT16, Ome::type_int16},
        {ZARN_DT_UINT32, Ome::type_uint32},   {ZARN_DT_INT32, Ome::type_int32},
        {ZARN_DT_SINGLE, Ome::type_float},    {ZARN_DT_DOUBLE, Ome::type_double},
        {0x40000040, Ome::type_complex},      {0x40000080, Ome::type_double_complex},
    };
    for (const auto& [code, type] : table)
        EXPECT_EQ(Ome::get_type(code), type) << std::hex << code;
    // The last code is written as unsigned and converted because 0x80000001 does not fit a 32-bit
    // int.
    for (int code : {0, 0x1000, 0x2000, 0x10000, 0x40000001, int(0x80000001u)}) {
        try {
            // The result is dropped; only the exception and its exact message matter, and
            // returning normally is recorded as a failure.
            Ome::get_type(code);
            ADD_FAILURE() << std::hex << code;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Unsupported data type");
        }
    }
}

TEST(Enumerations, IdentifierTexts)
{
    EXPECT_EQ(Value(Ome::Id("Image", 3)), Value("Image:3"));
    EXPECT_EQ(Value(Ome::Id("Channel", 12)), Value("Channel:12"));
    // Number 0 gives null instead of "Channel:0".
    EXPECT_EQ(Value(Ome::Id("Channel", 0)), Value());
    // The largest 32-bit unsigned number must come out in full and not as -1.
    EXPECT_EQ(Value(Ome::Id("Pixels", 4294967295u)), Value("Pixels:4294967295"));
}

}  // namespace
