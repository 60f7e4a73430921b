// The segment reader over arbitrary bytes, with a flush table and a script
// of seeks and reads from the input: it must give clear errors, never crash
// or hang, and the serial and the parallel path must give the same bytes,
// the same errors and the same positions.
//
// Input: level byte (0: stored, else 1..9), block size (2 bytes), maximum
// size selector, entry count and entries (2 bytes each), op count and ops
// (a byte: even seek, odd read; 2 bytes of value), chunk size selector,
// then the segment's bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ZarnIo/ZFile.h"
#include "ZarnIo/ZZippedSegment.h"
#include "ZarnIo/ZarnError.h"
#include "ZarnIo/zip/zip_pool.h"

namespace {

struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t u8() { return n ? (--n, *p++) : 0; }
    unsigned u16() { return unsigned(u8()) | unsigned(u8()) << 8; }
};

struct Op {
    bool seek;
    unsigned value;
};

struct Result {
    std::string error;
    std::vector<uint8_t> bytes;
    uint64_t tell;
    bool operator==(const Result& o) const { return error == o.error && bytes == o.bytes && tell == o.tell; }
};

struct Setup {
    int level;
    uint64_t block;
    unsigned maximum;
    std::vector<uint64_t> table;
    std::vector<Op> ops;
    unsigned chunk;
};

std::vector<Result> run(int fd, size_t length, const Setup& s, unsigned workers)
{
    Zarn::zip::set_zip_workers(workers);
    std::vector<Result> results;
    ZFile file;
    file.attach(fd, ZFile::read_mode);
    file.set_chunk_size(s.chunk);
    ZZippedSegment seg;
    auto attempt = [&](Result& r, auto&& step) {
        try {
            step();
        } catch (const ZarnError& e) {
            r.error = e.get_msg() + std::to_string(e.get_id());
            r.bytes.clear();
        }
        r.tell = seg.tell();
    };
    Result setup{};
    attempt(setup, [&] {
        seg.init_r(file, s.level, 0, length, s.maximum);
        if (s.block > 0 || !s.table.empty())
            seg.set_flush_positions(s.table, s.block);
    });
    results.push_back(setup);
    if (setup.error.empty()) {
        for (const Op& op : s.ops) {
            Result r{};
            attempt(r, [&] {
                if (op.seek) {
                    seg.seek(op.value);
                } else {
                    r.bytes.resize(op.value);
                    seg.read(r.bytes.data(), op.value);
                }
            });
            results.push_back(r);
        }
    }
    file.detach();
    return results;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    Setup s;
    const uint8_t level = in.u8();
    s.level = level == 0 ? 0 : 1 + level % 9;
    s.block = in.u16();
    const uint8_t max = in.u8();
    s.maximum = max == 0 ? 0xFFFFFFFFu : unsigned(max) * 256;
    const unsigned entries = in.u8() % 65;
    for (unsigned i = 0; i < entries; ++i)
        s.table.push_back(in.u16());
    const unsigned ops = in.u8() % 17;
    for (unsigned i = 0; i < ops; ++i) {
        const uint8_t kind = in.u8();
        s.ops.push_back({kind % 2 == 0, in.u16() + (kind >= 128 ? 65536u : 0u)});
    }
    const uint8_t chunk = in.u8();
    s.chunk = chunk == 0 ? 4194304 : 16 + unsigned(chunk) * 64;

    // The segment lives in a memory file, as a file on disk would.
    const int fd = memfd_create("segment", MFD_CLOEXEC);
    if (fd < 0)
        abort();
    if (in.n > 0 && write(fd, in.p, in.n) != ssize_t(in.n))
        abort();
    const std::vector<Result> serial = run(fd, in.n, s, 1);
    const std::vector<Result> parallel = run(fd, in.n, s, 4);
    close(fd);
    Zarn::zip::set_zip_workers(0);
    if (!(serial == parallel)) {
        for (size_t i = 0; i < std::min(serial.size(), parallel.size()); ++i)
            if (!(serial[i] == parallel[i]))
                std::fprintf(stderr, "step %zu: serial \"%s\" %zu bytes at %llu, parallel \"%s\" %zu bytes at %llu\n",
                             i, serial[i].error.c_str(), serial[i].bytes.size(), (unsigned long long)serial[i].tell,
                             parallel[i].error.c_str(), parallel[i].bytes.size(),
                             (unsigned long long)parallel[i].tell);
        abort();
    }
    return 0;
}
