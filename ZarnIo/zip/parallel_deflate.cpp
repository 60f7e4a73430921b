// The parallel writer of compressed segments: whole flush blocks compressed
// on the workers and put down in order, byte for byte zlib's serial stream.
#include "ZarnIo/zip/parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "ZarnIo/zip/block_codec.h"
#include "ZarnIo/zip/inflater.h"
#include "ZarnIo/zip/segment_writer.h"

namespace Zarn {
namespace zip {

// One block compressed on a worker: raw DEFLATE data ending in a full flush
// (or, for the last block, the stream's end), from the block's own copy of
// its bytes.
struct DeflateJob final : ZipJob {
    ~DeflateJob();
    void run() noexcept override;

    enum class State { free, staging, flight };
    State state = State::free;
    z_stream zs;
    bool ready = false;
    std::unique_ptr<unsigned char[]> in;  // the block, gathered from the writes
    unsigned in_size = 0;
    bool last = false;
    std::unique_ptr<unsigned char[]> out;
    unsigned out_capacity = 0;
    unsigned out_size = 0;
    uint32_t adler = 1;
    int result = Z_OK;
};

DeflateJob::~DeflateJob()
{
    if (ready)
        deflateEnd(&zs);
}

void DeflateJob::run() noexcept
{
    adler = block_adler32(1, in.get(), in_size);
    result = deflateReset(&zs);
    if (result != Z_OK)
        return;
    zs.next_in = in.get();
    zs.avail_in = in_size;
    zs.next_out = out.get();
    zs.avail_out = out_capacity;
    // The output room exceeds deflateBound, so one call ends the block.
    const int r = deflate(&zs, last ? Z_FINISH : Z_FULL_FLUSH);
    const bool complete = last ? r == Z_STREAM_END : r == Z_OK && zs.avail_in == 0 && zs.avail_out > 0;
    result = complete ? Z_OK : r == Z_OK ? Z_BUF_ERROR : r;
    out_size = out_capacity - zs.avail_out;
}

void SegmentEnd::put(const unsigned char* bytes, unsigned size)
{
    file.write(bytes, size);
    file_pos += size;
}

ParallelDeflate::ParallelDeflate(int level, uint64_t block_size) : level_(level), block_size_(block_size) {}

ParallelDeflate::~ParallelDeflate()
{
    batch_.wait_all();
}

void ParallelDeflate::start(SegmentEnd& out)
{
    batch_.require_owner();
    if (jobs_.empty()) {
        const unsigned workers = zip_workers();
        batch_.set_here(workers <= 1);
        // One more than may be in flight: a block can be gathering too.
        const unsigned slots = blocks_in_flight(block_size_, workers) + 1;
        for (unsigned i = 0; i < slots; ++i) {
            auto job = std::make_unique<DeflateJob>();
            std::memset(&job->zs, 0, sizeof job->zs);
            const int r = deflateInit2(&job->zs, level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            if (r != Z_OK)
                zip_write_error(r);
            job->ready = true;
            const uint64_t bound = deflateBound(&job->zs, uLong(block_size_));
            job->out_capacity = unsigned(bound + 1024);
            job->out.reset(new unsigned char[job->out_capacity]);
            job->in.reset(new unsigned char[block_size_]);
            jobs_.push_back(std::move(job));
        }
    }
    if (!header_written_) {
        unsigned char header[2];
        zlib_header(level_, header);
        out.put(header, 2);
        header_written_ = true;
    }
}

int ParallelDeflate::take_slot(SegmentEnd& out)
{
    for (;;) {
        for (size_t i = 0; i < jobs_.size(); ++i)
            if (jobs_[i]->state == DeflateJob::State::free)
                return int(i);
        retire_oldest(out);
    }
}

void ParallelDeflate::submit(int slot)
{
    DeflateJob& job = *jobs_[size_t(slot)];
    job.state = DeflateJob::State::flight;
    flight_.push_back(slot);
    batch_.submit(job);
}

void ParallelDeflate::retire_oldest(SegmentEnd& out)
{
    const int slot = flight_.front();
    DeflateJob& job = *jobs_[size_t(slot)];
    batch_.wait(job);
    if (job.result != Z_OK)
        zip_write_error(job.result);
    out.put(job.out.get(), job.out_size);
    adler_ = uint32_t(adler32_combine(adler_, job.adler, z_off_t(job.in_size)));
    if (!job.last)
        out.block_end();
    // Only a block that is down leaves the flight.
    flight_.pop_front();
    job.state = DeflateJob::State::free;
}

void ParallelDeflate::settle(SegmentEnd& out)
{
    batch_.require_owner();
    try {
        while (!flight_.empty())
            retire_oldest(out);
    } catch (...) {
        abandon_flight();
        throw;
    }
}

void ParallelDeflate::abandon_flight()
{
    // A block that cannot go down leaves a gap: nothing after it may follow.
    batch_.wait_all();
    for (int slot : flight_)
        jobs_[size_t(slot)]->state = DeflateJob::State::free;
    flight_.clear();
}

void ParallelDeflate::write(const unsigned char* data, unsigned count, uint64_t& position, SegmentEnd& out)
{
    batch_.require_owner();
    const uint64_t block = block_size_;
    try {
        while (count > 0) {
            const uint64_t into = position % block;
            const unsigned n = unsigned(std::min<uint64_t>(count, block - into));
            if (staging_ < 0) {
                staging_ = take_slot(out);
                jobs_[size_t(staging_)]->state = DeflateJob::State::staging;
            }
            // Each block is a copy of the caller's bytes, so that the
            // workers go on with it after this call returns: the pipeline
            // stays full from one write to the next.
            DeflateJob& job = *jobs_[size_t(staging_)];
            std::memcpy(job.in.get() + into, data, n);
            if (into + n == block) {
                job.in_size = unsigned(block);
                job.last = false;
                submit(staging_);
                staging_ = -1;
            }
            position += n;
            data += n;
            count -= n;
        }
        // Put down what the workers have finished, in order, without
        // waiting for the rest.
        while (!flight_.empty() && batch_.is_done(*jobs_[size_t(flight_.front())]))
            retire_oldest(out);
    } catch (...) {
        abandon_flight();
        throw;
    }
}

void ParallelDeflate::finish(uint64_t position, SegmentEnd& out)
{
    batch_.require_owner();
    const int slot = staging_ >= 0 ? staging_ : take_slot(out);
    staging_ = -1;
    DeflateJob& job = *jobs_[size_t(slot)];
    job.in_size = unsigned(position % block_size_);
    job.last = true;
    submit(slot);
    settle(out);
    const unsigned char trailer[4] = {uint8_t(adler_ >> 24), uint8_t(adler_ >> 16), uint8_t(adler_ >> 8),
                                      uint8_t(adler_)};
    out.put(trailer, 4);
}

}  // namespace zip
}  // namespace Zarn
