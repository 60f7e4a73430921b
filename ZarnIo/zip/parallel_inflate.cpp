// The block reader of compressed segments: runs of whole flush blocks decoded
// by the fast block decoder on the workers (or, with one, on the caller's
// thread), taken only where they line up with what the serial decoder would
// have made.
#include "ZarnIo/zip/parallel_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "ZarnIo/ZarnError.h"
#include "ZarnIo/zip/block_codec.h"
#include "ZarnIo/zip/segment_reader.h"

namespace Zarn {
namespace zip {

// One block decompressed on a worker, straight into the reader's buffer.
// ok when it fills exactly its output from exactly its input and ends at a
// clean block boundary.
struct InflateJob final : ZipJob {
    void run() noexcept override;

    BlockInflater decoder;
    std::unique_ptr<unsigned char[]> in;
    unsigned in_capacity = 0;
    unsigned in_size = 0;
    unsigned char* out = nullptr;
    unsigned out_size = 0;
    bool wrapped = false;
    uint32_t adler = 1;
    bool ok = false;
};

void InflateJob::run() noexcept
{
    ok = decoder.inflate(in.get(), in_size, out, out_size);
    if (ok && wrapped)
        adler = block_adler32(1, out, out_size);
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
    batch_.require_owner();
    const uint64_t block = where.block_size();
    const auto& table = where.table();
    const uint64_t first_block = where.first_block();
    const uint64_t end_block = where.end_block();
    // A block's compressed form is never much larger than the block.
    const uint64_t max_input = compressBound(uLong(block)) + 1024;
    const unsigned workers = zip_workers();
    const unsigned slots = blocks_in_flight(block, workers);
    while (jobs_.size() < slots)
        jobs_.push_back(std::make_unique<InflateJob>());
    const size_t ring = slots;
    // With one worker the blocks are decoded here, one after the other.
    batch_.set_here(workers <= 1);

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

}  // namespace zip
}  // namespace Zarn
