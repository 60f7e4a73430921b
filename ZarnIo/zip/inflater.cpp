// A zlib-stream decoder over zlib's raw inflate, answering as zlib's own
// wrapped inflate would, but resumable in the middle of a stream.
#include "ZarnIo/zip/inflater.h"

#include <cstring>

#include "ZarnIo/zip/block_codec.h"

namespace Zarn {
namespace zip {
namespace {

// inflate's data_type: unused bits of the last input byte, +64 inside the
// last block, +128 right after a block (or the header), +256 inside a block
// header's length or copy step. Exactly 128 is a clean boundary.
constexpr int clean_boundary = 128;

}  // namespace

Inflater::Inflater()
{
    std::memset(&zs_, 0, sizeof zs_);
}

Inflater::~Inflater()
{
    if (ready_)
        inflateEnd(&zs_);
}

int Inflater::init()
{
    if (ready_)
        return Z_OK;
    std::memset(&zs_, 0, sizeof zs_);
    const int r = inflateInit2(&zs_, -MAX_WBITS);
    ready_ = r == Z_OK;
    return r;
}

int Inflater::restart(bool wrapped)
{
    const int r = inflateReset(&zs_);
    wrapped_ = wrapped;
    phase_ = wrapped ? Phase::header : Phase::data;
    fresh_ = true;
    check_ = 1;
    check_failed_ = false;
    have_ = 0;
    need_ = 2;
    total_in_ = 0;
    total_out_ = 0;
    return r;
}

int Inflater::resume(bool wrapped, uint32_t check, const unsigned char* window, unsigned window_size)
{
    int r = restart(false);
    wrapped_ = wrapped;
    check_ = check;
    if (r == Z_OK && window_size > 0) {
        if (window_size > window_bytes) {
            window += window_size - window_bytes;
            window_size = window_bytes;
        }
        r = inflateSetDictionary(&zs_, window, window_size);
    }
    return r;
}

bool Inflater::gather(unsigned char* dst, unsigned& have, unsigned need, const unsigned char*& next_in,
                      unsigned& avail_in, bool& progress)
{
    while (have < need && avail_in > 0) {
        dst[have++] = *next_in++;
        --avail_in;
        ++total_in_;
        progress = true;
    }
    return have == need;
}

int Inflater::run(const unsigned char*& next_in, unsigned& avail_in, unsigned char*& next_out,
                  unsigned& avail_out, BoundaryWatch* watch, bool carry_progress)
{
    bool progress = carry_progress;
    for (;;) {
        switch (phase_) {
        case Phase::header: {
            if (!gather(bytes_, have_, need_, next_in, avail_in, progress))
                return progress ? Z_OK : Z_BUF_ERROR;
            if (need_ == 6) {  // the dictionary id is in; zlib asks for it
                phase_ = Phase::need_dict;
                return Z_NEED_DICT;
            }
            // Checked in zlib's order: the check bits, the method, the window.
            const unsigned cmf = bytes_[0];
            const unsigned flg = bytes_[1];
            if ((cmf * 256 + flg) % 31 != 0 || (cmf & 15) != Z_DEFLATED || (cmf >> 4) + 8 > 15) {
                phase_ = Phase::bad;
                return Z_DATA_ERROR;
            }
            if (flg & 0x20) {
                need_ = 6;
                continue;
            }
            phase_ = Phase::data;
            check_ = 1;
            continue;
        }
        case Phase::data: {
            bool stop = false;
            const int r = run_data(next_in, avail_in, next_out, avail_out, watch, progress, stop);
            if (stop)
                return stopped;
            if (r == Z_STREAM_END) {
                if (!wrapped_) {
                    phase_ = Phase::done;
                    return Z_STREAM_END;
                }
                phase_ = Phase::trailer;
                have_ = 0;
                continue;
            }
            if (r == Z_OK || r == Z_BUF_ERROR)
                return progress ? Z_OK : Z_BUF_ERROR;
            return r;  // zlib's raw state keeps answering the same error
        }
        case Phase::trailer: {
            if (!gather(bytes_, have_, 4, next_in, avail_in, progress))
                return progress ? Z_OK : Z_BUF_ERROR;
            const uint32_t stored = uint32_t(bytes_[0]) << 24 | uint32_t(bytes_[1]) << 16 |
                                    uint32_t(bytes_[2]) << 8 | uint32_t(bytes_[3]);
            check_failed_ = stored != check_;
            phase_ = check_failed_ ? Phase::bad : Phase::done;
            continue;
        }
        case Phase::done:
            return Z_STREAM_END;
        case Phase::bad:
            return Z_DATA_ERROR;
        case Phase::need_dict:
            return Z_NEED_DICT;
        }
    }
}

int Inflater::run_data(const unsigned char*& next_in, unsigned& avail_in, unsigned char*& next_out,
                       unsigned& avail_out, BoundaryWatch* watch, bool& progress, bool& stop)
{
    if (watch != nullptr && fresh_ && watch->stop_at(total_out_, total_in_)) {
        stop = true;
        return Z_OK;
    }
    int r;
    for (;;) {
        zs_.next_in = const_cast<unsigned char*>(next_in);
        zs_.avail_in = avail_in;
        zs_.next_out = next_out;
        zs_.avail_out = avail_out;
        // Without a watch one call does it all; with one, Z_BLOCK stops at
        // each block boundary and the loop goes on where Z_SYNC_FLUSH would.
        r = inflate(&zs_, watch == nullptr ? Z_SYNC_FLUSH : Z_BLOCK);
        const unsigned used = avail_in - zs_.avail_in;
        const unsigned made = avail_out - zs_.avail_out;
        if (wrapped_ && made > 0)
            check_ = block_adler32(check_, next_out, made);
        next_in += used;
        avail_in -= used;
        next_out += made;
        avail_out -= made;
        total_in_ += used;
        total_out_ += made;
        if (used > 0 || made > 0) {
            progress = true;
            fresh_ = false;
        }
        if (watch == nullptr || r != Z_OK || !(zs_.data_type & 128))
            return r;
        if (zs_.data_type == clean_boundary && watch->stop_at(total_out_, total_in_)) {
            stop = true;
            return Z_OK;
        }
    }
}

void zlib_header(int level, unsigned char out[2])
{
    // deflate's own rule: method 8, window 2^15, a level class, and check
    // bits that make the pair a multiple of 31.
    const unsigned level_flags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (Z_DEFLATED + ((MAX_WBITS - 8) << 4)) << 8 | level_flags << 6;
    header += 31 - header % 31;
    out[0] = uint8_t(header >> 8);
    out[1] = uint8_t(header);
}

}  // namespace zip
}  // namespace Zarn
