/*
 * Gives tests direct access to shared-memory objects through their files under /dev/shm, and runs
 * test code in forked children whose outcome comes back as an exit status. The small-memory
 * variant is built on the plain one: the child first moves into its own namespaces and mounts a
 * limited tmpfs, then runs the caller's function, so the parent's mounts are untouched.
 */
#include "shm_support.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

std::string shm_path(const std::string& name)
{
    return "/dev/shm/" + name;
}

bool shm_exists(const std::string& name)
{
    struct stat st;
    return ::stat(shm_path(name).c_str(), &st) == 0;
}

struct stat shm_stat(const std::string& name)
{
    struct stat st {};
    EXPECT_EQ(::stat(shm_path(name).c_str(), &st), 0) << "no object " << name;
    return st;
}

bool is_v4_uuid_text(const std::string& name)
{
    const std::string shape = "xxxxxxxx-xxxx-4xxx-vxxx-xxxxxxxxxxxx";
    if (name.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = name[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        // In the shape, x stands for a lower-case hex digit and v for the variant digit; the
        // dashes and the 4 must match literally.
        const bool ok = shape[i] == 'x'   ? hex
                        : shape[i] == 'v' ? std::string("89ab").find(c) != std::string::npos
                                          : c == shape[i];
        if (!ok)
            return false;
    }
    return true;
}

ScopedShmName::~ScopedShmName()
{
    ::shm_unlink(("/" + name_).c_str());
}

bool make_sparse_object(const std::string& name, std::uint64_t size)
{
    // O_EXCL makes an existing name fail, so an object made by someone else is never resized here.
    const int fd = ::shm_open(("/" + name).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    if (fd < 0)
        return false;
    const bool sized = ::ftruncate(fd, off_t(size)) == 0;
    ::close(fd);
    return sized;
}

int run_in_child(const std::function<int()>& child)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        int status = 99;
        try {
            status = child();
        } catch (...) {
            // An exception must end here, or it would unwind into the child's copy of the test
            // runner.
            status = 98;
        }
        ::_exit(status);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    // A child killed by signal 9 yields 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

namespace {

bool write_text(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    // One write carries the whole text, since the kernel accepts an id map only in a single write.
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// Makes the calling process root of a new user namespace (mapped to its own
// ids) with a mount namespace of its own and a fresh tmpfs on /dev/shm.
bool mount_small_shm(const std::string& size)
{
    // The ids are read before unshare; afterwards, until the maps are written, they would read as
    // the overflow id.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    // Without privileges the kernel refuses a gid_map until setgroups is denied, so this comes
    // first.
    write_text("/proc/self/setgroups", "deny");
    if (!write_text("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !write_text("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
        return false;
    // Private first, so the new mount stays in this namespace.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", "/dev/shm", "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

}  // namespace

int run_with_small_shm(const std::string& size, const std::function<int()>& child)
{
    return run_in_child([&] { return mount_small_shm(size) ? child() : kNoSmallShm; });
}
