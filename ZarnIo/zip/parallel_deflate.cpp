// The parallel writer of compressed segments. After a full flush a zlib
// stream's blocks are independent, so each block of B bytes is compressed on
// its own as raw DEFLATE data ending in a full flush (the last one in the
// stream's end) and the pieces are written in order behind the zlib header;
// the Adler-32 checks of the blocks combine into the trailer. zlib gives the
// same bytes as the serial stream at every level.
#include <cstring>

#include "ZarnIo/ZarnError.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/zip/segment_codec.h"

namespace Zarn {
namespace files {

unsigned blocks_in_flight(uint64_t block_size, unsigned workers)
{
    uint64_t n = parallel_budget / block_size;
    if (n < 2)
        n = 2;
    if (n > uint64_t(workers) * 2)
        n = uint64_t(workers) * 2;
    return unsigned(n);
}

DeflateJob::~DeflateJob()
{
    if (ready)
        deflateEnd(&zs);
}

void DeflateJob::run() noexcept
{
    result = deflateReset(&zs);
    if (result != Z_OK)
        return;
    zs.next_in = const_cast<unsigned char*>(in);
    zs.avail_in = in_size;
    zs.next_out = out.get();
    zs.avail_out = out_capacity;
    // The output room exceeds deflateBound, so one call ends the block.
    const int r = deflate(&zs, last ? Z_FINISH : Z_FULL_FLUSH);
    const bool complete = last ? r == Z_STREAM_END : r == Z_OK && zs.avail_in == 0 && zs.avail_out > 0;
    result = complete ? Z_OK : r == Z_OK ? Z_BUF_ERROR : r;
    out_size = out_capacity - zs.avail_out;
    adler = uint32_t(adler32(1, in, in_size));
}

}  // namespace files
}  // namespace Zarn

using Zarn::files::DeflateJob;

namespace {

[[noreturn]] void zip_write_error(int result)
{
    Zarn::raise_error_code(-10, "Zip error (id: %d)!", result);
}

}  // namespace

int ZZippedSegment::Codec::take_deflate_slot(ZZippedSegment& s)
{
    for (;;) {
        for (size_t i = 0; i < deflate_jobs.size(); ++i)
            if (deflate_jobs[i]->state == DeflateJob::State::free)
                return int(i);
        retire_oldest(s);
    }
}

void ZZippedSegment::Codec::submit_block(ZZippedSegment&, int slot)
{
    DeflateJob& job = *deflate_jobs[size_t(slot)];
    job.state = DeflateJob::State::flight;
    deflate_flight.push_back(slot);
    batch.submit(job);
}

void ZZippedSegment::Codec::retire_oldest(ZZippedSegment& s)
{
    const int slot = deflate_flight.front();
    DeflateJob& job = *deflate_jobs[size_t(slot)];
    batch.wait(job);
    deflate_flight.pop_front();
    job.state = DeflateJob::State::free;
    if (job.result != Z_OK)
        zip_write_error(job.result);
    s.file_->write(job.out.get(), job.out_size);
    s.file_pos_ += job.out_size;
    adler = uint32_t(adler32_combine(adler, job.adler, z_off_t(job.in_size)));
    if (!job.last)
        s.flush_positions_.push_back(s.file_pos_ - s.begin_);
}

void ZZippedSegment::Codec::drain(ZZippedSegment& s)
{
    try {
        while (!deflate_flight.empty())
            retire_oldest(s);
    } catch (...) {
        abandon_flight();
        throw;
    }
}

void ZZippedSegment::Codec::abandon_flight()
{
    // The blocks may point into the caller's data: none may outlive the
    // call that failed.
    batch.wait_all();
    for (int slot : deflate_flight)
        deflate_jobs[size_t(slot)]->state = DeflateJob::State::free;
    deflate_flight.clear();
}

void ZZippedSegment::Codec::parallel_write(ZZippedSegment& s, const unsigned char* data, unsigned count)
{
    // zlib refuses more input once the stream is finished.
    if (finished)
        zip_write_error(Z_STREAM_ERROR);
    const uint64_t block = s.block_size_;
    if (deflate_jobs.empty()) {
        // One more than may be in flight: a block can be gathering too.
        const unsigned slots = Zarn::files::blocks_in_flight(block, Zarn::files::zip_workers()) + 1;
        for (unsigned i = 0; i < slots; ++i) {
            auto job = std::make_unique<DeflateJob>();
            std::memset(&job->zs, 0, sizeof job->zs);
            const int r = deflateInit2(&job->zs, s.level_, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            if (r != Z_OK)
                zip_write_error(r);
            job->ready = true;
            job->out_capacity = unsigned(deflateBound(&job->zs, uLong(block)) + 1024);
            job->out.reset(new unsigned char[job->out_capacity]);
            deflate_jobs.push_back(std::move(job));
        }
    }
    if (!header_written) {
        unsigned char header[2];
        Zarn::files::zlib_header(s.level_, header);
        s.file_->write(header, 2);
        s.file_pos_ += 2;
        header_written = true;
    }
    try {
        while (count > 0) {
            const uint64_t into = s.position_ % block;
            const unsigned n = unsigned(std::min<uint64_t>(count, block - into));
            if (into == 0 && n == block) {
                const int slot = take_deflate_slot(s);
                DeflateJob& job = *deflate_jobs[size_t(slot)];
                job.in = data;
                job.in_size = n;
                job.last = false;
                submit_block(s, slot);
            } else {
                if (staging < 0) {
                    staging = take_deflate_slot(s);
                    DeflateJob& job = *deflate_jobs[size_t(staging)];
                    job.state = DeflateJob::State::staging;
                    if (!job.own)
                        job.own.reset(new unsigned char[block]);
                }
                DeflateJob& job = *deflate_jobs[size_t(staging)];
                std::memcpy(job.own.get() + into, data, n);
                if (into + n == block) {
                    job.in = job.own.get();
                    job.in_size = unsigned(block);
                    job.last = false;
                    submit_block(s, staging);
                    staging = -1;
                }
            }
            s.position_ += n;
            data += n;
            count -= n;
        }
    } catch (...) {
        abandon_flight();
        throw;
    }
    drain(s);
}

void ZZippedSegment::Codec::parallel_finish(ZZippedSegment& s)
{
    if (finished)
        return;  // zlib answers a repeated finish with the stream's end again
    const int slot = staging >= 0 ? staging : take_deflate_slot(s);
    staging = -1;
    DeflateJob& job = *deflate_jobs[size_t(slot)];
    job.in = job.own.get();
    job.in_size = unsigned(s.position_ % s.block_size_);
    job.last = true;
    submit_block(s, slot);
    drain(s);
    const unsigned char trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8),
                                      uint8_t(adler)};
    s.file_->write(trailer, 4);
    s.file_pos_ += 4;
    finished = true;
}
