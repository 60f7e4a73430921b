/*
 * Turns printf-style arguments into a thrown ZarnError: the public functions differ only in which
 * code and system error number they pass to one shared helper, which fills the error and throws.
 */
#include "ZarnIo/error/raise.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "ZarnIo/ZarnError.h"

namespace Zarn {
namespace {

// ZarnError's formatting operator takes "...", not a va_list: format here
// with the same 4,095-character cut and hand the text over through "%s".
std::string format_message(const char* format, va_list args)
{
    char buf[4096];
    int n = std::vsnprintf(buf, sizeof buf, format, args);
    // The terminator, not n, sets the length: for a 5,000-character result n is 5000 but buf holds
    // 4,095.
    return n < 0 ? std::string() : std::string(buf);
}

// A code of -1 keeps the error's default code. os_error is a pointer so that 0 can still be
// attached; null attaches nothing.
[[noreturn]] void raise_message(int code, const std::string& message, const int* os_error = nullptr)
{
    ZarnError err;
    err("%s", message.c_str());
    if (code != -1)
        err(code);
    if (os_error != nullptr)
        err.do_oserr(*os_error);
    throw ZarnError(err);
}

}  // namespace

void raise_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = format_message(format, args);
    // Must precede the raise, which never returns.
    va_end(args);
    raise_message(-1, message);
}

void raise_error_code(int code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = format_message(format, args);
    va_end(args);
    raise_message(code, message);
}

void raise_os_error(int code, int os_error, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = format_message(format, args);
    va_end(args);
    raise_message(code, message, &os_error);
}

}  // namespace Zarn
