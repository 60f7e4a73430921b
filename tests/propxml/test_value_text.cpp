// The value text of single values and lists: the written forms, what the
// readers accept, agreement with classic-locale stream extraction and with
// "%.20g" on generated texts, and independence of the process locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>

#include "ZarnIo/ZarnPropXml.h"
#include "ZarnIo/propxml/number_text.h"
#include "ZarnIo/propxml/value_text.h"
#include "tests/support/comma_locale.h"

namespace {

using Zarn::propxml::ValueTextSettings;

// Pins down the text form of numbers, complex values, strings and lists, with tables of exact
// cases and by comparison with outside references. Random texts go through the one-value reader
// and a standard input stream, which have to agree apart from the infinity and NaN keywords.
// Random bit patterns go through the writer, are held against printf output and are read back bit
// for bit. Another test runs reader, writer and XML calls under decimal-comma locales. The random
// generators use fixed seeds, so a failure repeats.
const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// Reads text as the type of code with the one-value reader; the value (a
// property of that type) only when ok.
ZProp parse_as(int code, const std::string& text, bool& ok)
{
    const ValueTextSettings settings;
    ZProp out;
    ok = false;
    // Runs for the type in the tag. A failed read still fills out, with the zero or empty target,
    // so callers have to look at ok first.
    auto read = [&](auto tag) {
        typename decltype(tag)::type value{};
        ok = settings.parse_value(text, value);
        out = ZProp(value);
    };
    // Text is handled apart from the number types. For those, visit_code returns false when no
    // type matches the code, and that is reported as a test failure.
    if (code == ZARN_DT_CHAR)
        read(Zarn::type_tag<ZPropstring>());
    else if (!Zarn::visit_code(Zarn::propxml::value_text_types{}, code, read))
        ADD_FAILURE() << "no value text for code " << code;
    return out;
}

struct Written {
    ZProp value;
    const char* text;
};

TEST(ValueText, WritesOneValue)
{
    // Floating values carry up to 20 significant digits: 1e19 has exactly 20 and stays plain,
    // while 1e20 needs 21 and turns to an exponent, written with three digits. 0.1f shows the
    // digits of its stored value, not 0.1. The sign of zero is kept, that of NaN is dropped, and
    // one-byte types are written as numbers, not characters.
    const Written cases[] = {
        {1.0, "1"},
        {0.5, "0.5"},
        {-0.0, "-0"},
        {inf, "Inf"},
        {-inf, "-Inf"},
        {nan, "NaN"},
        {-std::nan("7"), "NaN"},
        {1e19, "10000000000000000000"},
        {1e20, "1e+020"},
        {1e-5, "1.0000000000000000818e-005"},
        {1e300, "1.0000000000000000525e+300"},
        {5e-324, "4.9406564584124654418e-324"},
        {0.1f, "0.10000000149011611938"},
        {std::numeric_limits<float>::infinity(), "Inf"},
        {std::complex<double>(1, -inf), "(1,-Inf)"},
        {std::complex<short>(-3, 4), "(-3,4)"},
        {std::complex<float>(0.5f, nan), "(0.5,NaN)"},
        {std::complex<char>(-1, 127), "(-1,127)"},
        {char(-1), "-1"},
        {static_cast<unsigned char>(255), "255"},
        {short(-32768), "-32768"},
        {static_cast<unsigned short>(65535), "65535"},
        {int(-2147483647 - 1), "-2147483648"},
        {4294967295u, "4294967295"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<uint64_t>::max(), "18446744073709551615"},
        {true, "1"},
        {false, "0"},
        {ZProp(ZPropstring(u"two words")), "two words"},
        {ZProp(ZPropstring(u"\u00e9\U0001F600")), "\xC3\xA9\xF0\x9F\x98\x80"},
    };
    for (const Written& c : cases)
        EXPECT_EQ(zarn_val2string(c.value), c.text) << c.text;
}

TEST(ValueText, WritesListsWithoutShape)
{
    ZProparray<int> matrix(2, 3);
    // Linear indexing runs through the 2x3 matrix and gives -2 to 3. The row of six has to write
    // the same text, as the shape is no part of it.
    for (unsigned i = 0; i < 6; ++i)
        matrix[i] = int(i) - 2;
    ZProparray<int> row(6);
    std::copy(matrix.begin(), matrix.end(), row.begin());
    EXPECT_EQ(zarn_val2string(matrix), "-2 -1 0 1 2 3");
    EXPECT_EQ(zarn_val2string(row), zarn_val2string(matrix));
    EXPECT_EQ(zarn_val2string(ZProparray<double>()), "");
    ZProparray<double> one(1);
    one[0] = 1e20;
    EXPECT_EQ(zarn_val2string(one), zarn_val2string(1e20));
    ZProparray<std::complex<float>> pairs(2);
    pairs[1] = {1.5f, -std::numeric_limits<float>::infinity()};
    EXPECT_EQ(zarn_val2string(pairs), "(0,0) (1.5,-Inf)");
    ZProparray<bool> truths(3);
    truths[1] = true;
    EXPECT_EQ(zarn_val2string(truths), "0 1 0");

    // Texts are not marked off: "a" and "b c" read like "a", "b" and "c".
    ZProparray<ZPropstring> two(2);
    two[0] = u"a";
    two[1] = u"b c";
    ZProparray<ZPropstring> three(3);
    three[0] = u"a";
    three[1] = u"b";
    three[2] = u"c";
    EXPECT_EQ(zarn_val2string(two), "a b c");
    EXPECT_EQ(zarn_val2string(two), zarn_val2string(three));

    const ValueTextSettings settings;
    EXPECT_EQ(settings.list_text(std::vector<unsigned>{2, 3}), "2 3");
    std::vector<unsigned> shape;
    EXPECT_TRUE(settings.parse_list("2 3", shape));
    EXPECT_EQ(shape, (std::vector<unsigned>{2, 3}));
}

struct Read {
    int code;
    std::string text;
    bool ok;
    ZProp value;  // when ok
};

TEST(ValueText, ReadsOneValue)
{
    // One-byte types are read as a 32-bit int and cut to eight bits: 256 becomes 0 and 200 becomes
    // -56 when signed, while 4294967296 does not fit and fails. Wider types check their own range,
    // so 70000 fails for 16 bits. Unsigned types wrap a minus sign: for 16 bits -1 gives 65535,
    // but -65536 fails because its magnitude is too large. Reading stops at the first character
    // that cannot continue the number, yet an exponent without digits fails. Inf and NaN need this
    // exact case and no space before them.
    const Read cases[] = {
        {ZARN_DT_UINT8, "255", true, static_cast<unsigned char>(255)},
        {ZARN_DT_UINT8, "256", true, static_cast<unsigned char>(0)},
        {ZARN_DT_UINT8, "-1", true, static_cast<unsigned char>(255)},
        {ZARN_DT_UINT8, "4294967296", false, {}},
        {ZARN_DT_INT8, "200", true, char(-56)},
        {ZARN_DT_INT8, "-2147483648", true, char(0)},
        {ZARN_DT_INT16, "70000", false, {}},
        {ZARN_DT_INT16, "-32768", true, short(-32768)},
        {ZARN_DT_UINT16, "-1", true, static_cast<unsigned short>(65535)},
        {ZARN_DT_UINT16, "-65536", false, {}},
        {ZARN_DT_UINT32, "-1", true, 4294967295u},
        {ZARN_DT_INT32, "2147483648", false, {}},
        {ZARN_DT_INT32, "12abc", true, 12},
        {ZARN_DT_INT32, "3 4", true, 3},
        {ZARN_DT_INT32, " \t\n+7", true, 7},
        {ZARN_DT_INT32, "+-7", false, {}},
        {ZARN_DT_INT32, "x", false, {}},
        {ZARN_DT_INT32, "", false, {}},
        {ZARN_DT_INT64, "-9223372036854775808", true, std::numeric_limits<int64_t>::min()},
        {ZARN_DT_INT64, "9223372036854775808", false, {}},
        {ZARN_DT_UINT64, "18446744073709551615", true, std::numeric_limits<uint64_t>::max()},
        {ZARN_DT_UINT64, "18446744073709551616", false, {}},
        {ZARN_DT_UINT64, "-18446744073709551615", true, uint64_t(1)},
        {ZARN_DT_LOGICAL, "1", true, true},
        {ZARN_DT_LOGICAL, "0", true, false},
        {ZARN_DT_LOGICAL, "2", false, {}},
        {ZARN_DT_LOGICAL, "true", false, {}},
        {ZARN_DT_DOUBLE, "Inf", true, inf},
        {ZARN_DT_DOUBLE, "NaN", true, nan},
        {ZARN_DT_DOUBLE, "-Inf", true, -inf},
        {ZARN_DT_DOUBLE, "Infinity", true, inf},
        {ZARN_DT_DOUBLE, "inf", false, {}},
        {ZARN_DT_DOUBLE, "nan", false, {}},
        {ZARN_DT_DOUBLE, " Inf", false, {}},
        {ZARN_DT_DOUBLE, "+Inf", false, {}},
        {ZARN_DT_DOUBLE, "-NaN", false, {}},
        {ZARN_DT_DOUBLE, "-In", false, {}},
        {ZARN_DT_DOUBLE, " 2.5", true, 2.5},
        {ZARN_DT_DOUBLE, "+.5e1x", true, 5.0},
        {ZARN_DT_DOUBLE, "5.", true, 5.0},
        {ZARN_DT_DOUBLE, "1e", false, {}},
        {ZARN_DT_DOUBLE, "1e+", false, {}},
        {ZARN_DT_DOUBLE, ".", false, {}},
        {ZARN_DT_DOUBLE, "1e5.5", true, 1e5},
        {ZARN_DT_DOUBLE, "1e999", false, {}},
        {ZARN_DT_DOUBLE, "-1e-999", true, -0.0},
        {ZARN_DT_DOUBLE, "0x10", true, 0.0},
        {ZARN_DT_SINGLE, "1e39", false, {}},
        {ZARN_DT_SINGLE, "3.4028235e38", true, std::numeric_limits<float>::max()},
        {ZARN_DT_SINGLE, "0.10000000149011611938", true, 0.1f},
        {ZARN_DT_COMPLEX | ZARN_DT_DOUBLE, "( 1, 2)", true, std::complex<double>(1, 2)},
        {ZARN_DT_COMPLEX | ZARN_DT_DOUBLE, "(1,-Inf)", true, std::complex<double>(1, -inf)},
        {ZARN_DT_COMPLEX | ZARN_DT_DOUBLE, "(1 ,2)", false, {}},
        {ZARN_DT_COMPLEX | ZARN_DT_DOUBLE, " (1,2)", false, {}},
        {ZARN_DT_COMPLEX | ZARN_DT_DOUBLE, "1,2", false, {}},
        {ZARN_DT_COMPLEX | ZARN_DT_DOUBLE, "(1,2", false, {}},
        {ZARN_DT_COMPLEX | ZARN_DT_DOUBLE, "(1, Inf)", false, {}},
        {ZARN_DT_COMPLEX | ZARN_DT_INT8, "(200,-1)", true, std::complex<char>(-56, -1)},
        {ZARN_DT_CHAR, "  a b  ", true, ZProp(ZPropstring(u"  a b  "))},
        {ZARN_DT_CHAR, "", false, {}},
    };
    for (const Read& c : cases) {
        bool ok = false;
        const ZProp value = parse_as(c.code, c.text, ok);
        EXPECT_EQ(ok, c.ok) << c.code << " '" << c.text << "'";
        // Values are compared only when the read was expected to succeed and did. The NaN case
        // needs the property's == to hold two NaNs equal.
        if (ok && c.ok) {
            EXPECT_TRUE(value == c.value) << c.code << " '" << c.text << "' read as "
                                          << zarn_val2string(value);
        }
    }
    // A failed read leaves the target as it was.
    const ValueTextSettings settings;
    double kept = 7.0;
    EXPECT_FALSE(settings.parse_value("1e999", kept));
    EXPECT_EQ(kept, 7.0);
}

struct ListRead {
    std::string text;
    bool ok;
    std::vector<int> values;
};

TEST(ValueText, ReadsLists)
{
    // Only a space separates items, so a comma or tab right after an item makes the list fail. In
    // "1 \n2" the space separates and the newline is skipped as leading white space of the next
    // number; in "1 2\n" the newline follows an item directly. Items read before the failure stay
    // in the array, and a list without items fails.
    const ListRead cases[] = {
        {"1  2   3 ", true, {1, 2, 3}},
        {"1,2", false, {1}},
        {"1\t2", false, {1}},
        {"1 2\n", false, {1, 2}},
        {"1 \n2", true, {1, 2}},
        {"1 x 3", false, {1}},
        {"", false, {}},
        {" ", false, {}},
    };
    const ValueTextSettings settings;
    for (const ListRead& c : cases) {
        ZProparray<int> values;
        EXPECT_EQ(settings.parse_list(c.text, values), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(std::vector<int>(values.begin(), values.end()), c.values) << "'" << c.text << "'";
    }
    ZProparray<std::complex<float>> pairs;
    EXPECT_TRUE(settings.parse_list("(1,2) (3,NaN)", pairs));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], std::complex<float>(1, 2));
    EXPECT_TRUE(std::isnan(pairs[1].imag()));
    ZProparray<bool> truths;
    // The 2 is no truth value, so the read fails after two items are stored.
    EXPECT_FALSE(settings.parse_list("1 0 2", truths));
    EXPECT_EQ(truths.size(), 2u);
    // Appended to what the array holds.
    ZProparray<int> more(1);
    EXPECT_TRUE(settings.parse_list("5", more));
    EXPECT_EQ(std::vector<int>(more.begin(), more.end()), (std::vector<int>{0, 5}));
}

