#ifndef BENCHMARKS_SUPPORT_STACK_DATA_H
#define BENCHMARKS_SUPPORT_STACK_DATA_H

// The stack the file benchmarks move: 512 x 512 x 128 uint16 (64 MiB),
// smooth structure plus 6 bits of noise with a fixed seed, and zlib's own
// stream of it at level 1 with a full flush every 256 KiB, the baseline
// a compressed segment is measured against.
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/ZStack.h"

namespace bench {

constexpr size_t total = size_t(512) * 512 * 128 * 2;
constexpr unsigned block = 262144;
constexpr unsigned piece = 4194304;
inline const std::vector<unsigned> sizes = {512, 512, 128};

inline const std::vector<unsigned char>& stack()
{
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> b(total);
        std::mt19937 rng(20);
        auto* s = reinterpret_cast<uint16_t*>(b.data());
        size_t i = 0;
        for (int z = 0; z < 128; ++z)
            for (int y = 0; y < 512; ++y)
                for (int x = 0; x < 512; ++x, ++i) {
                    const double smooth = 2000 + 1500 * std::sin(x * 0.02 + z * 0.1) * std::cos(y * 0.015);
                    s[i] = uint16_t(smooth + (rng() & 63));
                }
        return b;
    }();
    return bytes;
}

inline std::string path(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/zarn-bench-" + std::to_string(getpid()) + "-" + name;
}

inline ZPropstring wide(const std::string& p)
{
    return ZPropstring(p, ZPropstring::utf8);
}

// zlib's stream with a full flush at the end of every block, into memory.
inline std::vector<unsigned char> raw_deflate(const std::vector<unsigned char>& in)
{
    z_stream zs{};
    deflateInit(&zs, 1);
    std::vector<unsigned char> out(deflateBound(&zs, uLong(in.size())) + in.size() / block * 16 + 64);
    zs.next_out = out.data();
    zs.avail_out = unsigned(out.size());
    for (size_t at = 0; at < in.size(); at += block) {
        zs.next_in = const_cast<unsigned char*>(in.data() + at);
        zs.avail_in = block;
        deflate(&zs, Z_FULL_FLUSH);
    }
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

inline const std::vector<unsigned char>& compressed()
{
    static const std::vector<unsigned char> c = raw_deflate(stack());
    return c;
}

// Inflates the whole stream into out; false when it does not end there.
inline bool raw_inflate(const std::vector<unsigned char>& in, std::vector<unsigned char>& out)
{
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = const_cast<unsigned char*>(in.data());
    zs.avail_in = unsigned(in.size());
    zs.next_out = out.data();
    zs.avail_out = unsigned(out.size());
    const bool ok = inflate(&zs, Z_FINISH) == Z_STREAM_END;
    inflateEnd(&zs);
    return ok;
}

// The same samples in a stack of the library, made once.
inline const ZStackImp& in_memory_stack()
{
    static const ZStackImp* s = [] {
        auto* stack = new ZStackImp(0u);
        stack->create(sizes, ZARN_DT_UINT16);
        std::memcpy(stack->get_data_ptr(), bench::stack().data(), total);
        return stack;
    }();
    return *s;
}

}  // namespace bench

#endif
