// The segment decoder answers every call exactly as zlib's own inflate on a
// zlib stream: same results, same bytes taken and given, call after call,
// over good, damaged, truncated and lengthened streams fed in random pieces,
// also when it is cut at block boundaries and resumed.
#include <zlib.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ZarnIo/zip/inflater.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Zarn::zip::BoundaryWatch;
using Zarn::zip::Inflater;

// With block 0 the data goes through one deflate call. Otherwise each block but the last ends in a
// full flush, which byte-aligns the stream and forgets the history: 5000 bytes with block 3000
// give 3000 flushed, then 2000 finished. Empty data still passes once through the loop, so it
// yields a complete stream.
Bytes zlib_stream(const Bytes& data, int level, size_t block)
{
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, level), Z_OK);
    // Each flush adds bytes that compressBound does not count, hence 64 spare ones per block. The
    // single Z_FINISH call can return Z_STREAM_END only if all remaining output fits.
    Bytes out(compressBound(uLong(data.size())) + 64 * (data.size() / (block ? block : 1) + 1) + 64);
    zs.next_out = out.data();
    zs.avail_out = unsigned(out.size());
    size_t at = 0;
    do {
        const size_t n = block ? std::min(block, data.size() - at) : data.size() - at;
        zs.next_in = const_cast<unsigned char*>(data.data() + at);
        zs.avail_in = unsigned(n);
        at += n;
        // at already includes this piece, so the last piece is finished rather than flushed.
        const int flush = at == data.size() ? Z_FINISH : Z_FULL_FLUSH;
        EXPECT_EQ(deflate(&zs, flush), flush == Z_FINISH ? Z_STREAM_END : Z_OK);
    } while (at < data.size());
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Ends a call at every clean boundary it is offered, with some probability.
struct RandomStops final : BoundaryWatch {
    explicit RandomStops(unsigned seed) : rng(seed) {}
    bool stop_at(uint64_t, uint64_t) override { return rng() % 3 == 0; }
    std::mt19937 rng;
};

// The counts are for one call, not running totals, so a mismatch shows at the call where it
// arises.
struct Step {
    int result;
    unsigned used;
    unsigned made;
};

// Feeds both decoders the same pieces and compares every call.
void compare_on(const Bytes& stream, unsigned seed, bool with_stops)
{
    std::mt19937 rng(seed);
    z_stream ref{};
    ASSERT_EQ(inflateInit(&ref), Z_OK);
    Inflater ours;
    ASSERT_EQ(ours.init(), Z_OK);
    ASSERT_EQ(ours.restart(true), Z_OK);
    // The stops draw from their own generator, so they do not shift the piece sizes drawn from
    // rng.
    RandomStops stops(seed);

    size_t at_ref = 0, at_ours = 0;
    Bytes out_ref, out_ours;
    for (int call = 0; call < 400; ++call) {
        // Either piece can be 0, so calls without input or without output space are compared too.
        // The loop also keeps calling after the stream has ended or failed.
        const unsigned in_piece = unsigned(rng() % 300);
        const unsigned out_piece = unsigned(rng() % 2000);
        // zlib's side.
        Bytes buf_ref(out_piece + 1);
        ref.next_in = const_cast<unsigned char*>(stream.data() + at_ref);
        ref.avail_in = unsigned(std::min<size_t>(in_piece, stream.size() - at_ref));
        const unsigned in_ref = ref.avail_in;
        // The one extra byte in the buffer keeps this pointer non-null when out_piece is 0; zlib
        // rejects a null next_out as a stream error.
        ref.next_out = buf_ref.data();
        ref.avail_out = out_piece;
        const int r_ref = inflate(&ref, Z_SYNC_FLUSH);
        const Step s_ref{r_ref, in_ref - ref.avail_in, out_piece - ref.avail_out};
        at_ref += s_ref.used;
        out_ref.insert(out_ref.end(), buf_ref.begin(), buf_ref.begin() + s_ref.made);

        // Ours: one call, continued after every early stop.
        Bytes buf_ours(out_piece + 1);
        const unsigned char* next_in = stream.data() + at_ours;
        unsigned avail_in = unsigned(std::min<size_t>(in_piece, stream.size() - at_ours));
        const unsigned in_ours = avail_in;
        unsigned char* next_out = buf_ours.data();
        unsigned avail_out = out_piece;
        bool carry = false;
        int r;
        // run moves the pointers and counts it is given, so a continued call takes up where the
        // stop left it. If 200 bytes are offered and a stop comes after 120, the next run gets the
        // other 80 and used is still 200. Only the last result is compared.
        while ((r = ours.run(next_in, avail_in, next_out, avail_out, with_stops ? &stops : nullptr, carry)) ==
               Inflater::stopped)
            carry = true;
        const Step s_ours{r, in_ours - avail_in, out_piece - avail_out};
        at_ours += s_ours.used;
        out_ours.insert(out_ours.end(), buf_ours.begin(), buf_ours.begin() + s_ours.made);

        ASSERT_EQ(s_ours.result, s_ref.result) << "call " << call;
        ASSERT_EQ(s_ours.used, s_ref.used) << "call " << call;
        ASSERT_EQ(s_ours.made, s_ref.made) << "call " << call;
    }
    EXPECT_EQ(out_ours, out_ref);
    if (ref.adler != 0 && out_ref.size() > 0) {
        // The check is compared with an Adler-32, started at 1, over the bytes actually given out,
        // so it must hold for damaged streams as well.
        EXPECT_EQ(ours.check(), uint32_t(adler32(1, out_ref.data(), uInt(out_ref.size()))));
    }
    inflateEnd(&ref);
}