// Classic-locale stream extraction, the reference for the readers.
template <class T>
bool stream_read(const std::string& text, T& value)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in.unsetf(std::ios::boolalpha);
    // A stream would read a one-byte type as a character, so the number goes through an int and is
    // cut, as 200 to -56 for a signed char. bool is left out because streams read it as a number.
    if constexpr (sizeof(T) == 1 && !std::is_same<T, bool>::value) {
        int wide = 0;
        in >> wide;
        value = T(static_cast<unsigned char>(wide));
    } else {
        in >> value;
    }
    return !in.fail();
}

// Texts from an alphabet that reaches every branch of the number syntax.
std::string random_text(std::mt19937_64& rng)
{
    // The extra zeros make leading zeros more likely, and the letters can spell Inf, NaN and nan.
    static const char alphabet[] = "0123456789000+-.eE \t\nxaINfn";
    std::string text;
    const int length = int(rng() % 12);
    for (int i = 0; i < length; ++i)
        text += alphabet[rng() % (sizeof alphabet - 1)];
    return text;
}

std::string random_number_text(std::mt19937_64& rng)
{
    char buf[64];
    switch (rng() % 4) {
    case 0: {
        double d;
        // A random bit pattern can reach any double, NaN and infinity included; the precision is 1
        // to 21 digits.
        uint64_t bits = rng();
        std::memcpy(&d, &bits, sizeof d);
        std::snprintf(buf, sizeof buf, "%.*g", int(rng() % 21) + 1, d);
        break;
    }
    case 1:
        // The random shift spreads the numbers over all magnitudes; unshifted 64-bit draws would
        // nearly all have 18 or 19 digits.
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(rng()) >> (rng() % 64));
        break;
    case 2:
        // A minus sign before an unsigned number reaches the wrapping in the unsigned readers.
        std::snprintf(buf, sizeof buf, "%s%llu", rng() % 2 ? "-" : "+",
                      static_cast<unsigned long long>(rng() >> (rng() % 64)));
        break;
    default:
        // Powers of 2 from -1100 to 1099 go past both ends of the double range, so some results
        // are infinite and some are 0 or subnormal.
        std::snprintf(buf, sizeof buf, "%.3e", std::ldexp(double(rng() % 1000), int(rng() % 2200) - 1100));
        break;
    }
    return std::string(rng() % 3 == 0 ? " " : "") + buf + (rng() % 3 == 0 ? "x" : "");
}

