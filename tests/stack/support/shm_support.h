#ifndef ZARN_TESTS_STACK_SHM_SUPPORT_H
#define ZARN_TESTS_STACK_SHM_SUPPORT_H

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

// The file behind a POSIX shared-memory object on Linux.
std::string shm_path(const std::string& name);
bool shm_exists(const std::string& name);
// stat of that file; fails the calling test when it is missing.
struct stat shm_stat(const std::string& name);

// True when `name` looks as a new block's name must: lower-case version-4
// UUID text with the variant digit 8, 9, a or b.
bool is_v4_uuid_text(const std::string& name);

// Removes the object `name` when it goes out of scope, should it still exist:
// tests that make objects themselves, or hand a name to a child process, do
// not leave it behind when they fail.
class ScopedShmName {
public:
    explicit ScopedShmName(std::string name) : name_(std::move(name)) {}
    ~ScopedShmName();
    const std::string& name() const { return name_; }

    ScopedShmName(const ScopedShmName&) = delete;
    ScopedShmName& operator=(const ScopedShmName&) = delete;

private:
    std::string name_;
};

// Makes an object of `size` bytes without reserving memory (sparse), as a
// foreign creator might; returns false when the system refuses.
bool make_sparse_object(const std::string& name, std::uint64_t size);

// Runs `child` in a forked process and returns its exit status, or 128 plus
// the signal that killed it. The child leaves with _exit, so it runs no
// destructors of the parent's objects (a creator there would remove its name).
int run_in_child(const std::function<int()>& child);

// The status run_with_small_shm returns when the system grants no namespace
// of one's own, so the caller can skip.
constexpr int kNoSmallShm = 77;

// As run_in_child, but the child first gets a /dev/shm of its own: a new,
// empty tmpfs of `size` (mount syntax, e.g. "4m"; more tmpfs options may
// follow, as in "1m,nr_inodes=1") in a user and mount namespace of its own,
// so that it can fill it without touching the real one.
int run_with_small_shm(const std::string& size, const std::function<int()>& child);

#endif
