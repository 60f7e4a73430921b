// One core's speed on flush blocks: 256 blocks of 256 KiB of 16-bit photon
// counts (Poisson, mean 20, fixed seed), each deflated on its own ending in a
// full flush, by zlib at level 1 and by the level-1 block encoder; and each
// block inflated from memory by zlib's raw decoder and by the block decoder.
// block_codec.py runs this program and prints the speeds and ratios.
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "ZarnIo/zip/block_codec.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Zarn::zip::BlockDeflater;
using Zarn::zip::BlockInflater;

// An even block size keeps the two bytes of a sample in one block. The product of the two
// constants, 67,108,864 bytes, fits the 32-bit uInt that adler32 takes.
constexpr size_t block = 262144;
constexpr size_t blocks = 256;

const Bytes& counts()
{
    // Built on the first call and kept; main makes that call before the benchmarks run, so drawing
    // the random numbers is not timed.
    static const Bytes bytes = [] {
        Bytes b(block * blocks);
        std::mt19937 rng(20);
        std::poisson_distribution<unsigned> poisson(20);
        for (size_t i = 0; i < b.size(); i += 2) {
            const unsigned v = poisson(rng);
            // Low byte first whatever the host's byte order: a count of 20 is stored as 20, 0.
            // With mean 20 the high byte is nearly always 0.
            b[i] = uint8_t(v);
            b[i + 1] = uint8_t(v >> 8);
        }
        return b;
    }();
    return bytes;
}

// The blocks' compressed bytes, each in a buffer sized once, so that the
// figures time the codec.
struct Blocks {
    // Buffers keep their full length; only the first sizes[k] bytes of buffers[k] are compressed
    // data. zlib_blocks fills the same buffers, so they must be large enough for either encoder.
    std::vector<Bytes> buffers = std::vector<Bytes>(blocks, Bytes(BlockDeflater::bound(block) + 1024));
    std::vector<unsigned> sizes = std::vector<unsigned>(blocks);
};

void zlib_blocks(Blocks& out)
{
    z_stream zs{};
    // Negative window bits give raw deflate, with no zlib header or checksum, which is the form
    // the raw decoder in BM_ZlibInflate expects.
    deflateInit2(&zs, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    for (size_t k = 0; k < blocks; ++k) {
        // Drops the previous block's history but keeps the allocations, so no block refers back to
        // another and each can be inflated alone.
        deflateReset(&zs);
        zs.next_in = const_cast<unsigned char*>(counts().data() + k * block);
        zs.avail_in = block;
        zs.next_out = out.buffers[k].data();
        zs.avail_out = unsigned(out.buffers[k].size());
        // A full flush ends on a byte boundary without marking a final deflate block, so a decoder
        // sees no end of stream here.
        deflate(&zs, Z_FULL_FLUSH);
        out.sizes[k] = unsigned(out.buffers[k].size() - zs.avail_out);
    }
    deflateEnd(&zs);
}

void fast_blocks(Blocks& out)
{
    BlockDeflater encoder;
    for (size_t k = 0; k < blocks; ++k)
        out.sizes[k] = encoder.deflate(counts().data() + k * block, block, false, out.buffers[k].data(),
                                       unsigned(out.buffers[k].size()));
}

Blocks blocks_of(bool fast)
{
    Blocks out;
    // Both branches return void; the conditional only picks which encoder fills the buffers.
    fast ? fast_blocks(out) : zlib_blocks(out);
    return out;
}

size_t total_size(const Blocks& b)
{
    size_t n = 0;
    for (unsigned x : b.sizes)
        n += x;
    return n;
}

void finish(benchmark::State& state, size_t compressed)
{
    // Speed counts uncompressed bytes in both directions, so deflate and inflate figures compare
    // directly. The ratio is compressed over uncompressed: 16 MiB from 64 MiB gives 0.25.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block * blocks));
    state.counters["ratio"] = double(compressed) / double(block * blocks);
}

void BM_ZlibDeflate(benchmark::State& state)
{
    // Allocated once outside the loop and overwritten by each pass; the total taken afterwards
    // describes the last pass.
    Blocks out;
    for (auto _ : state)
        zlib_blocks(out);
    finish(state, total_size(out));
}

void BM_FastDeflate(benchmark::State& state)
{
    Blocks out;
    for (auto _ : state)
        fast_blocks(out);
    finish(state, total_size(out));
}

void BM_ZlibInflate(benchmark::State& state, bool of_fast)
{
    // The input is compressed before the loop, so only decoding is timed.
    const Blocks in = blocks_of(of_fast);
    Bytes out(block);
    z_stream zs{};
    inflateInit2(&zs, -MAX_WBITS);
    for (auto _ : state)
        for (size_t k = 0; k < blocks; ++k) {
            inflateReset(&zs);
            zs.next_in = const_cast<unsigned char*>(in.buffers[k].data());
            zs.avail_in = in.sizes[k];
            zs.next_out = out.data();
            zs.avail_out = block;
            // Success is Z_OK, not Z_STREAM_END, because the block ends in a flush. An avail_out
            // of 0 shows that all 262,144 bytes were produced.
            if (inflate(&zs, Z_SYNC_FLUSH) != Z_OK || zs.avail_out != 0)
                state.SkipWithError("zlib inflate");
        }
    inflateEnd(&zs);
    finish(state, total_size(in));
}

void BM_FastInflate(benchmark::State& state, bool of_fast)
{
    const Blocks in = blocks_of(of_fast);
    Bytes out(block);
    BlockInflater decoder;
    for (auto _ : state)
        for (size_t k = 0; k < blocks; ++k)
            if (!decoder.inflate(in.buffers[k].data(), in.sizes[k], out.data(), block))
                state.SkipWithError("block inflate");
    finish(state, total_size(in));
}

void BM_ZlibAdler(benchmark::State& state)
{
    // 1 is the starting value of a new Adler-32 sum.
    for (auto _ : state)
        benchmark::DoNotOptimize(adler32(1, counts().data(), uInt(counts().size())));
    // Nothing is compressed here, so the ratio counter reads 0.
    finish(state, 0);
}

void BM_FastAdler(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Zarn::zip::block_adler32(1, counts().data(), counts().size()));
    finish(state, 0);
}

}  // namespace

BENCHMARK(BM_ZlibDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastDeflate)->Unit(benchmark::kMillisecond);
// The flag picks the encoder whose blocks are decoded, so each decoder is timed on the output of
// both encoders.
BENCHMARK_CAPTURE(BM_ZlibInflate, zlib_blocks, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FastInflate, zlib_blocks, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZlibInflate, fast_blocks, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FastInflate, fast_blocks, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibAdler)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastAdler)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::DoNotOptimize(counts().data());
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever is left is unknown and ends the run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
