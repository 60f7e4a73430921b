#ifndef TESTS_STACK_SUPPORT_ZARN_FAILURE_H
#define TESTS_STACK_SUPPORT_ZARN_FAILURE_H

#include <functional>
#include <ostream>
#include <string>

#include "ZarnIo/ZarnError.h"

// The message and code of the ZarnError that run throws; message "" when it
// throws none.
struct ZarnFailure {
    std::string message;
    int code = 0;
    bool operator==(const ZarnFailure& o) const { return message == o.message && code == o.code; }
};

inline void PrintTo(const ZarnFailure& f, std::ostream* os)
{
    *os << "\"" << f.message << "\" (" << f.code << ")";
}

inline ZarnFailure zarn_failure(const std::function<void()>& run)
{
    try {
        run();
    } catch (const ZarnError& e) {
        return {e.get_msg(), e.get_id()};
    }
    return {};
}

#endif
