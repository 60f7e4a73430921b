#ifndef ZARNIO_ERROR_RAISE_H
#define ZARNIO_ERROR_RAISE_H

// The library's checks raise ZarnError the one way: construct with no
// function, file or line, format the message, copy, throw the copy.
namespace Zarn {

[[noreturn]] void raise_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same with the error code set.
[[noreturn]] void raise_error_code(int code, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace Zarn

#endif
