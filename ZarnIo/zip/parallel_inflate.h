#ifndef ZARNIO_ZIP_PARALLEL_INFLATE_H
#define ZARNIO_ZIP_PARALLEL_INFLATE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "ZarnIo/ZFile.h"
#include "ZarnIo/zip/inflater.h"
#include "ZarnIo/zip/zip_pool.h"

namespace Zarn {
namespace zip {

struct InflateJob;

// A point in a segment's stream: the uncompressed position and the
// compressed offset from the segment's first byte.
struct StreamPoint {
    uint64_t position = 0;
    uint64_t offset = 0;
};

// Decodes runs of whole flush blocks of a compressed segment with the fast
// block decoder, on the workers (with one worker, on the caller's thread),
// straight into the reader's buffer. Each block must fill exactly its block
// size from exactly its stretch of the flush table and end at a clean
// boundary; the good run is then taken as if the serial decoder had made it
// (its checksum and last window carried over), and anything that does not
// line up is left to the serial decoder, which then does exactly what it
// always does. Used by one thread at a time, in the process that made it:
// in any other (a forked child) run throws the ownership error of
// process.h at once.
class ParallelInflate {
public:
    // Watches the serial decoder through one read for a place where a run
    // can start: a clean block boundary where the table says a block starts
    // (or block 0 right behind the zlib header), with at least two whole
    // blocks and a window wanted behind it whose ends the table knows.
    class Watch final : public BoundaryWatch {
    public:
        // table and block_size: the segment's flush table; read_end: the
        // uncompressed position where the read ends; decoder and origin:
        // the serial decoder and where it last started, both followed as
        // they change during the read.
        Watch(const std::vector<uint64_t>& table, uint64_t block_size, uint64_t read_end,
              const Inflater& decoder, const StreamPoint& origin);
        bool stop_at(uint64_t out, uint64_t in) override;

        const std::vector<uint64_t>& table() const { return table_; }
        uint64_t block_size() const { return block_size_; }
        // The run found at the last stop: blocks [first_block, end_block).
        uint64_t first_block() const { return first_block_; }
        uint64_t end_block() const { return end_block_; }

    private:
        const std::vector<uint64_t>& table_;
        uint64_t block_size_;
        uint64_t read_end_;
        const Inflater& decoder_;
        const StreamPoint& origin_;
        uint64_t first_block_ = 0;
        uint64_t end_block_ = 0;
    };

    ParallelInflate();
    // Waits for every block still with the workers (in another process:
    // drops them).
    ~ParallelInflate();
    ParallelInflate(const ParallelInflate&) = delete;
    ParallelInflate& operator=(const ParallelInflate&) = delete;

    // Decodes the run where the watch stopped the decoder, reading its
    // blocks from the segment that starts at `begin` in the file, into out
    // (the place of the run's first byte). Returns the bytes placed: a good
    // run of at least a window, after which decoder and origin stand at its
    // end; or 0, decoder and origin unchanged. Moves the file's offset
    // either way. A file that fails ends the run where it failed; throws
    // "Zip error (%d)!" (-10) when the decoder cannot resume.
    uint64_t run(ZFile& file, uint64_t begin, const Watch& where, Inflater& decoder, StreamPoint& origin,
                 unsigned char* out);

private:
    std::vector<std::unique_ptr<InflateJob>> jobs_;
    // Declared last, so destroyed first: waits for every job above.
    ZipBatch batch_;
};

}  // namespace zip
}  // namespace Zarn

#endif
