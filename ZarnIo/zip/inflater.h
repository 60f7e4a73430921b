#ifndef ZARNIO_ZIP_INFLATER_H
#define ZARNIO_ZIP_INFLATER_H

#include <zlib.h>

#include <cstdint>

namespace Zarn {
namespace zip {

// A raw decoder's back-references reach this far: what a decoder resumed in
// the middle of a stream needs of the output before it.
constexpr unsigned window_bytes = 32768;

// Reports the points where a decoder stands at a clean block boundary: no
// bits pending, outside the last block, so that a fresh raw decoder started
// at that input offset continues exactly as this one would (given the later
// data does not reach back across the boundary).
class BoundaryWatch {
public:
    // out and in count the bytes produced and consumed since the last
    // restart or resume. Returning true ends the current run() there.
    virtual bool stop_at(uint64_t out, uint64_t in) = 0;

protected:
    ~BoundaryWatch() = default;
};

// Decodes a zlib stream (RFC 1950) or raw DEFLATE data and answers every
// run() exactly as one zlib inflate(Z_SYNC_FLUSH) call on the same stream
// would: same output, same bytes consumed, same result code (Z_OK,
// Z_BUF_ERROR when nothing moved, Z_STREAM_END, Z_DATA_ERROR, Z_NEED_DICT,
// Z_MEM_ERROR), errors repeated by later calls. Beneath it zlib always
// decodes raw data; the zlib header and the Adler-32 trailer are checked
// here, so a decoder can be resumed in the middle of a zlib stream with the
// checksum of everything before (resume()).
class Inflater {
public:
    // Returned by run() when the watch ended the call early.
    static constexpr int stopped = 100;

    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Prepares the zlib state; returns zlib's result (Z_OK on success).
    int init();

    // Starts anew at the beginning of a zlib stream (wrapped) or of raw data.
    int restart(bool wrapped);
    // Continues raw data at a clean block boundary whose preceding output
    // ends with window[0..window_size) (its last window_bytes are kept); wrapped
    // continues a zlib stream whose output so far has the Adler-32 check.
    int resume(bool wrapped, uint32_t check, const unsigned char* window, unsigned window_size);

    // One inflate(Z_SYNC_FLUSH) call. With a watch, stops early at a clean
    // block boundary the watch asks for and returns `stopped`; the caller
    // then continues with carry_progress set, so that a continuation that
    // moves nothing still answers Z_OK as the uncut call would have.
    int run(const unsigned char*& next_in, unsigned& avail_in, unsigned char*& next_out,
            unsigned& avail_out, BoundaryWatch* watch, bool carry_progress);

    bool wrapped() const { return wrapped_; }
    uint32_t check() const { return check_; }
    // True once the stream's Adler-32 trailer did not match its data (run()
    // then answers Z_DATA_ERROR), until the next restart.
    bool check_failed() const { return check_failed_; }

private:
    enum class Phase { header, data, trailer, done, bad, need_dict };

    int run_data(const unsigned char*& next_in, unsigned& avail_in, unsigned char*& next_out,
                 unsigned& avail_out, BoundaryWatch* watch, bool& progress, bool& stop);
    // Moves up to `need` bytes into the header or trailer bytes.
    bool gather(unsigned char* dst, unsigned& have, unsigned need, const unsigned char*& next_in,
                unsigned& avail_in, bool& progress);

    z_stream zs_;
    bool ready_ = false;
    Phase phase_ = Phase::data;
    bool wrapped_ = false;
    bool fresh_ = true;  // nothing consumed by the raw decoder since restart
    bool check_failed_ = false;
    uint32_t check_ = 1;
    unsigned char bytes_[6] = {};
    unsigned have_ = 0;
    unsigned need_ = 2;
    uint64_t total_in_ = 0;
    uint64_t total_out_ = 0;
};

// The first two bytes of a zlib stream as deflate writes them at a level
// (1 to 9) with the default window.
void zlib_header(int level, unsigned char out[2]);

}  // namespace zip
}  // namespace Zarn

#endif
