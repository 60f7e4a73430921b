#ifndef TESTS_ZIP_SUPPORT_SEGMENT_SUPPORT_H
#define TESTS_ZIP_SUPPORT_SEGMENT_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// Sets the process's compression workers for a scope (1: serial).
class WorkerSetting {
public:
    explicit WorkerSetting(unsigned workers);
    ~WorkerSetting();
    WorkerSetting(const WorkerSetting&) = delete;
    WorkerSetting& operator=(const WorkerSetting&) = delete;
};

// A segment as written into a file behind `offset` bytes of other data.
struct WrittenSegment {
    Bytes file;                  // the whole file
    uint64_t begin = 0;          // what init_w returned
    uint64_t length = 0;         // what write_end returned
    std::vector<uint64_t> table;
    uint64_t block_size = 0;
    Bytes segment() const { return Bytes(file.begin() + long(begin), file.begin() + long(begin + length)); }
};

struct WriteSettings {
    int level = 1;
    uint64_t block_size = 0;
    unsigned chunk_size = 4194304;
    unsigned workers = 1;
    uint64_t offset = 0;
    // Sizes of the write calls, repeated until the data is used up; empty:
    // one call.
    std::vector<size_t> splits;
};

WrittenSegment write_segment(const std::string& path, const Bytes& data, const WriteSettings& settings);

// One step of a read script and what it gave.
struct SegmentOp {
    enum Kind { seek, read } kind;
    uint64_t value;  // target or count
};

struct OpResult {
    std::string error;  // message and code, empty on success
    Bytes bytes;        // read bytes on success
    uint64_t tell = 0;
    bool operator==(const OpResult& o) const { return error == o.error && bytes == o.bytes && tell == o.tell; }
};

struct ReadSettings {
    int level = 1;
    uint64_t begin = 0;
    uint64_t length = 0;
    unsigned maximum_size = 0xFFFFFFFFu;
    uint64_t block_size = 0;
    std::vector<uint64_t> table;
    unsigned chunk_size = 4194304;
    unsigned workers = 1;
};

// Settings that read the written segment at the level: its place, length
// and flush table.
ReadSettings settings_for(const WrittenSegment& w, int level);

// Runs the script over the segment in the file; a failing step is recorded
// and the script goes on, as a caller that retries would.
std::vector<OpResult> run_script(const std::string& path, const ReadSettings& settings,
                                 const std::vector<SegmentOp>& script);

#endif
