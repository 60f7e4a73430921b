// ZFileAccess's string helpers and ZFile over a POSIX file descriptor.
#include "ZarnIo/ZFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>
#include <stdexcept>

#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/zip/descriptor.h"
#include "ZarnIo/zip/held_descriptors.h"

namespace {

// Moves exact byte counts through one descriptor and raises an error when a transfer falls short,
// while tell and seek report a failed system call by returning all_ones. A handle_ of -1 means
// that nothing is held: open and attach require that state, and transfers and positioning refuse
// it. close accepts only a descriptor that open obtained, whereas detach gives up either kind.
// While held, the descriptor is recorded through DescriptorChange so that a forked child can let
// go of it.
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

// The system's reason goes with the message when there is one.
[[noreturn]] void could_not_open(int error)
{
    if (error != 0)
        Zarn::raise_os_error(-1, error, "Could not open file!");
    Zarn::raise_error("Could not open file!");
}

}  // namespace

void ZFileAccess::write_str(const std::string& text, bool with_length)
{
    if (with_length) {
        const uint32_t n = uint32_t(text.size());
        // Least significant byte first on any machine: a length of 258 is written as 02 01 00 00,
        // and read_str rebuilds it as 2 + 1 * 256.
        const unsigned char le[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        write(le, 4);
    }
    if (!text.empty())
        write(text.data(), unsigned(text.size()));
}

void ZFileAccess::read_str(std::string& text, unsigned length)
{
    // All ones asks for the length that write_str stored ahead of the text; any other value is the
    // byte count itself, and no prefix is read.
    if (length == 0xFFFFFFFFu) {
        unsigned char le[4];
        read(le, 4);
        length = unsigned(le[0]) | unsigned(le[1]) << 8 | unsigned(le[2]) << 16 | unsigned(le[3]) << 24;
    }
    if (length == 0) {
        text.clear();
        return;
    }
    // Comes before the resize so that a damaged length, say 4,000,000,000 in a file of 100 bytes,
    // raises an error without first allocating that much memory.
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
    if (handle_ == -1)
        return;
    // Lives until the destructor ends, so a fork cannot fall between forget and the close. An
    // attached descriptor only loses its record and stays open for its owner.
    Zarn::zip::DescriptorChange change;
    change.forget(handle_);
    if (opened_)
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
        could_not_open(0);

    const bool reading = m == read_mode;
    // append_mode differs from write_mode in neither creating nor emptying the file. Its offset
    // starts at 0 too, so appending needs a seek to the end first. Only reading may fall back to a
    // shared lock.
    const Zarn::zip::OpenRequest request{reading ? O_RDONLY : m == write_mode ? O_RDWR | O_CREAT : O_RDWR,
                                           LOCK_EX, reading, m == write_mode};
    // handle_ is set only after everything has succeeded, so a failed open leaves this object free
    // for another attempt.
    Zarn::zip::Descriptor file;
    if (!file.open(native.c_str(), request))
        could_not_open(file.error());
    file.hand_to(handle_);
    opened_ = true;
    mode_ = m;
}

void ZFile::attach(int handle, mode m)
{
    if (handle_ != -1)
        Zarn::raise_error("File already open or attached!");
    // Recorded, not owned: a forked child's copy of this object lets go of
    // the number and leaves the descriptor to its owner.
    Zarn::zip::DescriptorChange change;
    // Reserving may run out of memory, so it comes before handle_ changes; hold then needs no
    // allocation and cannot fail halfway.
    if (!change.reserve())
        throw std::bad_alloc();
    handle_ = handle;
    change.hold(handle_, false);
    opened_ = false;
    mode_ = m;
}

int ZFile::detach()
{
    // The descriptor stays open even if open obtained it, so closing it becomes the caller's task.
    // With nothing held, the result is -1.
    const int fd = handle_;
    if (fd != -1) {
        Zarn::zip::DescriptorChange change;
        change.forget(handle_);
    }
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
    {
        // Spans both calls: a child forked between them would get a copy that no record tells it
        // to close.
        Zarn::zip::DescriptorChange change;
        change.forget(handle_);
        ::close(handle_);
    }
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
    // As a position, all_ones means the end of the file, so the result is then the file's size.
    if (position == all_ones) {
        at = ::lseek(handle_, 0, SEEK_END);
    } else if (position > uint64_t(LLONG_MAX)) {
        // off_t is signed and such a position would turn negative. errno is set by hand because
        // seek_to reports it as the reason.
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
    // read_all leaves errno at 0 when the file ends early, which separates that case from a system
    // error. Part of the buffer may be filled by then and the offset moved.
    if (!Zarn::zip::read_all(handle_, buffer, count))
        Zarn::raise_os_error(-3, errno, "Failed reading %u bytes from file!", count);
}

void ZFile::write(const void* buffer, unsigned count)
{
    if (handle_ == -1)
        Zarn::raise_error("File not open!");
    if (!Zarn::zip::write_all(handle_, buffer, count))
        Zarn::raise_os_error(-3, errno, "Failed writing %u bytes to file!", count);
}

void ZFile::check_read_length(uint64_t count) const
{
    if (handle_ == -1)
        Zarn::raise_error("File not open!");
    struct stat st;
    // Only a regular file has a size to compare with; for anything else the read itself has to
    // find out.
    if (::fstat(handle_, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const off_t at = ::lseek(handle_, 0, SEEK_CUR);
    if (at < 0)
        return;
    // An offset past the end counts as nothing left, where plain unsigned subtraction would wrap
    // to a huge number. With size 100, offset 90 leaves 10, so a count of 11 is refused; offset
    // 120 leaves 0.
    const uint64_t left = uint64_t(st.st_size) > uint64_t(at) ? uint64_t(st.st_size) - uint64_t(at) : 0;
    if (count > left)
        Zarn::raise_os_error(-3, 0, "Failed reading %u bytes from file!", unsigned(count));
}
