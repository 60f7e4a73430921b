// Single values to text and back: which codes each direction accepts, what
// unreadable text gives, and the round trip of every element type.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "ZarnIo/ZarnPropXml.h"
#include "tests/prop/support/prop_support.h"
#include "tests/propxml/support/random_values.h"

namespace {

// Checks the conversion of one value to text and back. Codes with no text form have to throw in
// either direction, whereas text that cannot be read quietly gives the zero of the wanted type. A
// loop with a fixed seed then sends random scalars of each supported code through zarn_val2string
// and zarn_string2val and expects the same value.
TEST(SingleValue, RefusesCodesWithoutText)
{
    ZPropstruct members;
    members["a"] = ZProp(1.0);
    const ZProp refused_values[] = {
        ZProp(), ZProp(members), ZProp(ZProparray<ZProp>(1, 3)), ZProp(ZProparray<ZPropstruct>(1, 2)),
        ZProp(_s_zarn_RGB{1, 2, 3}),
    };
    for (const ZProp& value : refused_values) {
        EXPECT_EQ(zarn_message([&] { zarn_val2string(value); }), "Conversion of unknown type to string!")
            << value.get_id();
    }
    // The text "1" would be readable as a plain int32, so it is the code that causes the refusal:
    // an array code is turned down even when its element type has a text form.
    const int refused_codes[] = {0,
                                 ZARN_DT_RGB,
                                 ZARN_DT_RGB_PACKED,
                                 ZARN_DT_CELL,
                                 ZARN_DT_STRUCT,
                                 ZARN_DT_COMPLEX | ZARN_DT_LOGICAL,
                                 ZARN_DT_ARRAY | ZARN_DT_INT32,
                                 ZARN_DT_ARRAY | ZARN_DT_CHAR,
                                 0x100,
                                 -1};
    for (int code : refused_codes) {
        EXPECT_EQ(zarn_message([&] { zarn_string2val("1", code); }), "Conversion of string to invalid type!")
            << code;
    }
}

TEST(SingleValue, UnreadableTextGivesZero)
{
    for (int code : value_text_codes) {
        // Empty text is a valid string rather than an unreadable one, so this type is checked on
        // its own below.
        if (code == ZARN_DT_CHAR)
            continue;
        const ZProp value = zarn_string2val("", code);
        EXPECT_EQ(value.get_id(), code);
        EXPECT_EQ(zarn_val2string(value), code & ZARN_DT_COMPLEX ? "(0,0)" : "0") << code;
    }
    EXPECT_TRUE(zarn_string2val("Infinite", ZARN_DT_DOUBLE) == ZProp(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(zarn_string2val("word", ZARN_DT_DOUBLE) == ZProp(0.0));
    EXPECT_TRUE(zarn_string2val("1 2", ZARN_DT_COMPLEX | ZARN_DT_SINGLE) == ZProp(std::complex<float>()));
    // Only the first number counts here, while the complex text above fails as a whole for lack of
    // parentheses and gives (0,0).
    EXPECT_TRUE(zarn_string2val("12 34 56", ZARN_DT_INT32) == ZProp(12));
    EXPECT_TRUE(zarn_string2val(" a  b ", ZARN_DT_CHAR) == ZProp(ZPropstring(u" a  b ")));
    EXPECT_TRUE(zarn_string2val("", ZARN_DT_CHAR) == ZProp(ZPropstring()));
}

// As every other text conversion, the value text drops a lone surrogate
// (only the XML export, whose "size" would still count it, refuses it).
TEST(SingleValue, LoneSurrogatesAreDropped)
{
    // One unpaired high and one unpaired low surrogate, so that both kinds are seen to vanish.
    const std::u16string text = u"a" + std::u16string(1, char16_t(0xD800)) + u"b" + char16_t(0xDFFF);
    EXPECT_EQ(zarn_val2string(ZProp(ZPropstring(text))), "ab");
}

TEST(SingleValue, EveryTypeRoundTrips)
{
    std::mt19937_64 rng(7102);
    for (int round = 0; round < 500; ++round) {
        for (int code : value_text_codes) {
            const ZProp value = random_scalar(code, rng);
            ASSERT_EQ(value.get_id(), code);
            const std::string text = zarn_val2string(value);
            const ZProp back = zarn_string2val(text, code);
            ASSERT_TRUE(back == value) << code << ": " << text << " came back as " << zarn_val2string(back);
        }
    }
}

}  // namespace
