// A zipped segment belongs to the process that initialized it. A forked
// child's calls on a segment its parent was writing (with blocks still with
// the workers at the fork, where the process has workers) or reading fail at
// once with the ownership error, without waiting for the parent's blocks or
// writing to the file; letting go of such a segment writes nothing; a
// segment the child initializes itself (the parent's object anew, or one of
// its own) works. The parent then finishes its segment, byte for byte
// zlib's serial stream, and reads it back.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZarnIo/ZFile.h"
#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/ZZippedSegment.h"
#include "ZarnIo/ZarnError.h"
#include "tests/support/forked_child.h"
#include "tests/support/temp_dir.h"
#include "tests/zip/support/segment_support.h"

namespace {

const std::string not_ours = "The file belongs to the process that opened it!";

constexpr int level = 9;
constexpr unsigned no_limit = 0xFFFFFFFFu;
// Large blocks at the slowest level, eight to a write: they are still with
// the workers when the write returns.
constexpr uint64_t block = 256 * 1024;
constexpr size_t half = 8 * block;

const Bytes& data()
{
    static const Bytes bytes = sample_bytes(2 * half, 21);
    return bytes;
}

// The stream zlib makes serially, at the start of its file.
const WrittenSegment& serial()
{
    static const WrittenSegment written = [] {
        TempDir dir;
        WriteSettings ws;
        ws.level = level;
        ws.block_size = block;
        return write_segment(dir.file("serial"), data(), ws);
    }();
    return written;
}

ZPropstring wide(const std::string& path)
{
    return ZPropstring(path, ZPropstring::utf8);
}

uint64_t size_of(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// What the parent holds at the fork: a segment half written with the
// workers, and one reading the serial stream, part of which it has read.
struct Parent {
    explicit Parent(const TempDir& dir)
        : written_path(dir.file("written")),
          read_path(dir.file("read")),
          file(wide(written_path), ZFile::write_mode),
          writing(new ZZippedSegment),
          reading(new ZZippedSegment)
    {
        write_whole_file(read_path, serial().file);
        source.open(wide(read_path), ZFile::read_mode);
        reading->init_r(source, level, serial().begin, serial().length, no_limit);
        reading->set_flush_positions(serial().table, block);
        Bytes part(3 * block + 5);
        reading->read(part.data(), unsigned(part.size()));

        // Last, so that the fork follows at once.
        writing->init_w(file, level, no_limit);
        writing->set_flush_block_size(block);
        writing->write(data().data(), unsigned(half));
    }

    std::string written_path;
    std::string read_path;
    ZFile file;
    ZFile source;
    std::unique_ptr<ZZippedSegment> writing;
    std::unique_ptr<ZZippedSegment> reading;
};

// "" when the call fails with the ownership error, else what it did.
std::string refused(const char* name, const std::function<void()>& call)
{
    try {
        call();
        return std::string(name) + ": no error; ";
    } catch (const ZarnError& error) {
        if (error.get_msg() == not_ours && error.get_id() == -1)
            return "";
        return std::string(name) + ": " + error.get_msg() + "; ";
    }
}

// Writes all data to a new file with the segment and reads it back with
// it; "" when the stream is zlib's serial one and reads back whole.
std::string round_trip(ZZippedSegment& segment, const std::string& path)
{
    try {
        ZFile file(wide(path), ZFile::write_mode);
        const uint64_t begin = segment.init_w(file, level, no_limit);
        segment.set_flush_block_size(block);
        segment.write(data().data(), unsigned(half));
        segment.write(data().data() + half, unsigned(data().size() - half));
        const uint64_t length = segment.write_end();
        uint64_t block_size = 0;
        const std::vector<uint64_t> table = segment.get_flush_positions(block_size);
        segment.init_r(file, level, begin, length, no_limit);
        segment.set_flush_positions(table, block_size);
        Bytes back(data().size());
        segment.read(back.data(), unsigned(back.size()));
        segment.end();
        if (read_whole_file(path) != serial().file)
            return "not the serial stream";
        return back == data() ? "" : "other bytes read back";
    } catch (const ZarnError& error) {
        return error.get_msg();
    }
}

struct Case {
    const char* name;
    std::string (*child)(Parent& parent, const TempDir& dir);
};

const Case cases[] = {
    {"write", [](Parent& p, const TempDir&) {
         return refused("write", [&] { p.writing->write(data().data() + half, 1000); });
     }},
    {"write_end", [](Parent& p, const TempDir&) { return refused("write_end", [&] { p.writing->write_end(); }); }},
    {"refuse_when_broken",
     [](Parent& p, const TempDir&) {
         return refused("refuse_when_broken", [&] { p.writing->refuse_when_broken(); });
     }},
    {"set_flush_block_size",
     [](Parent& p, const TempDir&) {
         return refused("set_flush_block_size", [&] { p.writing->set_flush_block_size(block); });
     }},
    {"read", [](Parent& p, const TempDir&) {
         Bytes out(2 * block);
         return refused("read", [&] { p.reading->read(out.data(), unsigned(out.size())); });
     }},
    {"seek", [](Parent& p, const TempDir&) { return refused("seek", [&] { p.reading->seek(5 * block + 3); }); }},
    {"set_flush_positions",
     [](Parent& p, const TempDir&) {
         return refused("set_flush_positions",
                        [&] { p.reading->set_flush_positions(serial().table, block); });
     }},
    {"end", [](Parent& p, const TempDir&) {
         p.writing->end();
         p.reading->end();
         return std::string();
     }},
    {"let_go", [](Parent& p, const TempDir&) {
         p.writing.reset();
         p.reading.reset();
         return std::string();
     }},
    {"initialize_anew", [](Parent& p, const TempDir& dir) { return round_trip(*p.writing, dir.file("child")); }},
    {"a_segment_of_its_own", [](Parent&, const TempDir& dir) {
         ZZippedSegment own;
         return round_trip(own, dir.file("child"));
     }},
};

class ForkedSegments : public ::testing::TestWithParam<Case> {};

TEST_P(ForkedSegments, TheChildCannotUseItsParentsSegments)
{
    WorkerSetting workers(8);
    serial();
    TempDir dir;
    Parent parent(dir);
    const uint64_t size = size_of(parent.written_path);

    EXPECT_EQ(in_child([&] { return GetParam().child(parent, dir); }), "");

    // The child wrote nothing to the parent's file; the parent finishes its
    // stream, which is zlib's, and reads on.
    EXPECT_EQ(size_of(parent.written_path), size);
    parent.writing->write(data().data() + half, unsigned(data().size() - half));
    parent.writing->write_end();
    uint64_t block_size = 0;
    EXPECT_EQ(parent.writing->get_flush_positions(block_size), serial().table);
    parent.writing->end();
    EXPECT_TRUE(read_whole_file(parent.written_path) == serial().file) << "not the serial stream";

    Bytes back(data().size());
    parent.reading->seek(0);
    parent.reading->read(back.data(), unsigned(back.size()));
    EXPECT_TRUE(back == data()) << "other bytes read back";
}

INSTANTIATE_TEST_SUITE_P(Calls, ForkedSegments, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
