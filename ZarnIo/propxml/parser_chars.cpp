#include "ZarnIo/propxml/parser_chars.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstring>

namespace Zarn {
namespace propxml {

bool ParserChars::starts(const char* p, const char* tag) const
{
    for (; *tag != '\0'; ++p, ++tag) {
        if (at(p) != *tag)
            return false;
    }
    return true;
}

// The parser lowers ASCII bytes only; the tags are ASCII.
bool ParserChars::starts_nocase(const char* p, const char* tag) const
{
    for (; *tag != '\0'; ++p, ++tag) {
        const unsigned char c = static_cast<unsigned char>(at(p));
        if (c == 0 || c >= 128 || std::tolower(c) != std::tolower(static_cast<unsigned char>(*tag)))
            return false;
    }
    return true;
}

const char* ParserChars::skip_space(const char* p) const
{
    if (p == nullptr || at(p) == '\0')
        return nullptr;
    for (;;) {
        const unsigned char c0 = static_cast<unsigned char>(at(p));
        if (c0 == 0xEF) {
            const unsigned char c1 = static_cast<unsigned char>(at(p + 1));
            const unsigned char c2 = static_cast<unsigned char>(at(p + 2));
            if ((c1 == 0xBB && c2 == 0xBF) || (c1 == 0xBF && (c2 == 0xBE || c2 == 0xBF))) {
                p = step(p, 3);
                continue;
            }
        }
        if (c0 == 0 || !parser_space(char(c0)))
            return p;
        ++p;
    }
}

const char* ParserChars::read_name(const char* p) const
{
    const unsigned char c = static_cast<unsigned char>(at(p));
    if (c == 0 || !(parser_alpha(c) || c == '_'))
        return nullptr;
    for (;;) {
        const unsigned char d = static_cast<unsigned char>(at(p));
        if (d == 0 || !(parser_alnum(d) || d == '_' || d == '-' || d == '.' || d == ':'))
            return p;
        ++p;
    }
}

// One character of a text or quoted value: a UTF-8 sequence whose length
// the lead byte gives (taking the following bytes unseen), a reference, or
// one byte. Null where the parser fails.
const char* ParserChars::next_char(const char* p, CharBytes* decoded) const
{
    const unsigned char c = static_cast<unsigned char>(at(p));
    const int length = TiXmlBase::utf8ByteTable[c];
    if (length == 1) {
        if (c == '&')
            return reference(p, decoded);
        if (decoded != nullptr) {
            decoded->bytes[0] = char(c);
            decoded->count = 1;
        }
        return p + 1;
    }
    if (length == 0)
        return nullptr;
    if (decoded != nullptr) {
        decoded->count = 0;
        for (int i = 0; i < length && at(p + i) != '\0'; ++i)
            decoded->bytes[decoded->count++] = at(p + i);
    }
    return step(p, std::size_t(length));
}

// A reference at '&'. "&#x" and "&#" run to the next ';' and read the digits
// backwards from it to the 'x' or '#' (any other character fails); the sum
// is formed in the parser's widths (a 32-bit place value). The five named
// entities give their character; any other '&' stands for itself.
const char* ParserChars::reference(const char* p, CharBytes* decoded) const
{
    if (at(p + 1) == '#' && at(p + 2) != '\0') {
        const bool hex = at(p + 2) == 'x';
        const char* digits = p + (hex ? 3 : 2);
        if (at(digits) == '\0')
            return nullptr;
        const char* semicolon =
            static_cast<const char*>(std::memchr(digits, ';', std::size_t(end_ - digits)));
        if (semicolon == nullptr)
            return nullptr;
        unsigned long ucs = 0;
        unsigned mult = 1;
        const char stop = hex ? 'x' : '#';
        for (const char* q = semicolon - 1; *q != stop; --q) {
            unsigned digit;
            if (*q >= '0' && *q <= '9')
                digit = unsigned(*q - '0');
            else if (hex && *q >= 'a' && *q <= 'f')
                digit = unsigned(*q - 'a' + 10);
            else if (hex && *q >= 'A' && *q <= 'F')
                digit = unsigned(*q - 'A' + 10);
            else
                return nullptr;
            ucs += mult * digit;
            mult *= hex ? 16 : 10;
        }
        if (decoded != nullptr) {
            // UTF-8 of the value; nothing for values of 0x200000 and above.
            int n = ucs < 0x80 ? 1 : ucs < 0x800 ? 2 : ucs < 0x10000 ? 3 : ucs < 0x200000 ? 4 : 0;
            static const unsigned char lead[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
            decoded->count = n;
            for (int i = n - 1; i > 0; --i) {
                decoded->bytes[i] = char((ucs & 0x3F) | 0x80);
                ucs >>= 6;
            }
            if (n > 0)
                decoded->bytes[0] = char(ucs | lead[n]);
        }
        return semicolon + 1;
    }
    static const struct {
        const char* text;
        std::size_t length;
        char value;
    } named[] = {{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'},
                 {"&apos;", 6, '\''}};
    for (const auto& entity : named) {
        if (starts(p, entity.text)) {
            if (decoded != nullptr) {
                decoded->bytes[0] = entity.value;
                decoded->count = 1;
            }
            return p + entity.length;
        }
    }
    if (decoded != nullptr) {
        decoded->bytes[0] = '&';
        decoded->count = 1;
    }
    return p + 1;
}

// Characters up to and past end_tag; null when the parser fails or when
// nothing follows end_tag.
const char* ParserChars::read_until(const char* p, const char* end_tag) const
{
    while (p != nullptr && at(p) != '\0' && !starts(p, end_tag))
        p = next_char(p, nullptr);
    if (p == nullptr || at(p) == '\0')
        return nullptr;
    p += std::strlen(end_tag);
    return at(p) != '\0' ? p : nullptr;
}

// name = 'value', name = "value" or name = value (up to white space, '/'
// or '>'; a quote inside fails).
const char* ParserChars::attribute(const char* p) const
{
    p = skip_space(p);
    if (p == nullptr)
        return nullptr;
    p = read_name(p);
    if (p == nullptr || at(p) == '\0')
        return nullptr;
    p = skip_space(p);
    if (p == nullptr || at(p) != '=')
        return nullptr;
    p = skip_space(p + 1);
    if (p == nullptr)
        return nullptr;
    const char quote = at(p);
    if (quote == '\'')
        return read_until(p + 1, "'");
    if (quote == '"')
        return read_until(p + 1, "\"");
    for (char c = at(p); c != '\0' && !parser_space(c) && c != '/' && c != '>'; c = at(++p)) {
        if (c == '\'' || c == '"')
            return nullptr;
    }
    return p;
}

// Eight bytes at a time while it can.
const char* ParserChars::skip_plain(const char* p) const
{
    constexpr uint64_t ones = 0x0101010101010101u;
    constexpr uint64_t highs = 0x8080808080808080u;
    auto has_byte = [](uint64_t word, uint64_t byte) {
        const uint64_t x = word ^ (ones * byte);
        return ((x - ones) & ~x & highs) != 0;
    };
    while (end_ - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if ((word & highs) != 0 || has_byte(word, '<') || has_byte(word, '&'))
            break;
        p += 8;
    }
    while (p < end_ && static_cast<unsigned char>(*p) < 0x80 && *p != '<' && *p != '&')
        ++p;
    return p;
}

}  // namespace propxml
}  // namespace Zarn
