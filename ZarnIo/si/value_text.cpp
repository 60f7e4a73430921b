// The text forms of a quantity, built on the unit-expression parser.
#include <string>

#include "ZarnIo/si.h"
#include "ZarnIo/si/unit_parser.h"

namespace si {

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
