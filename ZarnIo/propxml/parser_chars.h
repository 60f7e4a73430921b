#ifndef ZARNIO_PROPXML_PARSER_CHARS_H
#define ZARNIO_PROPXML_PARSER_CHARS_H

// A document as the XML parser (TinyXML 2.6 reading UTF-8 with white-space
// condensing off) steps through its characters: white space, names, single
// characters and references, attribute values. Each step mirrors the
// parser's own, including its odd ones: a multi-byte lead byte takes the
// next bytes whatever they are ('<' and the closing quote included), and a
// numeric character reference runs to the next ';' of the document. A step
// returns where the parser goes on, or null where the parser would fail.

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace Zarn {
namespace propxml {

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
struct CharBytes {
    char bytes[4];
    int count = 0;
};

// Steps over one document, which must outlive it.
// Thread safety: const; reads the document only.
class ParserChars {
public:
    // The document [begin, end) holds no NUL; reading at end gives NUL, as
    // the parser's C string does.
    ParserChars(const char* begin, const char* end) : begin_(begin), end_(end) {}

    char at(const char* p) const { return p < end_ ? *p : '\0'; }
    bool starts(const char* p, const char* tag) const;
    bool starts_nocase(const char* p, const char* tag) const;
    // White space and the three byte-order-mark sequences; null at the end.
    const char* skip_space(const char* p) const;
    // Past a name; null when none starts at p.
    const char* read_name(const char* p) const;
    // One character of a text or quoted value; decoded (optional) receives
    // the bytes the parser appends for it.
    const char* next_char(const char* p, CharBytes* decoded) const;
    // Characters up to and past end_tag.
    const char* read_until(const char* p, const char* end_tag) const;
    // name = value, in any of the three quotings.
    const char* attribute(const char* p) const;
    // Past plain ASCII bytes (no '<', no '&').
    const char* skip_plain(const char* p) const;

protected:
    const char* const begin_;
    const char* const end_;

private:
    const char* step(const char* p, std::size_t n) const { return std::min(p + n, end_); }
    const char* reference(const char* p, CharBytes* decoded) const;
};

}  // namespace propxml
}  // namespace Zarn

#endif
