/*
 * Tells which code page is in force and which charset name belongs to a code page number. The
 * number comes from a replaceable function kept in one file-wide pointer, the name from a fixed
 * table. The two are independent: a source may answer a number that the table lacks, and only the
 * name lookup throws.
 */
#include "ZarnIo/prop/codepage.h"

#include <stdexcept>
#include <string>

namespace Zarn {
namespace {

unsigned utf8_codepage()
{
    return 65001;
}

// Never null, since set_codepage_source puts the default in place of nullptr; current_codepage
// therefore calls it unchecked.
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

// Passing the returned source back in restores the earlier state.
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

// 1252 gives "windows-1252"; 437 matches no entry and throws "Unknown codepage 437".
const char* codepage_charset_name(unsigned codepage)
{
    for (const CodepageName& entry : codepage_names) {
        if (entry.codepage == codepage)
            return entry.charset;
    }
    throw std::invalid_argument("Unknown codepage " + std::to_string(codepage));
}

}  // namespace Zarn
