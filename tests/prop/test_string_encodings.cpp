// Property strings convert between UTF-16 and their three narrow encodings,
// refuse unknown encodings and code pages, drop (or, strictly, refuse) what
// cannot be converted, and count UTF-16 units.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/prop/codepage.h"

namespace {

std::string invalid_argument_text(const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

const auto bad_encoding = static_cast<ZPropstring::encoding>(3);

// Installs a code-page source for one test.
class CodepageScope {
public:
    explicit CodepageScope(Zarn::CodepageSource source) : previous_(Zarn::set_codepage_source(source)) {}
    ~CodepageScope() { Zarn::set_codepage_source(previous_); }

private:
    Zarn::CodepageSource previous_;
};

unsigned oem_437() { return 437; }
unsigned ansi_1252() { return 1252; }
unsigned shift_jis() { return 932; }

TEST(StringEncodings, EmptyTextInEveryEncoding)
{
    for (auto enc : {ZPropstring::utf8, ZPropstring::system_codepage, ZPropstring::windows_1252}) {
        ZPropstring s(u"old");
        s.from("", enc);
        EXPECT_TRUE(s.empty());
        s.from("abc", enc, 0);
        EXPECT_TRUE(s.empty());
        EXPECT_EQ(ZPropstring().to(enc), "");
    }
}

TEST(StringEncodings, ConversionTable)
{
    struct Case {
        std::u16string text;
        ZPropstring::encoding enc;
        std::string narrow;
    };
    const Case cases[] = {
        {u"\u00e9", ZPropstring::utf8, "\xc3\xa9"},
        {u"\u00e9", ZPropstring::windows_1252, "\xe9"},
        {u"\u00e9", ZPropstring::system_codepage, "\xc3\xa9"},
        {u"\u20ac", ZPropstring::windows_1252, "\x80"},
        {u"\U0001F600", ZPropstring::utf8, "\xf0\x9f\x98\x80"},
        {u"\U0001F600", ZPropstring::system_codepage, "\xf0\x9f\x98\x80"},
        {u"\u4e2d", ZPropstring::windows_1252, ""},  // not representable: dropped
    };
    for (const Case& c : cases) {
        const ZPropstring s(c.text);
        EXPECT_EQ(s.to(c.enc), c.narrow) << int(c.enc);
        EXPECT_EQ(s.size_in(c.enc), c.narrow.size()) << int(c.enc);
        if (!c.narrow.empty()) {
            EXPECT_EQ(ZPropstring(c.narrow, c.enc), c.text) << int(c.enc);
        }
    }
}

TEST(StringEncodings, InvalidInputIsDropped)
{
    EXPECT_EQ(ZPropstring("a\xff" "b", ZPropstring::utf8), u"ab");
    EXPECT_EQ(ZPropstring("a\xff" "b", ZPropstring::system_codepage), u"ab");
    std::u16string lone_surrogate = u"x";
    lone_surrogate.push_back(char16_t(0xDC00));
    EXPECT_EQ(ZPropstring(lone_surrogate).to(ZPropstring::utf8), "x");
    std::wstring bad_wide = L"a";
    bad_wide.push_back(wchar_t(0x110000));
    EXPECT_EQ(ZPropstring(bad_wide), u"a");
}

TEST(StringEncodings, StrictConversionsRefuseInsteadOfDropping)
{
    const std::string refused = "Text cannot be converted without loss";
    ZPropstring s(u"kept");
    EXPECT_EQ(invalid_argument_text([&] { s.from_strict("a\xff" "b", ZPropstring::utf8); }), refused);
    EXPECT_EQ(s, u"kept");
    EXPECT_EQ(invalid_argument_text([&] { ZPropstring(u"\u4e2d").to_strict(ZPropstring::windows_1252); }),
              refused);
    std::u16string lone = u"x";
    lone.push_back(char16_t(0xD800));
    EXPECT_EQ(invalid_argument_text([&] { ZPropstring(lone).to_strict(ZPropstring::system_codepage); }),
              refused);
    EXPECT_EQ(ZPropstring(u"caf\u00e9").to_strict(ZPropstring::system_codepage), "caf\xc3\xa9");
    EXPECT_EQ(s.from_strict("caf\xc3\xa9", ZPropstring::utf8), u"caf\u00e9");
}

TEST(StringEncodings, UnknownEncodingKeepsTheTarget)
{
    const std::string message = "Unknown encoding '3' found";
    ZPropstring s(u"before");
    EXPECT_EQ(invalid_argument_text([&] { s.from("x", bad_encoding); }), message);
    EXPECT_EQ(s, u"before");
    std::string out = "out";
    EXPECT_EQ(invalid_argument_text([&] { s.to(out, bad_encoding); }), message);
    EXPECT_EQ(out, "out");
    EXPECT_EQ(invalid_argument_text([&] { ZPropstring::length_of("x", static_cast<ZPropstring::encoding>(-1), 1); }),
              "Unknown encoding '-1' found");
}

TEST(StringEncodings, CodepageSourceDecidesEncodingOne)
{
    {
        CodepageScope oem(oem_437);
        EXPECT_EQ(invalid_argument_text([] { ZPropstring("x", ZPropstring::system_codepage); }),
                  "Unknown codepage 437");
        EXPECT_EQ(invalid_argument_text([] { ZPropstring(u"x").to(ZPropstring::system_codepage); }),
                  "Unknown codepage 437");
        EXPECT_EQ(ZPropstring(u"x").to(ZPropstring::utf8), "x") << "other encodings are unaffected";
    }
    {
        CodepageScope ansi(ansi_1252);
        EXPECT_EQ(ZPropstring(u"\u00e9").to(ZPropstring::system_codepage), "\xe9");
        ZPropstring s;
        s = "\xe9";
        EXPECT_EQ(s, u"\u00e9");
        EXPECT_TRUE(s == "\xe9");
        EXPECT_EQ(std::string(s), "\xe9");
    }
    {
        CodepageScope japanese(shift_jis);
        EXPECT_EQ(ZPropstring("\x82\xa0", ZPropstring::system_codepage), u"\u3042");
    }
    EXPECT_EQ(Zarn::current_codepage(), 65001u);
}

TEST(StringEncodings, CodepageTable)
{
    EXPECT_STREQ(Zarn::codepage_charset_name(949), "KS_C_5601-1987");
    EXPECT_STREQ(Zarn::codepage_charset_name(54936), "GB18030");
    EXPECT_STREQ(Zarn::codepage_charset_name(65001), "UTF-8");
    EXPECT_EQ(invalid_argument_text([] { Zarn::codepage_charset_name(850); }), "Unknown codepage 850");
}

TEST(StringEncodings, LengthsCountUtf16Units)
{
    EXPECT_EQ(ZPropstring::length_of("\xc3\xa9", ZPropstring::utf8, 0xFFFFFFFF), 1u);
    EXPECT_EQ(ZPropstring::length_of("\xf0\x9f\x98\x80", ZPropstring::utf8, 4), 2u);
    EXPECT_EQ(ZPropstring::length_of("a\0b", ZPropstring::utf8, 3), 3u) << "a length takes zero bytes too";
    EXPECT_EQ(ZPropstring::length_of("a\0b", ZPropstring::utf8, 0xFFFFFFFF), 1u);

    ZPropstring with_zero(std::u16string(u"ab\0cd", 5));
    EXPECT_EQ(with_zero.size_in(ZPropstring::utf8), 2u) << "size_in stops at the first zero unit";
    EXPECT_EQ(with_zero.to(ZPropstring::utf8).size(), 5u);
    EXPECT_EQ(ZPropstring::size_in(u"\U0001F600x", ZPropstring::utf8, 2), 4u);
}

TEST(StringEncodings, CopyIntoACallersBuffer)
{
    const ZPropstring s(u"\u00e9t\u00e9");  // five UTF-8 bytes
    unsigned size = 0;
    EXPECT_FALSE(s.to(nullptr, size, ZPropstring::utf8));
    EXPECT_EQ(size, 5u);

    char buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    size = 5;
    EXPECT_FALSE(s.to(buffer, size, ZPropstring::utf8));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(buffer[0], '#');

    size = 6;
    EXPECT_TRUE(s.to(buffer, size, ZPropstring::utf8));
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::string(buffer, 5), "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(buffer[5], '#') << "no terminating zero is written";
}

TEST(StringEncodings, Comparisons)
{
    const ZPropstring ab(u"ab");
    EXPECT_TRUE(ab == u"ab");
    EXPECT_FALSE(ab == u"abc");
    EXPECT_FALSE(ab == u"a");
    EXPECT_TRUE(ab == L"ab");
    EXPECT_FALSE(ab == std::wstring(L"abc"));
    EXPECT_FALSE(ab == L"a");
    EXPECT_TRUE(ab == "ab");
    EXPECT_FALSE(ab == std::string("abc"));
    EXPECT_TRUE(ZPropstring(L"\U0001F600") == u"\U0001F600") << "UTF-32 becomes a surrogate pair";
    EXPECT_EQ(ZPropstring(L"\U0001F600").size(), 2u);
}

TEST(StringEncodings, ValidUtf8RoundTripsExactly)
{
    // Every scalar value class: ASCII, two, three and four bytes, the
    // surrogate neighbours and the last code point.
    std::u32string code_points = U"\u0001\u007f\u0080\u07ff\u0800\ud7ff\ue000\uffff\U00010000\U0010ffff";
    for (char32_t cp = 0x20; cp < 0x3000; cp += 7)
        code_points.push_back(cp);
    std::wstring wide(code_points.begin(), code_points.end());
    const ZPropstring s(wide);
    for (auto enc : {ZPropstring::utf8, ZPropstring::system_codepage}) {
        const std::string narrow = s.to(enc);
        EXPECT_EQ(ZPropstring(narrow, enc), s);
        EXPECT_EQ(ZPropstring(narrow, enc).to(enc), narrow);
        EXPECT_EQ(ZPropstring::length_of(narrow.c_str(), enc, unsigned(narrow.size())), s.size());
    }
}

}  // namespace
