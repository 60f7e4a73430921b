#ifndef ZARNIO_ERROR_REPORT_OUTPUTS_H
#define ZARNIO_ERROR_REPORT_OUTPUTS_H

// Where a produced report goes besides the exception (the debug output and
// the process-wide last error), and the system's text for an OS error.

#include <string>

namespace Zarn {

// The process-wide debug output that every produced report is written to
// (the report followed by a newline). It discards by default; tests install
// a capture.
using DebugSink = void (*)(const char* text);

// Installs sink (nullptr restores the discarding default); returns the
// previous one.
DebugSink set_debug_sink(DebugSink sink);

void debug_output(const char* text);

// Stores the code and text of a produced report as the process-wide last
// error. Thread-safe.
void store_last_error(int code, const std::string& text);

// The system's text for an errno value; "Unknown system error." when the
// system gives none.
std::string os_error_text(int error_number);

}  // namespace Zarn

#endif
