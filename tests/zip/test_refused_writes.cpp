// A segment whose file refuses a transfer part way (a file-size limit, as a
// full disk would) never completes with other bytes than were written: a
// compressed stream that had taken the input refuses every later write and
// its end, serial or parallel; a stored segment and the end of a serial
// stream take the repeated call and come out whole.
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "ZarnIo/ZFile.h"
#include "ZarnIo/ZZippedSegment.h"
#include "ZarnIo/ZarnError.h"
#include "tests/stack/support/zarn_failure.h"
#include "tests/support/temp_dir.h"
#include "tests/zip/support/segment_support.h"

namespace {

constexpr uint64_t block = 65536;
// Written in pieces of several blocks, through a file whose small chunk
// size keeps the segment's buffer at its least, so that the serial stream
// puts its output down at every block end and a limit can meet it anywhere.
constexpr unsigned piece = 1u << 18;
constexpr unsigned chunk = 65536;
const ZarnFailure broken{"Compressed data incomplete after a failed write!", -3};

// What a caller that repeats refused calls (with the limit lifted) gets.
struct Outcome {
    ZarnFailure refusal;   // the first refused call's failure
    bool refused_in_end = false;
    ZarnFailure resumed;   // the repeated write from tell(), when a write was refused
    ZarnFailure ended;     // write_end (repeated once when refused under the limit)
    Bytes image;           // the file
    uint64_t length = 0;   // what write_end returned
    std::vector<uint64_t> table;
};

Outcome write_under_limit(const std::string& path, const Bytes& data, int level, rlim_t limit)
{
    Outcome o;
    ZFile file(ZPropstring(path, ZPropstring::utf8), ZFile::write_mode);
    file.set_chunk_size(chunk);
    ZZippedSegment seg;
    seg.init_w(file, level, 0xFFFFFFFFu);
    seg.set_flush_block_size(block);
    {
        const FileSizeLimit limited(limit);
        for (size_t at = 0; at < data.size() && o.refusal.code == 0; at += piece) {
            const unsigned n = unsigned(std::min<size_t>(piece, data.size() - at));
            o.refusal = zarn_failure([&] { seg.write(data.data() + at, n); });
        }
        if (o.refusal.code == 0) {
            o.refusal = zarn_failure([&] { o.length = seg.write_end(); });
            o.refused_in_end = o.refusal.code != 0;
        }
    }
    if (o.refusal.code != 0 && !o.refused_in_end) {
        const uint64_t at = seg.tell();
        o.resumed = zarn_failure([&] { seg.write(data.data() + at, unsigned(data.size() - at)); });
    }
    if (o.refusal.code != 0)
        o.ended = zarn_failure([&] { o.length = seg.write_end(); });
    uint64_t b = 0;
    o.table = seg.get_flush_positions(b);
    seg.end();
    o.image = read_whole_file(path);
    return o;
}

// zlib's decoding of the whole segment, checksum included; what it could
// decode of a broken one.
Bytes inflate_all(const Bytes& segment, size_t at_most)
{
    Bytes out(at_most);
    uLongf n = uLongf(out.size());
    if (uncompress(out.data(), &n, segment.data(), uLong(segment.size())) != Z_OK)
        return {};
    out.resize(n);
    return out;
}

TEST(RefusedWrites, NoLimitEverCompletesASegmentWithOtherBytes)
{
    const Bytes data = sample_bytes(1u << 20, 5);
    TempDir dir;
    struct Case {
        const char* name;
        int level;
        unsigned workers;
    };
    for (const Case& c : {Case{"stored", 0, 1}, Case{"serial", 1, 1}, Case{"8 workers", 1, 8}}) {
        SCOPED_TRACE(c.name);
        const WorkerSetting workers(c.workers);
        const std::string path = dir.file(c.name);
        const Outcome whole = write_under_limit(path, data, c.level, RLIM_INFINITY);
        ASSERT_EQ(whole.refusal, ZarnFailure{});
        const uint64_t size = whole.image.size();
        // Limits all over the stream, the header and the end included.
        std::vector<rlim_t> limits = {0, 1, 2, 3, rlim_t(size - 5), rlim_t(size - 4), rlim_t(size - 1)};
        for (uint64_t i = 1; i < 13; ++i)
            limits.push_back(rlim_t(size * i / 13 + i * 977));
        for (const rlim_t limit : limits) {
            SCOPED_TRACE("limit " + std::to_string(limit));
            const Outcome o = write_under_limit(path, data, c.level, limit);
            ASSERT_EQ(o.refusal.code, -3);
            const bool completed = o.resumed.code == 0 && o.ended.code == 0;
            if (completed) {
                // Whole: the same bytes as written without a limit.
                EXPECT_EQ(o.length, size);
                EXPECT_TRUE(o.image == whole.image);
                EXPECT_TRUE(o.table == whole.table);
            } else {
                // Only a compressed stream breaks, and for good; what is in
                // the file never passes for the data.
                EXPECT_GT(c.level, 0);
                EXPECT_FALSE(o.refused_in_end && c.workers == 1) << "the serial end takes the repeated call";
                if (!o.refused_in_end) {
                    EXPECT_EQ(o.resumed, broken);
                }
                EXPECT_EQ(o.ended, broken);
                EXPECT_FALSE(inflate_all(o.image, data.size() + 1) == data);
            }
        }
    }
}

// The failed write itself says what the file refused; once broken, every
// later call says why it cannot go on, however often it is repeated.
TEST(RefusedWrites, ABrokenStreamRefusesEveryLaterCall)
{
    for (unsigned workers : {1u, 4u, 8u}) {
        SCOPED_TRACE(workers);
        const WorkerSetting setting(workers);
        TempDir dir;
        ZFile file(dir.wide("f"), ZFile::write_mode);
        ZZippedSegment seg;
        seg.init_w(file, 1, 0xFFFFFFFFu);
        seg.set_flush_block_size(block);
        const Bytes data = sample_bytes(8u << 20, 6);
        {
            const FileSizeLimit limit(3u << 20);
            try {
                seg.write(data.data(), unsigned(data.size()));
                ADD_FAILURE() << "the write went through";
            } catch (const ZarnError& e) {
                EXPECT_EQ(e.get_id(), -3);
                EXPECT_EQ(e.get_oserr_id(), EFBIG);
            }
        }
        for (int i = 0; i < 2; ++i) {
            const uint64_t at = seg.tell();
            EXPECT_EQ(zarn_failure([&] { seg.write(data.data() + at, unsigned(data.size() - at)); }), broken);
            EXPECT_EQ(zarn_failure([&] { seg.write_end(); }), broken);
        }
        int os_error = 0;
        try {
            seg.write_end();
        } catch (const ZarnError& e) {
            os_error = e.get_oserr_id();
        }
        EXPECT_EQ(os_error, EFBIG) << "the cause goes along";
        // A new stream on the same segment object starts sound.
        seg.init_w(file, 1, 0xFFFFFFFFu);
        seg.write(data.data(), 1000);
        EXPECT_GT(seg.write_end(), 0u);
    }
}

}  // namespace
