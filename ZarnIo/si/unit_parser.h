#ifndef ZARNIO_SI_UNIT_PARSER_H
#define ZARNIO_SI_UNIT_PARSER_H

#include <string>

#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/si.h"

namespace si {

// Reads a unit expression such as "5 mm", "kg*m/s^2", "1/s" or
// "V/Hz^(1/2)": an optional number, blanks, and a named unit with an optional
// SI prefix, combined with '*', '/' (left-associative, equal precedence),
// '^' with an exponent, and brackets. On success assigns the quantity to out
// (valid) and returns true; on failure returns false and leaves out as it
// was.
bool parse_unit_expression(const std::string& text, value& out);

}  // namespace si

#endif
