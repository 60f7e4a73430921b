#ifndef ZARN_TESTS_SI_ROUND_TRIP_H
#define ZARN_TESTS_SI_ROUND_TRIP_H

// The round trip of a quantity through its texts, shared by the tests and the
// fuzz target: the number text that format writes, times the quantity read
// from its unit text, must equal the original.
#include <string>

#include "ZarnIo/si.h"
#include "ZarnIo/si/unit_parser.h"

namespace si_test {

// Significant digits that carry every double exactly.
constexpr int exact_precision = 17;

// The readable form (so that a unit text of divided units starts with "1")
// with prefixes, as a stack file's writer would show units.
constexpr int round_trip_flags = 3;

// The quantity that the number text times the unit text stand for; invalid
// when either does not parse. An empty unit text is the dimensionless one.
inline si::value read_back(const std::string& number, const std::string& unit)
{
    si::value n;
    si::value u;
    if (!si::parse_unit_expression(number, n) || (!unit.empty() && !si::parse_unit_expression(unit, u))) {
        si::value invalid;
        invalid.valid = false;
        return invalid;
    }
    return n * u;
}

inline bool round_trips(const si::value& v, std::string* texts = nullptr)
{
    std::string number;
    std::string unit;
    v.format(number, unit, exact_precision, round_trip_flags);
    if (texts)
        *texts = number + " | " + unit;
    return read_back(number, unit) == v;
}

}  // namespace si_test

#endif
