// The table of named units.
#include "ZarnIo/si/unit_table.h"

#include "ZarnIo/si/unit_constants.h"

namespace si {

// Stores the prefix range unchecked, and parse_unit_part never consults it: "K" has max_prefix 0,
// yet "kK" still parses, with factor 1000. Narrowing a range here therefore does not stop a text
// from being read.
unit::unit(const std::string& name_, value v, int min_prefix_, int max_prefix_)
    : value(v), min_prefix(min_prefix_), max_prefix(max_prefix_), name(name_)
{
}

unit::~unit() = default;

namespace {

// A new name can change how existing texts read, because the parser looks up the whole name before
// it splits off a prefix: "cd" is the candela, "Pa" the pascal, and "h" alone the hour rather than
// the factor 100.
std::vector<unit> make_unit_table()
{
    namespace c = constants;
    using d = dimension;
    // The elements of a braced list are const, so each row is copied into the vector; this needs
    // unit's copy constructor.
    return {
        {"m", value(d::length, c::metre), -24, 3},
        {"kg", value(d::mass, c::kilogram), 0, 0},
        {"s", value(d::time, c::second), -24, 0},
        {"A", value(d::current, c::ampere), -24, 24},
        {"K", value(d::temperature, c::kelvin), -24, 0},
        {"mol", value(d::amount, c::mole), -24, 0},
        {"cd", value(d::luminous_intensity, c::candela), -24, 24},
        {"rad", value(d::plane_angle, c::radian), -3, 0},
        {"sr", value(d::solid_angle, c::steradian), 0, 0},
        {"", value(1.0), -24, 24},
        {"Hz", value(d::frequency, c::hertz), -24, 24},
        {"N", value(d::force, c::newton), -24, 24},
        {"Pa", value(d::pressure, c::pascal), -24, 24},
        {"J", value(d::energy, c::joule), -24, 24},
        {"W", value(d::power, c::watt), -24, 24},
        {"C", value(d::charge, c::coulomb), -24, 24},
        {"V", value(d::voltage, c::volt), -24, 24},
        {"F", value(d::capacitance, c::farad), -24, 24},
        {"ohm", value(d::resistance, c::ohm), -24, 24},
        {"S", value(d::conductance, c::siemens), -24, 24},
        {"Wb", value(d::magnetic_flux, c::weber), -24, 24},
        {"T", value(d::flux_density, c::tesla), -24, 24},
        {"H", value(d::inductance, c::henry), -24, 24},
        {"lm", value(d::luminous_flux, c::lumen), -24, 24},
        {"lux", value(d::illuminance, c::lux), -24, 24},
        {"Bq", value(d::frequency, c::becquerel), -24, 24},
        {"Gy", value(d::absorbed_dose, c::gray), -24, 24},
        {"g", value(d::mass, c::gram), -24, 3},
        {"t", value(d::mass, c::tonne), 0, 24},
        {"deg", value(d::plane_angle, c::degree), 0, 0},
        {"pc", value(d::length, c::parsec), -24, 24},
        {"angstrom", value(d::length, c::angstrom), 0, 0},
        {"fermi", value(d::length, c::fermi), 0, 0},
        {"barn", value(d::area, c::barn), 0, 0},
        {"h", value(d::time, c::hour), 0, 0},
        {"e", value(d::charge, c::elementary_charge), 0, 0},
        {"eV", value(d::energy, c::electronvolt), -24, 24},
        {"bar", value(d::pressure, c::bar), -24, 24},
        {"G", value(d::flux_density, c::gauss), -24, 24},
        {"Ci", value(d::frequency, c::curie), -24, 24},
    };
}

}  // namespace

const std::vector<unit>& build_unit_table()
{
    // A function-local static: filled exactly once, by one thread, with
    // others waiting until it is complete.
    static const std::vector<unit> table = make_unit_table();
    // The vector is const and never grows, so pointers into it stay good until static objects are
    // destroyed.
    return table;
}

const unit* find_unit(const std::string& name)
{
    if (name.empty())
        return nullptr;
    // Iterates by reference because the address of the element is returned; a copy would leave it
    // dangling.
    for (const unit& u : build_unit_table()) {
        // Case matters: "s" is the second and "S" the siemens.
        if (u.name == name)
            return &u;
    }
    // Null is an ordinary answer: "mm" fails here first, then the parser takes "m" as -3 and finds
    // "m", giving 0.001.
    return nullptr;
}

}  // namespace si
