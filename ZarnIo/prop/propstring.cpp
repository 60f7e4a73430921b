/*
 * Converts property text between its stored UTF-16 form and narrow or wide strings, formats
 * printf-style text, and maps code pages to charset names. Narrow conversions meet in
 * narrow_to_utf16 and utf16_to_narrow, which ask charset_of whether to use our own UTF-8 routines
 * or to go through wide text and Boost.Locale. Lenient callers pass conv::skip and lose what
 * cannot be converted; the strict ones pass conv::stop and get an exception. The system code page
 * comes from a replaceable global callback, asked anew for each conversion that needs it, so
 * replacing it affects later assignments and comparisons.
 */
#include "ZarnIo/ZPropstring.h"

#include <boost/locale/encoding.hpp>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZarnIo/prop/codepage.h"
#include "ZarnIo/prop/unicode.h"

namespace conv = boost::locale::conv;

namespace {

[[noreturn]] void refuse_loss()
{
    throw std::invalid_argument("Text cannot be converted without loss");
}

// The charset of a narrow encoding, or null for UTF-8 (converted directly).
// The encoding is checked before anything is converted.
const char* charset_of(ZPropstring::encoding enc)
{
    switch (enc) {
    case ZPropstring::utf8: return nullptr;
    // Code page 65001 yields the name "UTF-8" here, not null, so such text goes through the
    // library rather than our own decoder.
    case ZPropstring::system_codepage: return Zarn::codepage_charset_name(Zarn::current_codepage());
    case ZPropstring::windows_1252: return "windows-1252";
    }
    throw std::invalid_argument("Unknown encoding '" + std::to_string(static_cast<int>(enc)) +
                                "' found");
}

// Runs a conversion of the conversion library; the strict form turns its
// refusal into ours.
template <class Convert>
auto convert(conv::method_type how, Convert run) -> decltype(run())
{
    // With conv::skip the library drops bad input itself, so there is no refusal to translate. An
    // unsupported charset raises a different exception type, which passes through unchanged in
    // both forms.
    if (how == conv::skip)
        return run();
    try {
        return run();
    } catch (const conv::conversion_error&) {
        refuse_loss();
    }
}

// The UTF conversions are our own: they drop each ill-formed unit alone,
// where the library's also drop the character after it. The strict forms
// refuse what the others drop.
void check_whole(bool whole, conv::method_type how)
{
    if (!whole && how != conv::skip)
        refuse_loss();
}

std::u16string narrow_to_utf16(const char* begin, const char* end, ZPropstring::encoding enc,
                               conv::method_type how)
{
    const char* charset = charset_of(enc);
    std::u16string out;
    if (charset == nullptr) {
        check_whole(Zarn::utf8_to_utf16(begin, end, out), how);
        return out;
    }
    const std::wstring wide = convert(how, [&] { return conv::to_utf<wchar_t>(begin, end, charset, how); });
    // Each wchar_t is read as one whole code point, which relies on a 32-bit wchar_t. A value
    // above FFFF becomes two units: U+1F600 is stored as D83D DE00.
    Zarn::utf32_to_utf16(wide.data(), wide.data() + wide.size(), out);
    return out;
}

std::string utf16_to_narrow(const char16_t* begin, const char16_t* end, ZPropstring::encoding enc,
                            conv::method_type how)
{
    const char* charset = charset_of(enc);
    if (charset == nullptr) {
        std::string out;
        check_whole(Zarn::utf16_to_utf8(begin, end, out), how);
        return out;
    }
    std::wstring wide;
    // Loss can occur at two points: lone surrogates are caught here, and characters that the
    // target charset has no form for are left to the library call below.
    check_whole(Zarn::utf16_to_utf32(begin, end, wide), how);
    return convert(how, [&] { return conv::from_utf(wide.data(), wide.data() + wide.size(), charset, how); });
}

std::u16string wide_to_utf16(const wchar_t* text, size_t length)
{
    std::u16string out;
    Zarn::utf32_to_utf16(text, text + length, out);
    return out;
}

// Null counts as empty whatever length says. An explicit length is taken as it is, so embedded
// zero bytes are converted too, while npos32 stops at the first one.
size_t narrow_length(const char* text, unsigned length)
{
    if (text == nullptr)
        return 0;
    return length == ZPropstring::npos32 ? std::strlen(text) : length;
}

}  // namespace

