// The number forms of the JSON text (also the XML writer's values).
#include "ZarnIo/json/number_text.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "ZarnIo/Json.h"

namespace Json {

char* write_double_text(char* first, double d)
{
    if (!std::isfinite(d))
        throw std::invalid_argument("JSON has no form for NaN or infinity");
    char* last = first + number_text_capacity;
    double integral;
    // A whole double is written with one decimal so that it reads back as a
    // double, never as an integer.
    std::to_chars_result r = std::modf(d, &integral) == 0.0
                                 ? std::to_chars(first, last, d, std::chars_format::fixed, 1)
                                 : std::to_chars(first, last, d, std::chars_format::general);
    return r.ptr;
}

char* write_int_text(char* first, std::int32_t i)
{
    return std::to_chars(first, first + number_text_capacity, i).ptr;
}

bool scalar_text(const Value& value, std::string& out)
{
    char buffer[number_text_capacity];
    const char* end;
    if (const bool* b = value.if_bool()) {
        out = *b ? "true" : "false";
        return true;
    }
    if (const std::int32_t* i = value.if_int()) {
        end = write_int_text(buffer, *i);
    } else if (const double* d = value.if_double()) {
        if (!std::isfinite(*d))
            return false;
        end = write_double_text(buffer, *d);
    } else {
        return false;
    }
    out.assign(buffer, std::size_t(end - buffer));
    return true;
}

}  // namespace Json

namespace Json {

namespace {

// With whole, the extraction must also use up the text.
bool read_double_by_stream(const std::string& text, double& out, bool whole = false)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> out;
    if (in.fail())
        return false;
    return !whole || in.peek() == std::char_traits<char>::eof();
}

}  // namespace

bool read_number_text(const std::string& text, Value& out)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (text.find_first_of(".eE") == std::string::npos) {
        // Integer extraction and from_chars agree on this alphabet: an
        // optional minus, the longest run of digits, range checked.
        std::int32_t i = 0;
        if (std::from_chars(first, last, i).ec != std::errc())
            return false;
        out = Value(i);
        return true;
    }
    // The fast path for a complete number; anything else (trailing text,
    // out of range) goes through the stream, whose rules are the reference.
    double d = 0.0;
    std::from_chars_result r = std::from_chars(first, last, d, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != last) {
        if (!read_double_by_stream(text, d))
            return false;
    }
    out = Value(d);
    return true;
}

bool read_whole_number_text(const std::string& text, Value& out)
{
    const char* first = text.data();
    const char* last = first + text.size();
    std::int32_t i = 0;
    std::from_chars_result r = std::from_chars(first, last, i);
    if (r.ec == std::errc() && r.ptr == last && !text.empty()) {
        out = Value(i);
        return true;
    }
    double d = 0.0;
    r = std::from_chars(first, last, d, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != last) {
        if (!read_double_by_stream(text, d, true))
            return false;
    }
    // from_chars also takes "inf", "infinity" and "nan" (any case, with a
    // minus); a member holding what they give could never be written.
    if (!std::isfinite(d))
        return false;
    out = Value(d);
    return true;
}

bool read_canonical_number_text(const std::string& text, Value& out)
{
    Value number;
    std::string written;
    if (!read_whole_number_text(text, number) || !scalar_text(number, written) || written != text)
        return false;
    out = std::move(number);
    return true;
}

}  // namespace Json
