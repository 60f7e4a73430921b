// Reading zipped segments: seeks and reads against the data written, block
// restarts and the trailer a restarted decoder leaves, the bounds of the
// maximum size and of stored data, flush tables that must be refused, and
// damaged, truncated and mis-tabled streams, which give the documented
// errors and the same results on the serial and the parallel path.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ZarnIo/ZFile.h"
#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/ZZippedSegment.h"
#include "ZarnIo/ZarnError.h"
#include "tests/support/debug_capture.h"
#include "tests/zip/support/segment_support.h"
#include "tests/support/temp_dir.h"
#include "tests/stack/support/zarn_failure.h"

namespace {

using Op = SegmentOp;

// The script's expected results over data (reads past the end excluded).
void expect_matches_data(const std::vector<OpResult>& results, const std::vector<Op>& script, const Bytes& data)
{
    // Entry 0 comes before the script's first step and must carry no error; entry i + 1 answers
    // step i. A failed ASSERT leaves only this helper, so the calling test goes on with its next
    // check.
    ASSERT_EQ(results.size(), script.size() + 1);
    ASSERT_EQ(results[0].error, "");
    // The expected position is kept here, independently of the segment: a seek sets it and a read
    // adds its count. After a seek to 9500 and a read of 500, tell must give 9500 and then 10000.
    uint64_t at = 0;
    for (size_t i = 0; i < script.size(); ++i) {
        const OpResult& r = results[i + 1];
        ASSERT_EQ(r.error, "") << "step " << i;
        if (script[i].kind == Op::seek) {
            at = script[i].value;
        } else {
            // The expected bytes are cut from data with plain iterators, so a script whose reads
            // pass the end of data would make this slice itself invalid.
            ASSERT_EQ(r.bytes, Bytes(data.begin() + long(at), data.begin() + long(at + script[i].value)))
                << "step " << i << " at " << at;
            at += script[i].value;
        }
        ASSERT_EQ(r.tell, at) << "step " << i;
    }
}

// Each round adds up to two operations, so steps is not the length of the result. Both size and
// max_read must be above 0, since they end up as divisors. The same seed gives the same script,
// which makes a failure repeatable.
std::vector<Op> random_script(size_t size, unsigned seed, size_t steps, size_t max_read)
{
    std::mt19937 rng(seed);
    std::vector<Op> script;
    uint64_t at = 0;
    for (size_t i = 0; i < steps; ++i) {
        // About one round in three seeks first. The target lies in 0 to size - 1, so the position
        // size itself, which a segment refuses, is never asked for.
        if (rng() % 3 == 0) {
            at = rng() % size;
            script.push_back({Op::seek, at});
        }
        const size_t left = size - at;
        // At the end there is nothing to read, and a read of 0 bytes is not generated. Later
        // rounds pass through here until one of them seeks back.
        if (left == 0)
            continue;
        // The count is at least 1 and stops at the end of the data. With size 5000, at 4800 and
        // max_read 700, left is 200 and n falls in 1 to 200.
        const size_t n = 1 + rng() % std::min(left, max_read);
        script.push_back({Op::read, n});
        at += n;
    }
    return script;
}

// Runs the script twice on one file, with 1 worker and with 8, and expects the same error,
// position and bytes at each step. The settings come by value, so changing workers here does not
// reach the caller. The serial results are returned for comparison with the data.
std::vector<OpResult> run_both(const std::string& path, ReadSettings r, const std::vector<Op>& script)
{
    r.workers = 1;
    const std::vector<OpResult> serial = run_script(path, r, script);
    r.workers = 8;
    const std::vector<OpResult> parallel = run_script(path, r, script);
    EXPECT_EQ(parallel.size(), serial.size());
    // A size mismatch above is reported but does not stop the function, so the loop stays within
    // the shorter list.
    for (size_t i = 0; i < std::min(serial.size(), parallel.size()); ++i) {
        EXPECT_EQ(parallel[i].error, serial[i].error) << "step " << i;
        EXPECT_EQ(parallel[i].tell, serial[i].tell) << "step " << i;
        // Compared as a bool, so a mismatch names the step instead of printing the bytes.
        EXPECT_TRUE(parallel[i].bytes == serial[i].bytes) << "step " << i;
    }
    return serial;
}

TEST(SegmentReading, SeeksAndReadsGiveTheDataWritten)
{
    struct Case {
        int level;
        uint64_t block;
        size_t size;
        size_t max_read;
        unsigned chunk;
    };
    // The sizes cover exact multiples of the block (65536 * 8), short tails (11 bytes after six
    // blocks of 262144) and very many small blocks (3000 bytes in blocks of 4). Levels 0 and -1
    // are stored, and a compressed segment with block 0 has an empty table, so it offers no
    // restart points.
    const std::vector<Case> cases = {
        {0, 0, 5000, 700, 4194304},        {-1, 16, 5000, 700, 4194304},     {1, 0, 20000, 3000, 4194304},
        {1, 4, 3000, 50, 16},              {6, 1000, 200000, 70000, 4096},   {9, 1000, 100000, 9000, 4194304},
        {1, 65536, 1500000, 700000, 4194304}, {6, 65536, 65536 * 8, 65536 * 4, 100000},
        {1, 262144, 262144 * 6 + 11, 262144 * 3, 4194304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", B " + std::to_string(c.block) + ", size " +
                     std::to_string(c.size));
        TempDir dir;
        const Bytes data = sample_bytes(c.size, unsigned(c.size + 1));
        WriteSettings ws;
        ws.level = c.level;
        ws.block_size = c.block;
        // Starting the segment at 11 rather than 0 tells positions in the file from positions in
        // the segment; mixing them up would return shifted bytes.
        ws.offset = 11;
        const WrittenSegment w = write_segment(dir.file("f"), data, ws);
        ReadSettings rs = settings_for(w, c.level);
        rs.chunk_size = c.chunk;
        // The maximum is exactly the data's size, so a read up to the last byte also meets the
        // limit and must still succeed.
        rs.maximum_size = unsigned(c.size);
        // The whole data front to back, then at random.
        std::vector<Op> whole = {{Op::read, c.size / 3}, {Op::read, c.size - c.size / 3}};
        // Subtracting the first third keeps the rounding loss: 5000 bytes are read as 1666 and
        // then 3334, ending exactly at 5000.
        expect_matches_data(run_both(dir.file("f"), rs, whole), whole, data);
        const std::vector<Op> script = random_script(c.size, unsigned(c.size), 40, c.max_read);
        expect_matches_data(run_both(dir.file("f"), rs, script), script, data);
    }
}

TEST(SegmentReading, ARestartedDecoderLeavesTheTrailerUnreadWithoutComplaint)
{
    TempDir dir;
    const Bytes data = sample_bytes(10000, 4);
    WriteSettings ws;
    ws.block_size = 1000;
    const WrittenSegment w = write_segment(dir.file("f"), data, ws);
    for (unsigned workers : {1u, 8u}) {
        // A new capture for each worker count, set up before the run, so that a line from the
        // serial pass cannot count against the parallel one.
        DebugCapture capture;
        ReadSettings rs = settings_for(w, 1);
        rs.workers = workers;
        // Into block 9, to the end: a raw decoder stops before the check.
        const std::vector<Op> script = {{Op::seek, 9500}, {Op::read, 500}, {Op::seek, 3}, {Op::read, 9997}};
        // Block 9 holds bytes 9000 to 9999, so a restart there must drop 500 decoded bytes before
        // the first one wanted. The seek back to 3 then needs a second start, near the front, and
        // reads through to 10000.
        expect_matches_data(run_script(dir.file("f"), rs, script), script, data);
        // The message is only built when the expectation fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(capture.lines().empty()) << capture.lines().front();
    }
}

TEST(SegmentReading, TheMaximumSizeBoundsSeeksAndReads)
{
    TempDir dir;
    const Bytes data = sample_bytes(1000, 5);
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        WriteSettings ws;
        ws.level = level;
        ws.block_size = 100;
        const WrittenSegment w = write_segment(dir.file("f"), data, ws);
        ReadSettings rs = settings_for(w, level);
        rs.maximum_size = 1000;
        // With a maximum of 1000, a seek must stay below it, while a read may end on it. From 990,
        // reading 11 would end at 1001 and is refused, and reading 10 ends at 1000.
        const std::vector<OpResult> r =
            run_script(dir.file("f"), rs, {{Op::seek, 1000}, {Op::seek, 990}, {Op::read, 11}, {Op::read, 10}});
        EXPECT_EQ(r[1].error, "Invalid position in segment! (-1)");
        EXPECT_EQ(r[3].error, "Trying to read beyond segment boundary! (-1)");
        EXPECT_EQ(r[4].error, "") << "a read that ends at the maximum";
        // These are the last ten bytes, so the refused read before must have left the position at
        // 990.
        EXPECT_EQ(r[4].bytes, Bytes(data.end() - 10, data.end()));
    }
}

