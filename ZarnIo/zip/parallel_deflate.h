#ifndef ZARNIO_ZIP_PARALLEL_DEFLATE_H
#define ZARNIO_ZIP_PARALLEL_DEFLATE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "ZarnIo/ZFile.h"
#include "ZarnIo/zip/zip_pool.h"

namespace Zarn {
namespace zip {

struct DeflateJob;

// The end of a segment in its file, where a writer puts its compressed
// bytes in order. The file's offset must stand at file_pos.
struct SegmentEnd {
    ZFile& file;
    uint64_t begin;  // the segment's first byte in the file
    uint64_t& file_pos;
    std::vector<uint64_t>& flush_positions;

    // Writes the bytes and moves file_pos behind them; throws (-3) when the
    // file refuses them, file_pos unmoved.
    void put(const unsigned char* bytes, unsigned size);
    // The next block starts here: records the flush point.
    void block_end() { flush_positions.push_back(file_pos - begin); }
};

// Compresses a zlib stream with full flushes every block_size bytes, block
// by block. After a full flush the stream's blocks are independent, so each
// block is compressed on its own as raw DEFLATE data ending in a full flush
// (the last one in the stream's end), and the pieces go down in order
// behind the zlib header; the blocks' Adler-32 checks combine into the
// trailer. The bytes are those of zlib's serial stream at the same level.
//
// Each block is gathered in a buffer of its own, so blocks stay with the
// workers from one write to the next; at most blocks_in_flight of them are
// with the workers at a time, and each goes down as soon as it and all
// before it are done. Used by one thread at a time, in the process that
// made it: in any other (a forked child, where the blocks handed over never
// finish) start, write, settle and finish throw the ownership error of
// process.h at once, touching nothing.
class ParallelDeflate {
public:
    // level 1 to 9; block_size 1 to max_parallel_block.
    ParallelDeflate(int level, uint64_t block_size);
    // Waits for every block still with the workers (in another process:
    // drops them).
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    // Puts the zlib header down (once; write and finish come after it).
    // Takes no data, so a refused transfer here may be repeated.
    void start(SegmentEnd& out);

    // Takes count bytes as the stream's next, advancing position (the bytes
    // taken so far) by each piece taken. The blocks they complete go to the
    // workers; those done by the time the call returns are put down in
    // order, the others later (by a later write, finish or settle). The
    // caller's data need not outlive the call. Throws "Zip error (id: %d)!"
    // (-10) when a block cannot be compressed, and what the file throws; on
    // any throw the blocks with the workers are dropped, so the stream
    // cannot go on.
    void write(const unsigned char* data, unsigned count, uint64_t& position, SegmentEnd& out);

    // Puts down every block still with the workers, in order (a stream left
    // unfinished keeps what was written to it). Throws as write does.
    void settle(SegmentEnd& out);

    // Compresses the gathered rest (position mod block_size bytes) as the
    // stream's last block and puts it and the trailer down, after which the
    // stream takes nothing more. Throws as write does.
    void finish(uint64_t position, SegmentEnd& out);

private:
    int take_slot(SegmentEnd& out);
    void submit(int slot);
    void retire_oldest(SegmentEnd& out);
    void abandon_flight();

    int level_;
    uint64_t block_size_;
    bool header_written_ = false;
    uint32_t adler_ = 1;
    int staging_ = -1;  // the slot gathering a block, -1 none
    std::vector<std::unique_ptr<DeflateJob>> jobs_;
    std::deque<int> flight_;  // slots with the workers, oldest first
    // Declared last, so destroyed first: waits for every job above.
    ZipBatch batch_;
};

}  // namespace zip
}  // namespace Zarn

#endif
