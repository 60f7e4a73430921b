// ZBFStackImp: reading the samples at any position, converted to the
// type the caller asks for.
//
// Samples move in chunks of the file's chunk size; unconverted samples go
// straight from the segment to the caller's buffer, converted ones through
// one conversion buffer.
#include <algorithm>
#include <climits>
#include <cstring>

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

}  // namespace

unsigned ZBFStackImp::read_all(int type, void* data, void* imaginary)
{
    int position = 0;
    return read(type, data, imaginary, all_samples, position);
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
    // Only stored and zlib data can be decoded: the bytes of any other kind
    // would come back as they lie.
    if (compression_type_ != 0 && compression_type_ != 1)
        Zarn::raise_error_code(-4, "Unknown compression type %d!", compression_type_);
    const unsigned rest = elements - unsigned(position);
    bool exhausted = false;
    if (rest <= count || count == all_samples) {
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
        // With no progress callback to call between chunks, samples that need
        // no conversion go in one transfer, so a compressed segment's workers
        // decode the whole read without idling at every chunk's end.
        const unsigned chunk = direct && !file_->has_progress_callback()
                                   ? std::max(1u, count)
                                   : std::max(1u, file_->get_chunk_size() / stored_size);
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
                    zbf::conversion_failed(get_dt(), type);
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
