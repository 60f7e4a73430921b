// The level-1 block encoder makes zlib streams that zlib reads back, with a
// clean raw restart at every block; the block decoder reads blocks of either
// encoder exactly and refuses every block that does not end where it must.
#include <zlib.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ZarnIo/zip/block_codec.h"
#include "ZarnIo/zip/inflater.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Zarn::zip::BlockDeflater;
using Zarn::zip::BlockInflater;

enum class Kind { counts, noise, zeros };

// Photon counts (16-bit Poisson samples), incompressible bytes, or zeros.
Bytes sample(Kind kind, size_t size, unsigned seed)
{
    Bytes out(size);
    std::mt19937 rng(seed);
    std::poisson_distribution<unsigned> counts(20);
    for (size_t i = 0; i < size; i += 2) {
        const unsigned v = kind == Kind::counts ? counts(rng) : kind == Kind::noise ? unsigned(rng()) : 0;
        out[i] = uint8_t(v);
        if (i + 1 < size)
            out[i + 1] = uint8_t(v >> 8);
    }
    return out;
}

struct Stream {
    Bytes bytes;
    std::vector<size_t> starts;  // compressed offset of every block
};

// The blocks behind zlib's header, closed with the Adler-32 check: the form
// a compressed segment has.
Stream level1_stream(const Bytes& data, size_t block)
{
    Stream s;
    s.bytes.resize(2);
    Zarn::zip::zlib_header(1, s.bytes.data());
    BlockDeflater encoder;
    // Every whole block ends in a full flush; the rest (maybe nothing) ends
    // the stream, as a segment writer does it.
    for (size_t at = 0; at <= data.size(); at += block) {
        const bool last = data.size() - at < block;
        const size_t n = last ? data.size() - at : block;
        Bytes out(BlockDeflater::bound(n));
        const unsigned made = encoder.deflate(data.data() + at, unsigned(n), last, out.data(), unsigned(out.size()));
        EXPECT_GT(made, 0u);
        s.starts.push_back(s.bytes.size());
        s.bytes.insert(s.bytes.end(), out.begin(), out.begin() + made);
        if (last)
            break;
    }
    const uLong check = adler32(1, data.data(), uInt(data.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        s.bytes.push_back(uint8_t(check >> shift));
    return s;
}

Bytes zlib_inflate(const Bytes& stream, size_t size)
{
    Bytes out(size + 1);
    uLongf got = uLongf(out.size());
    EXPECT_EQ(uncompress(out.data(), &got, stream.data(), uLong(stream.size())), Z_OK);
    out.resize(got);
    return out;
}

struct Case {
    Kind kind;
    size_t size;
    size_t block;
};

const Case cases[] = {
    {Kind::counts, 0, 4},           {Kind::counts, 1, 4},
    {Kind::counts, 4001, 4},        {Kind::counts, 100000, 1000},
    {Kind::counts, 262144 * 3, 262144}, {Kind::counts, 262144 * 3 + 77, 262144},
    {Kind::noise, 300000, 65536},   {Kind::noise, 70000, 70000},
    {Kind::zeros, 1 << 20, 65536},  {Kind::zeros, 5, 100},
};

TEST(BlockCodec, StreamsInflateWithZlibAndRestartAtEveryBlock)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " block " << c.block);
        const Bytes data = sample(c.kind, c.size, unsigned(c.size));
        const Stream s = level1_stream(data, c.block);
        EXPECT_EQ(zlib_inflate(s.bytes, data.size()), data);
        // A raw zlib decoder started at each block gives that block and
        // stops on a clean boundary at the next block's start.
        for (size_t k = 0; k + 1 < s.starts.size(); ++k) {
            z_stream zs{};
            ASSERT_EQ(inflateInit2(&zs, -MAX_WBITS), Z_OK);
            Bytes out(c.block + 1);
            zs.next_in = const_cast<unsigned char*>(s.bytes.data() + s.starts[k]);
            zs.avail_in = unsigned(s.starts[k + 1] - s.starts[k]);
            zs.next_out = out.data();
            zs.avail_out = unsigned(out.size());
            EXPECT_EQ(inflate(&zs, Z_SYNC_FLUSH), Z_OK);
            EXPECT_EQ(zs.avail_in, 0u);
            EXPECT_EQ(zs.data_type, 128) << "block " << k << " does not end on a clean boundary";
            out.resize(out.size() - zs.avail_out);
            EXPECT_TRUE(out == Bytes(data.begin() + long(k * c.block), data.begin() + long((k + 1) * c.block)))
                << "block " << k;
            inflateEnd(&zs);
        }
    }
}

TEST(BlockCodec, AnEmptyLastBlockIsZlibsTwoBytes)
{
    BlockDeflater encoder;
    unsigned char out[8] = {};
    ASSERT_EQ(encoder.deflate(nullptr, 0, true, out, sizeof out), 2u);
    EXPECT_EQ(out[0], 0x03);
    EXPECT_EQ(out[1], 0x00);
    EXPECT_EQ(encoder.deflate(nullptr, 0, true, out, 1), 0u);
}

