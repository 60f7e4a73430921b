#ifndef ZARN_TESTS_SUPPORT_DEBUG_CAPTURE_H
#define ZARN_TESTS_SUPPORT_DEBUG_CAPTURE_H

#include <string>
#include <vector>

// Collects everything written to the debug sink while it lives.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    const std::vector<std::string>& lines() const;
    void clear();
};

#endif
