#ifndef ZARNIO_ZBFSTACK_H
#define ZARNIO_ZBFSTACK_H

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ZarnIo/ZStackInfo.h"
#include "ZarnIo/ZZippedSegment.h"
#include "ZarnIo/ZarnExport.h"

class ZBFFileImp;
namespace Zarn::zbf {
class Reader;
}

// One stack of a ZBF file: a full stack description, string tags, and its
// samples in one data segment of the file.
//
// A stack is written once, front to back: a layout (create), optionally
// compression, flush block size and tags, then write() calls; the call that
// supplies the last sample (or commit()) completes it, writes its trailer
// and links it into the file's chain. A complete stack reads at any sample
// position, converted to the element type the caller asks for.
//
// States (state()): -1 no layout, 1 layout set, 2 writing, 0 complete.
// Counts and positions are in elements of the stack's type (a complex
// element counts once); a stack's data is at most 4294967295 bytes. Errors
// are ZarnError, code -1 unless given; "Cancelled by user!" is -11.
//
// Thread safety: none; a stack, its file and the stacks the file handed out
// are used by one thread at a time.
class ZARN_API ZBFStackInterface : public virtual ZStackInfoInterface {
public:
    // The tag keys in byte-wise order.
    virtual std::vector<std::string> tag_keys() const = 0;
    // Stores the typed value (see get_tag for the codes) as property XML.
    // "Empty tag key!" for an empty key, "Tag type not supported!".
    virtual void set_tag(const std::string& key, int type, const void* value) = 0;
    // Stores or replaces a text tag; "Empty tag key!" for an empty key.
    virtual void set_tag_string(const std::string& key, const std::string& value) = 0;
    // Reads a tag written by set_tag into *value, whose type is that of the
    // code: the ten numeric types and their complex forms (codes 0x1 to
    // 0x80, 0x1000, 0x2000, with 0x40000000), 0x400 _s_zarn_RGB, 0x800
    // unsigned int (packed RGB), 0x10000 bool, 0x4000 ZProp (any tree).
    // The stored type must be exactly the requested one ("Type mismatch:
    // ..."); "Tag with key '%s' not found!", "Tag type not supported!".
    virtual void get_tag(const std::string& key, int type, void* value) const = 0;
    // A copy of the tag's text; "Tag with key '%s' not found!".
    virtual std::string tag_string(const std::string& key) const = 0;

    // Writes count samples of `type`, with imaginary parts from a separate
    // plane when imaginary is not null; the samples are converted to the
    // stack's type on the way. The first call fixes the description and
    // starts the data; the call that reaches the stack's size completes it.
    // A count of 0xFFFFFFFF means the whole stack in the first call of a
    // fixed-size stack; in a later call it is an ordinary count (more than
    // remain, so refused). A growing stack (last extent 0 at create) grows by
    // whole slices and completes only through count 0, which 0xFFFFFFFF
    // means for it in every call.
    virtual void write(int type, const void* data, const void* imaginary, unsigned count) = 0;
    // Completes the stack: write(type, nullptr, nullptr, 0).
    virtual void commit(int type) = 0;
    // Reads the whole stack from position 0; returns the samples delivered.
    virtual unsigned read_all(int type, void* data, void* imaginary) = 0;
    // Reads up to count samples (0xFFFFFFFF: all) from position as `type`,
    // splitting complex samples into data and imaginary when imaginary is
    // not null. position -2 continues where the last read ended; a read that
    // reaches the end sets position to -1, otherwise advances it. Returns
    // the samples delivered. The file's position is the same afterwards.
    // A read of compressed samples that reaches the end checks the stream's
    // end and, when the reads ran from position 0, its Adler-32; damage
    // fails the read (-10) instead of returning other samples.
    virtual unsigned read(int type, void* data, void* imaginary, unsigned count, int& position) = 0;
    // Compression for the data (0 stored, 1 zlib) and its level; before the
    // first write only ("Cannot change compression mode!").
    virtual void set_compression(int type, int level) = 0;
    virtual void compression(int& type, int& level) const = 0;
    // Uncompressed bytes between full-flush points; in state 1 only.
    virtual void set_flush_block_size(unsigned bytes) = 0;
    virtual int state() const = 0;
};

