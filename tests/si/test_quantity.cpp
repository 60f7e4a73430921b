// Quantities multiply, divide, raise, add and compare within 1e-9, and an
// invalid operand or an exponent beyond 32 bits leaves an invalid value.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "ZarnIo/si.h"

namespace {

using si::dimension;
using si::fraction;
using si::value;

const double nan = std::numeric_limits<double>::quiet_NaN();

// Differs from a default value in the flag alone: the factor is 1 and the exponents are zero.
value invalid()
{
    value v;
    v.valid = false;
    return v;
}

// The cleared value with valid false, as every failed operation leaves it.
::testing::AssertionResult is_cleared_invalid(const value& v)
{
    // The fields are inspected one by one because == is false whenever an invalid value takes
    // part. The factor must be exactly 1, without the tolerance.
    bool ok = !v.valid && v.factor == 1.0;
    for (int i = 0; i < si::base_dimension_count; ++i)
        ok = ok && v.exponents[i] == fraction();
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "valid " << v.valid << ", factor " << v.factor;
}

TEST(QuantityCompare, FactorsAgreeWithinARelativeTolerance)
{
    // The difference is measured against the size of the factors: 1e-10 on 2 is 5e-11 and passes,
    // 1e-8 on 2 is 5e-9 and fails. Zero therefore equals zero of either sign but not 1e-300.
    // Infinity does not equal itself here, so a test of an infinite factor must compare the
    // doubles.
    struct Case {
        double a, b;
        bool equal;
    } const cases[] = {
        {2.0, 2.0 + 1e-10, true},  {2.0, 2.0 + 1e-8, false}, {0.0, 1e-300, false}, {1e-300, 0.0, false},
        {0.0, -0.0, true},         {-0.0, 0.0, true},        {nan, nan, false},     {1.0, nan, false},
        {-3.0, -3.0, true},        {-3.0, 3.0, false},       {1e300, 1e300 * (1 + 5e-10), true},
        {INFINITY, INFINITY, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value(c.a) == value(c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(value(c.a) != value(c.b), !c.equal) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(value(), value(1.0));
    const value nan_length(dimension::length, nan);
    EXPECT_FALSE(nan_length == nan_length);
    EXPECT_TRUE(nan_length != nan_length);
}

TEST(QuantityCompare, InvalidValuesEqualNothing)
{
    EXPECT_FALSE(invalid() == invalid());
    EXPECT_TRUE(invalid() != invalid());
    EXPECT_FALSE(invalid().is_compatible(invalid()));
    EXPECT_FALSE(invalid().is_dimensionless());
    EXPECT_FALSE(value().is_compatible(invalid()));
    // The conversion looks at the flag: the factor is 1 and there is no dimension, yet the result
    // is NaN.
    EXPECT_TRUE(std::isnan(static_cast<double>(invalid())));
}

TEST(QuantityCompare, CompatibilityComparesExponentFields)
{
    EXPECT_TRUE(value(dimension::length, 1.0).is_compatible(value(dimension::length, 5.0)));
    EXPECT_FALSE(value(dimension::length, 1.0).is_compatible(value(dimension::time, 1.0)));
    // Hertz and becquerel share a dimension; so do the radian and the degree.
    EXPECT_TRUE(value(dimension::frequency, 1.0).is_compatible(value(1.0) / value(dimension::time, 1.0)));
    value unreduced(dimension::length, 1.0);
    unreduced.exponents[0].numerator = 2;
    unreduced.exponents[0].denominator = 2;  // as a stack file may hold it
    EXPECT_FALSE(unreduced.is_compatible(value(dimension::length, 1.0)));
    // Multiplying by the default value adds a zero exponent, and the addition reduces: 2/2 + 0/1
    // becomes 1/1, after which the fields match.
    EXPECT_TRUE((unreduced * value()).is_compatible(value(dimension::length, 1.0)));
}

TEST(QuantityConvert, OnlyDimensionlessValuesAreNumbers)
{
    EXPECT_EQ(static_cast<double>(value(3.0)), 3.0);
    EXPECT_TRUE(std::isnan(static_cast<double>(value(dimension::length, 1.0))));
    // The exponents cancel, 1 - 1 = 0, so the quotient converts to double without a cast.
    const double ratio = value(dimension::length, 6.0) / value(dimension::length, 2.0);
    EXPECT_EQ(ratio, 3.0);
    // Unlike the conversion to double, this call returns the factor without regard to the flag.
    EXPECT_EQ(invalid().value_in_baseunits(), 1.0);
}

TEST(QuantityArithmetic, CombinesExponentsAndFactors)
{
    const value length(dimension::length, 2.0);
    const value time(dimension::time, 4.0);
    const value speed = length / time;
    EXPECT_EQ(speed.exponents[0], fraction(1));
    EXPECT_EQ(speed.exponents[2], fraction(-1));
    EXPECT_EQ(speed.factor, 0.5);
    EXPECT_EQ(speed * time, length);
    EXPECT_EQ(length * length, value(dimension::area, 4.0));
    EXPECT_EQ(value(dimension::mass, 3.0) * value(dimension::length, 1.0) / (time * time),
              value(dimension::force, 3.0 / 16.0));
    EXPECT_EQ((length + value(dimension::length, 1.0)).factor, 3.0);
    EXPECT_EQ((length - value(dimension::length, 5.0)).factor, -3.0);
    EXPECT_EQ((length * 3.0).factor, 6.0);
    EXPECT_EQ((length / 4.0).factor, 0.5);
    value v = length;
    // Assigning a number replaces the dimension as well, so v is no longer a length.
    v = 7.0;
    EXPECT_EQ(v, value(7.0));
}

TEST(QuantityArithmetic, PowersAreExactInExponentsAndFloatingInFactor)
{
    // The square root of 4 s has factor 2 and exponent 1/2; dividing 1 by it gives the factor 0.5
    // and the exponent 0 - 1/2, stored as 1/-2. The fields are read directly because the place of
    // the sign is part of the stored form.
    const value root = value(1.0) / (value(dimension::time, 4.0) ^ fraction(1, 2));
    EXPECT_EQ(root.exponents[2].numerator, 1);
    EXPECT_EQ(root.exponents[2].denominator, -2);
    EXPECT_EQ(root.factor, 0.5);
    // A default fraction is 0/1, and raising to it removes the dimension and gives 5^0 = 1.
    const value zero_power = value(dimension::length, 5.0) ^ fraction();
    EXPECT_TRUE(zero_power.is_dimensionless());
    EXPECT_EQ(zero_power.factor, 1.0);
    // The flag is neither tested nor set by a power.
    value bad = invalid();
    bad ^= fraction(2);
    EXPECT_FALSE(bad.valid);
}

TEST(QuantityValidity, InvalidOperandsPropagate)
{
    const value length(dimension::length, 2.0);
    // The left side's factor of 2 must be gone from these results: an invalid right side or unlike
    // dimensions clear it.
    EXPECT_TRUE(is_cleared_invalid(length * invalid()));
    EXPECT_TRUE(is_cleared_invalid(length / invalid()));
    EXPECT_TRUE(is_cleared_invalid(length + invalid()));
    EXPECT_TRUE(is_cleared_invalid(length - invalid()));
    EXPECT_TRUE(is_cleared_invalid(length + value(dimension::time, 1.0)));
    EXPECT_TRUE(is_cleared_invalid(length - value(dimension::time, 1.0)));
    EXPECT_TRUE(is_cleared_invalid(invalid() + invalid()));
    // Had the factors been added, the result would hold 1 + 1 = 2, so a factor of 1 shows that the
    // sum was cleared.
    EXPECT_TRUE(is_cleared_invalid(invalid() + value()));
    // An invalid left side keeps its exponents and factor but stays invalid.
    value left(dimension::length, 2.0);
    left.valid = false;
    left *= value(dimension::time, 3.0);
    EXPECT_FALSE(left.valid);
    EXPECT_EQ(left.factor, 6.0);
    left /= value(3.0);
    EXPECT_FALSE(left.valid);
    // Multiplying and dividing by valid values did not restore the flag; clear does, and resets
    // the factor and exponents with it.
    left.clear();
    EXPECT_TRUE(left.valid);
    EXPECT_EQ(left, value());
}

TEST(QuantityValidity, ExponentsBeyond32BitsInvalidate)
{
    value huge(dimension::length, 2.0);
    huge.exponents[0] = fraction(INT_MAX);
    EXPECT_TRUE(is_cleared_invalid(huge * value(dimension::length, 1.0)));
    // -INT_MAX - 1 is INT_MIN and still fits, so it takes the second division by a length to
    // overflow.
    EXPECT_TRUE(is_cleared_invalid(value() / huge / value(dimension::length, 1.0) / value(dimension::length, 1.0)));
    EXPECT_TRUE(is_cleared_invalid(huge ^ fraction(2)));
    // The exponent runs INT_MAX, 1, 1/2 and then 1/(2 * INT_MAX), where the denominator no longer
    // fits.
    EXPECT_TRUE(is_cleared_invalid(huge ^ fraction(1, INT_MAX) ^ fraction(1, 2) ^ fraction(1, INT_MAX)));
    value most_negative;
    most_negative.exponents[1] = fraction(INT_MIN);
    EXPECT_TRUE(is_cleared_invalid(most_negative ^ fraction(-1)));
    // 0 - INT_MIN is 2^31, one more than INT_MAX.
    EXPECT_TRUE(is_cleared_invalid(value() / most_negative));
    // Within range the same operations stay valid.
    EXPECT_TRUE((huge / value(dimension::length, 1.0)).valid);
    EXPECT_TRUE((most_negative ^ fraction(1)).valid);
}

TEST(QuantityConstruct, FixedDimensionsCarryTheirExponents)
{
    struct Case {
        dimension d;
        // In the order m, kg, s, A, K, mol, cd, rad, sr; voltage is thus m^2 kg s^-3 A^-1.
        int exponents[si::base_dimension_count];
    } const cases[] = {
        {dimension::length, {1, 0, 0, 0, 0, 0, 0, 0, 0}},   {dimension::solid_angle, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {dimension::pressure, {-1, 1, -2, 0, 0, 0, 0, 0, 0}}, {dimension::capacitance, {-2, -1, 4, 2, 0, 0, 0, 0, 0}},
        {dimension::voltage, {2, 1, -3, -1, 0, 0, 0, 0, 0}}, {dimension::illuminance, {-2, 0, 0, 0, 0, 0, 1, 0, 1}},
        {dimension::area, {2, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const value v(c.d, 2.5);
        EXPECT_TRUE(v.valid);
        EXPECT_EQ(v.factor, 2.5);
        for (int i = 0; i < si::base_dimension_count; ++i)
            EXPECT_EQ(v.exponents[i], fraction(c.exponents[i])) << static_cast<int>(c.d) << " " << i;
    }
}

}  // namespace
