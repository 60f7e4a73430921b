// Reading a zipped segment: stored bytes straight from the file, or the zlib
// stream decoded serially, restarted at a block for a seek, with runs of
// whole blocks handed to the workers. A read that takes the last sample
// checks that the stream ends there, with its Adler-32 where the decoder
// has seen the stream from its start.
#include <algorithm>
#include <cstring>

#include "ZarnIo/ZZippedSegment.h"
#include "ZarnIo/ZarnError.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/zip/segment_reader.h"

using Zarn::raise_error;
using Zarn::raise_error_code;

namespace Zarn {
namespace zip {

void zip_read_error(int result)
{
    raise_error_code(-10, "Zip error (%d)!", result);
}

void zip_read_error(int result, const Inflater& decoder)
{
    if (result == Z_DATA_ERROR && decoder.check_failed())
        raise_error_code(-10, "Zip error (%d): incorrect data check!", result);
    zip_read_error(result);
}

}  // namespace zip
}  // namespace Zarn

using Zarn::zip::zip_read_error;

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

// One compressed read, front to back: input is taken from the file as the
// decoder needs it (a short read costs one block, not one chunk), whole
// blocks go to the workers where the table places them, and where the read
// ends the stream's end is checked as far as the read can see it.
class ZZippedSegment::CompressedRead {
public:
    CompressedRead(ZZippedSegment& segment, unsigned char* data, unsigned count);
    void run();

private:
    // Compressed bytes from the file behind what is held, up to limit (0:
    // none); past it only once the decoder has used all it holds and still
    // wants more (a table that does not fit the data).
    void take_input(uint64_t limit);
    // One decoder call over the held input into the rest of the output.
    int decode(Zarn::zip::BoundaryWatch* watch, bool carry);
    // The workers' run of whole blocks where the watch stopped the decoder;
    // returns the bytes placed (0: none, the serial decoder goes on).
    uint64_t decode_blocks();
    bool input_used_up() const { return s_.held_ == 0 && s_.file_pos_ - s_.begin_ == s_.length_; }
    // The read took the last sample: the stream must end right here.
    void check_stream_end(int result);
    void check_trailing() const;

    ZZippedSegment& s_;
    Reader& reader_;
    unsigned char* out_;
    unsigned room_;
    uint64_t end_position_;
    // The compressed end of the block that holds the last byte wanted: file
    // input stops there. Before the stream's last block it goes on to the
    // segment's end, so a read that takes the last data also meets the
    // stream's end and check. 0 without a table.
    uint64_t input_end_ = 0;
    Zarn::zip::ParallelInflate::Watch runs_;
};

ZZippedSegment::CompressedRead::CompressedRead(ZZippedSegment& segment, unsigned char* data, unsigned count)
    : s_(segment),
      reader_(*segment.reader_),
      out_(data),
      room_(count),
      end_position_(segment.position_ + count),
      runs_(segment.flush_positions_, segment.block_size_, end_position_, reader_.decoder, reader_.origin)
{
    if (s_.block_size_ > 0 && !s_.flush_positions_.empty()) {
        const uint64_t last_block = (end_position_ - 1) / s_.block_size_;
        input_end_ = s_.begin_ + (last_block + 1 < s_.flush_positions_.size() ? s_.flush_positions_[last_block]
                                                                               : s_.length_);
    }
}

void ZZippedSegment::CompressedRead::take_input(uint64_t limit)
{
    ZZippedSegment& s = s_;
    if (s.held_ == 0) {
        s.held_start_ = 0;
    } else if (s.held_start_ + s.held_ == s.io_size_ && s.held_start_ > 0) {
        std::memmove(s.io_.get(), s.io_.get() + s.held_start_, s.held_);
        s.held_start_ = 0;
    }
    uint64_t want = std::min<uint64_t>(s.io_size_ - (s.held_start_ + s.held_), s.length_ - (s.file_pos_ - s.begin_));
    if (limit > s.file_pos_)
        want = std::min(want, limit - s.file_pos_);
    else if (limit != 0 && s.held_ > 0)
        want = 0;
    if (want > 0) {
        s.file_->read(s.io_.get() + s.held_start_ + s.held_, unsigned(want));
        s.file_pos_ += want;
        s.held_ += unsigned(want);
    }
}

