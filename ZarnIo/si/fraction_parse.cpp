// Exponent texts after '^': "2", "-1", "1/2", "(-3/2)", "(1/-2)".
#include <climits>
#include <cstdint>
#include <string>

#include "ZarnIo/si.h"
#include "ZarnIo/si/number_text.h"

namespace si {

namespace {

// An optional '-' (when allowed) and a run of digits, at pos; an empty run
// reads as 0. The magnitude is accumulated in 64 bits and refused as soon as
// the signed result can no longer fit 32 bits, so a long run of digits costs
// nothing and overflows nothing.
bool read_integer(const std::string& text, size_t& pos, bool sign_allowed, int& out)
{
    bool negative = false;
    if (sign_allowed && pos < text.size() && text[pos] == '-') {
        negative = true;
        ++pos;
    }
    const int64_t limit = negative ? -int64_t(INT_MIN) : int64_t(INT_MAX);
    int64_t magnitude = 0;
    for (; pos < text.size() && is_digit(text[pos]); ++pos) {
        magnitude = magnitude * 10 + (text[pos] - '0');
        if (magnitude > limit)
            return false;
    }
    out = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

}  // namespace

bool fraction::parse(const std::string& text)
{
    size_t pos = 0;
    const bool bracketed = !text.empty() && text[0] == '(';
    if (bracketed) {
        if (text.back() != ')')
            return false;
        pos = 1;
    }
    int n = 0;
    if (!read_integer(text, pos, true, n))
        return false;
    int d = 1;
    if (pos < text.size()) {
        if (text[pos] != '/')
            return false;
        ++pos;
        // A negative denominator is read too: the formatter writes exponents
        // such as 1/-2 as they are held.
        if (!read_integer(text, pos, true, d) || d == 0)
            return false;
        // Either the end, or the closing bracket as the last byte.
        if (pos < text.size() && !(text[pos] == ')' && pos + 1 == text.size()))
            return false;
    }
    numerator = n;
    denominator = d;
    return true;
}

}  // namespace si
