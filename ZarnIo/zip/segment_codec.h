#ifndef ZARNIO_FILES_SEGMENT_CODEC_H
#define ZARNIO_FILES_SEGMENT_CODEC_H

#include <zlib.h>

#include <deque>
#include <memory>
#include <vector>

#include "ZarnIo/ZZippedSegment.h"
#include "ZarnIo/zip/inflater.h"
#include "ZarnIo/zip/zip_pool.h"

namespace Zarn {
namespace files {

// Blocks larger than this are never worked on in parallel; and the blocks
// in flight together hold about this much uncompressed data at most.
constexpr uint64_t max_parallel_block = uint64_t(16) << 20;
constexpr uint64_t parallel_budget = uint64_t(64) << 20;

// How many blocks of block_size may be in flight with `workers` workers.
unsigned blocks_in_flight(uint64_t block_size, unsigned workers);

// One block compressed on a worker: a raw DEFLATE stream ending in a full
// flush (or, for the last block, the stream's end).
struct DeflateJob final : ZipJob {
    ~DeflateJob();
    void run() noexcept override;

    enum class State { free, staging, flight };
    State state = State::free;
    z_stream zs;
    bool ready = false;
    const unsigned char* in = nullptr;
    unsigned in_size = 0;
    bool last = false;
    std::unique_ptr<unsigned char[]> own;  // a block gathered over several writes
    std::unique_ptr<unsigned char[]> out;
    unsigned out_capacity = 0;
    unsigned out_size = 0;
    uint32_t adler = 1;
    int result = Z_OK;
};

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

}  // namespace files
}  // namespace Zarn

// The compression state of a segment: zlib's deflate stream or the decoder
// for the serial path, and the blocks of the parallel path.
struct ZZippedSegment::Codec final : Zarn::files::BoundaryWatch {
    ~Codec();

    // Serial writing.
    z_stream deflater;
    bool deflating = false;

    // Reading: where the decoder last started (uncompressed position and
    // compressed offset from the segment's begin).
    Zarn::files::Inflater inflater;
    uint64_t origin_position = 0;
    uint64_t origin_offset = 0;
    // The file's offset was moved by the parallel reader.
    bool reseek = false;

    // The stream has ended (zlib then refuses more data).
    bool finished = false;

    // Parallel writing (chosen at the first write).
    bool parallel_writing = false;
    bool header_written = false;
    uint32_t adler = 1;
    int staging = -1;
    std::vector<std::unique_ptr<Zarn::files::DeflateJob>> deflate_jobs;
    std::deque<int> deflate_flight;

    // Parallel reading: set up by read_compressed for one read.
    ZZippedSegment* reader = nullptr;
    uint64_t read_end = 0;
    bool speculate = false;
    uint64_t first_block = 0;
    uint64_t end_block = 0;
    std::vector<std::unique_ptr<Zarn::files::InflateJob>> inflate_jobs;

    // Declared last, so destroyed first: waits for every job above.
    Zarn::files::ZipBatch batch;

    bool stop_at(uint64_t out, uint64_t in) override;

    void parallel_write(ZZippedSegment& s, const unsigned char* data, unsigned count);
    void parallel_finish(ZZippedSegment& s);
    // Decodes blocks [first_block, end_block) in parallel into out (the
    // place of first_block's first byte); on success moves the segment and
    // its decoder to the end of the longest good run and returns the bytes
    // placed. 0 when nothing was taken (the serial path goes on unchanged).
    uint64_t parallel_read(ZZippedSegment& s, unsigned char* out);

private:
    int take_deflate_slot(ZZippedSegment& s);
    void submit_block(ZZippedSegment& s, int slot);
    void retire_oldest(ZZippedSegment& s);
    void drain(ZZippedSegment& s);
    void abandon_flight();
};

#endif
