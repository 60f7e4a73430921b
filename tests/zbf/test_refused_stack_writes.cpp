// A compressed stack whose samples the file refuses part way (a file-size
// limit, as a full disk would) is never completed over the gap: repeating
// the refused write fails, and the file opens with the stacks completed
// before it, each reading back what was written.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZarnError.h"
#include "tests/stack/support/zarn_failure.h"
#include "tests/support/temp_dir.h"
#include "tests/zbf/support/zbf_support.h"
#include "tests/zip/support/segment_support.h"

namespace {

const std::vector<unsigned> first_sizes = {64, 64};

// Noise: the compressed data is as large as the samples, so that even the
// serial stream puts output down during one large write.
Bytes noise(size_t count, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes bytes(count);
    for (auto& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

struct Stacks {
    // sizes: of the large uint8 stack, three axes; written in calls of
    // call_size bytes through a file of the chunk size.
    Stacks(std::vector<unsigned> sizes, unsigned call_size, unsigned chunk_size)
        : large_sizes(std::move(sizes)), large(noise(size_t(large_sizes[0]) * large_sizes[1] * large_sizes[2], 2)),
          call_size(call_size), chunk_size(chunk_size)
    {
    }
    Bytes first = sample_bytes(64 * 64, 1);
    std::vector<unsigned> large_sizes;
    Bytes large;
    unsigned call_size;
    unsigned chunk_size;
};

struct Refusal {
    ZarnFailure refused;   // the first refused call
    ZarnFailure repeated;  // the same call, repeated without the limit
};

// Writes a small stack, then the large one under the limit (from the end of
// the small one). A caller that meets a refusal lifts the limit, repeats the
// refused call and goes on with the rest, then closes the file.
Refusal write_file(const std::string& path, const Stacks& s, rlim_t extra)
{
    ZBFFile file(ZPropstring(path, ZPropstring::utf8), ZFile::write_mode);
    file->set_chunk_size(s.chunk_size);
    file->set_compression(1, 1);
    const auto first = file->new_stack(false);
    first->create(first_sizes, ZARN_DT_UINT8);
    first->write(ZARN_DT_UINT8, s.first.data(), nullptr, unsigned(s.first.size()));
    const auto large = file->new_stack(false);
    large->create(s.large_sizes, ZARN_DT_UINT8);
    Refusal r;
    auto limit = std::make_unique<FileSizeLimit>(std::filesystem::file_size(path) + extra);
    for (size_t at = 0; at < s.large.size(); at += s.call_size) {
        const auto call = [&] { large->write(ZARN_DT_UINT8, s.large.data() + at, nullptr, s.call_size); };
        const ZarnFailure f = zarn_failure(call);
        if (f.code != 0 && limit) {
            r.refused = f;
            limit.reset();
            r.repeated = zarn_failure(call);
        }
    }
    limit.reset();
    zarn_failure([&] { file->close(); });
    return r;
}

// The samples of every stack the file lists; a stack that does not read
// is a failure.
std::vector<Bytes> read_back(const std::string& path)
{
    std::vector<Bytes> out;
    ZBFFile file(ZPropstring(path, ZPropstring::utf8), ZFile::read_mode);
    for (unsigned i = 0; i < file->number_of_stacks(); ++i) {
        const auto stack = file->stack(i);
        Bytes samples(stack->get_number_of_elements());
        const ZarnFailure read = zarn_failure([&] { stack->read_all(ZARN_DT_UINT8, samples.data(), nullptr); });
        EXPECT_EQ(read, ZarnFailure{}) << "stack " << i;
        out.push_back(samples);
    }
    return out;
}

// 4 MiB in one call, which the file's chunk size hands to the stack's data
// stream in one piece: refused after the stream took it, the same call
// repeated must not complete the stack.
TEST(RefusedStackWrites, ARefusedCompressedWriteCompletesNothing)
{
    const Stacks s({1024, 1024, 4}, 4u << 20, 4u << 20);
    for (unsigned workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        const WorkerSetting setting(workers);
        TempDir dir;
        const std::string path = dir.file("s.zbf");
        const Refusal r = write_file(path, s, 1u << 20);
        EXPECT_EQ(r.refused.code, -3);
        EXPECT_EQ(r.repeated, (ZarnFailure{"Compressed data incomplete after a failed write!", -3}));
        const std::vector<Bytes> stacks = read_back(path);
        ASSERT_EQ(stacks.size(), 1u);
        EXPECT_TRUE(stacks[0] == s.first);
    }
}

// Wherever the limit falls (in the large stack's head, its samples or its
// end), the file opens, and every stack it lists holds what was written.
// Written in calls of one chunk each, small enough for the serial stream
// to put output down at every block end.
TEST(RefusedStackWrites, NoLimitYieldsAStackThatReadsWrong)
{
    const Stacks s({1024, 256, 4}, 65536, 65536);
    for (unsigned workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        const WorkerSetting setting(workers);
        TempDir dir;
        const std::string path = dir.file("s.zbf");
        for (rlim_t extra = 0; extra < (rlim_t(17) << 16); extra += (rlim_t(1) << 16) + 4099) {
            SCOPED_TRACE("limit " + std::to_string(extra) + " bytes after the first stack");
            write_file(path, s, extra);
            const std::vector<Bytes> stacks = read_back(path);
            ASSERT_GE(stacks.size(), 1u);
            EXPECT_TRUE(stacks[0] == s.first);
            if (stacks.size() > 1) {
                EXPECT_TRUE(stacks[1] == s.large);
            }
            EXPECT_LE(stacks.size(), 2u);
        }
    }
}

}  // namespace
