#include "ZarnIo/ZPropstring.h"

#include <cstdio>
#include <cwchar>
#include <memory>
#include <vector>

std::string format_string(const char* format, va_list args)
{
    // Measuring consumes the argument list, so it gets its own copy.
    va_list measure;
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n <= 0)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data());
}

std::string format_string(const char* format, ...)
{
    va_list args;
    va_start(args, format);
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
