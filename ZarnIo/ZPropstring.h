#ifndef ZARNIO_ZPROPSTRING_H
#define ZARNIO_ZPROPSTRING_H

#include <cstdarg>
#include <string>

#include "ZarnIo/ZPropTypes.h"
#include "ZarnIo/ZarnExport.h"

// The text of a property: UTF-16 code units, with the whole interface of
// std::u16string. Narrow text is converted on demand in one of three
// encodings; wide (wchar_t, UTF-32) text is converted to UTF-16.
//
// Conversions throw std::invalid_argument (never ZarnError):
//   - "Unknown encoding '<n>' found" for an encoding other than 0, 1, 2;
//   - "Unknown codepage <n>" when encoding 1 meets a code page that has no
//     charset name;
// and drop input they cannot convert (invalid bytes or code units,
// characters the target charset lacks). The strict forms (from_strict,
// to_strict) refuse such text instead, with std::invalid_argument
// "Text cannot be converted without loss": use them for text that names a
// file, where a dropped character would name another file. A failed
// conversion leaves its target unchanged. A charset the conversion library
// does not support raises that library's exception.
//
// Thread safety: a value; const members may run on several threads at once,
// the others need exclusive access.
class ZARN_API ZPropstring : public std::u16string {
public:
    enum encoding {
        utf8 = 0,
        // The code page of the platform's file functions (UTF-8 here), looked
        // up afresh at every conversion.
        system_codepage = 1,
        windows_1252 = 2
    };

    // Marks "up to the terminating zero" in the length arguments.
    static constexpr unsigned npos32 = 0xFFFFFFFFu;

    ZPropstring() = default;
    ZPropstring(const std::u16string& text) : std::u16string(text) {}
    ZPropstring(const char16_t* text) : std::u16string(text) {}
    // Wide text: UTF-32 code points, converted (invalid ones dropped).
    ZPropstring(const std::wstring& text);
    ZPropstring(const wchar_t* text);
    ZPropstring(const std::string& text, encoding enc);
    ZPropstring(const char* text, encoding enc);

    // Narrow text is taken in encoding 1.
    ZPropstring& operator=(const std::string& text);
    ZPropstring& operator=(const char* text);

    // Replaces the text by the conversion of the narrow text; with a length,
    // takes that many bytes (zero bytes included) or, for npos32, the bytes
    // up to the terminating zero. Returns *this.
    ZPropstring& from(const std::string& text, encoding enc);
    ZPropstring& from(const char* text, encoding enc, unsigned length);
    ZPropstring& from_strict(const std::string& text, encoding enc);

    // The narrow conversion of the whole text.
    void to(std::string& out, encoding enc) const;
    std::string to(encoding enc) const;
    std::string to_strict(encoding enc) const;
    operator std::string() const { return to(system_codepage); }

    // Copies the n converted bytes into buffer when n < size and returns
    // true, without a terminating zero and with size unchanged. Otherwise
    // stores n in size, leaves buffer untouched (it may then be null) and
    // returns false. So the buffer needs n + 1 bytes.
    bool to(char* buffer, unsigned& size, encoding enc) const;

    // Bytes of the narrow conversion, up to the first zero code unit.
    unsigned size_in(encoding enc) const;
    // Bytes of the narrow conversion of length code units (npos32: up to the
    // terminating zero).
    static unsigned size_in(const char16_t* text, encoding enc, unsigned length);
    // UTF-16 code units of the wide conversion of length bytes (npos32: up to
    // the terminating zero); a character outside the BMP counts 2.
    static unsigned length_of(const char* text, encoding enc, unsigned length);

    // Exact comparison of code units and length.
    bool operator==(const std::u16string& other) const;
    bool operator==(const char16_t* other) const;
    // The wide text is converted to UTF-16 first.
    bool operator==(const std::wstring& other) const;
    bool operator==(const wchar_t* other) const;
    // This text is converted with encoding 1, then compared byte for byte.
    bool operator==(const std::string& other) const;
    bool operator==(const char* other) const;
};

// printf-style formatting into a new string. A formatting error gives an
// empty string, and output that contains a zero character ends before it.
ZARN_API std::string format_string(const char* format, ...) __attribute__((format(printf, 1, 2)));
ZARN_API std::string format_string(const char* format, va_list args)
    __attribute__((format(printf, 1, 0)));

// The wide forms follow the C library's wide printf rules: "%ls" takes wide
// (wchar_t) text and "%s" takes narrow text, converted in the current C
// locale (so only ASCII in the default "C" locale).
ZARN_API std::wstring format_string(const wchar_t* format, ...);
ZARN_API std::wstring format_string(const wchar_t* format, va_list args);

#endif
