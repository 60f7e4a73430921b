// Property strings convert between UTF-16 and their three narrow encodings,
// refuse unknown encodings and code pages, drop (or, strictly, refuse) what
// cannot be converted, and count UTF-16 units.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/prop/codepage.h"

namespace {

// Gives the message of a std::invalid_argument, or an empty string if nothing was thrown.
// Exceptions of other types pass through and fail the test.
std::string invalid_argument_text(const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

// A value outside the three named encodings, used to reach the refusal branch.
const auto bad_encoding = static_cast<ZPropstring::encoding>(3);

// Installs a code-page source for one test.
class CodepageScope {
public:
    // Installing a source returns the one it replaces, which the destructor puts back. The restore
    // also happens when a test leaves early, so no code page leaks into later tests, and nested
    // scopes must end in reverse order.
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
        // Starts with text so that an empty result proves the old content was replaced.
        ZPropstring s(u"old");
        s.from("", enc);
        EXPECT_TRUE(s.empty());
        // The explicit length of 0 wins over the text that is there.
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
    // The system_codepage rows expect UTF-8 bytes, so they hold only while the current code page
    // is 65001, as it is when no CodepageScope is active.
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
        // size_in must apply the same dropping rule as the conversion: it reports 0 for the
        // Chinese character that windows_1252 lacks.
        EXPECT_EQ(s.size_in(c.enc), c.narrow.size()) << int(c.enc);
        // A dropped character cannot be recovered from the narrow text, so that row is tested in
        // one direction only.
        if (!c.narrow.empty()) {
            EXPECT_EQ(ZPropstring(c.narrow, c.enc), c.text) << int(c.enc);
        }
    }
}

TEST(StringEncodings, InvalidInputIsDropped)
{
    // The literal is split because a hex escape takes in all hex digits that follow, and b is one.
    EXPECT_EQ(ZPropstring("a\xff" "b", ZPropstring::utf8), u"ab");
    EXPECT_EQ(ZPropstring("a\xff" "b", ZPropstring::system_codepage), u"ab");
    std::u16string lone_surrogate = u"x";
    lone_surrogate.push_back(char16_t(0xDC00));
    EXPECT_EQ(ZPropstring(lone_surrogate).to(ZPropstring::utf8), "x");
    std::wstring bad_wide = L"a";
    // One past the last code point, U+10FFFF. The value fits only where wchar_t has 32 bits.
    bad_wide.push_back(wchar_t(0x110000));
    EXPECT_EQ(ZPropstring(bad_wide), u"a");
}

// Ill-formed UTF-8 is dropped by maximal subparts: each broken sequence
// alone, never the valid character after it.
TEST(StringEncodings, IllFormedUtf8DropsOnlyTheBrokenSequence)
{
    // In e4 b8 41 the first two bytes begin a three-byte character that 41 cannot continue, so
    // both go and A stays. In e4 e4 b8 ad only the first e4 is dropped, and the other three bytes
    // give U+4E2D.
    const struct {
        const char* bytes;
        std::u16string text;
    } cases[] = {
        {"\xc3\xc3\xa9", u"\u00e9"},
        {"\xe4\xb8\x41", u"A"},
        {"\xf0\x9f\x98\x41", u"A"},
        {"\xe4\xe4\xb8\xad", u"\u4e2d"},
        {"\xed\xa0\x80x", u"x"},                   // an encoded surrogate
        {"\xc0\xafy", u"y"},                         // overlong
        {"\xf4\x90\x80\x80z", u"z"},                 // beyond U+10FFFF
        {"\xe0\x80\xe2\x82\xac", u"\u20ac"},         // overlong lead, then a whole character
        {"a\x80\xbf\xf8" "b", u"ab"},
        {"\xf0\x9f\x98", u""},                        // cut off at the end
    };
    for (const auto& c : cases) {
        for (auto enc : {ZPropstring::utf8, ZPropstring::system_codepage}) {
            EXPECT_EQ(ZPropstring(c.bytes, enc), c.text) << c.bytes << " in encoding " << int(enc);
            // 0xFFFFFFFF means that the text runs to its terminating zero. The count has to leave
            // out the same broken sequences as the conversion does.
            EXPECT_EQ(ZPropstring::length_of(c.bytes, enc, 0xFFFFFFFF), c.text.size()) << c.bytes;
        }
    }
}

// Random valid UTF-8 of every length class, then damaged at random: encoding
// 0 (our decoder) and encoding 1 (the conversion library through the UTF-8
// charset) must give the same text.
TEST(StringEncodings, DamagedUtf8AgreesInBothUtf8Paths)
{
    // A fixed seed repeats the same inputs on every run, so a failure can be reproduced.
    std::mt19937 random(16);
    // Returns 0 to n - 1. n must not be 0, which is why the empty string is handled separately
    // where a position is picked.
    const auto pick = [&](unsigned n) { return unsigned(random() % n); };
    for (int round = 0; round < 100000; ++round) {
        std::u16string clean;
        for (unsigned n = pick(12); n > 0; --n) {
            // Start and span pair up by index: 0x20 to 0x7F, 0x80 to 0x7FF, 0x800 to 0xD7FF,
            // 0xE000 to 0xFFFD and 0x10000 to 0x10FFFF. The gap between the third and fourth
            // leaves out the surrogates, so the text is valid before it is damaged.
            const char32_t starts[] = {0x20, 0x80, 0x800, 0xE000, 0x10000};
            const char32_t spans[] = {0x60, 0x780, 0xD000, 0x1FFE, 0x100000};
            const unsigned k = pick(5);
            std::wstring one(1, wchar_t(starts[k] + pick(spans[k])));
            clean += ZPropstring(one);
        }
        std::string bytes = ZPropstring(clean).to(ZPropstring::utf8);
        for (unsigned damage = 1 + pick(3); damage > 0; --damage) {
            const size_t at = bytes.empty() ? 0 : pick(unsigned(bytes.size()));
            const char junk = char(pick(256));
            // Inserts a byte, overwrites one, erases one, or cuts the text off at the position. An
            // empty string can only take the insertion; the other cases leave it as it is.
            switch (pick(4)) {
            case 0: bytes.insert(bytes.begin() + long(at), junk); break;
            case 1: if (!bytes.empty()) bytes[at] = junk; break;
            case 2: if (!bytes.empty()) bytes.erase(at, 1); break;
            default: bytes.resize(at); break;
            }
        }
        const ZPropstring ours(bytes, ZPropstring::utf8);
        const ZPropstring library(bytes, ZPropstring::system_codepage);
        ASSERT_EQ(ours, library) << ::testing::PrintToString(bytes);
    }
}

// A lone surrogate is dropped alone, in every encoding and in size_in.
TEST(StringEncodings, LoneSurrogatesDropOnlyThemselves)
{
    const struct {
        std::u16string text;
        std::u16string kept;
    } cases[] = {
        {{u'x', 0xDBFF, 0xE9}, u"x\u00e9"},
        {{0xD800, u'A'}, u"A"},
        {{0xD83D, 0xD83D, 0xDE00}, u"\U0001F600"},
        {{0xDE00, 0xD83D}, u""},
        {{u'a', 0xDC00, 0xDC00, u'b'}, u"ab"},
    };
    for (const auto& c : cases) {
        for (auto enc : {ZPropstring::utf8, ZPropstring::system_codepage, ZPropstring::windows_1252}) {
            // The expected bytes come from converting the kept text, so one row serves all three
            // encodings, even where windows_1252 has no form for the character.
            const std::string expected = ZPropstring(c.kept).to(enc);
            EXPECT_EQ(ZPropstring(c.text).to(enc), expected) << int(enc);
            EXPECT_EQ(ZPropstring(c.text).size_in(enc), expected.size()) << int(enc);
        }
    }
    // Fixed bytes anchor the result, since the loop above only compares the converter with itself.
    EXPECT_EQ(ZPropstring(cases[0].text).to(ZPropstring::utf8), "x\xc3\xa9");
    EXPECT_EQ(ZPropstring(cases[0].text).to(ZPropstring::windows_1252), "x\xe9");

    // Random text with lone surrogates put in at random places converts as
    // the text without them.
    std::mt19937 random(3);
    for (int round = 0; round < 20000; ++round) {
        std::u16string clean, damaged;
        for (unsigned n = random() % 10; n > 0; --n) {
            // Covers 0xD800 to 0xDFFF, both halves of the surrogate range.
            const char16_t lone = char16_t(0xD800 + random() % 0x800);
            if (random() % 3 == 0) {
                // A high surrogate stays lone when a letter follows it; a low
                // one here never follows a high one.
                damaged += lone;
                // Without the letter, a following low surrogate could complete a pair, and the
                // unit would no longer be lone. The letter goes into both strings to keep them
                // comparable.
                if (lone < 0xDC00) {
                    damaged += u'q';
                    clean += u'q';
                }
                continue;
            }
            if (random() % 2 == 0) {
                const char16_t pair[] = {char16_t(0xD800 + random() % 0x400), char16_t(0xDC00 + random() % 0x400)};
                clean.append(pair, 2);
                damaged.append(pair, 2);
            } else {
                // The largest value is 0xD01F, below the surrogates, so this branch never adds a
                // lone one by accident.
                const char16_t unit = char16_t(0x20 + random() % 0xD000);
                clean += unit;
                damaged += unit;
            }
        }
        for (auto enc : {ZPropstring::utf8, ZPropstring::system_codepage, ZPropstring::windows_1252}) {
            const std::string expected = ZPropstring(clean).to(enc);
            ASSERT_EQ(ZPropstring(damaged).to(enc), expected) << int(enc);
            ASSERT_EQ(ZPropstring::size_in(damaged.c_str(), enc, unsigned(damaged.size())), expected.size());
        }
    }
}

TEST(StringEncodings, StrictConversionsRefuseInsteadOfDropping)
{
    const std::string refused = "Text cannot be converted without loss";
    ZPropstring s(u"kept");
    EXPECT_EQ(invalid_argument_text([&] { s.from_strict("a\xff" "b", ZPropstring::utf8); }), refused);
    // A refused from_strict leaves the previous text in place, so callers can go on using the
    // target.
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
    // The encoding is checked before the target is touched, for the string here and for the output
    // argument of to below.
    EXPECT_EQ(invalid_argument_text([&] { s.from("x", bad_encoding); }), message);
    EXPECT_EQ(s, u"before");
    std::string out = "out";
    EXPECT_EQ(invalid_argument_text([&] { s.to(out, bad_encoding); }), message);
    EXPECT_EQ(out, "out");
    // The number is printed as signed, so -1 appears as such and not as a large unsigned value.
    EXPECT_EQ(invalid_argument_text([&] { ZPropstring::length_of("x", static_cast<ZPropstring::encoding>(-1), 1); }),
              "Unknown encoding '-1' found");
}

TEST(StringEncodings, CodepageSourceDecidesEncodingOne)
{
    {
        // An unsupported page is reported when a conversion needs it, not when the source is
        // installed, and it fails in both directions.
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
        // Plain char assignment, comparison and conversion to std::string name no encoding and
        // follow the current code page. Under the default UTF-8 this lone byte would be dropped.
        s = "\xe9";
        EXPECT_EQ(s, u"\u00e9");
        EXPECT_TRUE(s == "\xe9");
        EXPECT_EQ(std::string(s), "\xe9");
    }
    {
        CodepageScope japanese(shift_jis);
        // Two bytes become one UTF-16 unit, which shows that multi-byte pages are decoded by
        // character and not by byte.
        EXPECT_EQ(ZPropstring("\x82\xa0", ZPropstring::system_codepage), u"\u3042");
    }
    // The scopes above have ended, so the original source is back, and it reports UTF-8.
    EXPECT_EQ(Zarn::current_codepage(), 65001u);
}

TEST(StringEncodings, CodepageTable)
{
    EXPECT_STREQ(Zarn::codepage_charset_name(949), "KS_C_5601-1987");
    EXPECT_STREQ(Zarn::codepage_charset_name(54936), "GB18030");
    EXPECT_STREQ(Zarn::codepage_charset_name(65001), "UTF-8");
    // An unlisted page throws, so callers do not have to test the returned name.
    EXPECT_EQ(invalid_argument_text([] { Zarn::codepage_charset_name(850); }), "Unknown codepage 850");
}

TEST(StringEncodings, LengthsCountUtf16Units)
{
    EXPECT_EQ(ZPropstring::length_of("\xc3\xa9", ZPropstring::utf8, 0xFFFFFFFF), 1u);
    // Four bytes count as two because a character beyond U+FFFF takes a surrogate pair in UTF-16.
    EXPECT_EQ(ZPropstring::length_of("\xf0\x9f\x98\x80", ZPropstring::utf8, 4), 2u);
    EXPECT_EQ(ZPropstring::length_of("a\0b", ZPropstring::utf8, 3), 3u) << "a length takes zero bytes too";
    EXPECT_EQ(ZPropstring::length_of("a\0b", ZPropstring::utf8, 0xFFFFFFFF), 1u);

    // The length of 5 is needed because construction from the bare literal would stop at the
    // embedded zero.
    ZPropstring with_zero(std::u16string(u"ab\0cd", 5));
    EXPECT_EQ(with_zero.size_in(ZPropstring::utf8), 2u) << "size_in stops at the first zero unit";
    // The conversion goes past the zero that stops size_in, so for text with embedded zeros
    // size_in is too small to size a buffer.
    EXPECT_EQ(with_zero.to(ZPropstring::utf8).size(), 5u);
    // The limit counts UTF-16 units, not bytes: 2 takes in the surrogate pair, leaves out the x
    // and gives four UTF-8 bytes.
    EXPECT_EQ(ZPropstring::size_in(u"\U0001F600x", ZPropstring::utf8, 2), 4u);
}

TEST(StringEncodings, CopyIntoACallersBuffer)
{
    const ZPropstring s(u"\u00e9t\u00e9");  // five UTF-8 bytes
    unsigned size = 0;
    // A null buffer asks for the size: the call returns false and stores the byte count without a
    // terminator.
    EXPECT_FALSE(s.to(nullptr, size, ZPropstring::utf8));
    EXPECT_EQ(size, 5u);

    char buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    // A size equal to the byte count is refused and nothing is written. The size passed in must be
    // at least one more than the text, here 6 for five bytes.
    size = 5;
    EXPECT_FALSE(s.to(buffer, size, ZPropstring::utf8));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(buffer[0], '#');

    size = 6;
    EXPECT_TRUE(s.to(buffer, size, ZPropstring::utf8));
    // On success size keeps the value passed in; it does not become the number of bytes written.
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::string(buffer, 5), "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(buffer[5], '#') << "no terminating zero is written";
}

TEST(StringEncodings, Comparisons)
{
    const ZPropstring ab(u"ab");
    EXPECT_TRUE(ab == u"ab");
    // One longer and one shorter operand make sure that a shared prefix is not taken for equality.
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
    // Samples the range up to 0x2FFF in steps of 7, well below the surrogates, so each value is a
    // valid character.
    for (char32_t cp = 0x20; cp < 0x3000; cp += 7)
        code_points.push_back(cp);
    // Each code point becomes one wide character, which relies on a 32-bit wchar_t for those above
    // U+FFFF.
    std::wstring wide(code_points.begin(), code_points.end());
    const ZPropstring s(wide);
    for (auto enc : {ZPropstring::utf8, ZPropstring::system_codepage}) {
        const std::string narrow = s.to(enc);
        EXPECT_EQ(ZPropstring(narrow, enc), s);
        // Going back to bytes as well shows that each character has exactly one encoded form here.
        EXPECT_EQ(ZPropstring(narrow, enc).to(enc), narrow);
        EXPECT_EQ(ZPropstring::length_of(narrow.c_str(), enc, unsigned(narrow.size())), s.size());
    }
}

}  // namespace