TEST(BlockCodec, TooLittleRoomIsRefusedNotOverrun)
{
    const Bytes data = sample(Kind::noise, 100000, 3);
    BlockDeflater encoder;
    Bytes out(BlockDeflater::bound(data.size()));
    const unsigned made = encoder.deflate(data.data(), unsigned(data.size()), false, out.data(), unsigned(out.size()));
    ASSERT_GT(made, data.size());  // stored: larger than the input
    Bytes tight(made - 1);
    EXPECT_EQ(encoder.deflate(data.data(), unsigned(data.size()), false, tight.data(), unsigned(tight.size())), 0u);
    // The encoder is not spoilt by the refusal.
    EXPECT_EQ(encoder.deflate(data.data(), unsigned(data.size()), false, out.data(), unsigned(out.size())), made);
}

// Full-flush blocks of zlib at a level, with their compressed offsets.
Stream zlib_blocks(const Bytes& data, int level, size_t block)
{
    Stream s;
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, level), Z_OK);
    s.bytes.resize(compressBound(uLong(data.size())) + 64 * (data.size() / block + 2));
    zs.next_out = s.bytes.data();
    zs.avail_out = unsigned(s.bytes.size());
    for (size_t at = 0; at < data.size(); at += block) {
        zs.next_in = const_cast<unsigned char*>(data.data() + at);
        zs.avail_in = unsigned(std::min(block, data.size() - at));
        s.starts.push_back(zs.total_out);
        EXPECT_EQ(deflate(&zs, Z_FULL_FLUSH), Z_OK);
    }
    s.starts.push_back(zs.total_out);
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    s.bytes.resize(zs.total_out);
    deflateEnd(&zs);
    return s;
}

TEST(BlockCodec, DecoderReadsBlocksOfEitherEncoderExactly)
{
    const size_t block = 65536;
    const Bytes data = sample(Kind::counts, block * 4, 7);
    std::vector<Stream> streams = {level1_stream(data, block)};
    for (int level : {1, 6, 9})
        streams.push_back(zlib_blocks(data, level, block));
    BlockInflater decoder;
    for (const Stream& s : streams) {
        // The zlib streams' first block starts behind the header.
        const size_t first = s.starts[0] == 0 ? 2 : s.starts[0];
        for (size_t k = 0; k < 3; ++k) {
            const size_t from = k == 0 ? first : s.starts[k];
            Bytes out(block);
            EXPECT_TRUE(decoder.inflate(s.bytes.data() + from, unsigned(s.starts[k + 1] - from), out.data(),
                                        unsigned(block)));
            EXPECT_TRUE(out == Bytes(data.begin() + long(k * block), data.begin() + long((k + 1) * block)));
        }
    }
}

TEST(BlockCodec, DecoderRefusesBlocksThatDoNotEndWhereTheyMust)
{
    const size_t block = 65536;
    const Bytes data = sample(Kind::counts, block * 3 + 10, 9);
    const Stream s = level1_stream(data, block);
    const unsigned char* second = s.bytes.data() + s.starts[1];
    const unsigned size = unsigned(s.starts[2] - s.starts[1]);
    Bytes out(block + 1);
    BlockInflater decoder;
    struct Bad {
        const char* what;
        const unsigned char* in;
        unsigned in_size;
        unsigned out_size;
    };
    const Bad bad[] = {
        {"output one byte short", second, size, unsigned(block - 1)},
        {"output one byte long", second, size, unsigned(block + 1)},
        {"input cut short", second, size - 1, unsigned(block)},
        {"input running into the next block", second, size + 1, unsigned(block)},
        {"the stream's last block", s.bytes.data() + s.starts.back(),
         unsigned(s.bytes.size() - 4 - s.starts.back()), 10},
        {"two blocks at once", second, unsigned(s.starts[3] - s.starts[1]), unsigned(block)},
    };
    for (const Bad& b : bad)
        EXPECT_FALSE(decoder.inflate(b.in, b.in_size, out.data(), b.out_size)) << b.what;
    // Damaged bytes never reach outside the buffers (the sanitizers watch).
    std::mt19937 rng(5);
    for (int i = 0; i < 200; ++i) {
        Bytes damaged(second, second + size);
        damaged[rng() % size] ^= uint8_t(1u << (rng() % 8));
        decoder.inflate(damaged.data(), size, out.data(), unsigned(block));
    }
    // And the decoder still works after all that.
    EXPECT_TRUE(decoder.inflate(second, size, out.data(), unsigned(block)));
}

TEST(BlockCodec, ChecksumEqualsZlibs)
{
    const Bytes data = sample(Kind::noise, 1 << 20, 11);
    for (size_t size : {size_t(0), size_t(1), size_t(15), size_t(5552), size_t(5553), size_t(65536), data.size()})
        for (uint32_t start : {1u, 0x12345678u, 0xFFF0FFF0u}) {
            const uint32_t check = uint32_t(start % 65521 | (start >> 16) % 65521 << 16);
            EXPECT_EQ(Zarn::zip::block_adler32(check, data.data(), size),
                      uint32_t(adler32(check, data.data(), uInt(size))))
                << size;
        }
}

}  // namespace
