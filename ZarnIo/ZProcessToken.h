#ifndef ZARNIO_ZPROCESSTOKEN_H
#define ZARNIO_ZPROCESSTOKEN_H

#include <sys/types.h>

#include <cstdint>

#include "ZarnIo/ZarnExport.h"

// Names a process apart from every other process that can hold a copy of
// its memory: its id together with the number of forks that lie between it
// and the process that loaded the library. An id alone does not do: once a
// process has ended, the system may give its id to one of its descendants
// (in a pid namespace at once, elsewhere when the ids wrap around), and that
// descendant holds a copy of whatever the process had forked away. Every
// descendant is at least one fork further down, so none has the token of
// the process it descends from.
//
// What a process opens or makes keeps the token of that process, and an
// object that finds another token current is in a forked child. The count
// grows in every child before fork() returns there; a process made without
// fork()'s handlers (clone(), vfork() until its exec) differs by its id.
//
// Thread safety: a value; current() may run on any thread at any time.
class ZARN_API ZProcessToken {
public:
    // No process: is_current() is false in every process.
    ZProcessToken() = default;

    // The calling process's token; a few loads, no system call.
    static ZProcessToken current() noexcept;

    bool is_current() const noexcept { return *this == current(); }
    bool empty() const noexcept { return pid_ == 0; }

    friend bool operator==(const ZProcessToken& a, const ZProcessToken& b) noexcept
    {
        return a.pid_ == b.pid_ && a.forks_ == b.forks_;
    }
    friend bool operator!=(const ZProcessToken& a, const ZProcessToken& b) noexcept { return !(a == b); }

private:
    ZProcessToken(pid_t pid, std::uint64_t forks) : pid_(pid), forks_(forks) {}

    pid_t pid_ = 0;
    std::uint64_t forks_ = 0;
};

#endif
