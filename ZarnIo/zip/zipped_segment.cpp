// ZZippedSegment: a stored or zlib-compressed stream in a stretch of a file,
// with full flushes every B bytes and a table of block starts for seeking.
// Its setup, settings and lifecycle; writing and reading have files of
// their own.
#include "ZarnIo/ZZippedSegment.h"

#include <cerrno>

#include "ZarnIo/ZarnError.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/zip/process.h"
#include "ZarnIo/zip/segment_reader.h"
#include "ZarnIo/zip/segment_writer.h"

using Zarn::raise_error;
using Zarn::raise_error_code;

namespace {

constexpr uint64_t all_ones = ~uint64_t(0);

}  // namespace

ZZippedSegment::ZZippedSegment() = default;

ZZippedSegment::ZZippedSegment(const ZZippedSegment& other) : ZFileAccess(other)
{
    *this = other;
}

ZZippedSegment& ZZippedSegment::operator=(const ZZippedSegment& other)
{
    if (this == &other)
        return *this;
    end();
    max_size_ = other.max_size_;
    length_ = other.length_;
    position_ = other.position_;
    writing_ = other.writing_;
    begin_ = other.begin_;
    file_pos_ = other.file_pos_;
    level_ = other.level_;
    block_size_ = other.block_size_;
    flush_positions_ = other.flush_positions_;
    return *this;
}

ZZippedSegment::~ZZippedSegment()
{
    // The file may be gone already: only end() writes what is held.
    release();
}

void ZZippedSegment::end()
{
    // Another process's copy: the file and the blocks with the workers are
    // the initializer's, who goes on with them.
    if (Zarn::zip::foreign_process(process_)) {
        release();
        return;
    }
    // Output that waits in the buffer still goes to the file, as far as the
    // file takes it: an unfinished stream keeps everything written to it.
    if (writing_ && file_ != nullptr && held_ > 0) {
        try {
            flush_output();
        } catch (...) {
        }
    }
    // So do the blocks still with the workers.
    if (writing_ && file_ != nullptr && writer_ && writer_->parallel && !writer_->finished) {
        try {
            settle_blocks();
        } catch (...) {
        }
    }
    release();
}

void ZZippedSegment::release()
{
    writer_.reset();
    reader_.reset();
    io_.reset();
    io_size_ = 0;
    skip_.reset();
    skip_size_ = 0;
    held_ = 0;
    held_start_ = 0;
    block_size_ = 0;
    flush_positions_.clear();
    file_ = nullptr;
    process_ = ZProcessToken();
}

int ZZippedSegment::is_initialized() const
{
    if (file_ == nullptr)
        return 0;
    return writing_ ? 2 : 1;
}

void ZZippedSegment::require_own_process() const
{
    Zarn::zip::require_process(process_);
}

void ZZippedSegment::require_initialized() const
{
    require_own_process();
    if (file_ == nullptr)
        raise_error("File not open!");
}

void ZZippedSegment::initialize(ZFile& file, int level, uint64_t begin, uint64_t length, bool writing,
                                unsigned maximum_size)
{
    end();
    if (!file.is_open())
        raise_error("File not open!");
    max_size_ = maximum_size;
    begin_ = begin;
    file_pos_ = begin;
    length_ = length;
    writing_ = writing;
    level_ = level;
    position_ = 0;
    held_ = 0;
    held_start_ = 0;
    if (level > 0) {
        if (writing)
            writer_ = std::make_unique<Writer>(level);
        else
            reader_ = std::make_unique<Reader>();
        io_size_ = file.get_chunk_size();
        if (writing && io_size_ < Writer::flush_room)
            io_size_ = Writer::flush_room;
        io_.reset(new unsigned char[io_size_]);
    } else if (writing) {
        // Allocated with the first piece small enough to be held.
        io_size_ = file.get_chunk_size();
    }
    file_ = &file;
    process_ = ZProcessToken::current();
}

uint64_t ZZippedSegment::init_w(ZFile& file, int level, unsigned maximum_size)
{
    if (file.get_mode() == ZFile::read_mode)
        raise_error("Trying to write in read mode!");
    if (!file.is_open())
        raise_error("File not open!");
    const uint64_t begin = file.tell();
    if (begin == all_ones) {
        const int err = errno;
        Zarn::raise_os_error(-3, err, "Failed seeking in file!");
    }
    initialize(file, level, begin, all_ones, true, maximum_size);
    return begin_;
}

void ZZippedSegment::init_r(ZFile& file, int level, uint64_t begin, uint64_t length, unsigned maximum_size)
{
    initialize(file, level, begin, length, false, maximum_size);
}

void ZZippedSegment::seek_file(uint64_t position)
{
    if (file_->seek(position) == all_ones && position != all_ones) {
        const int err = errno;
        Zarn::raise_os_error(-3, err, "Failed seeking in file!");
    }
}

void ZZippedSegment::set_flush_block_size(uint64_t block_size)
{
    require_own_process();
    if (file_ == nullptr || !writing_)
        raise_error("Setting flush block size only possible in write mode!");
    if (position_ != 0)
        raise_error("Setting flush block size not possible after writing has started!");
    block_size_ = block_size;
}

void ZZippedSegment::set_flush_positions(const std::vector<uint64_t>& positions, uint64_t block_size)
{
    require_own_process();
    if (file_ == nullptr || writing_)
        raise_error("Setting flush positions when writing.");
    // A damaged table must never send a restart outside the segment.
    bool valid = positions.empty() || block_size > 0;
    if (valid && !positions.empty() && max_size_ != no_limit)
        valid = positions.size() <= max_size_ / block_size;
    uint64_t previous = 0;
    for (size_t i = 0; valid && i < positions.size(); ++i) {
        valid = positions[i] > previous && positions[i] < length_;
        previous = positions[i];
    }
    if (!valid)
        raise_error_code(-4, "Invalid flush positions!");
    flush_positions_ = positions;
    block_size_ = block_size;
}

const std::vector<uint64_t>& ZZippedSegment::get_flush_positions(uint64_t& block_size) const
{
    block_size = block_size_;
    return flush_positions_;
}

