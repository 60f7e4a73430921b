// The parallel reader of compressed segments: runs of whole flush blocks
// decoded on the workers, taken only where they line up with what the serial
// decoder would have made.
#include "ZarnIo/zip/parallel_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "ZarnIo/ZarnError.h"
#include "ZarnIo/zip/segment_reader.h"

namespace Zarn {
namespace files {

// One block decompressed on a worker, straight into the reader's buffer.
// ok when it fills exactly its output from exactly its input and ends at a
// clean block boundary.
struct InflateJob final : ZipJob {
    ~InflateJob();
    void run() noexcept override;

    z_stream zs;
    bool ready = false;
    std::unique_ptr<unsigned char[]> in;
    unsigned in_capacity = 0;
    unsigned in_size = 0;
    unsigned char* out = nullptr;
    unsigned out_size = 0;
    bool wrapped = false;
    uint32_t adler = 1;
    bool ok = false;
};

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

ParallelInflate::Watch::Watch(const std::vector<uint64_t>& table, uint64_t block_size, uint64_t read_end,
                             const Inflater& decoder, const StreamPoint& origin)
    : table_(table), block_size_(block_size), read_end_(read_end), decoder_(decoder), origin_(origin)
{
}

bool ParallelInflate::Watch::stop_at(uint64_t out, uint64_t in)
{
    const uint64_t block = block_size_;
    const uint64_t position = origin_.position + out;
    const uint64_t offset = origin_.offset + in;
    if (position % block != 0)
        return false;
    const uint64_t k = position / block;
    if (k == 0) {
        // Just behind the zlib header.
        if (!decoder_.wrapped() || offset != 2)
            return false;
    } else if (k - 1 >= table_.size() || table_[k - 1] != offset) {
        return false;
    }
    // Whole blocks wanted whose end the table knows.
    const uint64_t end = std::min<uint64_t>(read_end_ / block, table_.size());
    if (end < k + 2 || (end - k) * block < window_bytes)
        return false;
    first_block_ = k;
    end_block_ = end;
    return true;
}

ParallelInflate::ParallelInflate() = default;

ParallelInflate::~ParallelInflate()
{
    batch_.wait_all();
}

uint64_t ParallelInflate::run(ZFile& file, uint64_t begin, const Watch& where, Inflater& decoder,
                              StreamPoint& origin, unsigned char* out)
{
    const uint64_t block = where.block_size();
    const auto& table = where.table();
    const uint64_t first_block = where.first_block();
    const uint64_t end_block = where.end_block();
    const unsigned slots = blocks_in_flight(block, zip_workers());
    // A block's compressed form is never much larger than the block.
    const uint64_t max_input = compressBound(uLong(block)) + 1024;
    while (jobs_.size() < slots) {
        auto job = std::make_unique<InflateJob>();
        std::memset(&job->zs, 0, sizeof job->zs);
        if (inflateInit2(&job->zs, -MAX_WBITS) != Z_OK)
            break;
        job->ready = true;
        jobs_.push_back(std::move(job));
    }
    if (jobs_.size() < 2)
        return 0;
    const size_t ring = std::min<size_t>(slots, jobs_.size());

    uint64_t next = first_block;
    uint64_t good = first_block;
    uint64_t retired = first_block;
    bool failed = false;
    uint32_t check = decoder.check();
    try {
        for (;;) {
            while (!failed && next < end_block && next - retired < ring) {
                InflateJob& job = *jobs_[size_t(next % ring)];
                const uint64_t from = next == 0 ? 2 : table[size_t(next - 1)];
                const uint64_t size = table[size_t(next)] - from;
                if (size > max_input || file.seek(begin + from) != begin + from) {
                    failed = true;
                    break;
                }
                if (size > job.in_capacity) {
                    job.in.reset(new unsigned char[size]);
                    job.in_capacity = unsigned(size);
                }
                file.read(job.in.get(), unsigned(size));
                job.in_size = unsigned(size);
                job.out = out + (next - first_block) * block;
                job.out_size = unsigned(block);
                job.wrapped = decoder.wrapped();
                batch_.submit(job);
                ++next;
            }
            if (retired == next)
                break;
            InflateJob& job = *jobs_[size_t(retired % ring)];
            batch_.wait(job);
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
        batch_.wait_all();
    } catch (...) {
        batch_.wait_all();  // the blocks write into the caller's buffer
        throw;
    }
    const uint64_t placed = (good - first_block) * block;
    if (placed < window_bytes)
        return 0;
    const int r = decoder.resume(decoder.wrapped(), check, out + placed - window_bytes, window_bytes);
    origin.position = good * block;
    origin.offset = table[size_t(good - 1)];
    if (r != Z_OK)
        zip_read_error(r);
    return placed;
}

}  // namespace files
}  // namespace Zarn