template <class T>
void agree_with_stream(const std::string& text)
{
    T expected{};
    T read{};
    const bool stream_ok = stream_read(text, expected);
    const ValueTextSettings settings;
    const bool ok = settings.parse_value(text, read);
    if constexpr (std::is_floating_point<T>::value) {
        // Only the keywords read where extraction fails.
        const bool keyword = text.compare(0, 3, "Inf") == 0 || text.compare(0, 3, "NaN") == 0 ||
                             text.compare(0, 4, "-Inf") == 0;
        ASSERT_EQ(ok, stream_ok || keyword) << "'" << text << "'";
        // Below the smallest normal magnitude the platform's rounding decides.
        if (stream_ok && std::fabs(expected) >= std::numeric_limits<T>::min()) {
            ASSERT_EQ(read, expected) << "'" << text << "'";
        }
    } else {
        ASSERT_EQ(ok, stream_ok) << "'" << text << "'";
        if (ok) {
            ASSERT_EQ(read, expected) << "'" << text << "'";
        }
    }
}

TEST(ValueText, ReadersAgreeWithClassicStreamExtraction)
{
    std::mt19937_64 rng(18);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = i % 2 == 0 ? random_text(rng) : random_number_text(rng);
        agree_with_stream<unsigned char>(text);
        agree_with_stream<char>(text);
        agree_with_stream<unsigned short>(text);
        agree_with_stream<short>(text);
        agree_with_stream<unsigned int>(text);
        agree_with_stream<int>(text);
        agree_with_stream<uint64_t>(text);
        agree_with_stream<int64_t>(text);
        agree_with_stream<float>(text);
        agree_with_stream<double>(text);
        agree_with_stream<bool>(text);
        // An ASSERT in agree_with_stream returns only from that function, so this check is what
        // stops the loop at the first text that disagrees.
        if (HasFatalFailure())
            return;
    }
}

