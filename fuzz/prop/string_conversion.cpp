// Arbitrary bytes through the text conversions of property strings: narrow
// text in each encoding to UTF-16 and back, UTF-16 units to narrow text, and
// the strict forms. Valid UTF-8 must come back byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "ZarnIo/ZPropstring.h"

namespace {

const ZPropstring::encoding encodings[] = {ZPropstring::utf8, ZPropstring::system_codepage,
                                           ZPropstring::windows_1252};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string narrow(reinterpret_cast<const char*>(data), size);
    for (ZPropstring::encoding enc : encodings) {
        ZPropstring text(narrow, enc);
        std::string back = text.to(enc);
        if (ZPropstring::length_of(narrow.data(), enc, unsigned(size)) != text.size())
            std::abort();
        bool strict_ok = true;
        try {
            ZPropstring strict;
            strict.from_strict(narrow, enc);
            if (strict != text)
                std::abort();
        } catch (const std::invalid_argument&) {
            strict_ok = false;
        }
        // Input that converts strictly in UTF-8 is valid UTF-8 and round-trips.
        if (enc == ZPropstring::utf8 && strict_ok && back != narrow)
            std::abort();
    }

    // The same bytes as UTF-16 code units (any, lone surrogates included).
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    const ZPropstring wide(units);
    for (ZPropstring::encoding enc : encodings) {
        std::string out = wide.to(enc);
        try {
            if (wide.to_strict(enc) != out)
                std::abort();
        } catch (const std::invalid_argument&) {
        }
        unsigned room = unsigned(out.size()) + 1;
        std::string buffer(room, '\0');
        if (!wide.to(&buffer[0], room, enc))
            std::abort();
    }
    return 0;
}
