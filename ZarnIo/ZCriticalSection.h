#ifndef ZARNIO_ZCRITICALSECTION_H
#define ZARNIO_ZCRITICALSECTION_H

#include <mutex>

#include "ZarnIo/ZarnExport.h"

// A base class that gives a derived class a recursive lock: the holding
// thread may lock again and must unlock as often as it locked; other threads
// wait. Not copyable.
//
// Thread safety: lock() and unlock() may run on several threads at once; that
// is its purpose.
class ZARN_API ZCriticalSection {
public:
    ZCriticalSection() = default;
    virtual ~ZCriticalSection() = default;
    ZCriticalSection(const ZCriticalSection&) = delete;
    ZCriticalSection& operator=(const ZCriticalSection&) = delete;

protected:
    void lock() { section_.lock(); }
    void unlock() { section_.unlock(); }

private:
    std::recursive_mutex section_;
};

#endif
