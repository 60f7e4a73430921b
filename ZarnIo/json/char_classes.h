#ifndef ZARNIO_JSON_CHAR_CLASSES_H
#define ZARNIO_JSON_CHAR_CLASSES_H

// Character classes of the readers, as the classic locale has them; bytes
// above 127 belong to none.

namespace Json {

inline bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// What a number text may hold: digits, the point, the exponent letters and
// the signs.
inline bool is_number_char(char c)
{
    return is_digit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// The characters XML 1.0 allows in a document: no C0 control but tab, line
// feed and carriage return, no surrogate, no U+FFFE or U+FFFF.
inline bool is_xml_char(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace Json

#endif
