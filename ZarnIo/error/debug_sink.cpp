/*
 * Keeps the output function in one atomic pointer that is never null, since discard replaces null,
 * so debug_output calls it unchecked.
 */
#include "ZarnIo/error/debug_sink.h"

#include <atomic>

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

}  // namespace Zarn
