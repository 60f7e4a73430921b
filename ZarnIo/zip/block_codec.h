#ifndef ZARNIO_ZIP_BLOCK_CODEC_H
#define ZARNIO_ZIP_BLOCK_CODEC_H

#include <cstdint>
#include <memory>

struct isal_zstream;
struct inflate_state;

namespace Zarn {
namespace zip {

// The fast encoder of zlib level 1, one flush block at a time (igzip's
// level 1). A block is raw DEFLATE data that refers to nothing before it:
// a block that is not the stream's last ends byte-aligned with its final
// bit clear (a full flush), so a raw decoder can start at the next one; the
// last block ends the DEFLATE data. Behind zlib's two-byte header and
// followed by the Adler-32 check of all input, the blocks in order are one
// zlib stream. The bytes are igzip's, not zlib's, and not always the same:
// now and then igzip picks another valid encoding for a block than it did
// before for the same bytes (seen with several threads encoding at once,
// about one block in 1,000 to 4,000; one thread alone, preempted or moved
// between processors, gave the same bytes every time, and neither the
// input's alignment, the bytes past its end, the output buffer's or the
// working memory's earlier contents nor a dirtied stack changed a block),
// so the segments, whose serial and parallel writers must give the same
// bytes, do not write with it. Decoding is not affected: blocks decode to
// their input whichever encoding was picked.
// Thread safety: one encoder per thread.
class BlockDeflater {
public:
    BlockDeflater();
    ~BlockDeflater();
    BlockDeflater(const BlockDeflater&) = delete;
    BlockDeflater& operator=(const BlockDeflater&) = delete;

    // Output room that always holds the block of `size` input bytes.
    static uint64_t bound(uint64_t size);

    // Encodes in[0..size) into out[0..capacity). Returns the bytes written,
    // or 0 when they do not fit in capacity (never with bound(size)); a
    // block always takes at least one byte.
    unsigned deflate(const unsigned char* in, unsigned size, bool last, unsigned char* out, unsigned capacity);

private:
    static const unsigned level_buffer_size;
    std::unique_ptr<isal_zstream> stream_;
    std::unique_ptr<unsigned char[]> level_buffer_;
};

// Decodes one flush block of raw DEFLATE data, the fastest way the machine
// has (igzip's decoder, whatever encoder wrote it).
// Thread safety: one decoder per thread.
class BlockInflater {
public:
    BlockInflater();
    ~BlockInflater();
    BlockInflater(const BlockInflater&) = delete;
    BlockInflater& operator=(const BlockInflater&) = delete;

    // True when in[0..in_size) decodes to exactly out_size bytes into out,
    // uses every input bit and ends at a clean block boundary (byte-aligned,
    // outside a last block). False for anything else: damaged data, a block
    // that is shorter or longer, one that ends the stream. out's contents are
    // then unspecified.
    bool inflate(const unsigned char* in, unsigned in_size, unsigned char* out, unsigned out_size);

private:
    std::unique_ptr<inflate_state> state_;
};

// Adler-32 as zlib computes it (adler32(check, data, size)), faster.
uint32_t block_adler32(uint32_t check, const unsigned char* data, uint64_t size);

}  // namespace zip
}  // namespace Zarn

#endif
