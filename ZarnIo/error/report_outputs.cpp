#include "ZarnIo/error/report_outputs.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "ZarnIo/ZarnError.h"

namespace Zarn {
namespace {

void discard(const char*) {}

std::atomic<DebugSink>& current_sink()
{
    static std::atomic<DebugSink> sink{&discard};
    return sink;
}

}  // namespace

DebugSink set_debug_sink(DebugSink sink)
{
    return current_sink().exchange(sink ? sink : &discard);
}

void debug_output(const char* text)
{
    current_sink().load()(text);
}

namespace {

struct LastError {
    std::mutex mutex;
    int code = 0;
    std::string text;
};

// Function-local so that reports produced by other translation units'
// static initialisers find it built.
LastError& last_error()
{
    static LastError* state = new LastError;  // never destroyed: reports may
    return *state;                            // be produced during exit
}

}  // namespace

void store_last_error(int code, const std::string& text)
{
    LastError& state = last_error();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.code = code;
    state.text = text;
}

}  // namespace Zarn

int zarn_get_last_error()
{
    Zarn::LastError& state = Zarn::last_error();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.code;
}

const char* zarn_get_last_error_string()
{
    // Each thread gets its own copy, so the pointer stays valid while other
    // threads produce reports.
    thread_local std::string copy;
    Zarn::LastError& state = Zarn::last_error();
    std::lock_guard<std::mutex> lock(state.mutex);
    copy = state.text;
    return copy.c_str();
}

namespace Zarn {

std::string os_error_text(int error_number)
{
    // g++ defines _GNU_SOURCE, so this is the GNU strerror_r: it returns the
    // text (which may or may not live in buf) and answers "Unknown error N"
    // for numbers it does not know.
    char buf[256] = {};
    const char* text = strerror_r(error_number, buf, sizeof buf);
    if (text == nullptr || *text == '\0')
        return "Unknown system error.";
    return text;
}

}  // namespace Zarn
