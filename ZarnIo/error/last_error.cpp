#include "ZarnIo/error/last_error.h"

#include <mutex>

#include "ZarnIo/ZarnError.h"

namespace Zarn {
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
