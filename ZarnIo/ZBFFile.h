#ifndef ZARNIO_ZBFFILE_H
#define ZARNIO_ZBFFILE_H

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonReference.h"
#include "ZarnIo/Ome.h"
#include "ZarnIo/ZBFStack.h"
#include "ZarnIo/ZFile.h"
#include "ZarnIo/ZProcessToken.h"
#include "ZarnIo/ZStackInterface.h"
#include "ZarnIo/ZarnExport.h"

class QUuid;
class ZPropstring;

// Called once per chunk of a stack read or write with the chunk's byte
// count and the user value; returning 0 cancels the transfer ("Cancelled by
// user!", -11). It runs on the calling thread and must not use the file.
typedef int (*ZBFProgressCallback)(uint32_t bytes, void* user);

// A ZBF stack file: a header, a chain of stacks and a map of text entries,
// one of which ("ome_xml") holds the OME-XML of the file's OME root.
//
// Modes (ZFile::mode): 0 reads an existing file; 1 writes a new file; 2
// appends stacks to an existing file. The header, the last stack and the
// text map reach the disk when the file is finished (close, detach,
// destruction of the last handle).
//
// Errors are ZarnError: -1 misuse, -3 file transfer, -4 format ("No ZBF
// file header found!", "Invalid stack index %d!", ...), -9 writing through
// a read-only file, -11 cancelled, -15 "Invalid opening mode!" (attach).
// Opening and reading a stack, and building its OME lists later, never
// throw std::bad_alloc: a failed allocation is "Not enough memory to read
// the file!" (-1).
//
// What reading builds stays bounded by the file: the OME channel and plane
// lists of all its stacks together cost at most 1,024 times the file's size
// (at least 64 MiB, ZarnLimits.h); a stack whose sizes ask for more keeps
// its sizes and samples, its lists stop there. A stack's lists are built
// when its meta_data() is first asked for (see ZStackInfo.h): opening,
// stack() and read_stack() build none, and each stack whose element is
// asked for builds them once, within the same bound.
//
// A file belongs to the process that opened or attached it, until it is
// closed or detached (or an open leaves it unopened): the next open or
// attach belongs to the process that calls it. Processes are told apart by
// their ZProcessToken, so a descendant that the system gave the opener's
// process id is another process too. In any other process (a forked child,
// and its children) every call on the file, of ZBFFileInterface and of this
// class (close, detach, open and attach; tell, seek, read and write through
// whichever base; the string helpers and get_chunk_size included), every
// read or write of its stacks and every change of a stack it handed out
// fails at once with "The file belongs to the process that opened it!"
// (-1), before anything is touched; the last handle let go there writes
// nothing. The child's copy of the object holds no descriptor (see ZFile.h:
// one the file opened was closed in the child before fork() returned, so
// the lock stays with the opener alone; an attached one is left to its
// owner), and what the child can still reach through ZFile's members, which
// are not virtual, is that copy holding no file: ZFile::is_open() is false,
// ZFile::get_mode() and ZFile::detach() give -1, ZFile::close() does
// nothing, and ZFile::get_chunk_size() and ZFile::set_chunk_size() read and
// set the copy's own setting.
//
// Thread safety: none; a file, its stacks and the handles sharing it are
// used by one thread at a time.
class ZARN_API ZBFFileInterface {
public:
    // Takes over the descriptor at its current position (the file begins
    // there); the caller keeps ownership (see detach).
    virtual void attach(int handle, ZFile::mode mode) = 0;
    virtual void open(const ZPropstring& path, ZFile::mode mode) = 0;
    // Finishes the file, then closes it (an attached descriptor is refused);
    // the file then belongs to no process.
    virtual void close() = 0;
    // Finishes the file and hands the descriptor back, positioned at the end
    // of what was written (or of the text map read); the file then belongs
    // to no process.
    virtual int detach() = 0;
    // Writes the header when still pending and completes the last stack.
    virtual void flush() = 0;
    virtual void set_creator(const std::string& creator) = 0;
    virtual void set_uuid(const QUuid& uuid) = 0;
    virtual void set_chunk_size(unsigned bytes) = 0;
    // Only for a writable file whose header is not written yet.
    virtual void set_description(const std::string& description) = 0;
    virtual void description(std::string& out) const = 0;
    virtual unsigned number_of_stacks() const = 0;
    virtual bool is_attached() const = 0;
    virtual void set_progress_callback(ZBFProgressCallback callback, void* user) = 0;
    // Read mode: positions the file at the end of the stack and returns it.
    virtual uint64_t seek_stack_end(unsigned index) = 0;
    // A new stack at the end of the chain (the previous one is completed
    // first); the returned stack is the file's own.
    virtual boost::shared_ptr<ZBFStackInterface> new_stack(bool without_data) = 0;
    // An independent copy of the stack at index, for reading.
    virtual boost::shared_ptr<ZBFStackInterface> stack(unsigned index) = 0;
    // Stores a whole in-memory stack, converted to type (0: its own).
    virtual void write_stack(const ZStackInterface* stack, int type) = 0;
    // Reads a whole stack into a new in-memory stack of type (0: stored).
    virtual boost::shared_ptr<ZStackInterface> read_stack(unsigned index, int type) = 0;
    // The compression given to stacks created later: 0 stored, 1 zlib.
    virtual void set_compression(int type, int level) = 0;
    virtual ZFile::mode get_mode() const = 0;
    virtual bool is_open() const = 0;
    virtual ~ZBFFileInterface();
    // The file's OME root; what it holds when the file is finished is
    // written as the "ome_xml" entry.
    virtual Ome::OME<>& meta_data() = 0;
};

