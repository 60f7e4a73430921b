#ifndef ZARNIO_ZIP_DESCRIPTOR_H
#define ZARNIO_ZIP_DESCRIPTOR_H

// Opening a stack file by path and moving its bytes: the one place that
// knows how a regular file is opened without hanging on a FIFO, locked
// without waiting, emptied only under the lock, kept from forked children
// (held_descriptors.h), and read or written over partial transfers and
// interrupted calls.

#include <cstddef>
#include <cstdint>

namespace Zarn::zip {

// What an open asks for.
struct OpenRequest {
    // O_RDONLY, O_WRONLY or O_RDWR, with O_CREAT to make a missing file.
    int access;
    // LOCK_EX or LOCK_SH; always taken without blocking.
    int lock;
    // Reading takes a shared lock where the file system refuses an
    // exclusive one on a read-only descriptor (NFS answers EBADF).
    bool shared_when_refused;
    // Empties the file once the lock is held.
    bool truncate;
};

// A descriptor that closes itself unless handed to another holder. It is
// recorded as held from its open on: a forked child closes its copy, and
// finds this object holding none.
//
// Thread safety: none; one owner uses it at a time.
class Descriptor {
public:
    Descriptor() = default;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();

    // Opens a regular file as asked. false leaves no descriptor and error()
    // says why: the system's error number, EISDIR for a folder, ENOMEM when
    // there is no memory to record it, 0 for another kind of file.
    bool open(const char* path, const OpenRequest& request);
    int error() const { return error_; }
    // The file's size when it was opened (before any truncation).
    uint64_t size() const { return size_; }
    int fd() const { return fd_; }
    // Gives up ownership to holder, which then keeps the number and its
    // record (see DescriptorChange); holder closes it.
    void hand_to(int& holder);

private:
    bool fail(int error);
    void close_held() noexcept;

    int fd_ = -1;
    int error_ = 0;
    uint64_t size_ = 0;
};

// Move exactly count bytes through the descriptor's own offset. false on
// failure with errno holding the system error, or 0 when the file ended.
bool read_all(int fd, void* buffer, std::size_t count);
bool write_all(int fd, const void* buffer, std::size_t count);

}  // namespace Zarn::zip

#endif
