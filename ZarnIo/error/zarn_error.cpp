#include "ZarnIo/ZarnError.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <algorithm>

#include "ZarnIo/error/report_outputs.h"

namespace {

// Every formatted piece of a report holds at most this many characters.
constexpr std::size_t max_piece_length = 4095;

std::string vformat_cut(const char* format, va_list args)
{
    char buf[max_piece_length + 1];
    int n = std::vsnprintf(buf, sizeof buf, format, args);
    if (n < 0)
        return std::string();
    return std::string(buf, std::min<std::size_t>(static_cast<std::size_t>(n), max_piece_length));
}

__attribute__((format(printf, 1, 2))) std::string format_cut(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vformat_cut(format, args);
    va_end(args);
    return text;
}

// The warning sink: the report and a newline on the standard error stream.
void default_warning_handler(const char* report, const char*, const char*, int)
{
    std::fprintf(stderr, "%s\n", report);
}

}  // namespace

ZarnError::ZarnError(const char* function, const char* file, int line)
    : file_(file), function_(function), line_(line)
{
    refresh_report();
}

ZarnError::ZarnError(const std::string& message, const char* function, const char* file, int line)
    : file_(file), function_(function), line_(line), message_(message)
{
    refresh_report();
}

ZarnError::ZarnError(const ZarnError& other) : std::exception()
{
    *this = other;
}

ZarnError& ZarnError::operator=(const ZarnError& other)
{
    if (this == &other)
        return *this;
    code_ = other.code_;
    line_ = other.line_;
    os_error_number_ = other.os_error_number_;
    warn_ = other.warn_;
    process_ = other.process_;
    message_ = other.message_;
    os_error_text_ = other.os_error_text_;
    report_ = other.report_;
    // A text the source owns is copied and pointed at; a caller's text is
    // shared as it is.
    if (other.file_ != nullptr && other.file_ == other.owned_file_.c_str()) {
        owned_file_ = other.owned_file_;
        file_ = owned_file_.c_str();
    } else {
        file_ = other.file_;
    }
    if (other.function_ != nullptr && other.function_ == other.owned_function_.c_str()) {
        owned_function_ = other.owned_function_;
        function_ = owned_function_.c_str();
    } else {
        function_ = other.function_;
    }
    return *this;
}

void ZarnError::refresh_report()
{
    report_ = build_report();
}

ZarnError::~ZarnError()
{
    try {
        if (warn_)
            do_warn_now();
        else if (process_)
            process();
    } catch (...) {
        // A report that cannot be produced (out of memory) is lost rather
        // than ending the process from a destructor.
    }
}

void ZarnError::take_ownership()
{
    if (file_ != nullptr && file_ != owned_file_.c_str()) {
        owned_file_ = file_;
        file_ = owned_file_.c_str();
    }
    if (function_ != nullptr && function_ != owned_function_.c_str()) {
        owned_function_ = function_;
        function_ = owned_function_.c_str();
    }
}

ZarnError* ZarnError::clone() const
{
    ZarnError* copy = new ZarnError(*this);
    copy->take_ownership();
    return copy;
}

ZarnError& ZarnError::operator()(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    message_ = vformat_cut(format, args);
    va_end(args);
    refresh_report();
    return *this;
}

ZarnError& ZarnError::operator()(int code)
{
    code_ = code;
    return *this;
}

ZarnError& ZarnError::do_warn()
{
    warn_ = true;
    refresh_report();
    return *this;
}

ZarnError& ZarnError::do_process()
{
    process_ = true;
    return *this;
}

ZarnError& ZarnError::do_oserr()
{
    return do_oserr(errno);
}

ZarnError& ZarnError::do_oserr(int os_error_number)
{
    os_error_number_ = os_error_number;
    os_error_text_ = Zarn::os_error_text(os_error_number);
    refresh_report();
    return *this;
}

std::string ZarnError::build_report() const
{
    const char* level = warn_ ? "WARNING" : "ERROR";
    std::string report;
    if (line_ != 0 && file_ != nullptr) {
        report = format_cut("%s(%d): %s\n    ", file_, line_, level);
        if (function_ != nullptr)
            report += format_cut("in function '%s':\n    ", function_);
    } else {
        report = format_cut("%s\n    ", level);
    }
    report += message_;
    if (os_error_number_ > 0)  // zero and negative numbers name no system error
        report += format_cut("\n    os_error(%d): %s", os_error_number_, os_error_text_.c_str());
    return report;
}

// The report text is kept up to date by every member that changes what it
// shows, so producing it only reads this error: const callers on several
// threads share one error safely.
int ZarnError::process() const
{
    Zarn::debug_output((report_ + "\n").c_str());
    Zarn::store_last_error(code_, report_);
    return code_;
}

const char* ZarnError::what() const noexcept
{
    try {
        process();
    } catch (...) {
        // Out of memory on the way to the outputs: the text itself is kept.
    }
    return report_.c_str();
}

void ZarnError::do_warn_now() const
{
    default_warning_handler(what(), function_, file_, line_);
}

std::string conversion_flags_text(int flags)
{
    std::string text;
    if (flags & 8)
        text += "[rank]";
    if (flags & 1)
        text += "[rng min]";
    if (flags & 2)
        text += "[rng max]";
    if (flags & 4)
        text += "[rounding]";
    return text;
}

void wrap_array_report_error(const ZarnError& error, int flags, int, bool warn)
{
    ZarnError copy(error);
    copy("Runtime error during type conversion: Flags: %s", conversion_flags_text(flags).c_str());
    if (warn) {
        copy.do_warn();
        return;  // the destructor prints it
    }
    throw copy;
}

namespace {

[[noreturn]] void throw_plain(const char* message, const char* function, const char* file,
                              int line, int code)
{
    ZarnError error(message ? message : "", function, file, line);
    if (code != -1)
        error(code);
    // The thrown error outlives the caller's texts: it owns its copies.
    ZarnError thrown(error);
    thrown.take_ownership();
    throw thrown;
}

}  // namespace

void zarn_err(const char* message, const char* function, const char* file, int line)
{
    throw_plain(message, function, file, line, -1);
}

void zarn_lasterr(const char* message, const char* function, const char* file, int line)
{
    throw_plain(message, function, file, line, 1);
}

void zarn_warn(const char* message, const char* function, const char* file, int line)
{
    ZarnError warning(message ? message : "", function, file, line);
    warning.do_warn();
}
