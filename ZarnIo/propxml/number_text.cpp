// Locale-independent number text with the rules of classic-locale stream
// insertion and extraction, built on std::to_chars and std::from_chars.
#include "ZarnIo/propxml/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>

#include "ZarnIo/ZarnDataTypes.h"

namespace Zarn {
namespace propxml {

namespace {

// Longest text written: a sign, 20 digits, a point and "e-324".
constexpr int number_capacity = 40;

inline bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

template <class I>
void append_integer(I value, std::string& out)
{
    char buf[number_capacity];
    const std::to_chars_result r = std::to_chars(buf, buf + number_capacity, value);
    out.append(buf, std::size_t(r.ptr - buf));
}

// "%.20g" writes an exponent of at least two digits; the stored format has
// three, as the platform it was designed on printed them.
void append_double(double value, std::string& out)
{
    if (!std::isfinite(value)) {
        if (value == std::numeric_limits<double>::infinity())
            out += "Inf";
        else if (value == -std::numeric_limits<double>::infinity())
            out += "-Inf";
        else
            out += "NaN";
        return;
    }
    char buf[number_capacity];
    const std::to_chars_result r =
        std::to_chars(buf, buf + number_capacity, value, std::chars_format::general, 20);
    const char* e = static_cast<const char*>(std::memchr(buf, 'e', std::size_t(r.ptr - buf)));
    if (e == nullptr) {
        out.append(buf, std::size_t(r.ptr - buf));
        return;
    }
    const char* digits = e + 2;  // past the exponent's sign
    const char* last = r.ptr;
    out.append(buf, std::size_t(digits - buf));
    for (long n = last - digits; n < 3; ++n)
        out += '0';
    out.append(digits, std::size_t(last - digits));
}

// A decimal integer as formatted extraction takes it: white space skipped,
// an optional sign, then at least one digit. The magnitude saturates; too
// large a magnitude is flagged.
struct IntegerText {
    bool negative = false;
    bool overflow = false;
    uint64_t magnitude = 0;
};

bool scan_integer(const char*& p, const char* end, IntegerText& t)
{
    while (p != end && is_classic_space(*p))
        ++p;
    if (p != end && (*p == '+' || *p == '-')) {
        t.negative = *p == '-';
        ++p;
    }
    if (p == end || !is_digit(*p))
        return false;
    for (; p != end && is_digit(*p); ++p) {
        const uint64_t digit = uint64_t(*p - '0');
        if (t.magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            t.overflow = true;
        else
            t.magnitude = t.magnitude * 10 + digit;
    }
    return true;
}

// Extraction of a long (the signed 64-bit integer): the narrower signed
// types are extracted through it and range-checked afterwards.
bool extract_long(const char*& p, const char* end, int64_t& value)
{
    IntegerText t;
    if (!scan_integer(p, end, t) || t.overflow)
        return false;
    constexpr uint64_t limit = uint64_t(1) << 63;
    if (t.negative) {
        if (t.magnitude > limit)
            return false;
        value = t.magnitude == limit ? std::numeric_limits<int64_t>::min() : -int64_t(t.magnitude);
    } else {
        if (t.magnitude >= limit)
            return false;
        value = int64_t(t.magnitude);
    }
    return true;
}

template <class S>
bool extract_signed(const char*& p, const char* end, S& value)
{
    int64_t wide = 0;
    if (!extract_long(p, end, wide) || wide < std::numeric_limits<S>::min() ||
        wide > std::numeric_limits<S>::max())
        return false;
    value = S(wide);
    return true;
}

// Unsigned extraction takes a '-' and negates modulo 2^width; only the
// magnitude is range-checked.
template <class U>
bool extract_unsigned(const char*& p, const char* end, U& value)
{
    IntegerText t;
    if (!scan_integer(p, end, t) || t.overflow || t.magnitude > std::numeric_limits<U>::max())
        return false;
    value = t.negative ? U(U(0) - U(t.magnitude)) : U(t.magnitude);
    return true;
}

// The 8-bit types read a signed 32-bit number and keep its low byte.
template <class B>
bool extract_byte(const char*& p, const char* end, B& value)
{
    int wide = 0;
    if (!extract_signed(p, end, wide))
        return false;
    value = B(static_cast<unsigned char>(wide));
    return true;
}

// A decimal number as formatted extraction of a float or double collects
// it: white space skipped; a sign; digits with at most one point; an 'e' or
// 'E' (only after a digit) with an optional sign and at least one digit.
// The collected text must convert whole: "1e" and "1e+" fail, "1e5.5"
// stops before the second point. Beyond the type's range fails; below it
// gives a zero of the number's sign, as the C conversion underneath does.
template <class F>
bool extract_decimal(const char*& p, const char* end, F& value)
{
    while (p != end && is_classic_space(*p))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char* first = p;
    // The decimal position of the first non-zero digit (digits before the
    // point count up, zeros right after it count down), kept to decide
    // whether an out-of-range number is too large or too small.
    constexpr int64_t cap = int64_t(1) << 40;
    int64_t position = 0;
    bool nonzero = false;
    bool any_digit = false;
    for (; p != end && is_digit(*p); ++p) {
        any_digit = true;
        if (nonzero || *p != '0') {
            nonzero = true;
            if (position < cap)
                ++position;
        }
    }
    if (p != end && *p == '.') {
        for (++p; p != end && is_digit(*p); ++p) {
            any_digit = true;
            if (!nonzero) {
                if (*p != '0')
                    nonzero = true;
                else if (position > -cap)
                    --position;
            }
        }
    }
    if (!any_digit)
        return false;
    int64_t exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool exponent_negative = false;
        if (p != end && (*p == '+' || *p == '-')) {
            exponent_negative = *p == '-';
            ++p;
        }
        if (p == end || !is_digit(*p))
            return false;
        for (; p != end && is_digit(*p); ++p) {
            if (exponent < cap)
                exponent = exponent * 10 + (*p - '0');
        }
        if (exponent_negative)
            exponent = -exponent;
    }
    F magnitude = 0;
    const std::from_chars_result r = std::from_chars(first, p, magnitude, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        if (position + exponent > 0)
            return false;
        magnitude = 0;
    } else if (r.ec != std::errc() || r.ptr != p) {
        return false;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

// The common case straight through from_chars: a number that starts with a
// digit, a point or a minus before one, and is not followed by an exponent
// mark that from_chars left unread ("1e", which extraction refuses).
// Anything else, and out-of-range numbers, take the full path.
template <class F>
bool extract_plain_decimal(const char*& p, const char* end, F& value)
{
    const char* q = p != end && *p == '-' ? p + 1 : p;
    if (q == end || !(is_digit(*q) || *q == '.'))
        return false;
    F read = 0;
    const std::from_chars_result r = std::from_chars(p, end, read, std::chars_format::general);
    if (r.ec != std::errc() || (r.ptr != end && (*r.ptr == 'e' || *r.ptr == 'E')))
        return false;
    value = read;
    p = r.ptr;
    return true;
}

template <class F>
bool extract_floating(const char*& p, const char* end, F& value)
{
    const char* start = p;
    if (extract_plain_decimal(p, end, value) || extract_decimal(p, end, value))
        return true;
    // The keywords are matched case-sensitively at the start itself.
    p = start;
    if (end - p < 3)
        return false;
    if (std::memcmp(p, "Inf", 3) == 0) {
        value = std::numeric_limits<F>::infinity();
        p += 3;
        return true;
    }
    if (std::memcmp(p, "NaN", 3) == 0) {
        value = std::numeric_limits<F>::quiet_NaN();
        p += 3;
        return true;
    }
    if (std::memcmp(p, "-In", 3) == 0 && end - p > 3 && p[3] == 'f') {
        value = -std::numeric_limits<F>::infinity();
        p += 4;
        return true;
    }
    return false;
}

}  // namespace

template <class T>
void write_number(T value, std::string& out)
{
    if constexpr (std::is_same<T, bool>::value)
        out += value ? '1' : '0';
    else if constexpr (std::is_floating_point<T>::value)
        append_double(double(value), out);
    else if constexpr (sizeof(T) == 1)
        append_integer(std::is_signed<T>::value ? int(value) : int(static_cast<unsigned char>(value)), out);
    else
        append_integer(value, out);
}

template <class T>
bool read_number(const char*& p, const char* end, T& value)
{
    if constexpr (std::is_same<T, bool>::value) {
        int64_t wide = 0;
        if (!extract_long(p, end, wide) || (wide != 0 && wide != 1))
            return false;
        value = wide == 1;
        return true;
    } else if constexpr (std::is_floating_point<T>::value) {
        return extract_floating(p, end, value);
    } else if constexpr (sizeof(T) == 1) {
        return extract_byte(p, end, value);
    } else if constexpr (std::is_same<T, int64_t>::value) {
        return extract_long(p, end, value);
    } else if constexpr (std::is_signed<T>::value) {
        return extract_signed(p, end, value);
    } else {
        return extract_unsigned(p, end, value);
    }
}

#define ZARN_PROPXML_NUMBER_TEXT_(T, ...)                          \
    template void write_number<T>(T, std::string&);                \
    template bool read_number<T>(const char*&, const char*, T&);
ZARN_DT_REAL_TYPES(ZARN_PROPXML_NUMBER_TEXT_)
ZARN_PROPXML_NUMBER_TEXT_(bool)
#undef ZARN_PROPXML_NUMBER_TEXT_

bool read_bits64(const char*& p, const char* end, uint64_t& value)
{
    IntegerText t;
    if (!scan_integer(p, end, t) || t.overflow || (t.negative && t.magnitude > (uint64_t(1) << 63)))
        return false;
    value = t.negative ? 0 - t.magnitude : t.magnitude;
    return true;
}

}  // namespace propxml
}  // namespace Zarn
