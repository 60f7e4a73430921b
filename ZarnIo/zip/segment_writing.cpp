// Writing a zipped segment: stored bytes gathered in the segment's buffer,
// or one zlib stream with a full flush at every block end, compressed here
// or by the workers.
#include <cstring>

#include "ZarnIo/ZZippedSegment.h"
#include "ZarnIo/ZarnError.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/zip/parallel_deflate.h"
#include "ZarnIo/zip/segment_writer.h"

using Zarn::raise_error;

namespace Zarn {
namespace zip {

void zip_write_error(int result)
{
    raise_error_code(-10, "Zip error (id: %d)!", result);
}

}  // namespace zip
}  // namespace Zarn

using Zarn::zip::zip_write_error;

ZZippedSegment::Writer::Writer(int level)
{
    std::memset(&deflater, 0, sizeof deflater);
    const int r = deflateInit(&deflater, level);
    if (r != Z_OK)
        zip_write_error(r);
}

ZZippedSegment::Writer::~Writer()
{
    deflateEnd(&deflater);
}

void ZZippedSegment::Writer::break_stream() noexcept
{
    broken_code_ = -1;
    try {
        throw;
    } catch (const ZarnError& e) {
        broken_code_ = e.get_id() != 0 ? e.get_id() : -1;
        broken_os_error_ = e.get_oserr_id();
    } catch (...) {
    }
}

void ZZippedSegment::Writer::refuse_when_broken() const
{
    if (broken_code_ == 0)
        return;
    static const char message[] = "Compressed data incomplete after a failed write!";
    if (broken_os_error_ != 0)
        Zarn::raise_os_error(broken_code_, broken_os_error_, "%s", message);
    Zarn::raise_error_code(broken_code_, "%s", message);
}

void ZZippedSegment::refuse_when_broken() const
{
    require_own_process();
    if (writing_ && writer_)
        writer_->refuse_when_broken();
}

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
    Writer& w = *writer_;
    w.refuse_when_broken();
    if (!w.parallel && bytes != nullptr && count > 0 && position_ == 0 && !w.finished && block_size_ > 0 &&
        block_size_ <= Zarn::zip::max_parallel_block && Zarn::zip::zip_workers() > 1)
        w.parallel = std::make_unique<Zarn::zip::ParallelDeflate>(level_, block_size_);
    if (w.parallel) {
        parallel_write(bytes, count);
        return;
    }
    if (bytes == nullptr) {
        // The end takes no input: its held output goes down on a repeat.
        deflate_finish();
        return;
    }
    if (count == 0)
        return;
    // zlib refuses more input once the stream is finished, taking none.
    if (w.finished)
        zip_write_error(Z_STREAM_ERROR);
    try {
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
    } catch (...) {
        // zlib has taken input whose output the file did not take.
        w.break_stream();
        throw;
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
    z_stream& zs = writer_->deflater;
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
    z_stream& zs = writer_->deflater;
    zs.next_in = const_cast<unsigned char*>(data);
    zs.avail_in = count;
    while (zs.avail_in > 0) {
        const int r = deflate_step(Z_NO_FLUSH);
        if (r != Z_OK)
            zip_write_error(r);
    }
    if (!full_flush)
        return;
    if (io_size_ - held_ < Writer::flush_room)
        flush_output();
    int r = deflate_step(Z_FULL_FLUSH);
    while (zs.avail_out == 0) {  // cannot happen with Writer::flush_room; zlib's own rule then
        if (r != Z_OK)
            zip_write_error(r);
        r = deflate_step(Z_FULL_FLUSH);
    }
    flush_positions_.push_back(file_pos_ + held_ - begin_);
}

void ZZippedSegment::deflate_finish()
{
    z_stream& zs = writer_->deflater;
    zs.next_in = nullptr;
    zs.avail_in = 0;
    for (;;) {
        const int r = deflate_step(Z_FINISH);
        if (r == Z_STREAM_END)
            break;
        if (r != Z_OK)
            zip_write_error(r);
    }
    writer_->finished = true;
    flush_output();
}

// The workers' output goes straight to the segment's end in the file.
void ZZippedSegment::parallel_write(const unsigned char* data, unsigned count)
{
    Writer& w = *writer_;
    seek_file(file_pos_);
    Zarn::zip::SegmentEnd out{*file_, begin_, file_pos_, flush_positions_};
    if (data == nullptr) {
        if (w.finished)
            return;  // zlib answers a repeated finish with the stream's end again
        try {
            w.parallel->finish(position_, out);
        } catch (...) {
            // The last block was with a worker, its data gone with it.
            w.break_stream();
            throw;
        }
        w.finished = true;
        return;
    }
    // zlib refuses more input once the stream is finished.
    if (w.finished)
        zip_write_error(Z_STREAM_ERROR);
    w.parallel->start(out);
    try {
        w.parallel->write(data, count, position_, out);
    } catch (...) {
        // Blocks with the workers are dropped, though counted as taken.
        w.break_stream();
        throw;
    }
}

void ZZippedSegment::settle_blocks()
{
    Writer& w = *writer_;
    seek_file(file_pos_);
    Zarn::zip::SegmentEnd out{*file_, begin_, file_pos_, flush_positions_};
    w.parallel->settle(out);
}

