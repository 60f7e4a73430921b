#ifndef ZARNIO_ZARNERROR_H
#define ZARNIO_ZARNERROR_H

#include <exception>
#include <string>

#include "ZarnIo/ZarnExport.h"

// ZarnError is the library's one exception and, at the same time, its report
// object. Every check builds one, formats its message, copies it and throws
// the copy:
//
//     ZarnError err;
//     err("Invalid size %u!", n);
//     throw ZarnError(err);
//
// A warning is built the same way, marked with do_warn() and destroyed at
// once: its destructor prints the report to the standard error stream.
//
// Producing a report (process(), what(), do_warn_now()) writes it to the
// debug sink and stores its code and text as the process-wide last error.
// The report reads
//     "<file>(<line>): ERROR\n    in function '<function>':\n    <message>"
// when a file and a line are known (the function line only when a function is
// known too), otherwise "ERROR\n    <message>"; "WARNING" replaces "ERROR"
// for warnings, and "\n    os_error(<n>): <text>" follows when an OS error
// number greater than 0 is attached. Each formatted piece holds at most 4,095 characters.
//
// Thread safety: const members (what(), process(), the getters) may run on
// several threads at once for one error; the others need exclusive access.
class ZARN_API ZarnError : public std::exception {
public:
    // The file and function texts are not copied: they must outlive the
    // error, unless clone() or a thrown copy from zarn_err takes its own.
    explicit ZarnError(const char* function = nullptr, const char* file = nullptr, int line = 0);
    ZarnError(const std::string& message, const char* function = nullptr,
              const char* file = nullptr, int line = 0);
    ZarnError(const ZarnError& other);
    ZarnError& operator=(const ZarnError& other);

    // Reports once when a flag is set: as a warning when do_warn() was
    // called, otherwise as an error when do_process() was called. Never
    // throws.
    ~ZarnError() override;

    // The full report of this error (not the bare message), produced anew on
    // each call (debug sink, last error). The text belongs to this error, is
    // kept current by the members that change it, and stays valid until the
    // error changes or is destroyed; other errors' reports do not touch it.
    const char* what() const noexcept override;

    // A heap copy that owns copies of the file and function texts, so it
    // outlives the caller's texts. The caller deletes it.
    virtual ZarnError* clone() const;

    // Replaces the message with the printf-style formatted text, cut to its
    // first 4,095 characters.
    ZarnError& operator()(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Sets the error code (-1 until set).
    ZarnError& operator()(int code);

    ZarnError& do_warn();
    ZarnError& do_process();
    // Attaches the calling thread's errno and its system text. Call it right
    // after the failing system call, or pass the number saved then.
    ZarnError& do_oserr();
    ZarnError& do_oserr(int os_error_number);

    // Produces the report: debug sink, last error; returns the code.
    int process() const;
    // Hands the report to the warning sink (standard error).
    void do_warn_now() const;

    operator int() const { return code_; }
    int get_id() const { return code_; }
    int get_line() const { return line_; }
    const char* get_file() const { return file_; }
    const char* get_func() const { return function_; }
    const std::string& get_msg() const { return message_; }
    const std::string& get_oserr() const { return os_error_text_; }
    int get_oserr_id() const { return os_error_number_; }

    // Points the file and function fields at this error's own copies of
    // their texts (used by clone() and by the plain entries' thrown copies).
    void take_ownership();

private:
    std::string build_report() const;
    void refresh_report();

    const char* file_ = nullptr;
    const char* function_ = nullptr;
    int line_ = 0;
    int code_ = -1;
    int os_error_number_ = 0;
    std::string message_;
    std::string os_error_text_;
    bool warn_ = false;
    bool process_ = false;
    std::string owned_file_;
    std::string owned_function_;
    std::string report_;  // build_report() of the current fields
};

// The code and the text of the last report produced in the process. The text
// is the calling thread's own copy, valid until its next call.
ZARN_API int zarn_get_last_error();
ZARN_API const char* zarn_get_last_error_string();

// Turns a conversion error into a report naming the conversion flags: the
// copy's message becomes "Runtime error during type conversion: Flags: ...".
// Prints it as a warning when warn is true, otherwise throws the copy.
ZARN_API void wrap_array_report_error(const ZarnError& error, int flags, int unused, bool warn);

// "[rank]" (8), "[rng min]" (1), "[rng max]" (2), "[rounding]" (4), in that
// order, from the low byte of flags.
ZARN_API std::string conversion_flags_text(int flags);

// Plain entries. The message is taken as plain text (no formatting).
// zarn_err throws a ZarnError (code -1), zarn_lasterr the same with code 1;
// the thrown error owns copies of the function and file texts.
// zarn_warn prints a warning and returns.
ZARN_C_API void zarn_err(const char* message, const char* function, const char* file, int line);
ZARN_C_API void zarn_warn(const char* message, const char* function, const char* file, int line);
ZARN_C_API void zarn_lasterr(const char* message, const char* function, const char* file, int line);

#endif
