// The pass before parsing: nesting and attribute bounds, and white-space
// content kept. Each step below mirrors one step of the parser (TinyXML 2.6
// reading UTF-8 with white-space condensing off), including its odd ones:
// a multi-byte lead byte takes the next bytes whatever they are ('<' and the
// closing quote included), and a numeric character reference runs to the
// next ';' of the document. Where the parser would stop with an error, the
// pass stops too: the parser nests no deeper than that point.
#include "ZarnIo/propxml/prescan.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/error/raise.h"

namespace Zarn {
namespace propxml {

namespace {

// The parser's own character tests (the C library's, in the current
// locale, as the parser calls them).
inline bool parser_space(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '\n' || c == '\r';
}

inline bool parser_alpha(unsigned char c)
{
    return c < 127 ? std::isalpha(c) != 0 : true;
}

inline bool parser_alnum(unsigned char c)
{
    return c < 127 ? std::isalnum(c) != 0 : true;
}

// The bytes one parser step appends to a text: up to four.
struct Decoded {
    char bytes[4];
    int count = 0;
};

class Scanner {
public:
    Scanner(const char* begin, const char* end, int max_depth)
        : begin_(begin), end_(end), copied_(begin), max_depth_(max_depth)
    {
        out_.reserve(std::size_t(end - begin) + padding);
    }

    void run();
    PreparedXml result();

private:
    // NULs after the cut: the longest parser step is four bytes.
    static constexpr std::size_t padding = 4;

    struct Open {
        const char* name;
        std::size_t name_length;
        int weight;
        const char* content;  // just after the start tag's '>'
        bool has_node;        // a child node or text the parser keeps
    };

    char at(const char* p) const { return p < end_ ? *p : '\0'; }
    const char* step(const char* p, std::size_t n) const { return std::min(p + n, end_); }
    bool starts(const char* p, const char* tag) const;
    bool starts_nocase(const char* p, const char* tag) const;
    const char* skip_space(const char* p) const;
    const char* read_name(const char* p) const;
    const char* next_char(const char* p, Decoded* decoded) const;
    const char* reference(const char* p, Decoded* decoded) const;
    const char* read_until(const char* p, const char* end_tag) const;
    const char* attribute(const char* p) const;
    const char* declaration(const char* p) const;
    const char* comment(const char* p) const;
    const char* cdata(const char* p) const;
    const char* unknown(const char* p) const;
    const char* node(const char* p);
    const char* element(const char* p);
    // Checks and records the nesting of an element weight levels deep.
    void enter(int weight);
    const char* text(const char* p, bool& blank) const;
    const char* skip_plain(const char* p) const;
    const char* end_tag(const char* p);
    void keep_blank_content(const Open& open, const char* end);

