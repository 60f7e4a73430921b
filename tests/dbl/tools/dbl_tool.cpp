// Drives the ".dbl" functions for the model tests; prints JSON with bytes
// as hex, so nothing is rounded on the way.
//
//   dbl_tool read PATH WORD
//       zarn_dbl_read with the request word; a caller's buffer (words 170
//       to 172) is twice the file's sample area. Prints the result, the
//       extents it returned (null when it returned none), the lengths'
//       bit patterns, whether the word became the buffer's address, and the
//       buffer's samples (the result says floats or doubles).
//   dbl_tool write PATH PRECISION INPUT
//       zarn_dbl_write from INPUT: four little-endian int32 extents, four
//       float lengths, then the samples as the precision takes them.
//       Prints the result.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZarnIo/ZarnDbl.h"

namespace {

std::string hex(const void* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        out += digits[b[i] >> 4];
        out += digits[b[i] & 15];
    }
    return out;
}

int read(const char* path, std::intptr_t word)
{
    int extents[4] = {-1, -1, -1, -1};
    float lengths[4];
    std::intptr_t header = 160;
    const int kind = zarn_dbl_read(path, extents, lengths, &header);
    size_t count = 0;
    if (kind > 0) {
        count = 1;
        for (int e : extents)
            count *= size_t(e);
    }
    const bool caller = word == 170 || word == 171 || word == 172;
    std::vector<double> buffer(count + 1);  // room for the area widened
    int returned[4] = {-1, -1, -1, -1};
    std::intptr_t request = word;
    const int result = zarn_dbl_read(path, caller ? reinterpret_cast<int*>(buffer.data()) : returned,
                                     lengths, &request);
    const void* samples = reinterpret_cast<const void*>(request);
    const bool header_only = word == 160 || word == 173;
    const bool replaced = result != 0 && !header_only;
    std::printf("{\"result\": %d, \"extents\": ", result);
    if (caller || result == 0)
        std::printf("null");
    else
        std::printf("[%d, %d, %d, %d]", returned[0], returned[1], returned[2], returned[3]);
    std::printf(", \"lengths\": \"%s\", \"replaced\": %s, \"caller\": %s, \"samples\": \"%s\"}\n",
                result != 0 ? hex(lengths, 16).c_str() : "", replaced ? "true" : "false",
                replaced && samples == buffer.data() ? "true" : "false",
                replaced ? hex(samples, count * (result == 1 ? 8 : 4)).c_str() : "");
    if (replaced && !caller)
        std::free(const_cast<void*>(samples));
    return 0;
}

int write(const char* path, int precision, const char* input)
{
    std::FILE* f = std::fopen(input, "rb");
    if (f == nullptr)
        return 2;
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    if (bytes.size() < 32)
        return 2;
    int extents[4];
    float lengths[4];
    std::memcpy(extents, bytes.data(), 16);
    std::memcpy(lengths, bytes.data() + 16, 16);
    // Samples at an 8-byte boundary, as a caller's doubles would be.
    std::vector<double> samples((bytes.size() - 32 + 7) / 8);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data() + 32, bytes.size() - 32);
    const int result = zarn_dbl_write(path, extents, lengths, samples.data(), precision);
    std::printf("{\"result\": %d}\n", result);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "read")
        return read(argv[2], std::intptr_t(std::strtoll(argv[3], nullptr, 10)));
    if (argc == 5 && std::string(argv[1]) == "write")
        return write(argv[2], std::atoi(argv[3]), argv[4]);
    std::fprintf(stderr, "usage: dbl_tool read PATH WORD | write PATH PRECISION INPUT\n");
    return 2;
}