TEST(SegmentReading, AStoredSegmentEndsAtItsLength)
{
    TempDir dir;
    // The stored segment is followed by other bytes of the file.
    Bytes file = sample_bytes(100, 6);
    write_whole_file(dir.file("f"), file);
    ReadSettings rs;
    rs.level = 0;
    rs.begin = 10;
    // The segment covers bytes 10 to 59 of a file of 100, so a read past its end would find real
    // bytes and succeed if only the file's size were checked.
    rs.length = 50;
    const std::vector<OpResult> r =
        run_script(dir.file("f"), rs, {{Op::seek, 45}, {Op::read, 6}, {Op::read, 5}, {Op::seek, 70}, {Op::read, 1}});
    // From 45, six bytes would end at 51, one past the length. The next step asks for five and
    // gets bytes 45 to 49 of the segment, which are 55 to 59 of the file.
    EXPECT_EQ(r[2].error, "Trying to read beyond segment boundary! (-1)");
    EXPECT_EQ(r[3].bytes, Bytes(file.begin() + 55, file.begin() + 60));
    EXPECT_EQ(r[4].error, "") << "a stored seek touches nothing";
    EXPECT_EQ(r[5].error, "Trying to read beyond segment boundary! (-1)");
}

TEST(SegmentReading, StringsInASegmentAreBoundedByItsSize)
{
    TempDir dir;
    Bytes content = {0xF0, 0xFF, 0xFF, 0x7F, 'a', 'b'};  // a stored length of 2 GiB
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        WriteSettings ws;
        ws.level = level;
        const WrittenSegment w = write_segment(dir.file("f"), content, ws);
        ZFile file(dir.wide("f"), ZFile::read_mode);
        ZZippedSegment seg;
        // A stored segment is bounded by its length in the file, so its maximum is left wide open.
        // The length of a compressed one says nothing about its decoded size, so there the maximum
        // of 6, the size of content, has to stop the read.
        seg.init_r(file, level, w.begin, w.length, level == 0 ? 0xFFFFFFFFu : 6);
        std::string text = "kept";
        EXPECT_EQ(zarn_failure([&] { seg.read_str(text, 0xFFFFFFFFu); }),
                  (ZarnFailure{"Trying to read beyond segment boundary!", -1}));
        // A refused read must not leave a partly filled or resized string behind.
        EXPECT_EQ(text, "kept");
    }
}