    const char* begin_;
    const char* end_;
    const char* copied_;
    const int max_depth_;
    int depth_ = 0;
    int deepest_ = 0;
    std::vector<Open> open_;
    std::string out_;
};

bool Scanner::starts(const char* p, const char* tag) const
{
    for (; *tag != '\0'; ++p, ++tag) {
        if (at(p) != *tag)
            return false;
    }
    return true;
}

// The parser lowers ASCII bytes only; the tags are ASCII.
bool Scanner::starts_nocase(const char* p, const char* tag) const
{
    for (; *tag != '\0'; ++p, ++tag) {
        const unsigned char c = static_cast<unsigned char>(at(p));
        if (c == 0 || c >= 128 || std::tolower(c) != std::tolower(static_cast<unsigned char>(*tag)))
            return false;
    }
    return true;
}

// White space and the three byte-order-mark sequences; null at the end.
const char* Scanner::skip_space(const char* p) const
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

const char* Scanner::read_name(const char* p) const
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
const char* Scanner::next_char(const char* p, Decoded* decoded) const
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
const char* Scanner::reference(const char* p, Decoded* decoded) const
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
const char* Scanner::read_until(const char* p, const char* end_tag) const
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
const char* Scanner::attribute(const char* p) const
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

// "<?xml" (any case) up to a '>' between its tokens; "version", "encoding"
// and "standalone" are read as attributes, so a '>' in their quotes does
// not end it.
const char* Scanner::declaration(const char* p) const
{
    p += 5;
    while (p != nullptr && at(p) != '\0') {
        if (at(p) == '>')
            return p + 1;
        p = skip_space(p);
        if (p != nullptr && (starts_nocase(p, "version") || starts_nocase(p, "encoding") ||
                             starts_nocase(p, "standalone"))) {
            p = attribute(p);
        } else {
            while (p != nullptr && at(p) != '\0' && at(p) != '>' && !parser_space(at(p)))
                ++p;
        }
    }
    return nullptr;
}

const char* Scanner::comment(const char* p) const
{
    p += 4;
    while (at(p) != '\0' && !starts(p, "-->"))
        ++p;
    return at(p) != '\0' ? p + 3 : p;
}

const char* Scanner::cdata(const char* p) const
{
    p += 9;
    while (at(p) != '\0' && !starts(p, "]]>"))
        ++p;
    return read_until(p, "]]>");
}

// "<!..." and "<..." that is no element: up to the first '>'.
const char* Scanner::unknown(const char* p) const
{
    ++p;
    while (at(p) != '\0' && at(p) != '>')
        ++p;
    return at(p) == '>' ? p + 1 : p;
}

// One node at '<' (not an end tag), as the parser identifies it.
const char* Scanner::node(const char* p)
{
    if (!open_.empty())
        open_.back().has_node = true;
    if (starts_nocase(p, "<?xml"))
        return declaration(p);
    if (starts(p, "<!--"))
        return comment(p);
    if (starts(p, "<![CDATA["))
        return cdata(p);
    if (starts(p, "<!"))
        return unknown(p);
    const unsigned char c = static_cast<unsigned char>(at(p + 1));
    if (c != 0 && (parser_alpha(c) || c == '_'))
        return element(p);
    return unknown(p);
}

// A start tag: its name, its attributes, then "/>" (an element without
// content) or '>' (the element stays open).
const char* Scanner::element(const char* p)
{
    // The parser makes the element before it reads the name: even one that
    // fails there is a level of its tree.
    enter(1);
    const char* name = skip_space(p + 1);
    if (name == nullptr)
        return nullptr;
    p = read_name(name);
    if (p == nullptr || at(p) == '\0')
        return nullptr;
    const std::size_t name_length = std::size_t(p - name);
    const int weight = 1 + int(std::count(name, p, '.'));
    enter(weight);
    for (int attributes = 0;;) {
        p = skip_space(p);
        if (p == nullptr)
            return nullptr;
        if (at(p) == '/')
            return at(p + 1) == '>' ? p + 2 : nullptr;
        if (at(p) == '>') {
            ++p;
            open_.push_back(Open{name, name_length, weight, p, false});
            depth_ += weight;
            return p;
        }
        p = attribute(p);
        if (p == nullptr || at(p) == '\0')
            return nullptr;
        if (++attributes > ZARN_MAX_XML_ATTRIBUTES)
            raise_error("Xml input has too many attributes in one element!");
    }
}

// Past plain ASCII bytes (no '<', no '&'), eight at a time while it can.
const char* Scanner::skip_plain(const char* p) const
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

// Text content up to the '<' that ends it; blank tells whether every byte
// the parser decodes is white space (the parser then drops the text).
const char* Scanner::text(const char* p, bool& blank) const
{
    blank = true;
    Decoded decoded;
    while (p != nullptr && at(p) != '\0' && at(p) != '<') {
        if (!blank) {
            // Past the first non-blank character only the end matters; plain
            // ASCII bytes are one character each.
            p = skip_plain(p);
            if (p < end_ && *p != '<')
                p = next_char(p, nullptr);
            continue;
        }
        p = next_char(p, &decoded);
        for (int i = 0; i < decoded.count; ++i)
            blank = blank && parser_space(decoded.bytes[i]);
    }
    // The parser takes the '<' and needs a character after it.
    if (p == nullptr || at(p) == '\0' || at(p + 1) == '\0')
        return nullptr;
    return p;
}

void Scanner::enter(int weight)
{
    if (depth_ + weight > max_depth_)
        raise_error("Xml input nested too deeply!");
    deepest_ = std::max(deepest_, depth_ + weight);
}

// "</name", white space, '>' for the innermost open element.
const char* Scanner::end_tag(const char* p)
{
    const Open open = open_.back();
    if (!open.has_node && open.content < p)
        keep_blank_content(open, p);
    if (std::size_t(end_ - p) < 2 + open.name_length ||
        std::memcmp(p + 2, open.name, open.name_length) != 0)
        return nullptr;
    p = skip_space(p + 2 + open.name_length);
    if (p == nullptr || at(p) != '>')
        return nullptr;
    open_.pop_back();
    depth_ -= open.weight;
    return p + 1;
}

// The element's whole content is white space that the parser would drop:
// hand the characters it would have read over as CDATA, which it keeps.
void Scanner::keep_blank_content(const Open& open, const char* end)
{
    std::string kept;
    Decoded decoded;
    for (const char* p = open.content; p != nullptr && p < end;) {
        p = next_char(p, &decoded);
        kept.append(decoded.bytes, std::size_t(decoded.count));
    }
    if (kept.empty())
        return;
    out_.append(copied_, open.content);
    out_ += "<![CDATA[";
    out_ += kept;
    out_ += "]]>";
    copied_ = end;
}

void Scanner::run()
{
    if (at(begin_) == '\0')
        return;
    const char* p = skip_space(begin_);
    const char* ws = begin_;  // where the white space before p began
    while (p != nullptr && at(p) != '\0') {
        if (open_.empty()) {
            // Only nodes at the document level; anything else ends parsing.
            if (at(p) != '<')
                return;
            p = node(p);
        } else if (at(p) != '<') {
            // Text from before the skipped white space (condensing off).
            bool blank = false;
            p = text(ws, blank);
            if (!blank)
                open_.back().has_node = true;
        } else if (at(p + 1) == '/') {
            p = end_tag(p);
        } else {
            p = node(p);
        }
        ws = p;
        p = skip_space(p);
    }
}

PreparedXml Scanner::result()
{
    PreparedXml prepared;
    out_.append(copied_, end_);
    out_.append(padding, '\0');
    prepared.text = std::move(out_);
    prepared.length = std::size_t(end_ - begin_);
    prepared.depth = deepest_;
    return prepared;
}

}  // namespace

PreparedXml prepare_xml(const std::string& xml, int max_depth)
{
    const char* begin = xml.data();
    const char* end = static_cast<const char*>(std::memchr(begin, '\0', xml.size()));
    Scanner scanner(begin, end != nullptr ? end : begin + xml.size(), max_depth);
    scanner.run();
    return scanner.result();
}

}  // namespace propxml
}  // namespace Zarn
