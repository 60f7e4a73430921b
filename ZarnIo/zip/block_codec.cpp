// Level-1 flush blocks through igzip, and the block decoder beside it.
#include "ZarnIo/zip/block_codec.h"

#include <isa-l/igzip_lib.h>

#include <cstring>

namespace Zarn {
namespace zip {

const unsigned BlockDeflater::level_buffer_size = ISAL_DEF_LVL1_DEFAULT;

BlockDeflater::BlockDeflater() : stream_(new isal_zstream), level_buffer_(new unsigned char[level_buffer_size]) {}

BlockDeflater::~BlockDeflater() = default;

uint64_t BlockDeflater::bound(uint64_t size)
{
    // Incompressible input goes into stored blocks of at most 65,535 bytes
    // with 5 header bytes each; zlib's bound with room to spare covers them,
    // the block header and the closing empty block.
    return size + (size >> 12) + (size >> 14) + 1024;
}

unsigned BlockDeflater::deflate(const unsigned char* in, unsigned size, bool last, unsigned char* out,
                                unsigned capacity)
{
    if (size == 0 && last) {
        // The stream's end with nothing in it: one empty final block of
        // fixed codes, the 2 bytes zlib writes there too (igzip takes 5).
        if (capacity < 2)
            return 0;
        out[0] = 0x03;
        out[1] = 0x00;
        return 2;
    }
    isal_zstream& s = *stream_;
    // igzip keeps its match-finding tables from one call to the next, and
    // what they still hold changes which matches it takes: cleared, a block
    // gives the same bytes whichever encoder took which blocks before.
    std::memset(&s, 0, sizeof s);
    isal_deflate_stateless_init(&s);
    s.level = 1;
    // The encoder's own working memory: without it igzip takes memory that
    // is not this call's, and the bytes it makes then depend on what ran
    // before (elsewhere too). The window is the default 32 KiB that the zlib
    // header states.
    s.level_buf = level_buffer_.get();
    s.level_buf_size = level_buffer_size;
    s.gzip_flag = IGZIP_DEFLATE;
    s.flush = FULL_FLUSH;
    s.end_of_stream = last ? 1 : 0;
    s.next_in = const_cast<unsigned char*>(in);
    s.avail_in = size;
    s.next_out = out;
    s.avail_out = capacity;
    if (isal_deflate_stateless(&s) != COMP_OK || s.avail_in != 0)
        return 0;
    return s.total_out;
}

BlockInflater::BlockInflater() : state_(new inflate_state) {}

BlockInflater::~BlockInflater() = default;

bool BlockInflater::inflate(const unsigned char* in, unsigned in_size, unsigned char* out, unsigned out_size)
{
    inflate_state& s = *state_;
    isal_inflate_init(&s);
    s.crc_flag = ISAL_DEFLATE;
    s.next_in = const_cast<unsigned char*>(in);
    s.avail_in = in_size;
    s.next_out = out;
    s.avail_out = out_size;
    const int r = isal_inflate(&s);
    // Nothing held back (no bits, no partial header) and the final bit never
    // seen: the decoder stands before the next block header, or has just
    // found the input ended while looking for it. Then the next block (if
    // any) starts at in + in_size.
    const bool between_blocks = s.block_state == ISAL_BLOCK_NEW_HDR || s.block_state == ISAL_BLOCK_HDR;
    return r == ISAL_DECOMP_OK && between_blocks && s.avail_in == 0 && s.avail_out == 0 && s.read_in_length == 0 &&
           s.tmp_in_size == 0 && s.bfinal == 0 && s.tmp_out_valid == s.tmp_out_processed;
}

uint32_t block_adler32(uint32_t check, const unsigned char* data, uint64_t size)
{
    return isal_adler32(check, data, size);
}

}  // namespace zip
}  // namespace Zarn
