// UTF-8, UTF-16 and UTF-32 steps and conversions that drop exactly the
// ill-formed units (maximal subparts) and keep everything else.
#include "ZarnIo/prop/unicode.h"

namespace Zarn {

namespace {

bool is_scalar_value(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// Runs a decoder over [first, last), appending every valid character with
// append; true when nothing was dropped.
template <class Unit, class Out, class Decode, class Append>
bool transcode(const Unit* first, const Unit* last, Out& out, Decode decode, Append append)
{
    Out result;
    result.reserve(std::size_t(last - first));
    bool whole = true;
    while (first != last) {
        const Decoded d = decode(first, last);
        if (d.valid)
            append(result, d.code_point);
        else
            whole = false;
        first += d.length;
    }
    out = std::move(result);
    return whole;
}

}  // namespace

Decoded decode_utf8(const char* p, const char* end)
{
    const auto byte = [p](std::size_t i) { return static_cast<unsigned char>(p[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1, true};
    // The number of continuation bytes and the range the first of them must
    // lie in: the narrower ranges after E0, ED, F0 and F4 exclude overlong
    // forms, encoded surrogates and values beyond U+10FFFF.
    int continuations;
    unsigned char low = 0x80, high = 0xBF;
    char32_t c;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations = 2;
        c = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations = 3;
        c = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {0, 1, false};  // a continuation byte, C0, C1 or F5..FF
    }
    std::size_t n = 1;
    for (; continuations > 0; --continuations, ++n) {
        if (p + n == end || byte(n) < low || byte(n) > high)
            return {0, n, false};
        c = (c << 6) | (byte(n) & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {c, n, true};
}

Decoded decode_utf16(const char16_t* p, const char16_t* end)
{
    const char16_t u = p[0];
    if (u < 0xD800 || u > 0xDFFF)
        return {u, 1, true};
    if (u <= 0xDBFF && p + 1 != end && p[1] >= 0xDC00 && p[1] <= 0xDFFF)
        return {0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00), 2, true};
    return {0, 1, false};
}

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void append_utf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out += char16_t(c);
    } else {
        out += char16_t(0xD800 + ((c - 0x10000) >> 10));
        out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

bool utf8_to_utf16(const char* first, const char* last, std::u16string& out)
{
    return transcode(first, last, out, decode_utf8, append_utf16);
}

bool utf16_to_utf8(const char16_t* first, const char16_t* last, std::string& out)
{
    return transcode(first, last, out, decode_utf16, append_utf8);
}

bool utf16_to_utf32(const char16_t* first, const char16_t* last, std::wstring& out)
{
    return transcode(first, last, out, decode_utf16, [](std::wstring& o, char32_t c) { o += wchar_t(c); });
}

bool utf32_to_utf16(const wchar_t* first, const wchar_t* last, std::u16string& out)
{
    const auto decode = [](const wchar_t* p, const wchar_t*) {
        const char32_t c = static_cast<char32_t>(*p);
        return Decoded{c, 1, is_scalar_value(c)};
    };
    return transcode(first, last, out, decode, append_utf16);
}

}  // namespace Zarn
