// Unit exponents reduce to their one stored form, compute exactly, refuse
// results beyond 32 bits, and read the exponent texts that follow '^'.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ZarnIo/si.h"

namespace {

using si::fraction;

::testing::AssertionResult holds(const fraction& f, int n, int d)
{
    // The fields are compared as plain integers, because building the expected fraction with its
    // constructor would reduce it, and a row such as 4/6 could not be told from 2/3.
    if (f.numerator == n && f.denominator == d)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "holds " << f.numerator << "/" << f.denominator << ", expected "
                                         << n << "/" << d;
}

struct Reduction {
    int n, d;        // given
    // For -1/2 the remainders run -1, 2, -1, 0, so the divisor is -1 and dividing both fields by
    // it gives 1/-2. For -2/3 they run -2, 3, -2, 1, 0, the divisor is 1 and the sign stays on
    // top.
    int rn, rd;      // reduced form
};

// The sign sits where Euclid's algorithm on the signed fields leaves it;
// stack files hold exponents in this form, so it must not change.
const Reduction reductions[] = {
    {3, 6, 1, 2},      {-1, 2, 1, -2},   {-2, 4, 1, -2},   {2, -4, 1, -2},   {-3, 2, 3, -2},
    {-1, 3, 1, -3},    {-2, 3, -2, 3},   {2, -3, -2, 3},   {-4, 1, -4, 1},   {0, 7, 0, 1},
    {5, 0, 1, 0},      {-5, 0, 1, 0},    {0, 0, 0, 1},     {-1, -2, 1, 2},   {-2, -3, 2, 3},
    {INT_MAX, INT_MAX, 1, 1}, {INT_MIN, INT_MIN, 1, 1}, {INT_MIN, 2, INT_MIN / 2, 1},
    {INT_MIN, 1, INT_MIN, 1},
};

TEST(FractionReduce, GivesTheStoredForm)
{
    // Each row goes through both ways of reducing: the constructor, and reduce on fields set by
    // hand, which assignment leaves unreduced.
    for (const Reduction& r : reductions) {
        EXPECT_TRUE(holds(fraction(r.n, r.d), r.rn, r.rd)) << r.n << "/" << r.d;
        fraction raw;
        raw.numerator = r.n;
        raw.denominator = r.d;
        raw.reduce();
        EXPECT_TRUE(holds(raw, r.rn, r.rd)) << r.n << "/" << r.d;
    }
}

TEST(FractionReduce, LeavesAFractionWhoseReducedFormDoesNotFit)
{
    // INT_MIN/-1 is 2^31: the reduction would divide INT_MIN by -1.
    fraction f;
    f.numerator = INT_MIN;
    f.denominator = -1;
    f.reduce();
    EXPECT_TRUE(holds(f, INT_MIN, -1));
    EXPECT_TRUE(holds(fraction(INT_MIN, -1), INT_MIN, -1));
    // The divisor is -1 again, and here it is the denominator that would become 2^31.
    EXPECT_TRUE(holds(fraction(-1, INT_MIN), -1, INT_MIN));
}

TEST(FractionCompare, ComparesFieldsWithoutReducing)
{
    // Both sides reduce to 1/-2 in the constructor. parse keeps -1/2 as written, so the same
    // number compares unequal until it is reduced.
    EXPECT_EQ(fraction(-1, 2), fraction(1, -2));
    EXPECT_EQ(fraction(-1, 2), fraction(-2, 4));
    fraction read;
    ASSERT_TRUE(read.parse("-1/2"));
    EXPECT_TRUE(holds(read, -1, 2));
    EXPECT_NE(fraction(-1, 2), read);
    fraction unreduced;
    unreduced.numerator = 2;
    unreduced.denominator = 4;
    EXPECT_NE(unreduced, fraction(1, 2));
}

// A failure message prints the operation as its position here: 0 adds, 1 subtracts, 2 multiplies
// and 3 divides.
enum class Op { add, subtract, multiply, divide };

struct Arithmetic {
    fraction a;
    Op op;
    fraction b;
    int rn, rd;
};

// Passes on the reference that the operator returns, so that the test can check it is the left
// operand itself and not a copy.
fraction& apply(fraction& a, Op op, const fraction& b)
{
    switch (op) {
    case Op::add: return a += b;
    case Op::subtract: return a -= b;
    case Op::multiply: return a *= b;
    case Op::divide: return a /= b;
    }
    return a;
}

// Sets the fields without the constructor's reduction, which would turn INT_MIN/INT_MIN into 1/1
// and take the large intermediates out of the test.
fraction raw(int n, int d)
{
    fraction f;
    f.numerator = n;
    f.denominator = d;
    return f;
}

// Adding INT_MIN/INT_MIN to itself cross-multiplies to 2^62 + 2^62 = 2^63, one past the largest
// signed 64-bit number, though the reduced result is 2. In the last row the denominator would be 2
// * INT_MAX, so 1/INT_MAX stays.
const Arithmetic sums[] = {
    {fraction(1, 2), Op::add, fraction(1, 3), 5, 6},
    {fraction(1, 2), Op::subtract, fraction(1), 1, -2},
    {fraction(0), Op::subtract, fraction(1, 2), 1, -2},
    {fraction(2), Op::multiply, fraction(-1, 2), -1, 1},
    {fraction(1), Op::multiply, fraction(-1, 2), 1, -2},
    {fraction(3, 4), Op::divide, fraction(3, 2), 1, 2},
    {fraction(1, 2), Op::add, fraction(1, 2), 1, 1},
    // Intermediates beyond 32 (and 64) bits whose result fits.
    {fraction(INT_MAX), Op::subtract, fraction(INT_MAX), 0, 1},
    {raw(INT_MIN, INT_MIN), Op::add, raw(INT_MIN, INT_MIN), 2, 1},
    {fraction(INT_MAX, 2), Op::multiply, fraction(2, INT_MAX), 1, 1},
    {fraction(INT_MIN), Op::divide, fraction(INT_MIN), 1, 1},
    // Results that do not fit leave the left side unchanged.
    {fraction(INT_MAX), Op::add, fraction(1), INT_MAX, 1},
    {fraction(INT_MIN), Op::subtract, fraction(1), INT_MIN, 1},
    {fraction(INT_MIN), Op::multiply, fraction(-1), INT_MIN, 1},
    {fraction(INT_MIN), Op::divide, fraction(-1), INT_MIN, 1},
    {fraction(1, INT_MAX), Op::multiply, fraction(1, 2), 1, INT_MAX},
};

TEST(FractionArithmetic, ComputesExactlyAndReduces)
{
    for (const Arithmetic& c : sums) {
        // The operators change their left side, so a copy takes the result and c.a remains for the
        // message.
        fraction a = c.a;
        fraction& result = apply(a, c.op, c.b);
        EXPECT_EQ(&result, &a);
        EXPECT_TRUE(holds(a, c.rn, c.rd)) << c.a.numerator << "/" << c.a.denominator << " op "
                                          << static_cast<int>(c.op) << " " << c.b.numerator << "/"
                                          << c.b.denominator;
    }
}

struct Exponent {
    const char* text;
    bool accepted;
    int n, d;
};

// An accepted text is not reduced, so 4/6 stays 4/6. An empty text or a lone minus reads as 0/1.
// Brackets need a quotient inside, which refuses (2). Range is judged by the number and not by its
// length, so leading zeros pass while 2147483648 does not.
const Exponent exponents[] = {
    {"2", true, 2, 1},           {"-1", true, -1, 1},        {"1/2", true, 1, 2},
    {"-1/2", true, -1, 2},       {"(1/2)", true, 1, 2},      {"(-3/2)", true, -3, 2},
    {"", true, 0, 1},            {"-", true, 0, 1},          {"4/6", true, 4, 6},
    {"1/-2", true, 1, -2},       {"(1/-2)", true, 1, -2},    {"-1/-2", true, -1, -2},
    {"1/2)", true, 1, 2},        {"007", true, 7, 1},
    {"2147483647", true, INT_MAX, 1},        {"-2147483648", true, INT_MIN, 1},
    {"1/-2147483648", true, 1, INT_MIN},     {"00000000000000000000003", true, 3, 1},
    {"(2)", false, 0, 0},        {"(-1)", false, 0, 0},      {"+2", false, 0, 0},
    {"1.5", false, 0, 0},        {"1 /2", false, 0, 0},      {"1/ 2", false, 0, 0},
    {" 2", false, 0, 0},         {"2 ", false, 0, 0},        {"(1/2", false, 0, 0},
    {"(", false, 0, 0},          {"()", false, 0, 0},        {")", false, 0, 0},
    {"1/0", false, 0, 0},        {"1/", false, 0, 0},        {"(1/0)", false, 0, 0},
    {"1/-", false, 0, 0},        {"1/+2", false, 0, 0},      {"1/2/3", false, 0, 0},
    {"--1", false, 0, 0},        {"2147483648", false, 0, 0}, {"-2147483649", false, 0, 0},
    {"1/2147483648", false, 0, 0}, {"99999999999999999999999", false, 0, 0},
    {"1/2)x", false, 0, 0},      {"1/2))", false, 0, 0},
};

TEST(FractionParse, ReadsExponentTextsAsWritten)
{
    for (const Exponent& c : exponents) {
        // No accepted row reads as 11/13, so finding it afterwards shows that a refused text left
        // the target alone.
        fraction f = raw(11, 13);
        EXPECT_EQ(f.parse(c.text), c.accepted) << '"' << c.text << '"';
        if (c.accepted)
            EXPECT_TRUE(holds(f, c.n, c.d)) << '"' << c.text << '"';
        else
            EXPECT_TRUE(holds(f, 11, 13)) << '"' << c.text << '"';
    }
}

}  // namespace
