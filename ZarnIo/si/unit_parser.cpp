// The unit-expression parser.
#include "ZarnIo/si/unit_parser.h"

#include <string_view>

#include "ZarnIo/si/number_text.h"
#include "ZarnIo/si/prefix.h"
#include "ZarnIo/si/unit_table.h"

namespace si {

namespace {

using text_view = std::string_view;
constexpr size_t none = text_view::npos;

bool parse(text_view text, value& out, int depth);

// The position of the rightmost of the operator bytes outside brackets, or
// none; balanced tells whether the brackets pair up.
size_t find_operator(text_view text, text_view operators, bool& balanced)
{
    int level = 0;
    for (size_t i = text.size(); i-- > 0;) {
        const char c = text[i];
        if (c == ')')
            ++level;
        else if (c == '(')
            --level;
        if (level == 0 && operators.find(c) != none)
            return i;
    }
    balanced = level == 0;
    return none;
}

// The length of the number at the start of text: a first byte that is a
// digit, sign or point, then digits, one point and one exponent marker
// followed by a sign or digit (a second marker ends the number). 0 when no
// number starts there; none when the bytes cannot form one (a second point,
// a marker without a sign or digit after it).
size_t number_length(text_view text)
{
    if (text.empty())
        return 0;
    const char first = text[0];
    if (!(is_digit(first) || first == '+' || first == '-' || first == '.'))
        return 0;
    bool point = first == '.';
    bool exponent = false;
    size_t i = 1;
    while (i < text.size()) {
        const char c = text[i];
        if (is_digit(c)) {
            ++i;
        } else if (c == '.') {
            if (point)
                return none;
            point = true;
            ++i;
        } else if (c == 'e' || c == 'E') {
            if (exponent)
                break;
            if (i + 1 >= text.size())
                return none;
            const char next = text[i + 1];
            if (!(is_digit(next) || next == '+' || next == '-'))
                return none;
            exponent = true;
            i += 2;
        } else {
            break;
        }
    }
    return i;
}

// The named unit u with the factor scale * u's factor.
void scaled_unit(const unit& u, double scale, value& out)
{
    out = static_cast<const value&>(u);
    out.factor = scale * u.factor;
}

// A name, a prefix alone, or a prefix and a name, after the number.
bool parse_unit_part(text_view name, double number, value& out)
{
    if (name.empty()) {
        out = value(number);
        return true;
    }
    if (const unit* u = find_unit(std::string(name))) {
        scaled_unit(*u, number, out);
        return true;
    }
    const int p = si_prefix_exponent(name[0]);
    if (p == no_prefix)
        return false;
    const double scale = power_of_ten(p) * number;
    const text_view rest = name.substr(1);
    if (rest.empty()) {
        out = value(scale * 1.0);
        return true;
    }
    const unit* u = find_unit(std::string(rest));
    if (!u)
        return false;
    // The kilogram takes no further prefix, grams stop at the kilogram (the
    // tonne and its multiples serve above), tonnes start at the hectotonne,
    // and seconds take only prefixes below one.
    if (u->name == "kg" || (u->name == "g" && p > 3) || (u->name == "t" && p < 2) ||
        (u->name == "s" && p > 0))
        return false;
    scaled_unit(*u, scale, out);
    return true;
}

// A number, blanks and a unit part: a text without operators or brackets.
bool parse_term(text_view text, value& out)
{
    double number = 1.0;
    const size_t length = number_length(text);
    if (length == none)
        return false;
    if (length > 0 && !read_number(text.data(), text.data() + length, number))
        return false;
    size_t start = length;
    while (start < text.size() && text[start] == ' ')
        ++start;
    return parse_unit_part(text.substr(start), number, out);
}

// Stores result when it is valid: an exponent beyond 32 bits leaves an
// invalid result, and such a text fails.
bool store(const value& result, value& out)
{
    if (!result.valid)
        return false;
    out = result;
    return true;
}

bool parse_product(text_view text, size_t at, value& out, int depth)
{
    value left;
    value right;
    if (!parse(text.substr(0, at), left, depth + 1) || !parse(text.substr(at + 1), right, depth + 1))
        return false;
    return store(text[at] == '*' ? left * right : left / right, out);
}

bool parse_power(text_view text, size_t at, value& out, int depth)
{
    value base;
    fraction exponent;
    if (!parse(text.substr(0, at), base, depth + 1) || !exponent.parse(std::string(text.substr(at + 1))))
        return false;
    return store(base ^ exponent, out);
}

bool parse(text_view text, value& out, int depth)
{
    if (text.empty() || depth > ZARN_MAX_UNIT_EXPRESSION_DEPTH)
        return false;
    // Enclosing brackets go as one pair, matching or not: "(m)/(s)" leaves
    // "m)/(s", which fails.
    if (text.size() > 1 && text.front() == '(' && text.back() == ')')
        return parse(text.substr(1, text.size() - 2), out, depth + 1);
    bool balanced = true;
    size_t at = find_operator(text, "*/", balanced);
    if (at != none)
        return parse_product(text, at, out, depth);
    if (!balanced)
        return false;
    at = find_operator(text, "^", balanced);
    if (at != none)
        return parse_power(text, at, out, depth);
    if (!balanced)
        return false;
    return parse_term(text, out);
}

}  // namespace

bool parse_unit_expression(const std::string& text, value& out)
{
    return parse(text, out, 0);
}

}  // namespace si
