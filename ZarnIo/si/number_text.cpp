// Locale-independent decimal number text.
#include "ZarnIo/si/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace si {

namespace {

// Whether a number that from_chars found out of range lies above the double
// range (rather than below it): the decimal position of its first non-zero
// digit plus its exponent, both counted with saturation.
bool overflows(const char* p, const char* end)
{
    constexpr int64_t cap = int64_t(1) << 40;
    int64_t position = 0;  // digits before the point, less leading zeros after it
    bool seen_point = false;
    bool seen_nonzero = false;
    for (; p != end && (is_digit(*p) || *p == '.'); ++p) {
        if (*p == '.') {
            seen_point = true;
        } else if (!seen_point && (seen_nonzero || *p != '0')) {
            seen_nonzero = true;
            if (position < cap)
                ++position;
        } else if (seen_point && !seen_nonzero) {
            if (*p != '0')
                seen_nonzero = true;
            else if (position > -cap)
                --position;
        }
    }
    int64_t exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+'))
            ++p;
        for (; p != end && is_digit(*p); ++p) {
            if (exponent < cap)
                exponent = exponent * 10 + (*p - '0');
        }
        if (negative)
            exponent = -exponent;
    }
    return position + exponent > 0;
}

}  // namespace

bool read_number(const char* begin, const char* end, double& out)
{
    const char* p = begin;
    bool negative = false;
    // from_chars takes a minus sign only; "%lf" takes either sign.
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end || !(is_digit(*p) || *p == '.'))
        return false;
    double magnitude = 0.0;
    const auto result = std::from_chars(p, end, magnitude, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        magnitude = overflows(p, end) ? HUGE_VAL : 0.0;
    else if (result.ec != std::errc())
        return false;
    out = negative ? -magnitude : magnitude;
    return true;
}

std::string fixed_text(double x, long long decimals)
{
    if (std::isnan(x))
        return "nan";
    if (std::isinf(x))
        return x < 0 ? "-inf" : "inf";
    const int count = decimals < 0 ? 0 : decimals > max_decimals ? max_decimals : static_cast<int>(decimals);
    // Digits before the point (at most 309), the point, the decimals, a sign.
    std::string text(count + 320, '\0');
    const auto result = std::to_chars(&text[0], &text[0] + text.size(), x, std::chars_format::fixed, count);
    text.resize(result.ptr - &text[0]);
    return text;
}

}  // namespace si
