#include "shm_support.h"

#include <fcntl.h>
#include <sys/mman.h>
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
            status = 98;
        }
        ::_exit(status);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
