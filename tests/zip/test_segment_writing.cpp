// Writing zipped segments: the flush table against zlib's own raw decoder,
// serial and parallel writers giving the same bytes at every level, block
// size, chunk size and split of the writes, stored segments, and the errors
// of misuse and of levels zlib refuses.
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ZarnIo/ZFile.h"
#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/ZZippedSegment.h"
#include "tests/zip/support/segment_support.h"
#include "tests/support/temp_dir.h"
#include "tests/stack/support/zarn_failure.h"

namespace {

// zlib's own decoding of a whole segment (it checks the trailer too).
Bytes zlib_uncompress(const Bytes& segment, size_t size)
{
    Bytes out(size + 1);
    uLongf n = uLongf(out.size());
    EXPECT_EQ(uncompress(out.data(), &n, segment.data(), uLong(segment.size())), Z_OK);
    out.resize(n);
    return out;
}

// Raw DEFLATE decoding from a block start to the stream's end, at most
// count + 1 bytes.
Bytes raw_inflate(const Bytes& segment, uint64_t from, size_t count)
{
    z_stream zs{};
    EXPECT_EQ(inflateInit2(&zs, -MAX_WBITS), Z_OK);
    Bytes out(count + 1);  // one more: the stream must end where the data does
    zs.next_in = const_cast<unsigned char*>(segment.data() + from);
    zs.avail_in = unsigned(segment.size() - from);
    zs.next_out = out.data();
    zs.avail_out = unsigned(count + 1);
    const int r = inflate(&zs, Z_SYNC_FLUSH);
    EXPECT_TRUE(r == Z_OK || r == Z_STREAM_END) << r;
    out.resize(count + 1 - zs.avail_out);
    inflateEnd(&zs);
    return out;
}

// Every table entry is where raw decoding of the rest of the data starts.
void expect_table_fits(const WrittenSegment& w, const Bytes& data)
{
    const Bytes seg = w.segment();
    const uint64_t b = w.block_size;
    ASSERT_EQ(w.table.size(), b == 0 ? 0 : data.size() / b);
    for (size_t k = 0; k < w.table.size(); ++k) {
        const size_t from = size_t((k + 1) * b);
        const size_t n = data.size() - from;
        ASSERT_EQ(raw_inflate(seg, w.table[k], n), Bytes(data.begin() + long(from), data.end()))
            << "entry " << k;
    }
}

TEST(SegmentWriting, FlushPositionsAtEveryMultipleOfTheBlockSize)
{
    TempDir dir;
    const Bytes ten = sample_bytes(10, 1);
    WriteSettings s;
    s.block_size = 4;
    WrittenSegment w = write_segment(dir.file("a"), ten, s);
    ASSERT_EQ(w.table.size(), 2u) << "blocks start at 4 and 8";
    expect_table_fits(w, ten);
    EXPECT_EQ(zlib_uncompress(w.segment(), 10), ten);

    const Bytes eight(ten.begin(), ten.begin() + 8);
    w = write_segment(dir.file("b"), eight, s);
    ASSERT_EQ(w.table.size(), 2u) << "a flush also at the last byte written";
    // The second entry points just before the stream's end: an empty final
    // block (2 bytes) and the check (4).
    EXPECT_EQ(w.length - w.table[1], 6u);
    EXPECT_EQ(zlib_uncompress(w.segment(), 8), eight);

    s.block_size = 0;
    w = write_segment(dir.file("c"), ten, s);
    EXPECT_TRUE(w.table.empty());
    EXPECT_EQ(zlib_uncompress(w.segment(), 10), ten);
}

TEST(SegmentWriting, SerialAndParallelWritersGiveTheSameBytes)
{
    struct Case {
        int level;
        uint64_t block;
        size_t size;
        unsigned chunk;
        std::vector<size_t> splits;
    };
    const std::vector<Case> cases = {
        {1, 4, 4096 + 3, 16, {}},
        {1, 4, 999, 4194304, {7, 1, 13}},
        {6, 1000, 10000, 16, {333}},
        {9, 1000, 9999, 4194304, {1000, 1}},
        {1, 65536, 65536 * 4, 4194304, {}},
        {6, 65536, 65536 * 4 + 1, 65536, {65536 * 2 + 5}},
        {9, 65536, 65536 * 3 - 1, 4194304, {4096}},
        {1, 262144, 262144 * 9 + 100, 4194304, {4194304}},
        {1, 262144, 262144 * 8, 1024, {100000}},
        {6, 262144, 262144 * 4, 4194304, {}},
        {1, 65536, 0, 4194304, {}},
        {1, 65536, 100, 4194304, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", B " + std::to_string(c.block) + ", size " +
                     std::to_string(c.size) + ", chunk " + std::to_string(c.chunk));
        TempDir dir;
        const Bytes data = sample_bytes(c.size, unsigned(c.size));
        WriteSettings s;
        s.level = c.level;
        s.block_size = c.block;
        s.chunk_size = c.chunk;
        s.splits = c.splits;
        s.offset = 37;
        s.workers = 1;
        const WrittenSegment serial = write_segment(dir.file("serial"), data, s);
        s.workers = 8;
        const WrittenSegment parallel = write_segment(dir.file("parallel"), data, s);
        EXPECT_EQ(serial.begin, 37u);
        EXPECT_EQ(serial.length, serial.file.size() - 37);
        EXPECT_EQ(parallel.file, serial.file);
        EXPECT_EQ(parallel.table, serial.table);
        EXPECT_EQ(parallel.length, serial.length);
        expect_table_fits(serial, data);
        EXPECT_EQ(zlib_uncompress(serial.segment(), data.size()), data);
    }
}

// Blocks stay with the workers from one write to the next; a segment ended
// without write_end still puts every whole block down, in order, as the
// serial writer does.
TEST(SegmentWriting, AnUnfinishedStreamKeepsEveryWholeBlock)
{
    const Bytes data = sample_bytes(65536 * 12 + 500, 4);
    for (int level : {1, 6}) {
        SCOPED_TRACE(level);
        Bytes files[2];
        for (unsigned workers : {1u, 8u}) {
            WorkerSetting setting(workers);
            TempDir dir;
            {
                ZFile file(dir.wide("f"), ZFile::write_mode);
                ZZippedSegment seg;
                seg.init_w(file, level, 0xFFFFFFFFu);
                seg.set_flush_block_size(65536);
                for (size_t at = 0; at < data.size(); at += 100000)
                    seg.write(data.data() + at, unsigned(std::min<size_t>(100000, data.size() - at)));
                seg.end();
            }
            files[workers == 8] = read_whole_file(dir.file("f"));
        }
        EXPECT_EQ(files[1], files[0]);
        // Behind the header the twelve whole blocks decode; the rest was never
        // compressed.
        EXPECT_EQ(raw_inflate(files[0], 2, 65536 * 12), Bytes(data.begin(), data.begin() + 65536 * 12));
    }
}

TEST(SegmentWriting, StoredSegmentsAreTheBytesThemselves)
{
    for (int level : {0, -1, -5}) {
        TempDir dir;
        const Bytes data = sample_bytes(1000, 3);
        WriteSettings s;
        s.level = level;
        s.block_size = 64;
        s.splits = {1, 300, 0 + 7};
        s.offset = 5;
        const WrittenSegment w = write_segment(dir.file("f"), data, s);
        EXPECT_EQ(w.length, 1000u) << "write_end only returns the length";
        EXPECT_EQ(w.segment(), data);
        EXPECT_TRUE(w.table.empty());
    }
}

TEST(SegmentWriting, MisuseAndRefusedLevels)
{
    TempDir dir;
    write_whole_file(dir.file("existing"), Bytes(10, 'e'));
    ZFile reading(dir.wide("existing"), ZFile::read_mode);
    ZFile closed;
    ZFile writing(dir.wide("new"), ZFile::write_mode);
    writing.write("prefix", 6);
    ZZippedSegment seg;
    const ZarnFailure ok{};

    EXPECT_EQ(zarn_failure([&] { seg.init_w(reading, 1, 100); }), (ZarnFailure{"Trying to write in read mode!", -1}));
    EXPECT_EQ(zarn_failure([&] { seg.init_w(closed, 1, 100); }), (ZarnFailure{"File not open!", -1}));
    EXPECT_EQ(zarn_failure([&] { seg.write("x", 1); }), (ZarnFailure{"File not open!", -1}))
        << "never initialized";
    // zlib refuses level 10 at once: nothing is written.
    EXPECT_EQ(zarn_failure([&] { seg.init_w(writing, 10, 100); }), (ZarnFailure{"Zip error (id: -2)!", -10}));
    EXPECT_EQ(seg.is_initialized(), 0);
    EXPECT_EQ(writing.seek(~uint64_t(0)), 6u);

    EXPECT_EQ(seg.init_w(writing, 1, 100), 6u);
    EXPECT_EQ(seg.is_initialized(), 2);
    char c;
    EXPECT_EQ(zarn_failure([&] { seg.read(&c, 1); }), (ZarnFailure{"Trying to read from file in write mode!", -1}));
    EXPECT_EQ(zarn_failure([&] { seg.seek(0); }), (ZarnFailure{"Trying to seek in write mode!", -1}));
    EXPECT_EQ(zarn_failure([&] { seg.set_flush_positions({}, 0); }),
              (ZarnFailure{"Setting flush positions when writing.", -1}));
    EXPECT_EQ(zarn_failure([&] { seg.set_flush_block_size(16); }), ok);
    const Bytes data = sample_bytes(100, 1);
    EXPECT_EQ(zarn_failure([&] { seg.write(data.data(), 40); }), ok);
    EXPECT_EQ(zarn_failure([&] { seg.set_flush_block_size(16); }),
              (ZarnFailure{"Setting flush block size not possible after writing has started!", -1}));
    EXPECT_EQ(zarn_failure([&] { seg.write(data.data(), 61); }),
              (ZarnFailure{"Trying to write beyond segment boundary!", -1}));
    EXPECT_EQ(seg.tell(), 40u);
    EXPECT_EQ(zarn_failure([&] { seg.write(data.data() + 40, 60); }), ok) << "up to the maximum exactly";
    EXPECT_EQ(seg.tell(), 100u);

    ZZippedSegment reader;
    reader.init_r(reading, 1, 0, 10, 100);
    EXPECT_EQ(reader.is_initialized(), 1);
    EXPECT_EQ(zarn_failure([&] { reader.write("x", 1); }), (ZarnFailure{"Trying to write to file in read mode!", -1}));
    EXPECT_EQ(zarn_failure([&] { reader.set_flush_block_size(4); }),
              (ZarnFailure{"Setting flush block size only possible in write mode!", -1}));
}

TEST(SegmentWriting, AfterTheEndSerialAndParallelAnswerAlike)
{
    for (unsigned workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        WorkerSetting setting(workers);
        TempDir dir;
        ZFile file(dir.wide("f"), ZFile::write_mode);
        ZZippedSegment seg;
        seg.init_w(file, 1, 0xFFFFFFFFu);
        seg.set_flush_block_size(65536);
        const Bytes data = sample_bytes(200000, 2);
        seg.write(data.data(), unsigned(data.size()));
        const uint64_t length = seg.write_end();
        EXPECT_EQ(seg.write_end(), length) << "a second end adds nothing";
        EXPECT_EQ(zarn_failure([&] { seg.write(data.data(), 10); }), (ZarnFailure{"Zip error (id: -2)!", -10}));
        EXPECT_EQ(file.seek(~uint64_t(0)), length);

        // An empty stream, ended, refuses data too.
        const uint64_t end_of_first = file.tell();
        ZZippedSegment empty;
        empty.init_w(file, 1, 0xFFFFFFFFu);
        empty.set_flush_block_size(65536);
        EXPECT_EQ(empty.write_end(), 8u) << "header, an empty final block and the check";
        EXPECT_EQ(zarn_failure([&] { empty.write(data.data(), 10); }), (ZarnFailure{"Zip error (id: -2)!", -10}));
        EXPECT_EQ(file.seek(~uint64_t(0)), end_of_first + 8);
    }
}

// Small pieces wait in the segment and larger ones go down at once; either
// way they land at the segment's own place however others moved the file in
// between, and write_end or end() puts down what is still held.
TEST(SegmentWriting, HeldOutputLandsAtTheSegmentsPlace)
{
    struct Case {
        const char* name;
        int level;
        bool by_end;
    };
    for (const Case& c : {Case{"stored, write_end", 0, false}, Case{"stored, end", 0, true},
                          Case{"compressed, write_end", 1, false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ZFile file(dir.wide("f"), ZFile::write_mode);
        file.set_chunk_size(64);
        file.write("head", 4);
        ZZippedSegment seg;
        seg.init_w(file, c.level, 0xFFFFFFFFu);
        const Bytes data = sample_bytes(20000, 3);
        size_t at = 0;
        for (unsigned piece : {10u, 20u, 31u, 32u, 5u, 64u, 1u, 100u, 37u}) {
            seg.write(data.data() + at, piece);
            at += piece;
            if (c.level == 0) {
                EXPECT_EQ(seg.get_cur_pos_file(), 4 + at);
            }
            // Others read elsewhere in the file and leave it there.
            char first;
            file.seek(0);
            file.read(&first, 1);
        }
        if (c.level > 0) {  // enough to fill the output buffer mid-stream
            seg.write(data.data() + at, unsigned(data.size() - at));
            at = data.size();
        }
        uint64_t length = 0;
        if (c.by_end) {
            seg.end();
            length = at;
        } else {
            length = seg.write_end();
        }
        const Bytes image = read_whole_file(dir.file("f"));
        ASSERT_EQ(image.size(), 4 + length);
        EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), Bytes({'h', 'e', 'a', 'd'}));
        const Bytes segment(image.begin() + 4, image.end());
        if (c.level == 0)
            EXPECT_EQ(segment, Bytes(data.begin(), data.begin() + long(at)));
        else
            EXPECT_EQ(zlib_uncompress(segment, at), data);
    }
}

// A transfer the file refuses takes nothing: the held output stays held
// (even where a part of it reached the file), the piece that needed the room
// is not counted, and the repeated calls put everything down in place.
// end() puts down what the file takes and reports nothing.
TEST(SegmentWriting, ARefusedTransferKeepsTheHeldOutput)
{
    TempDir dir;
    ZFile file(dir.wide("f"), ZFile::write_mode);
    file.set_chunk_size(64);
    file.write("head", 4);
    ZZippedSegment seg;
    seg.init_w(file, 0, 0xFFFFFFFFu);
    const Bytes data = sample_bytes(200, 7);
    seg.write(data.data(), 30);
    seg.write(data.data() + 30, 31);  // 61 bytes held
    const std::vector<std::function<void()>> calls = {
        [&] { seg.write(data.data() + 61, 20); },  // needs the held bytes' room
        [&] { seg.write(data.data() + 81, 40); },  // large: goes down after them
        [&] { EXPECT_EQ(seg.write_end(), 121u); }};
    {
        const FileSizeLimit limit(4 + 16);
        for (const auto& call : calls) {
            EXPECT_EQ(zarn_failure(call).code, -3);
            EXPECT_EQ(seg.get_cur_pos_file(), 4u + 61);
        }
    }
    for (const auto& call : calls)
        call();
    Bytes image = read_whole_file(dir.file("f"));
    ASSERT_EQ(image.size(), 4u + 121);
    EXPECT_EQ(Bytes(image.begin() + 4, image.end()), Bytes(data.begin(), data.begin() + 121));

    seg.init_w(file, 0, 0xFFFFFFFFu);
    seg.write(data.data(), 10);
    {
        const FileSizeLimit limit(4 + 121 + 4);
        seg.end();
    }
    image = read_whole_file(dir.file("f"));
    ASSERT_EQ(image.size(), 4u + 121 + 4);
    EXPECT_EQ(Bytes(image.begin() + 125, image.end()), Bytes(data.begin(), data.begin() + 4));
    EXPECT_EQ(seg.is_initialized(), 0);
}

TEST(SegmentWriting, CopiesKeepSettingsButNeverTheStream)
{
    TempDir dir;
    ZFile file(dir.wide("f"), ZFile::write_mode);
    ZZippedSegment seg;
    seg.init_w(file, 1, 0xFFFFFFFFu);
    seg.set_flush_block_size(4);
    const Bytes data = sample_bytes(10, 9);
    seg.write(data.data(), 10);
    seg.write_end();
    ZZippedSegment copy(seg);
    EXPECT_EQ(copy.is_initialized(), 0);
    uint64_t b = 0;
    EXPECT_EQ(copy.get_flush_positions(b), seg.get_flush_positions(b));
    EXPECT_EQ(b, 4u);
    EXPECT_EQ(copy.tell(), 10u);
    EXPECT_EQ(zarn_failure([&] { copy.write("x", 1); }), (ZarnFailure{"File not open!", -1}));
    ZZippedSegment assigned;
    assigned = seg;
    EXPECT_EQ(assigned.is_initialized(), 0);
    EXPECT_EQ(assigned.get_beg_pos_file(), seg.get_beg_pos_file());
    seg.end();
    EXPECT_EQ(seg.is_initialized(), 0);
    EXPECT_TRUE(seg.get_flush_positions(b).empty());
    EXPECT_EQ(b, 0u);
}

}  // namespace