ZPropstring::ZPropstring(const std::wstring& text) : std::u16string(wide_to_utf16(text.data(), text.size()))
{
}

ZPropstring::ZPropstring(const wchar_t* text)
    : std::u16string(text != nullptr ? wide_to_utf16(text, std::wcslen(text)) : std::u16string())
{
}

ZPropstring::ZPropstring(const std::string& text, encoding enc)
{
    from(text, enc);
}

ZPropstring::ZPropstring(const char* text, encoding enc)
{
    from(text, enc, npos32);
}

ZPropstring& ZPropstring::operator=(const std::string& text)
{
    return from(text, system_codepage);
}

ZPropstring& ZPropstring::operator=(const char* text)
{
    return from(text, system_codepage, npos32);
}

ZPropstring& ZPropstring::from(const std::string& text, encoding enc)
{
    // The conversion finishes before assign touches the contents, so an exception for an unknown
    // encoding or code page leaves the old text in place.
    assign(narrow_to_utf16(text.data(), text.data() + text.size(), enc, conv::skip));
    return *this;
}

ZPropstring& ZPropstring::from(const char* text, encoding enc, unsigned length)
{
    const size_t n = narrow_length(text, length);
    assign(narrow_to_utf16(text, text + n, enc, conv::skip));
    return *this;
}

ZPropstring& ZPropstring::from_strict(const std::string& text, encoding enc)
{
    // The same order matters more here: a refused text leaves the string with its former value.
    assign(narrow_to_utf16(text.data(), text.data() + text.size(), enc, conv::stop));
    return *this;
}

void ZPropstring::to(std::string& out, encoding enc) const
{
    out = to(enc);
}

std::string ZPropstring::to(encoding enc) const
{
    return utf16_to_narrow(data(), data() + std::u16string::size(), enc, conv::skip);
}

std::string ZPropstring::to_strict(encoding enc) const
{
    return utf16_to_narrow(data(), data() + std::u16string::size(), enc, conv::stop);
}

bool ZPropstring::to(char* buffer, unsigned& size, encoding enc) const
{
    const std::string narrow = to(enc);
    if (narrow.size() >= size) {
        size = static_cast<unsigned>(narrow.size());
        return false;
    }
    std::memcpy(buffer, narrow.data(), narrow.size());
    return true;
}

// Measures up to the first zero unit, whereas to() converts the full stored length.
unsigned ZPropstring::size_in(encoding enc) const
{
    return size_in(c_str(), enc, npos32);
}

// Performs the whole conversion just to count its bytes, so dropped characters do not count and no
// terminator is included. Null text measures 0.
unsigned ZPropstring::size_in(const char16_t* text, encoding enc, unsigned length)
{
    size_t n = 0;
    if (text != nullptr)
        n = length == npos32 ? std::char_traits<char16_t>::length(text) : length;
    return static_cast<unsigned>(utf16_to_narrow(text, text + n, enc, conv::skip).size());
}

// Counts UTF-16 units, not characters: the UTF-8 bytes C3 A9 give 1, but the single character F0
// 9F 98 80 gives 2.
unsigned ZPropstring::length_of(const char* text, encoding enc, unsigned length)
{
    const size_t n = narrow_length(text, length);
    return static_cast<unsigned>(narrow_to_utf16(text, text + n, enc, conv::skip).size());
}

bool ZPropstring::operator==(const std::u16string& other) const
{
    // The cast selects the comparison of the base strings; without it this operator would call
    // itself endlessly.
    return static_cast<const std::u16string&>(*this) == other;
}

bool ZPropstring::operator==(const char16_t* other) const
{
    return other != nullptr && static_cast<const std::u16string&>(*this) == other;
}

bool ZPropstring::operator==(const std::wstring& other) const
{
    // Wide values that are no valid code points are dropped before comparing, so a wide string
    // holding 'a' and a lone D800 equals the property string "a".
    return *this == wide_to_utf16(other.data(), other.size());
}

