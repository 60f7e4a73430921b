// ZZippedSegment: a stored or zlib-compressed stream in a stretch of a file,
// with full flushes every B bytes and a table of block starts for seeking.
#include "ZarnIo/ZZippedSegment.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ZarnIo/ZarnError.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/zip/segment_codec.h"

using Zarn::raise_error;
using Zarn::raise_error_code;

namespace {

constexpr uint64_t all_ones = ~uint64_t(0);
constexpr unsigned no_limit = 0xFFFFFFFFu;

// Output room kept free for the deflate call that ends a block: larger than
// anything deflate can still hold back once all input is in (its pending
// buffer, one block's symbols and the look-ahead), so that the flush always
// completes in one call and never repeats its empty block.
constexpr unsigned flush_room = 1u << 20;

void zip_write_error(int result)
{
    raise_error_code(-10, "Zip error (id: %d)!", result);
}

void zip_read_error(int result)
{
    raise_error_code(-10, "Zip error (%d)!", result);
}

}  // namespace

ZZippedSegment::Codec::~Codec()
{
    if (deflating)
        deflateEnd(&deflater);
}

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
    // Output that waits in the buffer still goes to the file, as far as the
    // file takes it: an unfinished stream keeps everything written to it.
    if (writing_ && file_ != nullptr && held_ > 0) {
        try {
            flush_output();
        } catch (...) {
        }
    }
    release();
}

void ZZippedSegment::release()
{
    codec_.reset();
    io_.reset();
    io_size_ = 0;
    skip_.reset();
    skip_size_ = 0;
    held_ = 0;
    held_start_ = 0;
    block_size_ = 0;
    flush_positions_.clear();
    file_ = nullptr;
}

int ZZippedSegment::is_initialized() const
{
    if (file_ == nullptr)
        return 0;
    return writing_ ? 2 : 1;
}

void ZZippedSegment::require_initialized() const
{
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
        auto codec = std::make_unique<Codec>();
        if (writing) {
            std::memset(&codec->deflater, 0, sizeof codec->deflater);
            const int r = deflateInit(&codec->deflater, level);
            if (r != Z_OK)
                zip_write_error(r);
            codec->deflating = true;
        } else {
            int r = codec->inflater.init();
            if (r == Z_OK)
                r = codec->inflater.restart(true);
            if (r != Z_OK)
                zip_read_error(r);
        }
        codec_ = std::move(codec);
        io_size_ = file.get_chunk_size();
        if (writing && io_size_ < flush_room)
            io_size_ = flush_room;
        io_.reset(new unsigned char[io_size_]);
    } else if (writing) {
        // Allocated with the first piece small enough to be held.
        io_size_ = file.get_chunk_size();
    }
    file_ = &file;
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
    if (file_ == nullptr || !writing_)
        raise_error("Setting flush block size only possible in write mode!");
    if (position_ != 0)
        raise_error("Setting flush block size not possible after writing has started!");
    block_size_ = block_size;
}

