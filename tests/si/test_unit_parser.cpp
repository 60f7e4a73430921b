// Unit expressions read into quantities: numbers, named units, SI prefixes,
// products, quotients, powers and brackets; malformed or hostile texts are
// refused without touching the output.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

#include "ZarnIo/si.h"
#include "tests/si/support/quantity.h"
#include "ZarnIo/si/unit_parser.h"
#include "tests/support/comma_locale.h"

namespace {

using si::dimension;
using si_test::q;
using si_test::with_exponent;
using si::fraction;
using si::value;

const value metre = q(1.0, {1});
const value second = q(1.0, {0, 0, 1});
const value kilogram = q(1.0, {0, 1});

struct Parse {
    const char* text;
    value expected;
};

// A bare exponent ends before a slash: m^-1/2 is m^-1 divided by 2, while m^(-1/2) is a root.
// Powers apply from left to right, so m^2^3 is m^6, and the empty exponent of m^ counts as zero. A
// whole unit name wins over a prefix, so h is the hour and cd the candela; a prefix may also stand
// alone, as in 5 k.
const Parse accepted[] = {
    {"5 mm", q(0.005, {1})},
    {"5mm", q(0.005, {1})},
    {"-2.5e-3 s", q(-2.5e-3, {0, 0, 1})},
    {"+4 s", q(4.0, {0, 0, 1})},
    {".5 s", q(0.5, {0, 0, 1})},
    {"5. s", q(5.0, {0, 0, 1})},
    {"1E3", q(1000.0)},
    {"1e+3m", q(1000.0, {1})},
    {"kg*m/s^2", q(1.0, {1, 1, -2})},
    {"1/s", q(1.0, {0, 0, -1})},
    {"Hz^-1", q(1.0, {0, 0, 1})},
    {"(m/s)^2", q(1.0, {2, 0, -2})},
    {"(m)/s", q(1.0, {1, 0, -1})},
    {"m*s", q(1.0, {1, 0, 1})},
    {"m/s/s", q(1.0, {1, 0, -2})},
    {"m/s*kg", q(1.0, {1, 1, -1})},
    {"m/s^2", q(1.0, {1, 0, -2})},
    {"m^2^3", q(1.0, {6})},
    {"m^-1/2", q(0.5, {-1})},
    {"m^(1/2)", with_exponent(value(), 0, fraction(1, 2))},
    {"m^(-1/2)", with_exponent(value(), 0, fraction(1, -2))},
    {"m^(1/-2)", with_exponent(value(), 0, fraction(1, -2))},
    {"m^(2/4)", with_exponent(value(), 0, fraction(1, 2))},
    {"4 s^(1/2)", with_exponent(q(2.0), 2, fraction(1, 2))},
    {"m^", q(1.0)},
    {"V/Hz^(1/2)", with_exponent(q(1.0, {2, 1, -3, -1}), 2, fraction(5, -2))},
    {"k", q(1000.0)},
    {"5 k", q(5000.0)},
    {"u", q(1e-6)},
    {"um", q(1e-6, {1})},
    {"\xB5m", q(1e-6, {1})},
    {"am", q(1e-18, {1})},
    {"kg", q(1.0, {0, 1})},
    {"g", q(0.001, {0, 1})},
    {"mg", q(1e-6, {0, 1})},
    {"hg", q(0.1, {0, 1})},
    {"yg", q(1e-27, {0, 1})},
    {"kt", q(1e6, {0, 1})},
    {"ht", q(1e5, {0, 1})},
    {"Yt", q(1e27, {0, 1})},
    {"ms", q(0.001, {0, 0, 1})},
    {"h", q(3600.0, {0, 0, 1})},
    {"kh", q(3.6e6, {0, 0, 1})},
    {"   ", q(1.0)},
    {" m", q(1.0, {1})},
    {"2 e", q(2 * 1.60217733e-19, {0, 0, 1, 1})},
    {"5 eV", q(5 * 1.60217733e-19, {2, 1, -2})},
    {"keV", q(1.60217733e-16, {2, 1, -2})},
    {"GHz", q(1e9, {0, 0, -1})},
    {"kohm", q(1000.0, {2, 1, -3, -2})},
    {"mbar", q(100.0, {-1, 1, -2})},
    {"kpc", q(3.0856775807e19, {1})},
    {"T", q(1.0, {0, 1, -2, -1})},
    {"G", q(1e-4, {0, 1, -2, -1})},
    {"Pa", q(1.0, {-1, 1, -2})},
    {"Gy", q(1.0, {2, 0, -2})},
    {"cd", q(1.0, {0, 0, 0, 0, 0, 0, 1})},
    {"pc", q(3.0856775807e16, {1})},
    {"mrad", q(0.001, {0, 0, 0, 0, 0, 0, 0, 1})},
    {"deg", q(0.017453292519943295, {0, 0, 0, 0, 0, 0, 0, 1})},
    {"1e999 m", q(INFINITY, {1})},
    {"1e-999 m", q(0.0, {1})},
    {"m^2147483647", q(1.0, {2147483647})},
};

TEST(UnitParser, ReadsUnitExpressions)
{
    for (const Parse& c : accepted) {
        value v;
        // A refused text ends the test here, since v would still hold its default and the checks
        // below would say nothing about the text.
        ASSERT_TRUE(si::parse_unit_expression(c.text, v)) << '"' << c.text << '"';
        EXPECT_TRUE(v.is_compatible(c.expected)) << '"' << c.text << '"';
        // Infinite factors are compared as doubles, because == between quantities is false for
        // them. The dimension has been checked above.
        if (std::isinf(c.expected.factor))
            EXPECT_EQ(v.factor, c.expected.factor) << '"' << c.text << '"';
        else
            EXPECT_EQ(v, c.expected) << '"' << c.text << "\" factor " << v.factor;
    }
    EXPECT_EQ(value("kg*m/s^2"), value("N"));
}

// Some texts are well formed but overflow an exponent: 1/m^2147483647/m/m passes through
// -2147483648, which fits, and fails at the last division, and m^(2147483647/2)^2^2 fails at the
// second doubling. The last two texts spell the Greek mu and the micro sign in UTF-8, whereas the
// single byte B5 is accepted.
const char* const refused[] = {
    "", "/s", "s/", "m*", "*m", "(m)/(s)", "(m", "m)", "m)(", "()", "m^(1/0)", "m^(1/)", "m^(2)",
    "m^+2", "m^1.5", "m^ 2", "m ", "m * s", " 5 m", "1.2.3 m", "2e", "5eV", "+", "-", ".", "+ m",
    "Mg", "mt", "ks", "hs", "Ms", "kkg", "mkg", "x", "metre", "mm2", "kmm", "M m", "5 5 m",
    "1e", "1e m", "m^99999999999", "m^2147483648", "m^2147483647*m", "1/m^2147483647/m/m",
    "m^(2147483647/2)^2^2", "\xCE\xBCm", "\xC2\xB5m",
};

TEST(UnitParser, RefusesMalformedTextsAndKeepsTheOutput)
{
    for (const char* text : refused) {
        // The output starts as a current of 42, which none of these texts describes, so a write to
        // it would show.
        value v(dimension::current, 42.0);
        EXPECT_FALSE(si::parse_unit_expression(text, v)) << '"' << text << '"';
        EXPECT_EQ(v, value(dimension::current, 42.0)) << '"' << text << '"';
        EXPECT_TRUE(v.valid);
    }
}

TEST(UnitParser, PrefixPowersAreExactProducts)
{
    // Powers of ten by repeated squaring with the reciprocal for negative
    // ones: stored factors depend on these exact doubles.
    struct Case {
        const char* text;
        double factor;
    } const cases[] = {
        {"ym", 1.0 / 1e24}, {"zm", 1.0 / 1e21}, {"5 nm", (1.0 / 1e9) * 5.0}, {"Ym", 1e24}, {"3 Tm", 3e12},
        {"7 mg", (1.0 / 1e3 * 7.0) * 0.001},
    };
    // The doubles are compared exactly, since == between quantities would let rounding differences
    // pass. The order of the factors matters too: for 7 mg the prefix meets the number before the
    // 0.001 of the gram.
    for (const auto& c : cases)
        EXPECT_EQ(value(c.text).factor, c.factor) << c.text;
}

TEST(UnitParser, BoundsNesting)
{
    const int limit = ZARN_MAX_UNIT_EXPRESSION_DEPTH;
    EXPECT_TRUE(value(std::string(limit, '(') + "m" + std::string(limit, ')')).valid);
    EXPECT_FALSE(value(std::string(limit + 1, '(') + "m" + std::string(limit + 1, ')')).valid);
    // A product uses up depth as brackets do: with limit further factors there are limit + 1 in
    // all, which passes, and one more is refused.
    std::string product = "m";
    for (int i = 0; i < limit; ++i)
        product += "*m";
    EXPECT_EQ(value(product), q(1.0, {limit + 1}));
    EXPECT_FALSE(value(product + "*m").valid);
    // Hostile depth is refused at the bound, long before the stack runs out.
    EXPECT_FALSE(value(std::string(100000, '(') + "m" + std::string(100000, ')')).valid);
    std::string chain = "m";
    // Powers of 1 keep the exponent at 1, so it cannot overflow, and the length of the chain is
    // what gets it refused.
    for (int i = 0; i < 100000; ++i)
        chain += "^1";
    EXPECT_FALSE(value(chain).valid);
}

TEST(UnitParser, ReadsNumbersWhateverTheLocale)
{
    CommaLocale comma;
    if (!comma.active())
        GTEST_SKIP() << "no locale with a decimal comma could be set";
    char sample[16];
    // Shows that the locale really governs number formatting; otherwise the checks below could
    // pass without testing anything.
    std::snprintf(sample, sizeof sample, "%.1f", 2.5);
    ASSERT_STREQ(sample, "2,5") << "the C library formats with a comma now";
    const value v("2.5 mm");
    std::string number;
    std::string unit;
    value(0.0125).format(number, unit, 3, 0);
    // Reading and writing are done by now, so the comparisons run under the C locale.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(v, q(0.0025, {1}));
    EXPECT_EQ(number, "0.0125");
}

TEST(UnitText, AssignsParsesAndConverts)
{
    value v(dimension::time, 3.0);
    v = std::string("5 mm");
    EXPECT_EQ(v, q(0.005, {1}));
    // A refused text also drops the old value: the factor goes from 0.005 to 1.
    v = std::string("5 parsecs");
    EXPECT_FALSE(v.valid);
    EXPECT_EQ(v.factor, 1.0);
    EXPECT_TRUE(value(std::string("m")).is_compatible(metre));
    EXPECT_TRUE(v.set_value("mm", 5.0));
    EXPECT_EQ(v, q(0.005, {1}));
    // The empty unit text does not parse, yet the number is kept in the factor with the flag
    // false.
    EXPECT_FALSE(v.set_value("", 5.0));
    EXPECT_FALSE(v.valid);
    EXPECT_EQ(v.factor, 5.0);
    // Only the bytes before a NUL take part.
    EXPECT_EQ(value(std::string("km\0s", 4)), q(1000.0, {1}));

    const value length("5 mm");
    EXPECT_EQ(length.in("m"), 0.005);
    // The factor of um has no exact binary form, so this result is compared to within a few units
    // in the last place.
    EXPECT_DOUBLE_EQ(length.in("um"), 5000.0);
    // NaN stands for three failures here: unlike dimensions, a unit that does not parse, and an
    // invalid quantity.
    EXPECT_TRUE(std::isnan(length.in("s")));
    EXPECT_TRUE(std::isnan(length.in("bogus")));
    EXPECT_TRUE(std::isnan(value("bogus").in("")));
    EXPECT_EQ(value("3 h").in("s"), 10800.0);
    EXPECT_EQ(kilogram * second, value("kg*s"));
}

}  // namespace
