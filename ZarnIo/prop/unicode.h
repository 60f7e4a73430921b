#ifndef ZARNIO_PROP_UNICODE_H
#define ZARNIO_PROP_UNICODE_H

// Decoding and encoding of the Unicode forms the library exchanges: UTF-8
// narrow text, UTF-16 property strings and UTF-32 wide text.
//
// Ill-formed input is split by the maximal-subpart rule, the rule of
// iconv and of Python's codecs: a lead byte together with the longest run
// of following bytes that can still continue a well-formed sequence is one
// ill-formed unit, and decoding resumes right after it. So a broken
// sequence never swallows the valid character that follows it (C3 C3 A9 is
// one ill-formed unit C3 and then U+00E9), and in UTF-16 a lone surrogate is
// one unit of its own.

#include <cstddef>
#include <string>

namespace Zarn {

// One step of a decoder: a character and the code units it took, or an
// ill-formed unit of length code units (at least 1).
struct Decoded {
    char32_t code_point;
    std::size_t length;
    bool valid;
};

// The step at p; p must be before end.
Decoded decode_utf8(const char* p, const char* end);
Decoded decode_utf16(const char16_t* p, const char16_t* end);

// Appends the encoding of a Unicode scalar value (not a surrogate, at most
// U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);
void append_utf16(std::u16string& out, char32_t code_point);

// Whole conversions into out (replaced): ill-formed units, and in UTF-32
// values that are surrogates or beyond U+10FFFF, are dropped. Each returns
// false when it dropped something.
bool utf8_to_utf16(const char* first, const char* last, std::u16string& out);
bool utf16_to_utf8(const char16_t* first, const char16_t* last, std::string& out);
bool utf16_to_utf32(const char16_t* first, const char16_t* last, std::wstring& out);
bool utf32_to_utf16(const wchar_t* first, const wchar_t* last, std::u16string& out);

}  // namespace Zarn

#endif
