// ZBFStackImp: writing the samples, the flush block choice, and
// completion.
//
// Samples move in chunks of the file's chunk size; unconverted samples go
// straight from the caller's buffer to the segment, converted ones through
// one conversion buffer.
#include <algorithm>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZarnConvert.h"
#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/zbf/zbf_format.h"
#include "ZarnIo/zbf/zbf_samples.h"

namespace {

namespace zbf = Zarn::zbf;

using zbf::all_samples;
using zbf::element_size;

constexpr uint64_t min_flush_block = 65536;
constexpr uint64_t max_flush_block = 262144;

}  // namespace

uint64_t ZBFStackImp::choose_flush_block_size() const
{
    const uint64_t total = data_bytes();
    if (total < min_flush_block)
        return 0;
    if (flush_block_size_ != ~uint64_t(0))
        return flush_block_size_;
    // Whole sub-volumes: the planes (or runs of lines) that first reach
    // 64 KiB, split along the axis where they did into 64 to 256 KiB.
    uint64_t p = element_size(get_dt());
    unsigned extent = 1;
    for (unsigned size : get_sizes()) {
        p *= size;
        extent = size;
        if (p >= min_flush_block)
            break;
    }
    if (p <= max_flush_block)
        return p;
    for (uint64_t d = 2;; ++d) {
        const uint64_t block = p / d;
        if (block < min_flush_block)
            return p / (d - 1);
        if (block <= max_flush_block && extent % d == 0)
            return block;
    }
}

void ZBFStackImp::start_writing(int type, const void* imaginary, unsigned& count)
{
    written_ = 0;
    if (data_less_) {
        if (count != 0)
            Zarn::raise_error("Trying to write to empty stack!");
    } else if (!growing_) {
        remaining_ = get_number_of_elements();
        if (count == all_samples)
            count = remaining_;
    }
    if (get_dt() == 0)
        set_variable_type(imaginary != nullptr ? (type | ZARN_DT_COMPLEX) : type);
    if (get_dt() == 0)
        Zarn::raise_error("Stack data type not set. Cannot commit stack to file!");
}

void ZBFStackImp::write(int type, const void* data, const void* imaginary, unsigned count)
{
    require_file();
    if (state_ == -1)
        Zarn::raise_error("Stack not ready to be commited. Meta-information missing!");
    if (state_ == 0)
        Zarn::raise_error("Stack is already complete. Invalid call to write()!");
    const bool first = state_ == 1;
    if (first)
        start_writing(type, imaginary, count);
    if (growing_ && count == all_samples)
        count = 0;
    if (imaginary != nullptr) {
        if (type & ZARN_DT_COMPLEX)
            Zarn::raise_error("Imaginary block given but buffer is already complex!");
        if (!(get_dt() & ZARN_DT_COMPLEX))
            Zarn::raise_error("Imaginary block given but stack is not complex!");
    }

    // Blocks still with the workers when a call returns can be refused by
    // the file later, at the completion that then fails: the samples count
    // as taken, and a repeated call hears why the stack cannot complete
    // rather than that it is too long.
    if (state_ == 2)
        segment_.refuse_when_broken();
    bool completes = count == 0;
    if (count == 0) {
        if (growing_ && written_ > 0 && (slice_size_ == 0 || written_ % slice_size_ != 0))
            Zarn::raise_error("Not on sample boundary!");
        if (!growing_ && !data_less_ && remaining_ != 0)
            Zarn::raise_error("Not enough samples written!");
    } else if (!growing_) {
        if (count > remaining_)
            Zarn::raise_error("Trying to write more samples than the stack is long!");
        completes = count == remaining_;
    } else if (slice_size_ == 0) {
        Zarn::raise_error("Trying to write more samples than the stack is long!");
    }

    const unsigned stored_size = element_size(get_dt());
    if (count > 0)
        check_sample_size(type);
    if (first) {
        if (get_rank() > zbf::max_rank)
            Zarn::raise_error("Stack rank %u exceeds the file format's %u axes!", get_rank(),
                              zbf::max_rank);
        if (!growing_ && data_bytes() > ZARN_MAX_COUNT)
            Zarn::raise_error("Stack data of %llu bytes exceeds 4294967295 bytes!",
                              static_cast<unsigned long long>(data_bytes()));
        // zlib refuses such a level only when the segment starts, after the
        // head; refuse it before anything is written.
        if (compression_type_ == 1 && compression_level_ > 9)
            Zarn::raise_error_code(-10, "Zip error (id: %d)!", -2);
    }
    if (growing_ && (uint64_t(written_) + count) * stored_size > ZARN_MAX_COUNT)
        Zarn::raise_error("Stack data of %llu bytes exceeds 4294967295 bytes!",
                          static_cast<unsigned long long>((uint64_t(written_) + count) * stored_size));

    if (first) {
        // Every check of the call has passed: the data starts.
        file_->write_file_header();
        stack_start_ = file_->tell();
        write_header();
        const int level = compression_type_ == 1 ? compression_level_ : 0;
        data_start_ = segment_.init_w(*file_, level, 0xFFFFFFFFu);  // no maximum size
        flush_block_size_ = choose_flush_block_size();
        if (flush_block_size_ != 0)
            segment_.set_flush_block_size(flush_block_size_);
        state_ = 2;
    }

    const unsigned given_size = count > 0 ? element_size(type) : 0;
    const bool direct = type == get_dt() && imaginary == nullptr;
    const auto* in = static_cast<const unsigned char*>(data);
    const auto* in_imaginary = static_cast<const unsigned char*>(imaginary);
    const unsigned chunk = count > 0 ? std::max(1u, file_->get_chunk_size() / stored_size) : 0;
    if (count > 0 && !direct && conversion_.size() < uint64_t(chunk) * stored_size)
        conversion_.resize(size_t(chunk) * stored_size);
    while (count > 0) {
        const unsigned n = std::min(count, chunk);
        const unsigned char* out = in;
        if (!direct) {
            if (zarn_dt_convert(type, get_dt(), in, conversion_.data(), n, in_imaginary, nullptr) != 0)
                zbf::conversion_failed(type, get_dt());
            out = conversion_.data();
        }
        segment_.write(out, n * stored_size);
        // The chunk is in the segment: the counters say so before the
        // callback can cancel, so that a resumed write continues after it.
        count -= n;
        if (!growing_)
            remaining_ -= n;
        written_ += n;
        in += uint64_t(n) * given_size;
        if (in_imaginary != nullptr)
            in_imaginary += uint64_t(n) * given_size;
        if (growing_)
            set_variable_size(written_ / slice_size_, false);
        if (file_->progress(n * stored_size) == 0)
            Zarn::raise_error_code(-11, "Cancelled by user!");
    }

    if (completes)
        complete();
}

void ZBFStackImp::commit(int type)
{
    write(type, nullptr, nullptr, 0);
}

void ZBFStackImp::complete()
{
    if (!committed_) {
        if (written_ > 0) {
            segment_.write_end();
            data_length_ = segment_.get_cur_pos_file() - data_start_;
            if (flush_block_size_ != 0) {
                uint64_t block = 0;
                flush_positions_ = segment_.get_flush_positions(block);
            }
        } else {
            data_length_ = 0;
            zbf::seek_to(*file_, data_start_);
        }
        if (growing_)
            set_variable_size(slice_size_ != 0 ? written_ / slice_size_ : 0, true);
        write_trailer();
        file_->on_stack_finished(this);
        committed_ = true;
    }
    state_ = 0;
    segment_.end();
}