// The ZBF file over a ZFile.
//
// Thread safety: none (see ZBFFileInterface).
class ZARN_API ZBFFileImp : public ZBFFileInterface, public ZFile {
public:
    ZBFFileImp();
    ZBFFileImp(const ZBFFileImp&) = delete;
    ZBFFileImp& operator=(const ZBFFileImp&) = delete;
    // Finishes the file; errors are dropped. In a process other than the
    // opener it writes nothing (see ZBFFileInterface).
    ~ZBFFileImp() override;

    void attach(int handle, ZFile::mode mode) override;
    void open(const ZPropstring& path, ZFile::mode mode) override;
    void close() override;
    int detach() override;
    void flush() override;
    void set_creator(const std::string& creator) override;
    void set_uuid(const QUuid& uuid) override;
    void set_chunk_size(unsigned bytes) override;
    void set_description(const std::string& description) override;
    void description(std::string& out) const override;
    unsigned number_of_stacks() const override;
    bool is_attached() const override;
    void set_progress_callback(ZBFProgressCallback callback, void* user) override;
    uint64_t seek_stack_end(unsigned index) override;
    boost::shared_ptr<ZBFStackInterface> new_stack(bool without_data) override;
    boost::shared_ptr<ZBFStackInterface> stack(unsigned index) override;
    void write_stack(const ZStackInterface* stack, int type) override;
    boost::shared_ptr<ZStackInterface> read_stack(unsigned index, int type) override;
    void set_compression(int type, int level) override;
    ZFile::mode get_mode() const override;
    bool is_open() const override;
    Ome::OME<>& meta_data() override;

    // read_stack in the stored type, with the samples in a shared-memory
    // block (see ZStackImp::create_in_block), as the Python module hands
    // them on.
    boost::shared_ptr<ZStackInterface> read_stack_in_block(unsigned index);
    // The text map entries (after opening: as read).
    const std::map<std::string, std::string>& string_map() const;
    uint32_t format_version() const;

    // The byte stream underneath, as ZFile has it. In a process other than
    // the opener each throws the ownership error before touching the file.
    uint64_t tell() const override;
    uint64_t seek(uint64_t position) override;
    void read(void* buffer, unsigned count) override;
    void write(const void* buffer, unsigned count) override;
    void write_str(const std::string& text, bool with_length);
    void read_str(std::string& text, unsigned length);
    unsigned get_chunk_size() const;

protected:
    void check_read_length(uint64_t count) const override;

private:
    friend class ZBFStackImp;

