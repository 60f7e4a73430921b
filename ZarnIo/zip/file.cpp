// ZFileAccess's string helpers and ZFile over a POSIX file descriptor.
#include "ZarnIo/ZFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <stdexcept>

#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/error/raise.h"

namespace {

// One system call moves at most this much; Linux caps a transfer near 2 GiB.
constexpr size_t max_transfer = size_t(1) << 30;

constexpr uint64_t all_ones = ~uint64_t(0);

// The UTF-8 path, or false when the text does not convert without loss or
// holds U+0000 (which would end the path early and name another file).
bool native_path(const ZPropstring& path, std::string& out)
{
    if (path.find(u'\0') != std::u16string::npos)
        return false;
    try {
        out = path.to_strict(ZPropstring::utf8);
    } catch (const std::invalid_argument&) {
        return false;
    }
    return true;
}

[[noreturn]] void could_not_open(int fd)
{
    if (fd != -1)
        ::close(fd);
    Zarn::raise_error("Could not open file!");
}

// Takes the lock that stands for exclusive sharing: an exclusive one, or a
// shared one for reading where the file system refuses an exclusive lock on
// a read-only descriptor (NFS answers EBADF).
bool lock_file(int fd, int m)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EBADF || m != ZFile::read_mode)
            return false;
        while (::flock(fd, LOCK_SH | LOCK_NB) != 0)
            if (errno != EINTR)
                return false;
        return true;
    }
    return true;
}

// Moves exactly count bytes with the system's read or write, over partial
// transfers and interrupted calls. On failure errno holds the system error,
// or 0 when the file ended.
template <class Byte, class Call>
bool transfer_all(int fd, Byte* p, size_t count, Call call)
{
    while (count > 0) {
        const ssize_t n = call(fd, p, count < max_transfer ? count : max_transfer);
        if (n > 0) {
            p += n;
            count -= size_t(n);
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

void ZFileAccess::write_str(const std::string& text, bool with_length)
{
    if (with_length) {
        const uint32_t n = uint32_t(text.size());
        const unsigned char le[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        write(le, 4);
    }
    if (!text.empty())
        write(text.data(), unsigned(text.size()));
}

void ZFileAccess::read_str(std::string& text, unsigned length)
{
    if (length == 0xFFFFFFFFu) {
        unsigned char le[4];
        read(le, 4);
        length = unsigned(le[0]) | unsigned(le[1]) << 8 | unsigned(le[2]) << 16 | unsigned(le[3]) << 24;
    }
    if (length == 0) {
        text.clear();
        return;
    }
    check_read_length(length);
    text.resize(length);
    read(&text[0], length);
}

void ZFileAccess::check_read_length(uint64_t) const {}

ZFile::ZFile(const ZPropstring& path, mode m)
{
    open(path, m);
}

ZFile::~ZFile()
{
    if (opened_ && handle_ != -1)
        ::close(handle_);
}

void ZFile::open(const ZPropstring& path, mode m)
{
    if (handle_ != -1)
        Zarn::raise_error("File already open or attached!");
    if (m != read_mode && m != write_mode && m != append_mode)
        Zarn::raise_error("Invalid file mode when opening file.");
    std::string native;
    if (!native_path(path, native))
        could_not_open(-1);

    // Non-blocking until fstat has shown a regular file, so that a FIFO
    // without a writer cannot hang the open. A new file is created here but
    // emptied only once the lock is held.
    int flags = O_CLOEXEC | O_NONBLOCK | (m == read_mode ? O_RDONLY : O_RDWR);
    if (m == write_mode)
        flags |= O_CREAT;
    int fd;
    do
        fd = ::open(native.c_str(), flags, 0666);
    while (fd == -1 && errno == EINTR);
    if (fd == -1)
        could_not_open(-1);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        could_not_open(fd);
    const int status = ::fcntl(fd, F_GETFL);
    if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        could_not_open(fd);
    if (!lock_file(fd, m))
        could_not_open(fd);
    // Only a file that holds something is emptied (after the lock, so no
    // writer adds to it in between): ext4 flushes a file truncated to 0 in
    // full when it is closed, its guard for files replaced by truncation,
    // which would make every newly created file pay for a disk write.
    if (m == write_mode && (::fstat(fd, &st) != 0 || (st.st_size != 0 && ::ftruncate(fd, 0) != 0)))
        could_not_open(fd);
    handle_ = fd;
    opened_ = true;
    mode_ = m;
}

void ZFile::attach(int handle, mode m)
{
    if (handle_ != -1)
        Zarn::raise_error("File already open or attached!");
    handle_ = handle;
    opened_ = false;
    mode_ = m;
}

int ZFile::detach()
{
    const int fd = handle_;
    handle_ = -1;
    opened_ = false;
    mode_ = -1;
    return fd;
}

void ZFile::close()
{
    if (handle_ == -1)
        return;
    if (!opened_)
        Zarn::raise_error("File not opened with open(), cannot close.");
    // Linux releases the descriptor even when close reports EINTR: never
    // retry, the number may already belong to another file.
    ::close(handle_);
    handle_ = -1;
    opened_ = false;
    mode_ = -1;
}

void ZFile::remove(const ZPropstring& path)
{
    std::string native;
    if (!native_path(path, native))
        Zarn::raise_error("Could not remove file.");
    if (::unlink(native.c_str()) != 0) {
        const int err = errno;
        Zarn::raise_os_error(-1, err, "Could not remove file.");
    }
}

void ZFile::set_chunk_size(unsigned size)
{
    if (size < min_chunk_size)
        Zarn::raise_error("Invalid chunk size!");
    chunk_size_ = size;
}

uint64_t ZFile::tell() const
{
    if (handle_ == -1)
        Zarn::raise_error("File not open!");
    const off_t at = ::lseek(handle_, 0, SEEK_CUR);
    return at < 0 ? all_ones : uint64_t(at);
}

uint64_t ZFile::seek(uint64_t position)
{
    if (handle_ == -1)
        Zarn::raise_error("File not open!");
    off_t at;
    if (position == all_ones) {
        at = ::lseek(handle_, 0, SEEK_END);
    } else if (position > uint64_t(LLONG_MAX)) {
        errno = EINVAL;
        at = -1;
    } else {
        at = ::lseek(handle_, off_t(position), SEEK_SET);
    }
    return at < 0 ? all_ones : uint64_t(at);
}

void ZFile::read(void* buffer, unsigned count)
{
    if (handle_ == -1)
        Zarn::raise_error("File not open!");
    if (!transfer_all(handle_, static_cast<unsigned char*>(buffer), count, ::read))
        Zarn::raise_os_error(-3, errno, "Failed reading %u bytes from file!", count);
}

void ZFile::write(const void* buffer, unsigned count)
{
    if (handle_ == -1)
        Zarn::raise_error("File not open!");
    if (!transfer_all(handle_, static_cast<const unsigned char*>(buffer), count, ::write))
        Zarn::raise_os_error(-3, errno, "Failed writing %u bytes to file!", count);
}

void ZFile::check_read_length(uint64_t count) const
{
    if (handle_ == -1)
        Zarn::raise_error("File not open!");
    struct stat st;
    if (::fstat(handle_, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const off_t at = ::lseek(handle_, 0, SEEK_CUR);
    if (at < 0)
        return;
    const uint64_t left = uint64_t(st.st_size) > uint64_t(at) ? uint64_t(st.st_size) - uint64_t(at) : 0;
    if (count > left)
        Zarn::raise_os_error(-3, 0, "Failed reading %u bytes from file!", unsigned(count));
}
