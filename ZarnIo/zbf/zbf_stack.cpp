// ZBFStackImp: layout, writing and reading of the samples.
//
// Samples move in chunks of the file's chunk size; unconverted samples go
// straight between the caller's buffer and the segment, converted ones
// through one conversion buffer.
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZarnConvert.h"
#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/zbf/zbf_format.h"

namespace {

namespace zbf = Zarn::files::zbf;

constexpr unsigned all = 0xFFFFFFFFu;
constexpr uint64_t min_flush_block = 65536;
constexpr uint64_t max_flush_block = 262144;

unsigned element_size(int type)
{
    const int size = zarn_dt_get_size(type);
    return size > 0 ? unsigned(size) : 0u;
}

// The product of all extents but the last; the description's own limit
// when it does not fit 32 bits.
unsigned slice_of(const std::vector<unsigned>& sizes)
{
    uint64_t product = 1;
    for (size_t i = 0; i + 1 < sizes.size(); ++i) {
        product *= sizes[i];
        if (product > ZARN_MAX_COUNT)
            Zarn::raise_error("The product exceeds the maximum size.");
    }
    return unsigned(product);
}

[[noreturn]] void conversion_failed(int from, int to)
{
    Zarn::raise_error("Invalid on-the-fly conversion from '%s' to '%s'!", zarn_dt_get_name(from),
                      zarn_dt_get_name(to));
}

}  // namespace

ZBFStackImp::ZBFStackImp(ZBFFileImp* file) : ZStackInfoImp(0), file_(file)
{
    set_stored_description(true);
}

ZBFStackImp::ZBFStackImp(const ZBFStackImp& other)
    : ZStackInfoInterface(other),
      ZBFStackInterface(other),
      ZStackInfoImp(other),
      tags_(other.tags_),
      file_(other.file_),
      data_less_(other.data_less_),
      compression_type_(other.compression_type_),
      compression_level_(other.compression_level_),
      state_(other.state_),
      committed_(other.committed_),
      data_start_(other.data_start_),
      data_length_(other.data_length_),
      stack_start_(other.stack_start_),
      end_(other.end_),
      slice_size_(other.slice_size_),
      remaining_(other.remaining_),
      written_(other.written_),
      next_position_(other.next_position_),
      growing_(other.growing_),
      flush_block_size_(other.flush_block_size_),
      flush_positions_(other.flush_positions_)
{
}

ZBFStackImp::~ZBFStackImp() = default;

void ZBFStackImp::create(const std::vector<unsigned>& sizes, int type)
{
    if (state_ != -1)
        Zarn::raise_error("Cannot set data layout!");
    const bool grows = !sizes.empty() && sizes.back() == 0;
    const unsigned slice = grows ? slice_of(sizes) : 1;
    growing_ = false;
    slice_size_ = 1;
    ZStackInfoImp::create(sizes, type);
    growing_ = grows;
    slice_size_ = slice;
    state_ = 1;
}

void ZBFStackImp::create(const ZStackInfoInterface* other, int type)
{
    // Sets the sizes through create(sizes, type) above.
    set_layout([&] { ZStackInfoImp::create(other, type); });
}

void ZBFStackImp::create(const ZStackInfoInterface* other, const ZStackRegion& region)
{
    set_layout([&] { ZStackInfoImp::create(other, region); });
}

void ZBFStackImp::set_layout(const std::function<void()>& layout)
{
    if (state_ != -1)
        Zarn::raise_error("Cannot set data layout!");
    try {
        layout();
    } catch (...) {
        state_ = -1;
        throw;
    }
    state_ = 1;
}

void ZBFStackImp::set_compression(int type, int level)
{
    if (state_ != -1 && state_ != 1)
        Zarn::raise_error("Cannot change compression mode!");
    compression_type_ = type;
    compression_level_ = level;
}

void ZBFStackImp::compression(int& type, int& level) const
{
    type = compression_type_;
    level = compression_level_;
}

void ZBFStackImp::set_flush_block_size(unsigned bytes)
{
    if (state_ != 1)
        Zarn::raise_error("Flush block size can only be set before starting to write!");
    flush_block_size_ = bytes;
}

void ZBFStackImp::require_file() const
{
    if (file_ == nullptr)
        Zarn::raise_error("Cannot access ZBFStack, file has been closed!");
}

void ZBFStackImp::check_sample_size(int type) const
{
    // Cells, structures, texts and unknown codes have no element size: no
    // samples of theirs can be counted or converted.
    if (element_size(type) == 0 || element_size(get_dt()) == 0)
        Zarn::raise_error("Samples of type '%s' cannot be transferred!",
                          zarn_dt_get_name(element_size(type) == 0 ? type : get_dt()));
}

