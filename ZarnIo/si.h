#ifndef ZARNIO_SI_H
#define ZARNIO_SI_H

#include <string>

#include "ZarnIo/ZarnExport.h"

// Physical quantities: a factor in SI base units and the rational exponents of
// nine base dimensions. Nothing here throws or reports an error; a quantity
// that cannot be computed or parsed is marked invalid instead.
namespace si {

// A unit exponent, a fraction of two signed 32-bit integers.
//
// reduce() brings a fraction to its one reduced form, in which two fractions
// are equal as numbers exactly when both fields are equal. That form does not
// always carry the sign on the numerator: -1/2 is held as 1/-2 while -2/3
// stays -2/3 (Euclid's algorithm on the signed fields, truncating division).
// Every arithmetic operation reduces its result; comparison never does.
//
// Arithmetic is exact: when a result does not fit 32 bits, the fraction is
// left unchanged.
//
// Thread safety: a value; const members may run on several threads at once,
// the others need exclusive access.
class ZARN_API fraction {
public:
    int numerator;
    int denominator;

    fraction();                      // 0/1
    fraction(int n);                 // n/1
    fraction(int n, int d);          // n/d, reduced

    fraction& operator+=(const fraction& o);
    fraction& operator-=(const fraction& o);
    fraction& operator*=(const fraction& o);
    fraction& operator/=(const fraction& o);

    // Field by field: 1/2 and 2/4 are not equal unless reduced.
    bool operator==(const fraction& o) const;
    bool operator!=(const fraction& o) const;

    // 0/d becomes 0/1 and n/0 becomes 1/0; never divides by zero.
    void reduce();

    // Reads an exponent text: "2", "-1", "1/2", "-1/2", "1/-2", "(1/2)",
    // "(-3/2)" or the empty text (0/1). Refused: "(2)", "+2", "1.5", blanks,
    // a zero denominator and a number beyond 32 bits. On success sets both
    // fields as read, without reducing, and returns true; on failure returns
    // false and leaves the fraction unchanged.
    bool parse(const std::string& text);
};

// The dimensions that carry a named unit, for value(dimension, factor).
enum class dimension {
    length, mass, time, current, temperature, amount, luminous_intensity,
    plane_angle, solid_angle,
    frequency, force, pressure, energy, power, charge, voltage, capacitance,
    resistance, conductance, magnetic_flux, flux_density, inductance,
    luminous_flux, illuminance, absorbed_dose, area
};

// Number of base dimensions, and their order in value::exponents:
// m, kg, s, A, K, mol, cd, rad, sr. Plane and solid angle are dimensions of
// their own here.
constexpr int base_dimension_count = 9;

// A quantity: factor times the product of the base units raised to their
// exponents. A kilometre is exponents (1, 0, ..., 0) with factor 1000.0.
//
// Invalid values propagate: an invalid operand makes *=, /=, += and -= give
// the cleared value (factor 1.0, exponents 0/1) with valid false, and an
// invalid left side stays invalid. An operation whose exponent does not fit
// 32 bits gives the cleared value with valid false too.
//
// Thread safety: a value; const members may run on several threads at once,
// the others need exclusive access.
class ZARN_API value {
public:
    bool valid;
    fraction exponents[base_dimension_count];
    double factor;

    // The dimensionless one: valid, every exponent 0/1, factor 1.0.
    value();
    // The dimensionless quantity x.
    explicit value(double x);
    // The dimension's exponents with the given factor, valid.
    value(dimension d, double x);
    // The parsed unit expression (see operator=(const std::string&)).
    explicit value(const std::string& text);
    value(const value&) = default;
    virtual ~value();

    value& operator=(const value&) = default;
    // The dimensionless quantity x, valid.
    value& operator=(double x);
    // Parses a unit expression such as "5 mm", "kg*m/s^2" or "V/Hz^(1/2)";
    // only the bytes before a NUL take part. When the text does not parse,
    // the value is the cleared one with valid false.
    value& operator=(const std::string& text);
    // operator=(text), then factor = x * factor (also on failure); returns
    // valid.
    bool set_value(const std::string& text, double x);
    // This quantity as a number of the unit written as text; a quiet NaN when
    // the dimensions differ or either side is invalid.
    double in(const std::string& unit_text) const;

    // The dimensionless one, valid.
    void clear();
    bool is_valid() const;
    // The factor, whatever the flag.
    double value_in_baseunits() const;
    // Valid and every exponent exactly 0/1.
    bool is_dimensionless() const;
    // Both valid and all exponents equal field by field.
    bool is_compatible(const value& o) const;
    // Compatible and the factors equal within a relative 1e-9 (a factor 0.0
    // equals only 0.0 or -0.0; NaN equals nothing, itself included).
    bool operator==(const value& o) const;
    bool operator!=(const value& o) const;
    // The factor of a dimensionless quantity, else a quiet NaN.
    operator double() const;

    value& operator*=(const value& o);
    value& operator/=(const value& o);
    value& operator+=(const value& o);
    value& operator-=(const value& o);
    // Every exponent times f; factor = pow(factor, f as a double quotient).
    // The flag is neither tested nor set.
    value& operator^=(const fraction& f);
    value& operator*=(double x);
    value& operator/=(double x);

    value operator*(const value& o) const;
    value operator/(const value& o) const;
    value operator+(const value& o) const;
    value operator-(const value& o) const;
    value operator^(const fraction& f) const;
    value operator*(double x) const;
    value operator/(double x) const;

    // Writes the quantity as a number text and a unit text, replacing both.
    // The unit is the first named unit of the quantity's dimension, else a
    // product of base units; precision counts significant digits. Flags:
    //   1  readable: "1/s" rather than "/s", no prefix for 0.1 to below 1,
    //      and a blank between number and unit in the one-string form;
    //   2  SI prefixes in front of named units;
    //   4  with 2, prefixes for dimensionless quantities too.
    // A zero factor gives "0.000", an infinite or NaN one "inf", "-inf" or
    // "nan" without a prefix. With flag 1 the number text times the quantity
    // of the unit text reads back through operator=(text) (a prefixed
    // dimensionless quantity excepted: its unit text is the prefix letter).
    void format(std::string& number, std::string& unit, int precision, int flags) const;
    // Number text, a blank when flag 1 is set, and unit text.
    std::string format(int precision, int flags) const;
};

}  // namespace si

#endif
