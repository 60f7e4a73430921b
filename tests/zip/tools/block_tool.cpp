// Writes its standard input as a zlib stream of level-1 flush blocks, as a
// compressed segment holds them, for the Python tests.
//
//   block_tool BLOCK FILE < data
//     writes the stream to FILE and prints the compressed offset of every
//     block after the first on one line.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <vector>

#include "ZarnIo/zip/block_codec.h"
#include "ZarnIo/zip/inflater.h"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const size_t block = std::strtoull(argv[1], nullptr, 10);
    if (block == 0)
        return 2;
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::vector<unsigned char> stream(2);
    Zarn::zip::zlib_header(1, stream.data());
    Zarn::zip::BlockDeflater encoder;
    for (size_t at = 0;; at += block) {
        const bool last = data.size() - at < block;
        const size_t n = last ? data.size() - at : block;
        std::vector<unsigned char> out(Zarn::zip::BlockDeflater::bound(n));
        const unsigned made = encoder.deflate(data.data() + at, unsigned(n), last, out.data(), unsigned(out.size()));
        if (made == 0)
            return 1;
        if (at > 0)
            std::printf("%zu ", stream.size());
        stream.insert(stream.end(), out.begin(), out.begin() + made);
        if (last)
            break;
    }
    const uint32_t check = Zarn::zip::block_adler32(1, data.data(), data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back(uint8_t(check >> shift));
    std::printf("\n");
    FILE* f = std::fopen(argv[2], "wb");
    if (f == nullptr || std::fwrite(stream.data(), 1, stream.size(), f) != stream.size() || std::fclose(f) != 0)
        return 1;
    return 0;
}
