#ifndef ZARNIO_PROP_CODEPAGE_H
#define ZARNIO_PROP_CODEPAGE_H

namespace Zarn {

// Where the code page of ZPropstring::system_codepage comes from. The default
// source answers 65001 (UTF-8), the encoding of file names here; tests
// install their own.
using CodepageSource = unsigned (*)();

// Installs a source (nullptr: the default) and returns the previous one.
CodepageSource set_codepage_source(CodepageSource source);

// The code page the installed source answers now.
unsigned current_codepage();

// The charset name of a code page; std::invalid_argument
// "Unknown codepage <n>" for a number outside the table.
const char* codepage_charset_name(unsigned codepage);

}  // namespace Zarn

#endif
