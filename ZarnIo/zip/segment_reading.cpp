// Reading a zipped segment: stored bytes straight from the file, or the zlib
// stream decoded serially, restarted at a block for a seek, with runs of
// whole blocks handed to the workers.
#include <algorithm>
#include <cstring>

#include "ZarnIo/ZZippedSegment.h"
#include "ZarnIo/ZarnError.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/zip/segment_reader.h"

using Zarn::raise_error;
using Zarn::raise_error_code;

namespace Zarn {
namespace files {

void zip_read_error(int result)
{
    raise_error_code(-10, "Zip error (%d)!", result);
}

}  // namespace files
}  // namespace Zarn

using Zarn::files::zip_read_error;

ZZippedSegment::Reader::Reader()
{
    int r = decoder.init();
    if (r == Z_OK)
        r = decoder.restart(true);
    if (r != Z_OK)
        zip_read_error(r);
}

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
    Reader& reader = *reader_;
    const int r = reader.decoder.restart(position == 0);
    reader.origin = {position, offset};
    position_ = position;
    file_pos_ = begin_ + offset;
    held_ = 0;
    held_start_ = 0;
    if (r != Z_OK)
        zip_read_error(r);
}

void ZZippedSegment::read_compressed(unsigned char* data, unsigned count)
{
    Reader& reader = *reader_;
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
    // Whole blocks may go to the workers where the table places them.
    Zarn::files::ParallelInflate::Watch runs(flush_positions_, block_size_, end_position, reader.decoder,
                                             reader.origin);
    // Whole blocks go to the block decoder, the fastest there is, with one
    // worker too.
    const bool blocks = table && block_size_ <= Zarn::files::max_parallel_block;
    Zarn::files::BoundaryWatch* watch = blocks ? &runs : nullptr;

    unsigned char* next_out = data;
    unsigned avail_out = count;
    bool carry = false;
    for (;;) {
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
        const int r = reader.decoder.run(next_in, avail_in, next_out, avail_out, watch, carry);
        position_ += uint64_t(next_out - out_before);
        held_start_ += held_ - avail_in;
        held_ = avail_in;

        if (r == Zarn::files::Inflater::stopped) {
            carry = true;
            const uint64_t placed =
                reader.parallel.run(*file_, begin_, runs, reader.decoder, reader.origin, next_out);
            if (placed == 0) {
                watch = nullptr;  // the serial decoder does the rest
            } else {
                position_ = reader.origin.position;
                file_pos_ = begin_ + reader.origin.offset;
                held_ = 0;
                held_start_ = 0;
            }
            // The workers' reads moved the file.
            seek_file(file_pos_);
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