int ZZippedSegment::CompressedRead::decode(Zarn::zip::BoundaryWatch* watch, bool carry)
{
    const unsigned char* next_in = s_.io_.get() + s_.held_start_;
    unsigned avail_in = s_.held_;
    unsigned char* before = out_;
    const int r = reader_.decoder.run(next_in, avail_in, out_, room_, watch, carry);
    s_.position_ += uint64_t(out_ - before);
    s_.held_start_ += s_.held_ - avail_in;
    s_.held_ = avail_in;
    return r;
}

uint64_t ZZippedSegment::CompressedRead::decode_blocks()
{
    const uint64_t placed = reader_.parallel.run(*s_.file_, s_.begin_, runs_, reader_.decoder, reader_.origin, out_);
    if (placed > 0) {
        s_.position_ = reader_.origin.position;
        s_.file_pos_ = s_.begin_ + reader_.origin.offset;
        s_.held_ = 0;
        s_.held_start_ = 0;
        out_ += placed;
        room_ -= unsigned(placed);
    }
    // The workers' reads moved the file.
    s_.seek_file(s_.file_pos_);
    return placed;
}

void ZZippedSegment::CompressedRead::run()
{
    // Whole blocks go to the block decoder, the fastest there is, with one
    // worker too, where the table places them.
    const bool table = s_.block_size_ > 0 && !s_.flush_positions_.empty();
    Zarn::zip::BoundaryWatch* watch =
        table && s_.block_size_ <= Zarn::zip::max_parallel_block ? &runs_ : nullptr;
    bool carry = false;
    // After the workers' run the serial decoder still goes as far as the
    // input of this read reaches, as it would have without them.
    bool owed = false;
    int r = Z_OK;
    while (room_ > 0 || owed) {
        take_input(input_end_);
        r = decode(watch, carry);
        if (r == Zarn::zip::Inflater::stopped) {
            carry = true;
            if (decode_blocks() == 0)
                watch = nullptr;
            owed = s_.file_pos_ < input_end_;
            continue;
        }
        carry = false;
        owed = false;
        if (r != Z_OK && r != Z_STREAM_END)
            zip_read_error(r, reader_.decoder);
        if (room_ > 0 && r == Z_STREAM_END)
            raise_error_code(-10, "Inconsistency in segment!");
        if (room_ > 0 && input_used_up())
            raise_error("Trying to read beyond segment boundary!");
    }
    if (s_.max_size_ != no_limit && end_position_ == s_.max_size_) {
        check_stream_end(r);
    } else if (r == Z_STREAM_END) {
        check_trailing();
    } else if (r == Z_OK && input_used_up()) {
        // The data ended exactly with the request but without the stream's
        // end, and more of the stream may be wanted: report it, keep the
        // bytes.
        ZarnError warning;
        warning("Inconsistency in segment!")(-10);
        warning.do_warn();
    }
}

void ZZippedSegment::CompressedRead::check_stream_end(int r)
{
    // Damage can make the data decode to more bytes than the samples hold,
    // or to others of the same count: only the stream's end, right here,
    // and its check tell. Nothing more is output, so a decoder that makes
    // no progress wants output (the stream goes on) or input (it has no
    // end).
    while (r != Z_STREAM_END) {
        take_input(0);
        r = decode(nullptr, false);
        if (r == Z_BUF_ERROR)
            raise_error_code(-10, "Inconsistency in segment!");
        if (r != Z_OK && r != Z_STREAM_END)
            zip_read_error(r, reader_.decoder);
    }
    check_trailing();
}

void ZZippedSegment::CompressedRead::check_trailing() const
{
    // Past the stream's end nothing may remain but its 4 check bytes, and
    // those only where the decoder started at a block and so does not take
    // them.
    const uint64_t unused = s_.held_ + (s_.length_ - (s_.file_pos_ - s_.begin_));
    if (unused != 0 && (unused != 4 || reader_.decoder.wrapped()))
        raise_error_code(-10, "Inconsistency in segment!");
}

void ZZippedSegment::read_compressed(unsigned char* data, unsigned count)
{
    CompressedRead(*this, data, count).run();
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
