// The parallel reader of compressed segments. When the serial decoder stands
// at a clean block boundary that agrees with the flush table and the read
// wants several whole blocks more, those blocks are decoded on the workers
// straight into the caller's buffer. Each must fill exactly its B bytes from
// exactly its table stretch and end at a clean boundary; the good run is
// then taken as if the serial decoder had produced it (its checksum and last
// 32 KiB carried over), and anything that does not line up is left to the
// serial decoder, which then does exactly what it always does.
#include <algorithm>
#include <cstring>

#include "ZarnIo/ZarnError.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/zip/segment_codec.h"

namespace Zarn {
namespace files {
namespace {

// A raw decoder's back-references reach this far.
constexpr uint64_t window_bytes = 32768;

}  // namespace

InflateJob::~InflateJob()
{
    if (ready)
        inflateEnd(&zs);
}

void InflateJob::run() noexcept
{
    ok = false;
    if (inflateReset(&zs) != Z_OK)
        return;
    zs.next_in = in.get();
    zs.avail_in = in_size;
    zs.next_out = out;
    zs.avail_out = out_size;
    int r;
    // Z_BLOCK stops at each block end, so the state after the flush marker
    // can be told from one inside a block.
    for (;;) {
        r = inflate(&zs, Z_BLOCK);
        if (r != Z_OK || !(zs.data_type & 128) || zs.avail_in == 0)
            break;
    }
    ok = r == Z_OK && zs.avail_in == 0 && zs.avail_out == 0 && zs.data_type == 128;
    if (ok && wrapped)
        adler = uint32_t(adler32(1, out, out_size));
}

}  // namespace files
}  // namespace Zarn

using Zarn::files::InflateJob;

bool ZZippedSegment::Codec::stop_at(uint64_t out, uint64_t in)
{
    if (!speculate)
        return false;
    const ZZippedSegment& s = *reader;
    const uint64_t block = s.block_size_;
    const uint64_t position = origin_position + out;
    const uint64_t offset = origin_offset + in;
    if (position % block != 0)
        return false;
    const uint64_t k = position / block;
    const auto& table = s.flush_positions_;
    if (k == 0) {
        // Just behind the zlib header.
        if (!inflater.wrapped() || offset != 2)
            return false;
    } else if (k - 1 >= table.size() || table[k - 1] != offset) {
        return false;
    }
    // Whole blocks wanted whose end the table knows.
    const uint64_t end = std::min<uint64_t>(read_end / block, table.size());
    if (end < k + 2 || (end - k) * block < Zarn::files::window_bytes)
        return false;
    first_block = k;
    end_block = end;
    return true;
}

uint64_t ZZippedSegment::Codec::parallel_read(ZZippedSegment& s, unsigned char* out)
{
    const uint64_t block = s.block_size_;
    const auto& table = s.flush_positions_;
    const unsigned slots = Zarn::files::blocks_in_flight(block, Zarn::files::zip_workers());
    // A block's compressed form is never much larger than the block.
    const uint64_t max_input = compressBound(uLong(block)) + 1024;
    while (inflate_jobs.size() < slots) {
        auto job = std::make_unique<InflateJob>();
        std::memset(&job->zs, 0, sizeof job->zs);
        if (inflateInit2(&job->zs, -MAX_WBITS) != Z_OK)
            break;
        job->ready = true;
        inflate_jobs.push_back(std::move(job));
    }
    if (inflate_jobs.size() < 2)
        return 0;
    const size_t ring = std::min<size_t>(slots, inflate_jobs.size());

    uint64_t next = first_block;
    uint64_t good = first_block;
    uint64_t retired = first_block;
    bool failed = false;
    uint32_t check = inflater.check();
    try {
        for (;;) {
            while (!failed && next < end_block && next - retired < ring) {
                InflateJob& job = *inflate_jobs[size_t(next % ring)];
                const uint64_t from = next == 0 ? 2 : table[size_t(next - 1)];
                const uint64_t size = table[size_t(next)] - from;
                if (size > max_input) {
                    failed = true;
                    break;
                }
                if (size > job.in_capacity) {
                    job.in.reset(new unsigned char[size]);
                    job.in_capacity = unsigned(size);
                }
                reseek = true;
                s.seek_file(s.begin_ + from);
                s.file_->read(job.in.get(), unsigned(size));
                job.in_size = unsigned(size);
                job.out = out + (next - first_block) * block;
                job.out_size = unsigned(block);
                job.wrapped = inflater.wrapped();
                batch.submit(job);
                ++next;
            }
            if (retired == next)
                break;
            InflateJob& job = *inflate_jobs[size_t(retired % ring)];
            batch.wait(job);
            ++retired;
            if (!failed && job.ok) {
                if (job.wrapped)
                    check = uint32_t(adler32_combine(check, job.adler, z_off_t(block)));
                ++good;
            } else {
                failed = true;
            }
        }
    } catch (const ZarnError&) {
        // A short or failing file: the serial decoder meets it in its turn.
        batch.wait_all();
    } catch (...) {
        batch.wait_all();  // the blocks write into the caller's buffer
        throw;
    }
    const uint64_t placed = (good - first_block) * block;
    if (placed < Zarn::files::window_bytes)
        return 0;
    const int r = inflater.resume(inflater.wrapped(), check, out + placed - Zarn::files::window_bytes,
                                  unsigned(Zarn::files::window_bytes));
    origin_position = good * block;
    origin_offset = table[size_t(good - 1)];
    s.position_ = origin_position;
    s.file_pos_ = s.begin_ + origin_offset;
    s.held_ = 0;
    s.held_start_ = 0;
    reseek = true;
    if (r != Z_OK)
        Zarn::raise_error_code(-10, "Zip error (%d)!", r);
    return placed;
}