// The stack of a ZBFFileImp. Made by the file (new_stack, or when reading);
// a copy handed out by the file reads on its own. Once the file is closed
// or gone, the stack and every copy of it keep their description and tags
// but refuse to read or write ("Cannot access ZBFStack, file has been
// closed!"). While the file is open, in a process other than its opener
// they refuse to read or write and every change (layout, description,
// tags, compression, flush block size) as the file does, before anything
// changes ("The file belongs to the process that opened it!"); what they
// tell stays readable there.
//
// Thread safety: none (see ZBFStackInterface).
class ZARN_API ZBFStackImp : public ZBFStackInterface, public ZStackInfoImp {
public:
    // A stack of the file as it is open now (none: null).
    explicit ZBFStackImp(ZBFFileImp* file);
    // Description, tags, positions, flush table and the way to the file,
    // which the file cuts for the copy too; the copy's segment opens on its
    // first read.
    ZBFStackImp(const ZBFStackImp& other);
    ZBFStackImp& operator=(const ZBFStackImp&) = delete;
    // An unfinished write stays unfinished: nothing is written.
    ~ZBFStackImp() override;

    // Layout: only in state -1 ("Cannot set data layout!"). A last extent of
    // 0 makes a growing stack.
    void create(const std::vector<unsigned>& sizes, int type) override;
    void create(const ZStackInfoInterface* other, int type) override;
    void create(const ZStackInfoInterface* other, const ZStackRegion& region) override;

    std::vector<std::string> tag_keys() const override;
    void set_tag(const std::string& key, int type, const void* value) override;
    void set_tag_string(const std::string& key, const std::string& value) override;
    void get_tag(const std::string& key, int type, void* value) const override;
    std::string tag_string(const std::string& key) const override;

    void write(int type, const void* data, const void* imaginary, unsigned count) override;
    void commit(int type) override;
    unsigned read_all(int type, void* data, void* imaginary) override;
    unsigned read(int type, void* data, void* imaginary, unsigned count, int& position) override;

    void set_compression(int type, int level) override;
    void compression(int& type, int& level) const override;
    void set_flush_block_size(unsigned bytes) override;
    int state() const override { return state_; }

    // Refused in a process other than the file's opener (see above), as
    // every other change of the description is through check_unlocked.
    void set_stack_position(const ZStackPosition& position) override;

protected:
    // The process check (see above), then the lock's.
    void check_unlocked() const override;

private:
    friend class ZBFFileImp;

    struct SamplesOnly {};
    // A stack that reads other's samples on its own: the way to the file,
    // where the data lies and how, with a description of the element type
    // and sizes alone (no OME lists, labels or tags).
    ZBFStackImp(const ZBFStackImp& other, SamplesOnly);
    // other's reading state with this description and these tags.
    ZBFStackImp(const ZBFStackImp& other, const ZStackInfoImp& description,
                const std::map<std::string, std::string>& tags);

    // The stack head at the file's position; locks the description.
    void write_header();
    // The trailer at the file's position, then the patches of the head.
    void write_trailer();
    // Reads a head and trailer where the reader stands; returns the
    // position of the next head. The reader's end bounds every length read.
    uint64_t read_header(Zarn::zbf::Reader& in);
    // Runs a layout change in state -1 only; the state is 1 after it.
    void set_layout(const std::function<void()>& layout);
    // The flush block size for the first write.
    uint64_t choose_flush_block_size() const;
    // The stored data size in bytes, in 64 bits.
    uint64_t data_bytes() const;
    void start_writing(int type, const void* imaginary, unsigned& count);
    void complete();
    // Takes the file from the link for the call in progress; refuses when
    // the file was closed or is gone, or belongs to another process.
    void require_file();
    // Refuses a change in a process other than the opener of the file
    // still open; a stack whose file was closed or is gone changes freely.
    void require_own_process() const;
    void check_sample_size(int type) const;

    std::map<std::string, std::string> tags_;
    // The way to the file, shared with the file and with every copy of this
    // stack: the file empties it when it closes or goes.
    boost::shared_ptr<ZBFFileImp*> file_link_;
    // The link's file during the call in progress.
    ZBFFileImp* file_ = nullptr;
    bool data_less_ = false;
    int compression_type_ = 0;
    int compression_level_ = 1;
    int state_ = -1;
    bool committed_ = false;
    uint64_t data_start_ = 0;
    uint64_t data_length_ = 0;
    uint64_t stack_start_ = 0;
    uint64_t end_ = 0;
    unsigned slice_size_ = 1;
    unsigned remaining_ = 0;
    unsigned written_ = 0;
    int next_position_ = 0;
    std::vector<unsigned char> conversion_;
    ZZippedSegment segment_;
    bool growing_ = false;
    uint64_t flush_block_size_ = ~uint64_t(0);
    std::vector<uint64_t> flush_positions_;
};

#endif
