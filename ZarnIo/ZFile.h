#ifndef ZARNIO_ZFILE_H
#define ZARNIO_ZFILE_H

#include <cstdint>
#include <string>

#include "ZarnIo/ZarnExport.h"

class ZPropstring;

// A byte stream with 64-bit positions: ZFile over an operating-system file,
// ZZippedSegment over a stretch of a ZFile. The string helpers are built on
// the four virtual operations only, so they work on every implementation.
//
// Thread safety: none; use one stream from one thread at a time.
class ZARN_API ZFileAccess {
public:
    virtual ~ZFileAccess() = default;

    // The current position.
    virtual uint64_t tell() const = 0;
    // Moves to position and returns the new position.
    virtual uint64_t seek(uint64_t position) = 0;
    // Transfers exactly count bytes or throws ZarnError.
    virtual void read(void* buffer, unsigned count) = 0;
    virtual void write(const void* buffer, unsigned count) = 0;

    // Writes the text's bytes, preceded by their count as 4 little-endian
    // bytes when with_length is set. No terminator.
    void write_str(const std::string& text, bool with_length);
    // Reads length bytes into text; length 0xFFFFFFFF first reads the count
    // as 4 little-endian bytes. A count of 0 empties text. A count larger than
    // what remains of the stream fails as the read itself would, before any
    // memory is reserved for it.
    void read_str(std::string& text, unsigned length);

protected:
    ZFileAccess() = default;
    ZFileAccess(const ZFileAccess&) = default;
    ZFileAccess& operator=(const ZFileAccess&) = default;

    // Throws what read(count) would throw when count bytes cannot be there.
    // Streams that do not know their end accept every count.
    virtual void check_read_length(uint64_t count) const;
};

// A file opened by path or handed in as a descriptor. Transfers use the
// descriptor's own offset and move it, so a descriptor handed over with
// attach() or detach() keeps its position.
//
// Files opened here carry an exclusive advisory lock (flock) for as long as
// they are open, in every mode, so a second open of the same file fails
// (reading included); on file systems that refuse an exclusive lock on a
// read-only descriptor, reading takes a shared one.
//
// A forked child holds none of its parent's files: before fork() returns
// there, the child's copy of every ZFile that held one holds none
// (is_open() false, get_mode() and detach() -1, close() and the destructor
// do nothing, tell, seek, read and write throw "File not open!"). The
// child's copy of a descriptor opened here is closed there (never unlocked,
// which would unlock the parent's), so the lock stays with the parent
// alone: a file the parent closes after its fork() returned opens again at
// once, in the parent and in the child. An attached descriptor stays open
// in the child, its owner's there too.
//
// Not copyable: one descriptor has one owner. Thread safety: none; use one
// ZFile from one thread at a time.
class ZARN_API ZFile : public ZFileAccess {
public:
    enum mode {
        read_mode = 0,    // an existing file, read only
        write_mode = 1,   // a new file, read and write; an existing one is emptied
        append_mode = 2,  // an existing file, read and write, positioned at its start
    };

    static constexpr unsigned default_chunk_size = 4194304;
    // Smaller chunks would stall the buffered transfers built on them.
    static constexpr unsigned min_chunk_size = 16;

    ZFile() = default;
    // Throws as open() does.
    ZFile(const ZPropstring& path, mode m);
    // Closes the file when open() opened it; an attached descriptor stays open.
    ~ZFile() override;

    ZFile(const ZFile&) = delete;
    ZFile& operator=(const ZFile&) = delete;

    // Opens a regular file by its UTF-16 path (converted to UTF-8).
    // Throws ZarnError (-1): "File already open or attached!" when a file is
    // held; "Invalid file mode when opening file." for a mode outside 0..2;
    // "Could not open file!" when the path does not convert, holds U+0000,
    // names no regular file (a directory, a FIFO, a device), cannot be opened
    // in that mode or is locked by another open; in the last case nothing is
    // truncated. Where the system gave a reason (a missing file or folder,
    // no permission, EISDIR for a folder, EWOULDBLOCK for a file locked by
    // another open, ENOMEM when there is no memory to record the descriptor
    // as held, see above) its error is attached.
    void open(const ZPropstring& path, mode m);
    // Takes over a descriptor that the caller opened, with the mode as given
    // (not checked). The caller keeps ownership: close() refuses it and the
    // destructor leaves it open. Throws "File already open or attached!";
    // std::bad_alloc when there is no memory to record the descriptor (see
    // above).
    void attach(int handle, mode m);
    // Gives the descriptor back (-1 when none) without closing it; the file
    // is then closed here and the caller owns the descriptor and its lock
    // (a child forked later keeps its copy, as of any descriptor of the
    // caller's).
    int detach();
    // Closes an opened file; nothing when none is held. Throws "File not
    // opened with open(), cannot close." for an attached descriptor, which
    // stays held.
    void close();

    // Deletes a file. Throws ZarnError (-1) "Could not remove file.", with
    // the system error attached when the system refuses, and before anything
    // is touched when the path does not convert or holds U+0000.
    static void remove(const ZPropstring& path);

    // The buffer size that users of the file take for their own buffering;
    // ZFile never splits a transfer by it. Throws "Invalid chunk size!" (-1)
    // below min_chunk_size and keeps the old size.
    void set_chunk_size(unsigned size);
    unsigned get_chunk_size() const { return chunk_size_; }
    // The mode of the held file; -1 when none.
    int get_mode() const { return handle_ != -1 ? mode_ : -1; }
    bool is_open() const { return handle_ != -1; }

    // tell() and seek() throw "File not open!" (-1) without a descriptor and
    // return 0xFFFFFFFFFFFFFFFF, with errno set, when the system refuses (a
    // pipe, a position beyond what the system takes). seek() takes
    // 0xFFFFFFFFFFFFFFFF as the end of the file and returns the file size.
    uint64_t tell() const override;
    uint64_t seek(uint64_t position) override;
    // Transfer exactly count bytes, over partial transfers and interrupted
    // calls. Throw "File not open!" (-1) without a descriptor, and "Failed
    // reading %u bytes from file!" / "Failed writing %u bytes to file!" (-3)
    // with the system error attached (0 at the end of the file) otherwise; a
    // failed transfer may have moved the position by the part transferred.
    void read(void* buffer, unsigned count) override;
    void write(const void* buffer, unsigned count) override;

protected:
    // A regular file bounds a read by its size less the position; pipes and
    // devices are not bounded.
    void check_read_length(uint64_t count) const override;

private:
    int handle_ = -1;
    bool opened_ = false;
    int mode_ = -1;
    unsigned chunk_size_ = default_chunk_size;
};

#endif