TEST(SegmentReading, DamagedFlushTablesAreRefused)
{
    TempDir dir;
    // The contents do not matter, because this test only sets tables and reads nothing through the
    // segments.
    write_whole_file(dir.file("f"), Bytes(1000, 0));
    ZFile file(dir.wide("f"), ZFile::read_mode);
    struct Case {
        const char* name;
        std::vector<uint64_t> table;
        uint64_t block;
        bool valid;
    };
    // Length 500, maximum size 1000.
    const std::vector<Case> cases = {
        {"empty without B", {}, 0, true},
        {"empty with B", {}, 64, true},
        {"good", {10, 20, 499}, 100, true},
        {"B of 0 with entries", {10}, 0, false},
        {"an entry of 0", {0, 20}, 100, false},
        {"not increasing", {20, 20}, 100, false},
        {"decreasing", {30, 20}, 100, false},
        {"at the length", {10, 500}, 100, false},
        {"beyond the length", {10, 1u << 31}, 100, false},
        {"more than max div B", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 100, false},
        {"exactly max div B", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZZippedSegment seg;
        seg.init_r(file, 1, 0, 500, 1000);
        // A valid table and block size are set first, with values no case uses, so that a refusal
        // which had already replaced either of them would show below.
        seg.set_flush_positions({5}, 7);
        EXPECT_EQ(zarn_failure([&] { seg.set_flush_positions(c.table, c.block); }),
                  (c.valid ? ZarnFailure{} : ZarnFailure{"Invalid flush positions!", -4}));
        uint64_t b;
        const std::vector<uint64_t>& kept = seg.get_flush_positions(b);
        // A refusal must leave the table and the block size both as they were, {5} and 7. In the
        // valid cases both are replaced, with ten entries still allowed because 1000 / 100 is 10.
        EXPECT_EQ(kept, c.valid ? c.table : std::vector<uint64_t>{5});
        EXPECT_EQ(b, c.valid ? c.block : 7u);
    }
}

TEST(SegmentReading, SeeksTheFileRefusesAreErrors)
{
    // A pipe can be read but not positioned: lseek on it fails with ESPIPE. The six bytes written
    // below would satisfy the read if the failed seek were ignored.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "abcdef", 6), 6);
    for (int level : {0, 1}) {
        ZFile file;
        file.attach(fds[0], ZFile::read_mode);
        ZZippedSegment seg;
        seg.init_r(file, level, 0, 6, 0xFFFFFFFFu);
        char buf[3];
        // Caught by hand because the system's error number is checked too, besides the message and
        // the code.
        try {
            seg.read(buf, 3);
            ADD_FAILURE() << "read over a pipe";
        } catch (const ZarnError& e) {
            EXPECT_EQ(e.get_msg(), "Failed seeking in file!");
            EXPECT_EQ(e.get_id(), -3);
            EXPECT_EQ(e.get_oserr_id(), ESPIPE);
        }
        // The descriptor is used again for the next level and closed by hand after the loop, so
        // the ZFile has to give it up first.
        file.detach();
    }
    close(fds[0]);
    close(fds[1]);
}

TEST(SegmentReading, UninitializedAndClosedFiles)
{
    ZZippedSegment seg;
    char c;
    EXPECT_EQ(seg.tell(), 0u);
    EXPECT_EQ(zarn_failure([&] { seg.read(&c, 1); }), (ZarnFailure{"File not open!", -1}));
    EXPECT_EQ(zarn_failure([&] { seg.seek(1); }), (ZarnFailure{"File not open!", -1}));
    ZFile closed;
    // A refused init_r must also leave the segment uninitialized, as the next line checks.
    EXPECT_EQ(zarn_failure([&] { seg.init_r(closed, 1, 0, 10, 100); }), (ZarnFailure{"File not open!", -1}));
    EXPECT_EQ(seg.is_initialized(), 0);
}

// Damage done to a good segment of 64 blocks of 1000 bytes (table of 63).
struct Damage {
    const char* name;
    // Edits the file's bytes, the settings or both, in place. Table entries count from the
    // segment's start, so an index into file needs begin added. Entry k is the start of block k +
    // 1, counting blocks from 0: table[4] + 7 is the eighth byte of block 5.
    std::function<void(Bytes& file, ReadSettings& r)> apply;
};

TEST(SegmentReading, DamagedStreamsGiveErrorsAlikeOnBothPaths)
{
    TempDir dir;
    const size_t size = 64000;
    const Bytes data = sample_bytes(size, 8);
    WriteSettings ws;
    ws.block_size = 1000;
    ws.offset = 3;
    const WrittenSegment w = write_segment(dir.file("good"), data, ws);
    const uint64_t begin = w.begin;
    // Cases that shorten the stream only lower length and leave the file alone; taking off 4
    // removes the whole check. The cuts at block 40 also drop table entries from index 39 on,
    // since an entry at or beyond the length would be refused when the table is set, before any
    // decoding.
    const std::vector<Damage> damages = {
        {"header check", [&](Bytes& f, ReadSettings&) { f[begin + 1] ^= 1; }},
        {"preset dictionary", [&](Bytes& f, ReadSettings&) { f[begin + 1] = 0xBB; }},
        {"a byte in block 5", [&](Bytes& f, ReadSettings& r) { f[begin + r.table[4] + 7] ^= 0x5A; }},
        {"a byte in the last block", [&](Bytes& f, ReadSettings& r) { f[begin + r.table.back() + 3] ^= 0xFF; }},
        {"the check", [&](Bytes& f, ReadSettings& r) { f[begin + r.length - 2] ^= 1; }},
        {"no check", [&](Bytes&, ReadSettings& r) { r.length -= 4; }},
        {"half a check", [&](Bytes&, ReadSettings& r) { r.length -= 2; }},
        {"extra bytes", [&](Bytes& f, ReadSettings& r) { f.insert(f.begin() + long(begin + r.length), 3, 0); r.length += 3; }},
        {"cut in block 40", [&](Bytes&, ReadSettings& r) { r.length = r.table[39] + 20; r.table.resize(39); }},
        {"cut at block 40", [&](Bytes&, ReadSettings& r) { r.length = r.table[39]; r.table.resize(39); }},
        {"table shifted by one", [&](Bytes&, ReadSettings& r) { for (auto& t : r.table) ++t; }},
        {"one entry off", [&](Bytes&, ReadSettings& r) { r.table[20] += 3; }},
        {"entries swapped in meaning", [&](Bytes&, ReadSettings& r) { r.table[20] = r.table[21] - 1; }},
        {"wrong block size", [&](Bytes&, ReadSettings& r) { r.block_size = 999; }},
        {"larger block size", [&](Bytes&, ReadSettings& r) { r.block_size = 2000; r.table.resize(31); }},
        {"blocks out of order", [&](Bytes& f, ReadSettings& r) {
             // Swap the compressed forms of two equal-sized neighbours or, failing that, zero one.
             const uint64_t a = begin + r.table[9], b = begin + r.table[10], c = begin + r.table[11];
             // Blocks 10 and 11 lie at a to b and b to c. Swapping them keeps each table entry on
             // a block start only if they have the same length; otherwise block 10 is overwritten
             // with zeros, which moves nothing.
             if (b - a == c - b)
                 std::swap_ranges(f.begin() + long(a), f.begin() + long(b), f.begin() + long(b));
             else
                 std::fill(f.begin() + long(a), f.begin() + long(b), 0);
         }},
        {"length beyond the file", [&](Bytes&, ReadSettings& r) { r.length += 100; }},
    };
    // The scripts read the stream in one go, in pieces adding up to 64000, from the middle of
    // block 4 and back again with one byte too many at the end, and at random.
    const std::vector<std::vector<Op>> scripts = {
        {{Op::read, size}},
        {{Op::read, 4000}, {Op::read, 30000}, {Op::read, 30000}},
        {{Op::seek, 4500}, {Op::read, 50000}, {Op::seek, 100}, {Op::read, 63900}, {Op::read, 1}},
        random_script(size, 3, 30, 20000),
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        Bytes file = w.file;
        ReadSettings rs = settings_for(w, 1);
        // With the maximum wide open, the limit on samples does not end a read early, and the
        // stream's own damage decides the outcome.
        rs.maximum_size = 0xFFFFFFFFu;
        d.apply(file, rs);
        write_whole_file(dir.file("bad"), file);
        for (const auto& script : scripts) {
            DebugCapture capture;
            // The results are not compared with the data: what counts here is that both paths
            // agree step by step, whether in an error or in bytes.
            run_both(dir.file("bad"), rs, script);
        }
    }
}

TEST(SegmentReading, TheDocumentedErrorsOfDamagedStreams)
{
    TempDir dir;
    const Bytes data = sample_bytes(10000, 9);
    WriteSettings ws;
    ws.block_size = 1000;
    const WrittenSegment w = write_segment(dir.file("good"), data, ws);
    struct Case {
        const char* name;
        std::function<void(Bytes&, ReadSettings&)> apply;
        std::vector<Op> script;
        std::string error;  // of the last step
        bool warning;
    };
    // The tables are trimmed to stay acceptable. With a maximum of 9999 only 9999 / 1000 = 9
    // entries may remain, and where the length becomes the last entry, that entry is removed. In
    // the case read in pieces, 3000 + 6999 leaves one byte, and only the read that takes it
    // reaches the check.
    const std::vector<Case> cases = {
        {"past the stream's end", [](Bytes&, ReadSettings&) {}, {{Op::read, 10001}}, "Inconsistency in segment! (-10)",
         false},
        {"the check", [](Bytes& f, ReadSettings& r) { f[r.length - 1] ^= 1; }, {{Op::read, 10000}},
         "Zip error (-3): incorrect data check! (-10)", false},
        {"the check, after a restart", [](Bytes& f, ReadSettings& r) { f[r.length - 1] ^= 1; },
         {{Op::seek, 5000}, {Op::read, 5000}}, "", false},
        {"header", [](Bytes& f, ReadSettings&) { f[0] = 0x77; }, {{Op::read, 10}}, "Zip error (-3)! (-10)", false},
        {"no check: the data ends with the request", [](Bytes&, ReadSettings& r) { r.length -= 4; },
         {{Op::read, 10000}}, "", true},
        // Where the maximum size says the request takes the last sample, the
        // stream must end there with its check.
        {"no check, at the samples' end", [](Bytes&, ReadSettings& r) { r.length -= 4; r.maximum_size = 10000; },
         {{Op::read, 10000}}, "Inconsistency in segment! (-10)", false},
        {"the check, read in pieces to the samples' end",
         [](Bytes& f, ReadSettings& r) { f[r.length - 1] ^= 1; r.maximum_size = 10000; },
         {{Op::read, 3000}, {Op::read, 6999}, {Op::read, 1}}, "Zip error (-3): incorrect data check! (-10)", false},
        {"the stream goes on past the samples",
         [](Bytes&, ReadSettings& r) { r.maximum_size = 9999; r.table.resize(9); },
         {{Op::read, 9999}}, "Inconsistency in segment! (-10)", false},
        {"a restart, no check, at the samples' end", [](Bytes&, ReadSettings& r) { r.length -= 4; r.maximum_size = 10000; },
         {{Op::seek, 5000}, {Op::read, 5000}}, "", false},
        {"a restart, the stream cut at the samples' end",
         [](Bytes&, ReadSettings& r) { r.length = r.table.back(); r.table.pop_back(); r.maximum_size = 10000; },
         {{Op::seek, 5000}, {Op::read, 5000}}, "Inconsistency in segment! (-10)", false},
        {"cut short", [](Bytes&, ReadSettings& r) { r.length = r.table[4]; r.table.resize(4); },
         {{Op::read, 10000}}, "Trying to read beyond segment boundary! (-1)", false},
        {"trailing bytes", [](Bytes& f, ReadSettings& r) { f.push_back(0); ++r.length; }, {{Op::read, 10000}},
         "Inconsistency in segment! (-10)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned workers : {1u, 8u}) {
            Bytes file = w.file;
            ReadSettings rs = settings_for(w, 1);
            rs.workers = workers;
            c.apply(file, rs);
            write_whole_file(dir.file("bad"), file);
            DebugCapture capture;
            const std::vector<OpResult> r = run_script(dir.file("bad"), rs, c.script);
            // Only the last step's error is compared; an unexpected error in an earlier step is
            // not reported here by itself.
            EXPECT_EQ(r.back().error, c.error);
            bool warned = false;
            for (const std::string& line : capture.lines())
                warned = warned || line.find("WARNING") != std::string::npos;
            EXPECT_EQ(warned, c.warning);
            if (c.warning) {
                // The read itself succeeds in these cases, so the inconsistency is only visible in
                // the warning and in the last error, which must hold -10.
                EXPECT_EQ(zarn_get_last_error(), -10);
            }
        }
    }
}

// Damage that the decoder survives can make a flush block decode to more
// bytes than it held: a read that stops when it has the samples' bytes then
// returns wrong ones. Every bit flipped in the data of a segment of many
// blocks must give an error or the data, serially and on the workers, at
// both writers' levels.
TEST(SegmentReading, EveryDamagedStreamFailsOrReadsRightToTheSamplesEnd)
{
    TempDir dir;
    const size_t size = 48 * 4096;
    // Measured-like data with stretches of noise, so that the stream holds
    // stored blocks besides coded ones.
    Bytes data = sample_bytes(size, 12);
    std::mt19937 noise(13);
    // Ten stretches of 3000 random bytes, starting at 0, 20000 and so on up to 180000, within
    // 196608 bytes in all.
    for (size_t i = 0; i < size; i += 20000)
        for (size_t j = i; j < std::min(size, i + 3000); ++j)
            data[j] = uint8_t(noise());
    for (int level : {1, 6}) {
        WriteSettings ws;
        ws.level = level;
        ws.block_size = 4096;
        const WrittenSegment w = write_segment(dir.file("good"), data, ws);
        ReadSettings rs = settings_for(w, level);
        // The maximum equals the data's size, so the single read takes the last sample and must
        // also find the stream ending properly there. That is what exposes a block that decodes to
        // too many bytes.
        rs.maximum_size = unsigned(size);
        std::mt19937 rng{unsigned(level)};
        // Each entry is a bit's index in the file, byte * 8 + bit. The random ones skip the 2
        // header bytes and the 4 bytes of the check, hence the + 2 and the length - 6. The list is
        // made once per level, so both worker counts meet the same damage.
        std::vector<uint64_t> flips;
        // Flips at random, and in each of the last blocks, where more
        // output than the samples hold shows only at the stream's end.
        for (int i = 0; i < 120; ++i)
            flips.push_back((w.begin + 2 + rng() % (w.length - 6)) * 8 + rng() % 8);
        // The table has 48 entries, the last one at the end of the data, so k runs over 45, 46 and
        // 47 and the flips fall in the last three blocks, 20 in each.
        for (size_t k = w.table.size() - 3; k < w.table.size(); ++k)
            for (int i = 0; i < 20; ++i)
                flips.push_back((w.begin + w.table[k - 1] + rng() % (w.table[k] - w.table[k - 1])) * 8 + rng() % 8);
        int wrong = 0;
        for (unsigned workers : {1u, 8u}) {
            rs.workers = workers;
            for (const uint64_t bit : flips) {
                Bytes file = w.file;
                // Bit index 83, for example, is bit 3 of byte 10, flipped with the mask 8.
                file[bit / 8] ^= uint8_t(1u << (bit % 8));
                write_whole_file(dir.file("bad"), file);
                DebugCapture capture;
                const std::vector<OpResult> r = run_script(dir.file("bad"), rs, {{Op::read, size}});
                // An error passes, and so does a flip that leaves the decoded bytes unchanged;
                // only wrong bytes without an error count.
                if (r.back().error.empty() && r.back().bytes != data) {
                    ++wrong;
                    ADD_FAILURE() << "level " << level << ", " << workers << " workers: bit " << bit
                                  << " read back wrong without an error";
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "level " << level;
    }
}

}  // namespace
