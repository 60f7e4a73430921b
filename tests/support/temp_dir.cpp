#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-files-XXXXXX").string();
    if (mkdtemp(&pattern[0]) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<unsigned char> read_whole_file(const std::string& path)
{
    // In one read: byte by byte, the unoptimised tests spent seconds on a
    // few MiB.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::vector<unsigned char> bytes(size_t(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

void write_whole_file(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    if (::getrlimit(RLIMIT_FSIZE, &before_) != 0)
        throw std::runtime_error("getrlimit failed");
    // The signal would end the process instead of failing the write.
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes < before_.rlim_max ? bytes : before_.rlim_max;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        std::signal(SIGXFSZ, handler_);
        throw std::runtime_error("setrlimit failed");
    }
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, handler_);
}

std::vector<unsigned char> sample_bytes(size_t count, unsigned seed)
{
    // A smooth 16-bit ramp with a little noise in the low bits: compresses
    // like measured data, neither trivially nor not at all.
    std::mt19937 rng(seed);
    std::vector<unsigned char> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        const unsigned sample = unsigned((i / 2) % 4096) * 8 + (rng() & 7);
        bytes[i] = (i & 1) ? uint8_t(sample >> 8) : uint8_t(sample);
    }
    return bytes;
}