// "%.20g" from the C library, with the exponent widened to three digits.
std::string printf_text(double d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.20g", d);
    std::string text = buf;
    const size_t e = text.find('e');
    // Position e + 2 is the first exponent digit, after the letter and its sign. "1e+20" has two
    // digits there, so one 0 is inserted and gives "1e+020"; three digits are left alone.
    if (e != std::string::npos && text.size() - (e + 2) < 3)
        text.insert(e + 2, 3 - (text.size() - (e + 2)), '0');
    return text;
}

TEST(ValueText, WritersMatchPrintfAndReadBack)
{
    std::mt19937_64 rng(1802);
    const ValueTextSettings settings;
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        float f;
        const uint32_t fbits = uint32_t(bits >> 32);
        std::memcpy(&f, &fbits, sizeof f);
        // NaN and infinity are skipped, as printf spells them differently from the writer.
        if (std::isfinite(d)) {
            const std::string text = settings.value_text(d);
            ASSERT_EQ(text, printf_text(d));
            double back = 0;
            ASSERT_TRUE(settings.parse_value(text, back));
            // Comparing bytes also tells -0 from 0, which == would accept as equal.
            ASSERT_EQ(std::memcmp(&back, &d, sizeof d), 0) << text;
        }
        if (std::isfinite(f)) {
            const std::string text = settings.value_text(f);
            ASSERT_EQ(text, printf_text(double(f)));
            float back = 0;
            ASSERT_TRUE(settings.parse_value(text, back));
            ASSERT_EQ(std::memcmp(&back, &f, sizeof f), 0) << text;
        }
        // The low six bits of the draw give the shift, so short and long integers of both signs
        // are written.
        const int64_t n = int64_t(bits) >> (bits % 64);
        ASSERT_EQ(settings.value_text(n), std::to_string(n));
    }
}

