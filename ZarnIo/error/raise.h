#ifndef ZARNIO_ERROR_RAISE_H
#define ZARNIO_ERROR_RAISE_H

// The library's checks raise ZarnError the one way: construct with no
// function, file or line, format the message, copy, throw the copy.
namespace Zarn {

[[noreturn]] void raise_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same with the error code set.
[[noreturn]] void raise_error_code(int code, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The same with the error code set and the system error number attached
// (the number saved right after the failing call; 0 at the end of a file).
[[noreturn]] void raise_os_error(int code, int os_error, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace Zarn

#endif
