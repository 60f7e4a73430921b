// Quantities are written in the first named unit of their dimension with an
// SI prefix, or as products of base units, with the count of significant
// digits asked for.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "ZarnIo/si.h"
#include "tests/si/support/quantity.h"

namespace {

using si::dimension;
using si_test::q;
using si_test::with_exponent;
using si::fraction;
using si::value;

// A quantity whose parse was refused: the flag is false, the factor 1 and the exponents zero. Its
// rows in the table show that format still writes a text for it, 1 1 with flags 3 and 1 with flags
// 0, so a caller has to look at valid itself.
value failed_parse()
{
    return value(std::string("not a unit"));
}

struct Case {
    value quantity;
    // Significant digits of the mantissa: 1.5 m at 5 gives 1.5000, and 0 still leaves one digit,
    // so 1500 s becomes 2e3 s. A factor of exactly 1 is written as a bare 1, and the rows for zero
    // give 0.000 at precisions 1, 3 and 9 alike.
    int precision;
    // Rows that differ in flags alone show what the bits change: 0.1 m is 0.100 m under 3 but
    // 100mm under 2, and a plain 0.005 is 5.00e-3 under 3 but 5.00 m under 7, where m is a prefix
    // without a unit.
    int flags;
    const char* text;
};

const double inf = std::numeric_limits<double>::infinity();

// Many rows sit on the edge of a choice. At three digits 999.9 m rounds up to 1.00 km, 1000 kg
// stays in grams while 1001 kg moves to t, and 1 m^2 takes the barn, 1e-28 m^2, with an exponent.
const Case cases[] = {
    {q(0.005, {1}), 3, 3, "5.00 mm"},
    {q(-0.005, {1}), 3, 3, "-5.00 mm"},
    {q(0.1, {1}), 3, 3, "0.100 m"},
    {q(0.1, {1}), 3, 2, "100mm"},
    {q(2.0, {0, 1}), 3, 3, "2.00 kg"},
    {q(1.0, {0, 1}), 3, 3, "1 kg"},
    {q(0.5, {0, 1}), 3, 3, "500 g"},
    {q(1000.0, {0, 1}), 3, 3, "1.00e6 g"},
    {q(1001.0, {0, 1}), 3, 3, "1.00 t"},
    {q(2e6, {0, 1}), 3, 3, "2.00 kt"},
    {q(1500.0, {0, 0, 1}), 3, 3, "1.50e3 s"},
    {q(3600.0, {0, 0, 1}), 3, 3, "3.60e3 s"},
    {q(1e-9, {0, 0, 1}), 3, 3, "1 ns"},
    {q(5e-18, {1}), 3, 3, "5.00 am"},
    {q(2e-6, {1}), 3, 3, "2.00 \xB5m"},
    {q(1.0, {2}), 3, 3, "1.00e28 barn"},
    {q(100.0, {1, 0, -1}), 3, 3, "100 m/s"},
    {q(1.0, {0, 0, -1}), 3, 3, "1 Hz"},
    {q(1.0, {3}), 3, 3, "1 m^3"},
    {q(1.0, {0, 0, -2}), 3, 3, "1 1/s^2"},
    {q(1.0, {0, 0, -2}), 3, 2, "1/s^2"},
    {q(1.0, {0, 2}), 3, 3, "1 kg^2"},
    {q(2.0, {2, 1, -3, 0, 0, 0, 0, 0, 0}), 3, 3, "2.00 W"},
    {q(2.0, {1, 1, 0, 0, 1, 0, 0, 0, 0}), 3, 3, "2.00 m*kg*K"},
    {q(0.002, {0, 0, 0, 0, 0, 0, 0, 1}), 3, 3, "2.00 mrad"},
    {q(2e-6, {0, 0, 0, 0, 0, 0, 0, 1}), 3, 3, "2.00e-6 rad"},
    {q(999.9, {1}), 3, 3, "1.00 km"},
    {q(12.345, {1}), 3, 3, "12.3 m"},
    {q(1.5, {1}), 5, 3, "1.5000 m"},
    {q(1500.0, {0, 0, 1}), 0, 3, "2e3 s"},
    {with_exponent(value(), 2, fraction(1, -2)), 3, 3, "1 s^(1/-2)"},
    {with_exponent(value(), 2, fraction(-2, 3)), 3, 3, "1 1/s^(2/3)"},
    {with_exponent(value(), 0, fraction(INT_MIN)), 3, 3, "1 1/m^2147483648"},
    {q(0.5), 3, 3, "0.500 "},
    {q(0.005), 3, 7, "5.00 m"},
    {q(0.005), 3, 3, "5.00e-3 "},
    {q(0.0, {1}), 3, 3, "0.000 m"},
    {q(-0.0, {1}), 9, 3, "0.000 m"},
    {q(0.0, {1}), 1, 0, "0.000m"},
    {failed_parse(), 3, 3, "1 1"},
    {failed_parse(), 3, 0, "1"},
    // Non-finite factors have no prefix.
    {q(inf, {1}), 3, 3, "inf m"},
    {q(-inf, {0, 0, 1}), 3, 3, "-inf s"},
    {q(std::numeric_limits<double>::quiet_NaN(), {1}), 3, 3, "nan m"},
    // The mantissa of a subnormal factor.
    {q(4.9406564584124654e-324), 3, 3, "4.94e-324 "},
    {q(1e-310, {1}), 3, 3, "1.00e-310 m"},
    // An area too large for barns is written in base units.
    {q(1e300, {2}), 3, 3, "1.00e300 m^2"},
    {q(1.7976931348623157e308, {0, 0, 1}), 3, 3, "1.80e308 s"},
};

TEST(Format, WritesNumberAndUnit)
{
    for (const Case& c : cases) {
        EXPECT_EQ(c.quantity.format(c.precision, c.flags), c.text)
            << "factor " << c.quantity.factor << ", precision " << c.precision << ", flags " << c.flags;
    }
}

TEST(Format, ReplacesBothTexts)
{
    // Both strings start with text so that appending would show; the second call then reuses
    // strings that hold the first result.
    std::string number = "old";
    std::string unit = "old";
    q(0.005, {1}).format(number, unit, 3, 3);
    EXPECT_EQ(number, "5.00");
    EXPECT_EQ(unit, "mm");
    q(0.0, {1}).format(number, unit, 3, 3);
    EXPECT_EQ(number, "0.000");
    EXPECT_EQ(unit, "m");
}

TEST(Format, ItsTextsReadBack)
{
    struct Example {
        value quantity;
        const char* text;
    } const examples[] = {
        {q(5e-18, {1}), "5.00 am"},
        {q(2e-6, {1}), "2.00 \xB5m"},
        {with_exponent(value(), 2, fraction(1, -2)), "s^(1/-2)"},
        {q(1.0, {0, 0, -2}), "1/s^2"},
        {q(2e6, {0, 1}), "2.00 kt"},
    };
    // A refused text yields an invalid value, which equals nothing, so this one comparison also
    // checks that the text parsed.
    for (const auto& e : examples)
        EXPECT_EQ(value(e.text), e.quantity) << e.text;
}

}  // namespace