// A numpunct that writes and reads a decimal comma and groups thousands.
class CommaPunct : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character value 3, not the digit, asks for groups of three, so a fixed-point 1234567.25
    // would print as 1.234.567,25 with this facet.
    std::string do_grouping() const override { return "\3"; }
};

TEST(ValueText, TextsIgnoreTheProcessLocale)
{
    CommaLocale comma;
    // The C and C++ locales are separate settings, so each gets its comma version. The new locale
    // takes over the facet and deletes it when it is no longer used.
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    const ValueTextSettings settings;
    double read = 0;
    // Results are only gathered while the comma is in force; the checks wait until the locales are
    // set back.
    const bool ok = settings.parse_value("2.5", read);
    ZProparray<double> values(3);
    values[0] = 0.5;
    values[1] = 1234567.25;
    values[2] = 1e-5;
    const std::string list = zarn_val2string(values);
    std::string document;
    zarn_export_xml(document, 2.5, zarn_xml_own);
    ZProp back;
    zarn_import_xml(document, back, zarn_xml_detect);
    std::locale::global(saved);
    // Setting a named global C++ locale also sets the C one, so the numeric category is put to "C"
    // separately, after that call.
    std::setlocale(LC_NUMERIC, "C");

    EXPECT_TRUE(ok);
    EXPECT_EQ(read, 2.5);
    EXPECT_EQ(list, "0.5 1234567.25 1.0000000000000000818e-005");
    EXPECT_EQ(document, "<root idx=\"1\" type=\"double\" size=\"1 1\" zprop_version=\"1\">2.5</root>\n");
    EXPECT_TRUE(back == ZProp(2.5));
    // The checks above have run by now, so a machine without such a C locale still tests the C++
    // half before it reports a skip.
    if (!comma.active())
        GTEST_SKIP() << "no C locale with a decimal comma could be set; the C++ one was";
}

TEST(ValueText, UserBitsReadModulo64Bits)
{
    // The accepted range joins those of signed and unsigned 64-bit numbers, from
    // -9223372036854775808 to 18446744073709551615. Negative numbers wrap, so -1 sets every bit
    // and the lowest one sets only bit 63. The uint64 value reader goes further down and takes
    // -18446744073709551615 as 1.
    struct Bits {
        const char* text;
        bool ok;
        uint64_t value;
    } cases[] = {
        {"-1", true, ~uint64_t(0)},
        {"18446744073709551615", true, ~uint64_t(0)},
        {"-9223372036854775808", true, uint64_t(1) << 63},
        {"-9223372036854775809", false, 0},
        {"18446744073709551616", false, 0},
        {" 12abc", true, 12},
        {"abc", false, 0},
    };
    for (const Bits& c : cases) {
        const char* p = c.text;
        uint64_t value = 0;
        EXPECT_EQ(Zarn::propxml::read_bits64(p, p + std::strlen(p), value), c.ok) << c.text;
        // The 0 in the failing rows is only a filler, so the value counts on success alone.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace
