// printf-style formatting into narrow and wide strings, with the wide form
// following the C library's rule: "%ls" wide text, "%s" narrow text.
#include <gtest/gtest.h>

#include "ZarnIo/ZPropstring.h"

namespace {

// Lets the compiler check the arguments from the second on against the format. The attribute needs
// a declaration of its own because GCC does not accept it in this place on a definition.
std::string forward_narrow(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string forward_narrow(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Reaches the overload that takes a va_list, the one a variadic wrapper has to use.
    std::string text = format_string(format, args);
    va_end(args);
    return text;
}

std::wstring forward_wide(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = format_string(format, args);
    va_end(args);
    return text;
}

TEST(FormatString, Narrow)
{
    EXPECT_EQ(format_string("%d", 7), "7");
    EXPECT_EQ(format_string("%s", ""), "");
    EXPECT_EQ(format_string("a%cb", '\0'), "a") << "output ends at a zero character";
    // The field is five wide and filled with zeros. 2.25 lies exactly between 2.2 and 2.3 and is
    // rounded to the even digit, giving 002.2.
    EXPECT_EQ(forward_narrow("%s-%05.1f", "x", 2.25), "x-002.2");
    const std::string long_text(5000, 'q');
    EXPECT_EQ(format_string("<%s>", long_text.c_str()), "<" + long_text + ">");
}

TEST(FormatString, Wide)
{
    EXPECT_EQ(format_string(L"%d", 7), L"7");
    EXPECT_EQ(format_string(L""), L"");
    EXPECT_EQ(format_string(L"%ls|%s", L"wide\u00e9", "narrow"), L"wide\u00e9|narrow");
    EXPECT_EQ(forward_wide(L"%d-%ls", 3, L"x"), L"3-x");
    const std::wstring long_text(5000, L'w');
    EXPECT_EQ(format_string(L"<%ls>", long_text.c_str()), L"<" + long_text + L">")
        << "no fixed buffer limits the output";
    EXPECT_EQ(format_string(L"a%lcb", wchar_t(0)), L"a");
    // The error comes back as an empty string and not as an exception, so the result looks the
    // same as that of an empty format.
    EXPECT_EQ(format_string(L"%s", "\xff\xfe"), L"") << "narrow text the C locale cannot read is an error";
}

}  // namespace