bool ZPropstring::operator==(const wchar_t* other) const
{
    return other != nullptr && *this == wide_to_utf16(other, std::wcslen(other));
}

bool ZPropstring::operator==(const std::string& other) const
{
    // Compares in the system code page, not in UTF-16. Characters without a form there vanish
    // first: under code page 1252, "a" followed by U+0416 compares equal to "a".
    return to(system_codepage) == other;
}

bool ZPropstring::operator==(const char* other) const
{
    // A null pointer equals nothing, not even an empty string.
    return other != nullptr && to(system_codepage) == other;
}

std::string format_string(const char* format, va_list args)
{
    // Measuring consumes the argument list, so it gets its own copy.
    va_list measure;
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // Covers a formatting error, which is negative, as well as empty output.
    if (n <= 0)
        return std::string();
    // vsnprintf reports the length without its terminator but needs room for it: "abc" measures 3
    // and takes 4 bytes.
    std::vector<char> buffer(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data());
}

std::string format_string(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // A va_list argument prefers the overload above to the variadic one, so this does not recurse.
    std::string text = format_string(format, args);
    va_end(args);
    return text;
}

std::wstring format_string(const wchar_t* format, va_list args)
{
    // The wide printf cannot measure into a null buffer, so the output goes
    // to a memory stream that grows as needed.
    wchar_t* text = nullptr;
    size_t length = 0;
    FILE* stream = open_wmemstream(&text, &length);
    if (stream == nullptr)
        return std::wstring();
    const int n = std::vfwprintf(stream, format, args);
    // Closing flushes the stream and settles text and length, so text must not be read before
    // this. The buffer outlives the stream and has to be freed by us, on the early return as well.
    std::fclose(stream);
    std::unique_ptr<wchar_t, decltype(&std::free)> owned(text, &std::free);
    if (n <= 0 || text == nullptr)
        return std::wstring();
    return std::wstring(text);
}

std::wstring format_string(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = format_string(format, args);
    va_end(args);
    return text;
}

namespace Zarn {
namespace {

unsigned utf8_codepage()
{
    return 65001;
}

// Never null, which lets current_codepage call it unchecked; set_codepage_source keeps it so by
// putting the UTF-8 default in place of null.
CodepageSource installed_source = utf8_codepage;

struct CodepageName {
    unsigned codepage;
    const char* charset;
};

// The code pages with a charset name; the OEM code pages (437, 850, ...) are
// deliberately absent.
constexpr CodepageName codepage_names[] = {
    {874, "windows-874"},     {932, "Shift_JIS"},     {936, "GB2312"},
    {949, "KS_C_5601-1987"},  {950, "Big5"},          {1250, "windows-1250"},
    {1251, "windows-1251"},   {1252, "windows-1252"}, {1253, "windows-1253"},
    {1254, "windows-1254"},   {1255, "windows-1255"}, {1256, "windows-1256"},
    {1257, "windows-1257"},   {1258, "windows-1258"}, {20127, "US-ASCII"},
    {20866, "KOI8-R"},        {20932, "EUC-JP"},      {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},    {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},    {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},
    {28597, "ISO-8859-7"},    {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"},   {28605, "ISO-8859-15"}, {50220, "ISO-2022-JP"},
    {50225, "ISO-2022-KR"},   {51949, "EUC-KR"},      {54936, "GB18030"},
    {65001, "UTF-8"},
};

}  // namespace

// Returns the source that was active, so a caller can put it back later. The first call returns
// the built-in default rather than null.
CodepageSource set_codepage_source(CodepageSource source)
{
    CodepageSource previous = installed_source;
    installed_source = source != nullptr ? source : utf8_codepage;
    return previous;
}

unsigned current_codepage()
{
    return installed_source();
}

const char* codepage_charset_name(unsigned codepage)
{
    for (const CodepageName& entry : codepage_names) {
        if (entry.codepage == codepage)
            return entry.charset;
    }
    // Unlisted pages such as 437 end here. Since charset_of runs before any conversion, the
    // exception comes even for empty text.
    throw std::invalid_argument("Unknown codepage " + std::to_string(codepage));
}

}  // namespace Zarn