TEST(Inflater, AnswersAsZlibOnGoodAndDamagedStreams)
{
    std::mt19937 rng(12345);
    for (int round = 0; round < 60; ++round) {
        const size_t size = rng() % 20000;
        const Bytes data = sample_bytes(size, unsigned(round));
        const int level = 1 + int(rng() % 9);
        const size_t block = (rng() % 2) ? 1 + rng() % 3000 : 0;
        Bytes stream = zlib_stream(data, level, block);
        const int damage = int(rng() % 8);
        switch (damage) {
        case 0:
            break;  // good
        case 1:     // a byte anywhere
            // The mask is 1 to 255, never 0, so the byte really changes.
            stream[rng() % stream.size()] ^= uint8_t(1 + rng() % 255);
            break;
        case 2:  // the check
            stream[stream.size() - 1 - rng() % 4] ^= 0x10;
            break;
        case 3:  // cut anywhere
            // At least one byte is lost, and the stream may become empty.
            stream.resize(rng() % stream.size());
            break;
        case 4:  // cut in the check
            stream.resize(stream.size() - 1 - rng() % 4);
            break;
        case 5:  // bytes after the end
            stream.insert(stream.end(), 1 + rng() % 9, uint8_t(rng()));
            break;
        case 6:  // the header
            stream[rng() % 2] = uint8_t(rng());
            break;
        case 7:  // a preset dictionary asked for
            stream[1] |= 0x20;
            // The two header bytes, read as a big-endian number, must be a multiple of 31, or the
            // header itself would be refused before the dictionary is asked for. From 0x78 0x9C
            // the flag makes 0xBC; 30908 leaves 1, so the byte becomes 0xBB.
            stream[1] = uint8_t(stream[1] - ((stream[0] * 256 + stream[1]) % 31));
            break;
        }
        SCOPED_TRACE("round " + std::to_string(round) + " damage " + std::to_string(damage));
        compare_on(stream, unsigned(round), false);
        compare_on(stream, unsigned(round) + 1000, true);
    }
}

// The second header byte depends on the level, for example 0x01 at level 1 and 0x9C at level 6, so
// each level is tried; the data does not affect it.
TEST(Inflater, HeaderBytesMatchDeflate)
{
    for (int level = 1; level <= 9; ++level) {
        const Bytes stream = zlib_stream(Bytes{1, 2, 3}, level, 0);
        unsigned char header[2];
        Zarn::zip::zlib_header(level, header);
        EXPECT_EQ(header[0], stream[0]) << level;
        EXPECT_EQ(header[1], stream[1]) << level;
    }
}

}  // namespace
