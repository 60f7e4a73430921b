#ifndef ZARNIO_ERROR_DEBUG_SINK_H
#define ZARNIO_ERROR_DEBUG_SINK_H

// The process-wide debug output that every produced report is written to
// (the report followed by a newline). It discards by default; tests install
// a capture.
namespace Zarn {

using DebugSink = void (*)(const char* text);

// Installs sink (nullptr restores the discarding default); returns the
// previous one.
DebugSink set_debug_sink(DebugSink sink);

void debug_output(const char* text);

}  // namespace Zarn

#endif
