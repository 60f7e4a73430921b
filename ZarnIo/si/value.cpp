// Quantities: construction, arithmetic, approximate comparison, validity,
// and the text forms built on the unit-expression parser.
#include "ZarnIo/si.h"

#include <cmath>
#include <limits>
#include <string>

#include "ZarnIo/si/fraction_math.h"
#include "ZarnIo/si/unit_parser.h"

namespace si {

namespace {

// Exponents of the dimensions in the order m, kg, s, A, K, mol, cd, rad, sr.
const int dimension_exponents[][base_dimension_count] = {
    {1, 0, 0, 0, 0, 0, 0, 0, 0},     // length
    {0, 1, 0, 0, 0, 0, 0, 0, 0},     // mass
    {0, 0, 1, 0, 0, 0, 0, 0, 0},     // time
    {0, 0, 0, 1, 0, 0, 0, 0, 0},     // current
    {0, 0, 0, 0, 1, 0, 0, 0, 0},     // temperature
    {0, 0, 0, 0, 0, 1, 0, 0, 0},     // amount
    {0, 0, 0, 0, 0, 0, 1, 0, 0},     // luminous intensity
    {0, 0, 0, 0, 0, 0, 0, 1, 0},     // plane angle
    {0, 0, 0, 0, 0, 0, 0, 0, 1},     // solid angle
    {0, 0, -1, 0, 0, 0, 0, 0, 0},    // frequency
    {1, 1, -2, 0, 0, 0, 0, 0, 0},    // force
    {-1, 1, -2, 0, 0, 0, 0, 0, 0},   // pressure
    {2, 1, -2, 0, 0, 0, 0, 0, 0},    // energy
    {2, 1, -3, 0, 0, 0, 0, 0, 0},    // power
    {0, 0, 1, 1, 0, 0, 0, 0, 0},     // charge
    {2, 1, -3, -1, 0, 0, 0, 0, 0},   // voltage
    {-2, -1, 4, 2, 0, 0, 0, 0, 0},   // capacitance
    {2, 1, -3, -2, 0, 0, 0, 0, 0},   // resistance
    {-2, -1, 3, 2, 0, 0, 0, 0, 0},   // conductance
    {2, 1, -2, -1, 0, 0, 0, 0, 0},   // magnetic flux
    {0, 1, -2, -1, 0, 0, 0, 0, 0},   // flux density
    {2, 1, -2, -2, 0, 0, 0, 0, 0},   // inductance
    {0, 0, 0, 0, 0, 0, 1, 0, 1},     // luminous flux
    {-2, 0, 0, 0, 0, 0, 1, 0, 1},    // illuminance
    {2, 0, -2, 0, 0, 0, 0, 0, 0},    // absorbed dose
    {2, 0, 0, 0, 0, 0, 0, 0, 0},     // area
};

constexpr double tolerance = 1e-9;

// Equal within the relative tolerance, measured against both factors.
bool approximately_equal(double a, double b)
{
    if (a == 0.0)
        return b == 0.0;
    if (b == 0.0)
        return false;
    const double difference = std::fabs(a - b);
    return difference / std::fabs(a) < tolerance && difference / std::fabs(b) < tolerance;
}

using fraction_operation = bool (*)(const fraction&, const fraction&, fraction&);

// Applies op to every exponent of v with the matching one of o, or to every
// exponent with f when o is null. All or nothing: false, v unchanged, when one
// result does not fit.
bool combine_exponents(value& v, const value* o, const fraction& f, fraction_operation op)
{
    fraction result[base_dimension_count];
    for (int i = 0; i < base_dimension_count; ++i) {
        if (!op(v.exponents[i], o ? o->exponents[i] : f, result[i]))
            return false;
    }
    for (int i = 0; i < base_dimension_count; ++i)
        v.exponents[i] = result[i];
    return true;
}

void invalidate(value& v)
{
    v.clear();
    v.valid = false;
}

}  // namespace

value::value() : valid(true), factor(1.0) {}

value::value(double x) : valid(true), factor(x) {}

value::value(dimension d, double x) : valid(true), factor(x)
{
    const int* row = dimension_exponents[static_cast<int>(d)];
    for (int i = 0; i < base_dimension_count; ++i)
        exponents[i] = fraction(row[i]);
}

value::~value() = default;

value& value::operator=(double x)
{
    clear();
    factor = x;
    return *this;
}

void value::clear()
{
    valid = true;
    for (fraction& e : exponents)
        e = fraction();
    factor = 1.0;
}

bool value::is_valid() const
{
    return valid;
}

double value::value_in_baseunits() const
{
    return factor;
}

bool value::is_dimensionless() const
{
    if (!valid)
        return false;
    for (const fraction& e : exponents) {
        if (e != fraction())
            return false;
    }
    return true;
}

bool value::is_compatible(const value& o) const
{
    if (!valid || !o.valid)
        return false;
    for (int i = 0; i < base_dimension_count; ++i) {
        if (exponents[i] != o.exponents[i])
            return false;
    }
    return true;
}

bool value::operator==(const value& o) const
{
    return is_compatible(o) && approximately_equal(factor, o.factor);
}

bool value::operator!=(const value& o) const
{
    return !(*this == o);
}

value::operator double() const
{
    return is_dimensionless() ? factor : std::numeric_limits<double>::quiet_NaN();
}

value& value::operator*=(const value& o)
{
    if (!o.valid || !combine_exponents(*this, &o, fraction(), fraction_sum)) {
        invalidate(*this);
        return *this;
    }
    factor = o.factor * factor;
    return *this;
}

value& value::operator/=(const value& o)
{
    if (!o.valid || !combine_exponents(*this, &o, fraction(), fraction_difference)) {
        invalidate(*this);
        return *this;
    }
    factor = factor / o.factor;
    return *this;
}

value& value::operator+=(const value& o)
{
    if (!is_compatible(o)) {
        invalidate(*this);
        return *this;
    }
    factor = o.factor + factor;
    return *this;
}

value& value::operator-=(const value& o)
{
    if (!is_compatible(o)) {
        invalidate(*this);
        return *this;
    }
    factor = factor - o.factor;
    return *this;
}

value& value::operator^=(const fraction& f)
{
    if (!combine_exponents(*this, nullptr, f, fraction_product)) {
        invalidate(*this);
        return *this;
    }
    factor = std::pow(factor, static_cast<double>(f.numerator) / static_cast<double>(f.denominator));
    return *this;
}

value& value::operator*=(double x)
{
    factor = x * factor;
    return *this;
}

value& value::operator/=(double x)
{
    factor = factor / x;
    return *this;
}

value value::operator*(const value& o) const
{
    return value(*this) *= o;
}

value value::operator/(const value& o) const
{
    return value(*this) /= o;
}

value value::operator+(const value& o) const
{
    return value(*this) += o;
}

value value::operator-(const value& o) const
{
    return value(*this) -= o;
}

value value::operator^(const fraction& f) const
{
    return value(*this) ^= f;
}

value value::operator*(double x) const
{
    return value(*this) *= x;
}

value value::operator/(double x) const
{
    return value(*this) /= x;
}

// The text forms of a quantity, built on the unit-expression parser.

value::value(const std::string& text)
{
    *this = text;
}

value& value::operator=(const std::string& text)
{
    clear();
    // Only the bytes before a NUL take part, as for a C string.
    if (!parse_unit_expression(std::string(text.c_str()), *this)) {
        clear();
        valid = false;
    }
    return *this;
}

bool value::set_value(const std::string& text, double x)
{
    *this = text;
    factor = x * factor;
    return valid;
}

double value::in(const std::string& unit_text) const
{
    return static_cast<double>(*this / value(unit_text));
}

}  // namespace si