    void read_header(int mode);
    // Opens a path ending in ".dbl" as a read-only file of one stack over its
    // samples; -1 for any other path (or one the system cannot name) and for
    // a file that begins with the ZBF magic, 0 when opened.
    int open_dbl(const ZPropstring& path);
    void read_file_header();
    // A new in-memory stack described as the stack at index (in type; 0:
    // stored), its samples in a shared-memory block when in_block, holding
    // every sample read.
    boost::shared_ptr<ZStackInterface> read_whole(unsigned index, int type, bool in_block);
    // The file's own stack at index; throws the ownership error, and
    // "Invalid stack index %d!" (-4) past the chain.
    const ZBFStackImp& stored_stack(unsigned index) const;
    void write_file_header();
    void finish_writing();
    void release_stacks();
    // Throws the ownership error in a process other than the opener.
    void require_owner() const;
    bool foreign() const;
    // Runs an open or attach (open) for the calling process, which the file
    // then belongs to; one that leaves the file unopened leaves no tie.
    void open_here(const std::function<void()>& open);
    // The destructor in a process other than the opener: lets go of this
    // process's copy, writing nothing.
    void let_go_foreign() noexcept;
    void write_ome_xml();
    void on_stack_finished(const ZBFStackImp* stack);
    int progress(unsigned bytes) const;
    bool has_progress_callback() const { return callback_ != nullptr; }

    uint64_t pending_link_ = 0;
    bool header_pending_ = false;
    int compression_type_ = 0;
    int compression_level_ = 1;
    bool writable_ = false;
    bool opened_by_path_ = false;
    std::vector<boost::shared_ptr<ZBFStackImp>> stacks_;
    // The copies handed out, whose reading state goes when the file closes.
    std::vector<boost::weak_ptr<ZBFStackInterface>> handed_out_;
    // What every stack of this opening reaches the file through (see
    // release_stacks).
    boost::shared_ptr<ZBFFileImp*> file_link_;
    ZBFProgressCallback callback_ = nullptr;
    void* callback_user_ = nullptr;
    std::string description_;
    uint32_t format_version_ = 2;
    Json::Value ome_root_;
    Json::TypedReference<Json::Object, Json::SignalingReference> ome_reference_;
    Ome::OME<> ome_;
    // The root as a new file has it, and the "ome_xml" text read: a root
    // nobody changed writes the stored text back.
    Json::Value fresh_root_;
    std::map<std::string, std::string> string_map_;
    uint64_t map_position_ = 0;
    uint64_t end_of_map_ = 0;
    uint64_t map_field_position_ = 0;
    uint64_t header_start_ = 0;
    uint64_t header_end_ = 0;
    // The process that opened or attached the file; empty while none is open.
    ZProcessToken owner_;
};

// A shared handle to a ZBF file; the file is finished and closed when the
// last handle lets go.
//
// Thread safety: as the file; copies of one handle share one file.
class ZARN_API ZBFFile {
public:
    // A file object that is not open.
    ZBFFile();
    // Throws what open throws.
    ZBFFile(const ZPropstring& path, ZFile::mode mode);
    // Releases the held file (finished when this was its last handle) and
    // opens a new one.
    void open(const ZPropstring& path, ZFile::mode mode);
    // Releases the held file; the handle is then empty.
    void reset();
    boost::shared_ptr<ZBFFileInterface> shared() const { return file_; }

    ZBFFileInterface* operator->() { return file_.get(); }
    const ZBFFileInterface* operator->() const { return file_.get(); }
    operator ZBFFileInterface*() { return file_.get(); }
    operator const ZBFFileInterface*() const { return file_.get(); }

private:
    boost::shared_ptr<ZBFFileInterface> file_;
};

// The text of a ZBF error code: "Error in zbf module: " and the code's
// text; a negative code looks up the last error's code and appends a line
// feed and its text; 0 (or no error recorded) gives "". The buffer belongs
// to the calling thread and holds the text until its next call.
ZARN_C_API const char* zarn_bf_get_errorstring(int code);

#endif
