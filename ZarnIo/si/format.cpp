// Writing a quantity as a number text and a unit text.
#include <cmath>
#include <cstdlib>
#include <string>

#include "ZarnIo/si.h"
#include "ZarnIo/si/number_text.h"
#include "ZarnIo/si/prefix.h"
#include "ZarnIo/si/unit_table.h"

namespace si {

namespace {

enum format_flags { readable = 1, use_prefixes = 2, prefix_dimensionless = 4 };

const char* const base_names[base_dimension_count] = {"m", "kg", "s", "A", "K", "mol", "cd", "rad", "sr"};

// The first named unit in which v is written, or null. Masses go to grams up
// to 1000 kg and to tonnes above (never to the kilogram itself, so that
// prefixes apply to grams); a unit in which the number would overflow (a huge
// area in barns) is passed over, so a finite quantity never shows as "inf".
const unit* named_unit(const value& v)
{
    for (const unit& u : build_unit_table()) {
        if (!v.is_compatible(u) || u.name == "kg")
            continue;
        if ((u.name == "t" && v.factor < 1000.0) || (u.name == "g" && v.factor > 1000.0))
            continue;
        if (std::isfinite(v.factor) && !std::isfinite(v.factor / u.factor))
            continue;
        return &u;
    }
    return nullptr;
}

// "^n", "^(n/d)" or nothing for 1, from the magnitude of the numerator (in 64
// bits, so that a stored INT_MIN has one) and the denominator with its sign.
std::string exponent_text(const fraction& f)
{
    const long long n = std::llabs(static_cast<long long>(f.numerator));
    if (f.denominator == 1)
        return n == 1 ? std::string() : "^" + std::to_string(n);
    return "^(" + std::to_string(n) + "/" + std::to_string(f.denominator) + ")";
}

// Products of base units: "kg*m^2/s^3". Only divided units give "/s^2", or
// "1/s^2" in the readable form.
std::string base_unit_text(const value& v, bool readable_form)
{
    std::string multiplier;
    std::string divisor;
    for (int i = 0; i < base_dimension_count; ++i) {
        const fraction& e = v.exponents[i];
        if (e == fraction())
            continue;
        if (e.numerator < 0) {
            divisor += "/" + std::string(base_names[i]) + exponent_text(e);
        } else {
            if (!multiplier.empty())
                multiplier += "*";
            multiplier += base_names[i] + exponent_text(e);
        }
    }
    if (multiplier.empty() && readable_form)
        multiplier = "1";
    return multiplier + divisor;
}

// x / 10^e. For a subnormal x, 10^-e overflows; the division is then made in
// two steps of which neither overflows.
double mantissa(double x, int e)
{
    if (e < 0 && std::isinf(power_of_ten(-e)))
        return x * power_of_ten(100) / power_of_ten(e + 100);
    return x / power_of_ten(e);
}

std::string number_text(double shown, int precision)
{
    const int e = decimal_exponent(shown);
    if (std::fabs(shown) >= 1000.0 || std::fabs(shown) < 0.01)
        return fixed_text(mantissa(shown, e), static_cast<long long>(precision) - 1) + "e" + std::to_string(e);
    if (shown == 1.0)
        return "1";
    return fixed_text(shown, static_cast<long long>(precision) - e - 1);
}

}  // namespace

void value::format(std::string& number, std::string& unit_text, int precision, int flags) const
{
    bool prefixing = (flags & use_prefixes) != 0;
    if (is_dimensionless() && !(flags & prefix_dimensionless))
        prefixing = false;

    double shown = factor;
    int min_prefix = 0;
    int max_prefix = 0;
    if (const unit* u = named_unit(*this)) {
        unit_text = u->name;
        shown = factor / u->factor;
        min_prefix = u->min_prefix;
        max_prefix = u->max_prefix;
    } else {
        prefixing = false;
        unit_text = base_unit_text(*this, (flags & readable) != 0);
    }

    if (factor == 0.0) {
        number = "0.000";
        return;
    }
    if (!std::isfinite(shown)) {
        number = fixed_text(shown, 0);
        return;
    }

    const int e = decimal_exponent(shown);
    if (prefixing && !(e == -1 && (flags & readable))) {
        int p;
        if (e < min_prefix)
            p = min_prefix;
        else if (e > max_prefix)
            p = max_prefix;
        else
            p = 3 * static_cast<int>(std::floor(e / 3.0));
        const double scaled = shown / power_of_ten(p);
        if (std::fabs(scaled) >= 0.01 && std::fabs(scaled) < 1000.0 && p != 0) {
            shown = scaled;
            unit_text = si_prefix_letter(p) + unit_text;
        }
    }
    number = number_text(shown, precision);
}

std::string value::format(int precision, int flags) const
{
    std::string number;
    std::string unit_text;
    format(number, unit_text, precision, flags);
    return number + ((flags & readable) ? " " : "") + unit_text;
}

}  // namespace si