void ZZippedSegment::set_flush_positions(const std::vector<uint64_t>& positions, uint64_t block_size)
{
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

// Writing ------------------------------------------------------------------

void ZZippedSegment::write(const void* data, unsigned count)
{
    require_initialized();
    if (!writing_)
        raise_error("Trying to write to file in read mode!");
    if (max_size_ != no_limit && position_ + count > max_size_)
        raise_error("Trying to write beyond segment boundary!");
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (level_ <= 0) {
        if (bytes == nullptr)
            flush_output();
        else
            write_stored(bytes, count);
        return;
    }
    Codec& c = *codec_;
    if (!c.parallel_writing && bytes != nullptr && count > 0 && position_ == 0 && !c.finished &&
        block_size_ > 0 && block_size_ <= Zarn::files::max_parallel_block && Zarn::files::zip_workers() > 1)
        c.parallel_writing = true;
    if (c.parallel_writing) {
        // The workers' output goes straight to the file's position.
        seek_file(file_pos_);
        if (bytes == nullptr)
            c.parallel_finish(*this);
        else
            c.parallel_write(*this, bytes, count);
        return;
    }
    if (bytes == nullptr) {
        deflate_finish();
        return;
    }
    while (count > 0) {
        unsigned n = count;
        bool full_flush = false;
        if (block_size_ > 0) {
            const uint64_t into_block = position_ % block_size_;
            if (into_block + count >= block_size_) {
                n = unsigned(block_size_ - into_block);
                full_flush = true;
            }
        }
        deflate_piece(bytes, n, full_flush);
        position_ += n;
        bytes += n;
        count -= n;
    }
}

uint64_t ZZippedSegment::write_end()
{
    write(nullptr, 0);
    // What follows the segment goes right behind it, wherever others left
    // the file since the last transfer.
    seek_file(file_pos_);
    return file_pos_ - begin_;
}

// Small pieces are gathered in the buffer, so that a stream written in many
// small calls costs few system calls; large ones go to the file directly.
void ZZippedSegment::write_stored(const unsigned char* data, unsigned count)
{
    if (count == 0)
        return;
    if (count >= io_size_ / 2) {
        flush_output();
        seek_file(file_pos_);
        file_->write(data, count);
        file_pos_ += count;
    } else {
        if (count > io_size_ - held_)
            flush_output();
        if (!io_)
            io_.reset(new unsigned char[io_size_]);
        std::memcpy(io_.get() + held_, data, count);
        held_ += count;
    }
    position_ += count;
}

// Writes the held output at the segment's place in the file, which others
// may have moved away from since. The output stays held until the file has
// taken all of it, so a failed transfer can be repeated.
void ZZippedSegment::flush_output()
{
    if (held_ == 0)
        return;
    seek_file(file_pos_);
    file_->write(io_.get(), held_);
    file_pos_ += held_;
    held_ = 0;
}

// One deflate call into the free part of the output buffer (emptied into
// the file first when full).
int ZZippedSegment::deflate_step(int flush)
{
    if (held_ == io_size_)
        flush_output();
    z_stream& zs = codec_->deflater;
    zs.next_out = io_.get() + held_;
    zs.avail_out = io_size_ - held_;
    const int r = deflate(&zs, flush);
    held_ = io_size_ - zs.avail_out;
    return r;
}

// Feeds the piece with no flush, then (at a block end) asks for the full
// flush with all input already taken and ample room, so the block ends in
// exactly one empty stored block whatever the chunk size. The bytes are
// those of a single deflate call with Z_FULL_FLUSH, and those of the
// parallel path.
void ZZippedSegment::deflate_piece(const unsigned char* data, unsigned count, bool full_flush)
{
    z_stream& zs = codec_->deflater;
    zs.next_in = const_cast<unsigned char*>(data);
    zs.avail_in = count;
    while (zs.avail_in > 0) {
        const int r = deflate_step(Z_NO_FLUSH);
        if (r != Z_OK)
            zip_write_error(r);
    }
    if (!full_flush)
        return;
    if (io_size_ - held_ < flush_room)
        flush_output();
    int r = deflate_step(Z_FULL_FLUSH);
    while (zs.avail_out == 0) {  // cannot happen with flush_room; zlib's own rule then
        if (r != Z_OK)
            zip_write_error(r);
        r = deflate_step(Z_FULL_FLUSH);
    }
    flush_positions_.push_back(file_pos_ + held_ - begin_);
}

void ZZippedSegment::deflate_finish()
{
    z_stream& zs = codec_->deflater;
    zs.next_in = nullptr;
    zs.avail_in = 0;
    for (;;) {
        const int r = deflate_step(Z_FINISH);
        if (r == Z_STREAM_END)
            break;
        if (r != Z_OK)
            zip_write_error(r);
    }
    codec_->finished = true;
    flush_output();
}

// Reading ------------------------------------------------------------------

void ZZippedSegment::check_read_length(uint64_t count) const
{
    require_initialized();
    if (writing_)
        raise_error("Trying to read from file in write mode!");
    const bool past_max = max_size_ != no_limit && position_ + count > max_size_;
    // A stored segment holds exactly its length: reading past it would
    // return whatever follows in the file.
    const bool past_stored = level_ <= 0 && position_ + count > length_;
    if (past_max || past_stored)
        raise_error("Trying to read beyond segment boundary!");
}

void ZZippedSegment::read(void* data, unsigned count)
{
    check_read_length(count);
    seek_file(file_pos_);
    auto* bytes = static_cast<unsigned char*>(data);
    if (level_ <= 0)
        read_stored(bytes, count);
    else if (count > 0)
        read_compressed(bytes, count);
}

void ZZippedSegment::read_stored(unsigned char* data, unsigned count)
{
    if (count == 0)
        return;
    file_->read(data, count);
    file_pos_ += count;
    position_ += count;
}

void ZZippedSegment::restart_decoder(uint64_t position, uint64_t offset)
{
    Codec& c = *codec_;
    const int r = c.inflater.restart(position == 0);
    c.origin_position = position;
    c.origin_offset = offset;
    position_ = position;
    file_pos_ = begin_ + offset;
    held_ = 0;
    held_start_ = 0;
    if (r != Z_OK)
        zip_read_error(r);
}

void ZZippedSegment::read_compressed(unsigned char* data, unsigned count)
{
    Codec& c = *codec_;
    const uint64_t end_position = position_ + count;
    const bool table = block_size_ > 0 && !flush_positions_.empty();
    // The compressed end of the block that holds the last byte wanted: file
    // input stops there, so a short read costs one block, not one chunk.
    // Before the stream's last block it goes on to the segment's end, so a
    // read that takes the last data also meets the stream's end and check.
    uint64_t input_end = 0;
    if (table) {
        const uint64_t last_block = (end_position - 1) / block_size_;
        input_end = begin_ + (last_block + 1 < flush_positions_.size() ? flush_positions_[last_block] : length_);
    }
    c.reader = this;
    c.read_end = end_position;
    c.speculate = table && block_size_ <= Zarn::files::max_parallel_block && Zarn::files::zip_workers() > 1;
    Zarn::files::BoundaryWatch* watch = c.speculate ? &c : nullptr;

    unsigned char* next_out = data;
    unsigned avail_out = count;
    bool carry = false;
    for (;;) {
        if (c.reseek) {
            seek_file(file_pos_);
            c.reseek = false;
        }
        const uint64_t remaining = length_ - (file_pos_ - begin_);
        if (held_ == 0)
            held_start_ = 0;
        else if (held_start_ + held_ == io_size_ && held_start_ > 0) {
            std::memmove(io_.get(), io_.get() + held_start_, held_);
            held_start_ = 0;
        }
        uint64_t want = std::min<uint64_t>(io_size_ - (held_start_ + held_), remaining);
        // Past the block's end only once the decoder has used all it holds
        // and still wants more (a table that does not fit the data).
        if (input_end > file_pos_)
            want = std::min(want, input_end - file_pos_);
        else if (input_end != 0 && held_ > 0)
            want = 0;
        if (want > 0) {
            file_->read(io_.get() + held_start_ + held_, unsigned(want));
            file_pos_ += want;
            held_ += unsigned(want);
        }

        const unsigned char* next_in = io_.get() + held_start_;
        unsigned avail_in = held_;
        unsigned char* out_before = next_out;
        const int r = c.inflater.run(next_in, avail_in, next_out, avail_out, watch, carry);
        position_ += uint64_t(next_out - out_before);
        held_start_ += held_ - avail_in;
        held_ = avail_in;

        if (r == Zarn::files::Inflater::stopped) {
            carry = true;
            const uint64_t placed = c.parallel_read(*this, next_out);
            if (placed == 0)
                c.speculate = false;
            next_out += placed;
            avail_out -= unsigned(placed);
            // The serial decoder would have gone on in the same call as far
            // as its input reached: past the block end only where the input
            // goes on to the stream's end.
            if (avail_out == 0 && file_pos_ >= input_end)
                break;
            continue;
        }
        carry = false;
        const uint64_t left_in_file = length_ - (file_pos_ - begin_);
        if (r == Z_STREAM_END) {
            // Past the stream's end, only the 4 check bytes (which a decoder
            // started at a block does not take) may remain.
            const uint64_t unused = held_ + left_in_file;
            if (avail_out > 0 || (unused != 0 && unused != 4))
                raise_error_code(-10, "Inconsistency in segment!");
        } else if (r == Z_OK) {
            if (held_ == 0 && left_in_file == 0) {
                if (avail_out > 0)
                    raise_error("Trying to read beyond segment boundary!");
                // The data ended exactly with the request but without the
                // stream's end: report it, keep the bytes.
                ZarnError warning;
                warning("Inconsistency in segment!")(-10);
                warning.do_warn();
            }
        } else {
            zip_read_error(r);
        }
        if (avail_out == 0)
            break;
    }
}

uint64_t ZZippedSegment::seek(uint64_t target)
{
    require_initialized();
    if (writing_)
        raise_error("Trying to seek in write mode!");
    if (max_size_ != no_limit && target >= max_size_)
        raise_error("Invalid position in segment!");
    if (target == position_)
        return position_;
    if (level_ <= 0) {
        position_ = target;
        file_pos_ = begin_ + target;
        held_ = 0;
        held_start_ = 0;
        return position_;
    }
    uint64_t restart = position_;
    uint64_t offset = file_pos_ - begin_;
    bool anew = false;
    if (target < position_) {
        restart = 0;
        offset = 0;
        anew = true;
    }
    if (block_size_ > 0) {
        const uint64_t k = std::min<uint64_t>(target / block_size_, flush_positions_.size());
        if (k > 0 && k * block_size_ != position_) {
            restart = k * block_size_;
            offset = flush_positions_[k - 1];
            anew = true;
        }
    }
    if (anew && restart != position_)
        restart_decoder(restart, offset);
    while (position_ < target) {
        const unsigned piece = unsigned(std::min<uint64_t>(target - position_, file_->get_chunk_size()));
        if (piece > skip_size_) {
            skip_.reset(new unsigned char[piece]);
            skip_size_ = piece;
        }
        read(skip_.get(), piece);
    }
    return position_;
}
