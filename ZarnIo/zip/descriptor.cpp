// Opening, locking and whole transfers over a POSIX file descriptor.
#include "ZarnIo/zip/descriptor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ZarnIo/zip/held_descriptors.h"

namespace Zarn::zip {

namespace {

// One system call moves at most this much; Linux caps a transfer near 2 GiB.
constexpr std::size_t max_transfer = std::size_t(1) << 30;

// Takes the lock without waiting; false with errno set when another open
// holds it (EWOULDBLOCK) or the system refuses.
bool take_lock(int fd, const OpenRequest& request)
{
    while (::flock(fd, request.lock | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EBADF || !request.shared_when_refused || request.lock == LOCK_SH)
            return false;
        while (::flock(fd, LOCK_SH | LOCK_NB) != 0)
            if (errno != EINTR)
                return false;
        return true;
    }
    return true;
}

template <class Byte, class Call>
bool transfer_all(int fd, Byte* p, std::size_t count, Call call)
{
    while (count > 0) {
        const ssize_t n = call(fd, p, count < max_transfer ? count : max_transfer);
        if (n > 0) {
            p += n;
            count -= std::size_t(n);
        } else if (n == 0) {
            errno = 0;
            return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

Descriptor::~Descriptor()
{
    if (fd_ != -1)
        close_held();
}

void Descriptor::close_held() noexcept
{
    DescriptorChange change;
    change.forget(fd_);
    ::close(fd_);
    fd_ = -1;
}

bool Descriptor::fail(int error)
{
    if (fd_ != -1)
        close_held();
    error_ = error;
    return false;
}

bool Descriptor::open(const char* path, const OpenRequest& request)
{
    if (fd_ != -1)
        return fail(EBUSY);
    // Non-blocking until fstat has shown a regular file, so that a FIFO
    // without a writer cannot hang the open. A new file is created here but
    // emptied only once the lock is held, so a file in another's use is
    // never touched.
    {
        // Recorded as it comes to exist: a fork meanwhile would leave the
        // child a copy that it does not know to close.
        DescriptorChange change;
        if (!change.reserve()) {
            error_ = ENOMEM;
            return false;
        }
        do
            fd_ = ::open(path, request.access | O_CLOEXEC | O_NONBLOCK, 0666);
        while (fd_ == -1 && errno == EINTR);
        if (fd_ == -1) {
            error_ = errno;
            return false;
        }
        change.hold(fd_, true);
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode))
        return fail(S_ISDIR(st.st_mode) ? EISDIR : 0);
    const int status = ::fcntl(fd_, F_GETFL);
    if (status == -1 || ::fcntl(fd_, F_SETFL, status & ~O_NONBLOCK) != 0)
        return fail(errno);
    if (!take_lock(fd_, request))
        return fail(errno);
    size_ = uint64_t(st.st_size);
    // Only a file that holds something is emptied: ext4 flushes a file
    // truncated to 0 in full when it is closed, its guard for files replaced
    // by truncation, which would make every new file pay for a disk write.
    if (request.truncate && (::fstat(fd_, &st) != 0 || (st.st_size != 0 && ::ftruncate(fd_, 0) != 0)))
        return fail(errno);
    error_ = 0;
    return true;
}

void Descriptor::hand_to(int& holder)
{
    DescriptorChange change;
    change.hand_over(fd_, holder);
    holder = fd_;
    fd_ = -1;
}

bool read_all(int fd, void* buffer, std::size_t count)
{
    return transfer_all(fd, static_cast<unsigned char*>(buffer), count, ::read);
}

bool write_all(int fd, const void* buffer, std::size_t count)
{
    return transfer_all(fd, static_cast<const unsigned char*>(buffer), count, ::write);
}

}  // namespace Zarn::zip
