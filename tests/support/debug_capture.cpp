/*
 * Captured lines sit in one file-wide list behind a mutex, because the sink is a plain function
 * with no object to write to. Each new capture empties the list before installing the sink.
 */
#include "tests/support/debug_capture.h"

#include <mutex>

#include "ZarnIo/error/report_outputs.h"

namespace {

std::mutex capture_mutex;
std::vector<std::string> captured;

void capture(const char* text)
{
    std::lock_guard<std::mutex> lock(capture_mutex);
    captured.emplace_back(text);
}

}  // namespace

DebugCapture::DebugCapture()
{
    clear();
    Zarn::set_debug_sink(&capture);
}

DebugCapture::~DebugCapture()
{
    Zarn::set_debug_sink(nullptr);
}

const std::vector<std::string>& DebugCapture::lines() const
{
    return captured;
}

void DebugCapture::clear()
{
    std::lock_guard<std::mutex> lock(capture_mutex);
    captured.clear();
}