uint64_t ZBFStackImp::data_bytes() const
{
    return uint64_t(get_number_of_elements()) * element_size(get_dt());
}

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
        if (count == all)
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
    if (growing_ && count == all)
        count = 0;
    if (imaginary != nullptr) {
        if (type & ZARN_DT_COMPLEX)
            Zarn::raise_error("Imaginary block given but buffer is already complex!");
        if (!(get_dt() & ZARN_DT_COMPLEX))
            Zarn::raise_error("Imaginary block given but stack is not complex!");
    }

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
        data_start_ = segment_.init_w(*file_, level, all);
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
                conversion_failed(type, get_dt());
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

unsigned ZBFStackImp::read_all(int type, void* data, void* imaginary)
{
    int position = 0;
    return read(type, data, imaginary, all, position);
}

unsigned ZBFStackImp::read(int type, void* data, void* imaginary, unsigned count, int& position)
{
    if (position == -2)
        position = next_position_;
    if (position == -1)
        Zarn::raise_error("Invalid position (-1) passed. Possible reason: Last read call exhausted data.");
    const unsigned elements = get_number_of_elements();
    // Anything else outside the samples would put the transfer before or
    // past the caller's buffer.
    if (position < 0 || unsigned(position) > elements)
        Zarn::raise_error("Invalid position (%d) passed.", position);
    require_file();
    if (state_ != 0)
        Zarn::raise_error("Stack not committed to disk. Cannot read!");
    if (imaginary != nullptr) {
        if (type & ZARN_DT_COMPLEX)
            Zarn::raise_error("Imaginary buffer passed but buffer type is already complex!");
        if (!(get_dt() & ZARN_DT_COMPLEX))
            Zarn::raise_error("Imaginary buffer passed but stack is not complex!");
    }
    const unsigned rest = elements - unsigned(position);
    bool exhausted = false;
    if (rest <= count || count == all) {
        count = rest;
        exhausted = true;
    }
    if (!exhausted && uint64_t(position) + count > uint64_t(INT_MAX))
        Zarn::raise_error("Invalid position (%d) passed.", position);

    if (data_less_) {
        const size_t bytes = size_t(count) * element_size(type);
        if (bytes != 0) {
            std::memset(data, 0, bytes);
            if (imaginary != nullptr)
                std::memset(imaginary, 0, bytes);
        }
        return count;
    }
    check_sample_size(type);
    if (data_bytes() > ZARN_MAX_COUNT)
        Zarn::raise_error_code(-4, "Stack data of %llu bytes exceeds 4294967295 bytes!",
                               static_cast<unsigned long long>(data_bytes()));

    const uint64_t back = file_->tell();
    try {
        const unsigned stored_size = element_size(get_dt());
        const unsigned wanted_size = element_size(type);
        if (segment_.is_initialized() != 1) {
            const int level = compression_type_ == 1 ? compression_level_ : 0;
            segment_.init_r(*file_, level, data_start_, data_length_, unsigned(data_bytes()));
            if (flush_block_size_ != 0)
                segment_.set_flush_positions(flush_positions_, flush_block_size_);
        }
        segment_.seek(uint64_t(position) * stored_size);

        const bool direct = type == get_dt() && imaginary == nullptr;
        const unsigned chunk = std::max(1u, file_->get_chunk_size() / stored_size);
        if (!direct && count > 0 && conversion_.size() < uint64_t(chunk) * stored_size)
            conversion_.resize(size_t(chunk) * stored_size);
        auto* out = static_cast<unsigned char*>(data);
        auto* out_imaginary = static_cast<unsigned char*>(imaginary);
        for (unsigned left = count; left > 0;) {
            const unsigned n = std::min(left, chunk);
            if (file_->progress(n * stored_size) == 0)
                Zarn::raise_error_code(-11, "Cancelled by user!");
            if (direct) {
                segment_.read(out, n * stored_size);
            } else {
                segment_.read(conversion_.data(), n * stored_size);
                if (zarn_dt_convert(get_dt(), type, conversion_.data(), out, n, nullptr, out_imaginary) != 0)
                    conversion_failed(get_dt(), type);
            }
            out += uint64_t(n) * wanted_size;
            if (out_imaginary != nullptr)
                out_imaginary += uint64_t(n) * wanted_size;
            left -= n;
        }
    } catch (...) {
        file_->seek(back);
        throw;
    }
    if (exhausted) {
        position = -1;
        segment_.end();
    } else {
        position += int(count);
    }
    next_position_ = position;
    zbf::seek_to(*file_, back);
    return count;
}
