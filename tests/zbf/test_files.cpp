// ZBF files as a whole: what a new, an appended and an unfinished file hold
// byte by byte, the chain and map links, reading back through every mode,
// the file's errors and error texts, and files that end early.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QUuid>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZarnError.h"
#include "tests/support/temp_dir.h"
#include "tests/zbf/support/zbf_support.h"
#include "tests/stack/support/zarn_failure.h"

namespace {

// What zarn_failure gives for a call that throws nothing, so a table of expected failures can also
// hold a case that must succeed.
const ZarnFailure none{};

std::string ome_xml_of(const ZBFFileImp& file)
{
    // at() throws when the key is missing, so a file without the entry fails the test instead of
    // comparing as empty text. The result is a copy that outlives the file object.
    return file.string_map().at("ome_xml");
}

// The offsets follow from the header: 8 magic bytes, two 0xFF, the version at 10, the first
// stack's position at 14, the description's length at 22 and its text at 26. The 4 bytes of "desc"
// put the map's position field at 30 and the map itself at 38.
TEST(ZbfFile, ANewFileClosedAtOnceHoldsHeaderAndMap)
{
    TempDir dir;
    {
        // The file is finished when this handle leaves the block, so the bytes read below are the
        // final ones.
        ZBFFile file(dir.wide("empty.zbf"), ZFile::write_mode);
        file->set_description("desc");
    }
    const Bytes bytes = read_whole_file(dir.file("empty.zbf"));
    ASSERT_GE(bytes.size(), 38u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "ZARN_BF\n");
    EXPECT_EQ(bytes[8], 0xFF);
    EXPECT_EQ(bytes[9], 0xFF);
    EXPECT_EQ(u32_at(bytes, 10), 2u);
    // No stack was written, so the link to the first one stays 0.
    EXPECT_EQ(u64_at(bytes, 14), 0u);
    EXPECT_EQ(u32_at(bytes, 22), 4u);
    EXPECT_EQ(std::string(bytes.begin() + 26, bytes.begin() + 30), "desc");
    // The map lies right behind its own position field.
    EXPECT_EQ(u64_at(bytes, 30), 38u);
    EXPECT_EQ(u32_at(bytes, 38), 7u);
    EXPECT_EQ(std::string(bytes.begin() + 42, bytes.begin() + 49), "ome_xml");

    ZBFFile read(dir.wide("empty.zbf"), ZFile::read_mode);
    EXPECT_EQ(read->number_of_stacks(), 0u);
    std::string description;
    read->description(description);
    EXPECT_EQ(description, "desc");
    // string_map is called on the implementation class, so the handle is turned into its interface
    // pointer first and then cast down.
    const auto& map = static_cast<ZBFFileImp*>(static_cast<ZBFFileInterface*>(read))->string_map();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->second.substr(0, 38), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

// Follows the links by hand in the raw bytes and then reads the same file through the library, so
// a mistake shared by writer and reader would still show in the offsets.
TEST(ZbfFile, StacksChainInTheOrderTheyComplete)
{
    TempDir dir;
    const auto a = sample_stack(ZARN_DT_UINT16, {7, 5}, 1);
    const auto b = sample_stack(ZARN_DT_SINGLE, {3, 4, 2}, 2);
    {
        ZBFFile file(dir.wide("two.zbf"), ZFile::write_mode);
        file->set_compression(1, 6);
        file->write_stack(a.get(), 0);
        file->write_stack(b.get(), 0);
        EXPECT_EQ(file->number_of_stacks(), 2u);
    }
    const Bytes bytes = read_whole_file(dir.file("two.zbf"));
    const uint64_t first = u64_at(bytes, 14);
    EXPECT_EQ(first, 34u);  // header, no description, map field
    // A stack head takes 368 bytes, and its last 8, at offset 360, hold the position of the next
    // head. A link of 0 ends the chain, as checked for the second stack below.
    const uint64_t second = u64_at(bytes, first + 360);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(std::string(bytes.begin() + long(second), bytes.begin() + long(second) + 14), "ZARN_BF_STACK\n");
    EXPECT_EQ(u64_at(bytes, second + 360), 0u);
    EXPECT_EQ(u32_at(bytes, first + 16), 5u);     // stack version
    EXPECT_EQ(u32_at(bytes, first + 328), 1u);    // zlib
    EXPECT_EQ(u32_at(bytes, first + 332), 6u);    // level
    EXPECT_EQ(u32_at(bytes, first + 344), 1u);    // data present

    ZBFFile read(dir.wide("two.zbf"), ZFile::read_mode);
    ASSERT_EQ(read->number_of_stacks(), 2u);
    const auto ra = read->read_stack(0, 0);
    const auto rb = read->read_stack(1, 0);
    EXPECT_EQ(ra->get_dt(), ZARN_DT_UINT16);
    EXPECT_EQ(ra->get_sizes(), a->get_sizes());
    EXPECT_EQ(samples_of(*ra), samples_of(*a));
    EXPECT_EQ(rb->get_sizes(), b->get_sizes());
    EXPECT_EQ(samples_of(*rb), samples_of(*b));
}

// Appending must not rewrite what is there: the new stack goes behind the old map, at the old end
// of the file, and a fresh map follows it. What changes in the old part are the links, namely the
// first head's next position and the map position in the header.
TEST(ZbfFile, AppendingKeepsTheOldStacksAndMapAndLinksBehindThem)
{
    TempDir dir;
    const auto a = sample_stack(ZARN_DT_INT32, {10, 3}, 3);
    const auto b = sample_stack(ZARN_DT_UINT8, {5, 5}, 4);
    std::string stored_ome;
    {
        ZBFFileImp file;
        file.open(dir.wide("grow.zbf"), ZFile::write_mode);
        file.set_creator("writer");
        file.set_uuid(QUuid::createUuid());
        file.write_stack(a.get(), 0);
        file.close();
        // Taken after close, when the text is final, to compare with what the appended file holds
        // later.
        stored_ome = ome_xml_of(file);
    }
    const uint64_t old_size = read_whole_file(dir.file("grow.zbf")).size();
    {
        ZBFFile file(dir.wide("grow.zbf"), ZFile::append_mode);
        EXPECT_EQ(file->number_of_stacks(), 1u);
        file->write_stack(b.get(), 0);
    }
    const Bytes bytes = read_whole_file(dir.file("grow.zbf"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "ZARN_BF\n");
    // Two hops: the header's field at 14 gives the first head, whose field at 360 gives the
    // second.
    const uint64_t second = u64_at(bytes, u64_at(bytes, 14) + 360);
    EXPECT_EQ(second, old_size);
    // Without a description the map's position field lies at 26. It has to point behind the new
    // stack, no longer at the old map.
    EXPECT_GT(u64_at(bytes, 26), second);

    ZBFFileImp read;
    read.open(dir.wide("grow.zbf"), ZFile::read_mode);
    ASSERT_EQ(read.number_of_stacks(), 2u);
    EXPECT_EQ(samples_of(*read.read_stack(0, 0)), samples_of(*a));
    EXPECT_EQ(samples_of(*read.read_stack(1, 0)), samples_of(*b));
    // Nobody changed the root while appending: the creator and UUID stay.
    EXPECT_EQ(ome_xml_of(read), stored_ome);
    // Guards the comparison above, which would also hold if both texts had lost the creator.
    EXPECT_NE(stored_ome.find("Creator=\"writer\""), std::string::npos);
}

// A file whose last stack was never completed has no map and no link to that stack. Readers must
// still get the stacks before it, and appending must be able to carry on from there.
TEST(ZbfFile, AnUnfinishedFileOpensWithItsCompleteStacks)
{
    TempDir dir;
    const auto a = sample_stack(ZARN_DT_UINT16, {8, 8}, 5);
    {
        ZBFFileImp file;
        file.open(dir.wide("cut.zbf"), ZFile::write_mode);
        file.write_stack(a.get(), 0);
        const auto open_stack = file.new_stack(false);
        open_stack->create({8, 8}, ZARN_DT_UINT16);
        // 10 of the 64 samples are written, so the stack can be neither completed nor linked. The
        // temporary vector lives until the call returns, which is long enough for its pointer.
        open_stack->write(ZARN_DT_UINT16, samples_of(*a).data(), nullptr, 10);
        // The last stack cannot complete, so the file is never finished.
        EXPECT_EQ(zarn_failure([&] { file.close(); }), (ZarnFailure{"Not enough samples written!", -1}));
    }
    const Bytes bytes = read_whole_file(dir.file("cut.zbf"));
    // The map position is still 0, which readers take as a file without a map, not as damage.
    EXPECT_EQ(u64_at(bytes, 26), 0u);
    {
        ZBFFileImp read;
        read.open(dir.wide("cut.zbf"), ZFile::read_mode);
        ASSERT_EQ(read.number_of_stacks(), 1u);
        EXPECT_TRUE(read.string_map().empty());
        EXPECT_EQ(samples_of(*read.read_stack(0, 0)), samples_of(*a));
    }
    // Appending writes a new map.
    {
        ZBFFile file(dir.wide("cut.zbf"), ZFile::append_mode);
        // The second argument converts the samples to another type while writing; a 0, as in the
        // other calls, keeps the stack's own type.
        file->write_stack(a.get(), ZARN_DT_DOUBLE);
    }
    ZBFFileImp read;
    read.open(dir.wide("cut.zbf"), ZFile::read_mode);
    // The half-written stack does not count: the appended one takes index 1, right after the
    // complete one.
    ASSERT_EQ(read.number_of_stacks(), 2u);
    EXPECT_EQ(read.string_map().count("ome_xml"), 1u);
    EXPECT_EQ(read.read_stack(1, 0)->get_dt(), ZARN_DT_DOUBLE);
}

// Files with this ending can also hold another format that ZBFFile reads, so the name alone must
// not decide how a file is read.
TEST(ZbfFile, AZbfFileNamedDblReadsBack)
{
    TempDir dir;
    const auto a = sample_stack(ZARN_DT_INT16, {6, 5}, 8);
    {
        ZBFFile file(dir.wide("stacks.dbl"), ZFile::write_mode);
        file->write_stack(a.get(), 0);
    }
    ZBFFile read(dir.wide("stacks.dbl"), ZFile::read_mode);
    ASSERT_EQ(read->number_of_stacks(), 1u);
    const auto back = read->read_stack(0, 0);
    EXPECT_EQ(back->get_dt(), ZARN_DT_INT16);
    EXPECT_EQ(samples_of(*back), samples_of(*a));
}

// Positions inside the file count from the start of the descriptor's file, not from where the ZBF
// header begins. Behind a 6-byte prefix the header's first link lies at 6 + 14 = 20 and holds 6 +
// 34 = 40.
TEST(ZbfFile, AnAttachedFileBeginsAtTheDescriptorsPosition)
{
    TempDir dir;
    const auto a = sample_stack(ZARN_DT_INT16, {6, 7}, 6);
    const std::string path = dir.file("inner.bin");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "prefix", 6), 6);
    {
        ZBFFileImp file;
        file.attach(fd, ZFile::write_mode);
        EXPECT_TRUE(file.is_attached());
        file.write_stack(a.get(), 0);
        // detach finishes the file as close would, but hands the descriptor back open; the test
        // goes on using it and closes it itself.
        EXPECT_EQ(file.detach(), fd);
    }
    const Bytes bytes = read_whole_file(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "prefix");
    EXPECT_EQ(u64_at(bytes, 6 + 14), 6u + 34u);
    // Attaching starts at the current position, so the descriptor must be put back on the header,
    // behind the prefix.
    ASSERT_EQ(::lseek(fd, 6, SEEK_SET), 6);
    {
        ZBFFileImp file;
        file.attach(fd, ZFile::read_mode);
        ASSERT_EQ(file.number_of_stacks(), 1u);
        EXPECT_EQ(samples_of(*file.read_stack(0, 0)), samples_of(*a));
        file.detach();
    }
    // Reading leaves the descriptor at the end of the map.
    EXPECT_EQ(uint64_t(::lseek(fd, 0, SEEK_CUR)), bytes.size());
    ::close(fd);
}

TEST(ZbfFile, ModeErrors)
{
    TempDir dir;
    ZBFFileImp file;
    EXPECT_EQ(zarn_failure([&] { file.open(dir.wide("x.zbf"), ZFile::mode(3)); }),
              (ZarnFailure{"Invalid file mode when opening file.", -1}));
    EXPECT_EQ(zarn_failure([&] { file.attach(0, ZFile::mode(7)); }),
              (ZarnFailure{"Invalid opening mode!", -15}));
    EXPECT_EQ(zarn_failure([&] { file.new_stack(false); }), (ZarnFailure{"File not open for writing!", -1}));
    // True although both calls above failed, so is_attached alone does not tell that a file is
    // open.
    EXPECT_TRUE(file.is_attached());

    {
        ZBFFile w(dir.wide("m.zbf"), ZFile::write_mode);
        EXPECT_EQ(zarn_failure([&] { w->set_description("early"); }), none);
        w->write_stack(sample_stack(ZARN_DT_UINT8, {2, 2}).get(), 0);
        // The description sits in the header ahead of the map field and the first stack, so its
        // length is fixed once a stack has been written.
        EXPECT_EQ(zarn_failure([&] { w->set_description("late"); }),
                  (ZarnFailure{"Header already written. Cannot set file description!", -1}));
        EXPECT_EQ(zarn_failure([&] { w->seek_stack_end(0); }),
                  (ZarnFailure{"File must be open in read mode to allow seeking to end of file!", -1}));
    }
    ZBFFile r(dir.wide("m.zbf"), ZFile::read_mode);
    EXPECT_FALSE(r->is_attached());
    EXPECT_EQ(zarn_failure([&] { r->set_description("x"); }),
              (ZarnFailure{"Read-only handle specified in write function!", -9}));
    EXPECT_EQ(zarn_failure([&] { r->new_stack(false); }), (ZarnFailure{"File not open for writing!", -1}));
    EXPECT_EQ(zarn_failure([&] { r->stack(1); }), (ZarnFailure{"Invalid stack index 1!", -4}));
    EXPECT_EQ(zarn_failure([&] { r->seek_stack_end(1); }), (ZarnFailure{"Invalid stack number!", -1}));
    const uint64_t end = r->seek_stack_end(0);
    // The description "early" has 5 bytes and moves the map's position field from 26 to 31. The
    // last stack ends where the map begins, so both numbers must agree.
    EXPECT_EQ(end, u64_at(read_whole_file(dir.file("m.zbf")), 26 + 5));  // the map follows the stack
}

// A stack handed out may outlive the open file. Its sizes stay available from memory, while its
// samples, which would have to come from the file, are refused with an error.
TEST(ZbfFile, ClosingCutsOffHandedOutStacks)
{
    TempDir dir;
    {
        ZBFFile w(dir.wide("c.zbf"), ZFile::write_mode);
        w->write_stack(sample_stack(ZARN_DT_UINT16, {4, 4}).get(), 0);
    }
    ZBFFileImp file;
    file.open(dir.wide("c.zbf"), ZFile::read_mode);
    const auto kept = file.stack(0);
    file.close();
    EXPECT_EQ(file.number_of_stacks(), 0u);
    EXPECT_EQ(kept->get_sizes(), (std::vector<unsigned>{4, 4}));
    std::vector<uint16_t> out(16);
    EXPECT_EQ(zarn_failure([&] { kept->read_all(ZARN_DT_UINT16, out.data(), nullptr); }),
              (ZarnFailure{"Cannot access ZBFStack, file has been closed!", -1}));
}

// A copied stack object must be cut off together with the one it was copied from, however the file
// ends. Otherwise a copy could go on using a file object that is gone or that has moved on to
// another file.
TEST(ZbfFile, CopiesOfAStackNeverReachAFileClosedOrGone)
{
    TempDir dir;
    const auto a = sample_stack(ZARN_DT_UINT16, {4, 4}, 3);
    {
        ZBFFile w(dir.wide("c.zbf"), ZFile::write_mode);
        w->write_stack(a.get(), 0);
    }
    // The cast to a reference throws if the stack is of another class, so a wrong assumption
    // cannot pass as a null pointer.
    const auto imp = [](const boost::shared_ptr<ZBFStackInterface>& s) -> ZBFStackImp& {
        return dynamic_cast<ZBFStackImp&>(*s);
    };
    const ZarnFailure cut_off{"Cannot access ZBFStack, file has been closed!", -1};
    struct Case {
        const char* what;
        std::function<void(ZBFFile&)> end;
    };
    const Case cases[] = {
        {"dropped", [](ZBFFile& f) { f.reset(); }},
        {"closed", [](ZBFFile& f) { f->close(); }},
        {"opened again", [&](ZBFFile& f) {
             // Opening the same path again must not revive stacks from the earlier opening, even
             // though the file behind them is identical.
             f->close();
             f->open(dir.wide("c.zbf"), ZFile::read_mode);
         }},
    };
    for (const Case& c : cases) {
        ZBFFile file(dir.wide("c.zbf"), ZFile::read_mode);
        const auto handed = file->stack(0);
        ZBFStackImp copy(imp(handed));
        std::vector<uint16_t> out(16);
        // Reading all 16 samples works at first, which shows that the later refusal comes from
        // ending the file and not from the copying.
        EXPECT_EQ(copy.read_all(ZARN_DT_UINT16, out.data(), nullptr), 16u) << c.what;
        // A copy of a copy, made after a read, has to be cut off just the same.
        ZBFStackImp copy_of_copy(copy);
        c.end(file);
        for (ZBFStackImp* s : {&copy, &copy_of_copy, &imp(handed)}) {
            EXPECT_EQ(zarn_failure([&] { s->read_all(ZARN_DT_UINT16, out.data(), nullptr); }), cut_off) << c.what;
            EXPECT_EQ(s->get_sizes(), (std::vector<unsigned>{4, 4})) << c.what;
        }
    }

    // A copy of a stack being written cannot go on writing once the file
    // is gone.
    ZBFFile file(dir.wide("w.zbf"), ZFile::write_mode);
    const auto own = file->new_stack(false);
    own->create({4, 4}, ZARN_DT_UINT16);
    // 4 of the 16 samples are written, so there is an unfinished stack for the copy to continue
    // when the file goes.
    own->write(ZARN_DT_UINT16, samples_of(*a).data(), nullptr, 4);
    ZBFStackImp copy(imp(own));
    // The handle is dropped while own still holds the stack, so holding a stack does not keep the
    // file usable.
    file.reset();
    EXPECT_EQ(zarn_failure([&] { copy.write(ZARN_DT_UINT16, samples_of(*a).data(), nullptr, 4); }), cut_off);
    EXPECT_EQ(zarn_failure([&] { copy.commit(0); }), cut_off);
}

// The new stack never got sizes or a type, so close throws before the file is given up; the object
// still counts as open afterwards.
TEST(ZbfFile, ALastStackThatCannotCompleteKeepsTheFileOpen)
{
    TempDir dir;
    ZBFFileImp file;
    file.open(dir.wide("open.zbf"), ZFile::write_mode);
    file.new_stack(false);
    EXPECT_EQ(zarn_failure([&] { file.close(); }),
              (ZarnFailure{"Stack not ready to be commited. Meta-information missing!", -1}));
    EXPECT_TRUE(file.is_open());
}

// A file of two stacks, each with tags, as the library writes it, and the
// places of its fields.
struct Fixture {
    Bytes bytes;
    // Byte offsets into the image above, taken from its own link and length fields.
    uint64_t first = 0, second = 0;   // heads
    uint64_t record = 0;              // the first stack's trailer record
    uint64_t map = 0;
};

// Yields one zlib stack followed by one stored stack, both of 40 x 30 16-bit samples, which is
// 2400 bytes of samples each. Tests patch single fields of the image at the offsets returned here.
Fixture written_fixture(const TempDir& dir)
{
    {
        ZBFFileImp file;
        file.open(dir.wide("fixture.zbf"), ZFile::write_mode);
        file.set_compression(1, 1);
        for (int k = 0; k < 2; ++k) {
            const auto s = file.new_stack(false);
            s->create({40, 30}, ZARN_DT_UINT16);
            s->set_label(0, "x");
            s->set_tag_string("key", "value");
            // The count 0xFFFFFFFF asks for the whole stack, here 1200 samples, not for that many
            // from the buffer.
            s->write(ZARN_DT_UINT16, samples_of(*sample_stack(ZARN_DT_UINT16, {40, 30}, k)).data(), nullptr,
                     0xFFFFFFFFu);
            // Takes effect for the stack begun in the next round, so the first is compressed and
            // the second stored.
            file.set_compression(0, 0);
        }
        file.close();
    }
    Fixture f;
    f.bytes = read_whole_file(dir.file("fixture.zbf"));
    f.first = u64_at(f.bytes, 14);
    f.second = u64_at(f.bytes, f.first + 360);
    // The trailer record follows the samples: 368 bytes of head, then as many bytes of data as the
    // head's field at 352 says.
    f.record = f.first + 368 + u64_at(f.bytes, f.first + 352);
    f.map = u64_at(f.bytes, 26);
    return f;
}

// Damages one field at a time and expects opening to fail with the exact text and code. Counts and
// lengths taken from the file must be checked against its size or fail as short reads, instead of
// first asking for gigabytes of memory.
TEST(ZbfFile, DamagedFilesFailClearlyBeforeAllocating)
{
    TempDir dir;
    const Fixture f = written_fixture(dir);
    const uint64_t size = f.bytes.size();
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        ZarnFailure failure;
    };
    const ZarnFailure bad_link{"Invalid stack position specified in header!", -4};
    const ZarnFailure bad_map{"Invalid string map position specified in header!", -4};
    // Also expected for a flush table count of 2^61, so the number in the text is not that table's
    // full size.
    const ZarnFailure short_read{"Failed reading 4294967295 bytes from file!", -3};
    // For the stored stack, a first size of 41 instead of 40 asks for 41 * 30 * 2 = 2460 bytes
    // where 2400 are present. For the zlib stack, 40 * 65535 * 2 = 5242800 bytes would need at
    // least 5081 compressed ones at a ratio of 1,032, more than its 1200 samples take up. A map
    // position of 0 is the one change that must be accepted.
    const Case cases[] = {
        {"no magic", [](Bytes& b) { b[3] = 'x'; }, {"No ZBF file header found!", -4}},
        {"link into the header", [](Bytes& b) { put_u64(b, 14, 10); }, bad_link},
        {"link to itself", [&](Bytes& b) { put_u64(b, f.first + 360, f.first); }, bad_link},
        {"link back", [&](Bytes& b) { put_u64(b, f.second + 360, f.first); }, bad_link},
        {"no room for a head", [&](Bytes& b) { put_u64(b, f.first + 360, size - 100); }, bad_link},
        {"link past the end", [&](Bytes& b) { put_u64(b, 14, size + 1000); }, bad_link},
        {"map at the end", [&](Bytes& b) { put_u64(b, 26, size - 2); }, bad_map},
        {"map in the header", [](Bytes& b) { put_u64(b, 26, 5); }, bad_map},
        {"no stack magic", [&](Bytes& b) { b[f.second + 2] = 0; }, {"Stack header not in zbf format!", -4}},
        {"rank 16", [&](Bytes& b) { put_u32(b, f.first + 20, 16); }, {"Invalid rank 16 in stack header!", -4}},
        {"data past the end", [&](Bytes& b) { put_u64(b, f.first + 352, uint64_t(1) << 40); },
         {"Stack data beyond the end of the file!", -4}},
        {"zlib data cannot hold the sizes", [&](Bytes& b) { put_u32(b, f.first + 28, 65535); },
         {"Stack data too short for its sizes!", -4}},
        {"stored data cannot hold the sizes", [&](Bytes& b) { put_u32(b, f.second + 24, 41); },
         {"Stack data too short for its sizes!", -4}},
        {"record size 3", [&](Bytes& b) { put_u32(b, f.record, 3); }, {"Invalid stack trailer record size 3!", -4}},
        {"record past the end", [&](Bytes& b) { put_u32(b, f.record, 0x7FFFFFFF); },
         {"Invalid stack trailer record size 2147483647!", -4}},
        {"reader version 6", [&](Bytes& b) { put_u32(b, f.record + 1440, 6); },
         {"Cannot read stack with file format reader version 5. Need >= 6!", -4}},
        {"end past the file", [&](Bytes& b) { put_u64(b, f.record + 1432, size + 1); },
         {"Stack end beyond the end of the file!", -4}},
        {"a huge flush table", [&](Bytes& b) { put_u64(b, f.record + 1408, uint64_t(1) << 61); }, short_read},
        {"a huge label", [&](Bytes& b) { put_u32(b, f.record + 1444, 0xFFFFFFFFu); },
         {"Failed reading 4294967295 bytes from file!", -3}},
        {"a huge description", [](Bytes& b) { put_u32(b, 22, 0xFFFFFFFFu); }, short_read},
        {"no map yet", [](Bytes& b) { put_u64(b, 26, 0); }, none},
    };
    for (const Case& c : cases) {
        // Damage goes into a fresh copy, so no case inherits the change of the one before.
        Bytes damaged = f.bytes;
        c.damage(damaged);
        write_whole_file(dir.file("damaged.zbf"), damaged);
        ZBFFileImp file;
        EXPECT_EQ(zarn_failure([&] { file.open(dir.wide("damaged.zbf"), ZFile::read_mode); }), c.failure)
            << c.what;
    }
}

// The type is judged when samples are read, not when the file is opened, so one stack that cannot
// be decoded does not make the others unreachable.
TEST(ZbfFile, AStackOfAnUnknownCompressionTypeRefusesToRead)
{
    TempDir dir;
    const Fixture f = written_fixture(dir);
    for (const uint32_t type : {2u, 7u, 0xFFFFFFFFu}) {
        Bytes b = f.bytes;
        put_u32(b, f.second + 328, type);
        write_whole_file(dir.file("unknown.zbf"), b);
        ZBFFileImp file;
        file.open(dir.wide("unknown.zbf"), ZFile::read_mode);
        ASSERT_EQ(file.number_of_stacks(), 2u);
        // The message prints the type as a signed number: 0xFFFFFFFF appears as -1.
        const std::string text = "Unknown compression type " + std::to_string(int(type)) + "!";
        EXPECT_EQ(zarn_failure([&] { file.read_stack(1, 0); }), (ZarnFailure{text, -4})) << type;
        // The stack beside it reads.
        EXPECT_EQ(samples_of(*file.read_stack(0, 0)), samples_of(*sample_stack(ZARN_DT_UINT16, {40, 30}, 0)));
    }
}

// The number of samples, 65535 * 65535 = 4294836225, still fits 32 bits, but at 2 bytes each they
// make 8589672450 bytes, which does not. The limit on bytes is therefore the one being tested.
TEST(ZbfFile, SamplesBeyondFourGigabytesAreRefusedOnReading)
{
    // A head of 65535 x 65535 uint16 samples whose zlib data could expand
    // to them: the file opens, its samples cannot be read.
    TempDir dir;
    Fixture f = written_fixture(dir);
    // Keeps the file header and the first stack's head; the links cleared next would otherwise
    // point past the shortened file.
    Bytes b(f.bytes.begin(), f.bytes.begin() + long(f.first + 368));
    put_u64(b, 26, 0);
    put_u64(b, f.first + 360, 0);
    put_u32(b, f.first + 16, 0);  // no trailer
    put_u32(b, f.first + 24, 65535);
    put_u32(b, f.first + 28, 65535);
    // At 1,032 to 1 this length could expand to 8668800000 bytes, just above what the sizes ask
    // for, so the check made on opening lets the file through.
    const uint64_t data = 8400000;
    put_u64(b, f.first + 352, data);
    write_whole_file(dir.file("big.zbf"), b);
    // Extends the file to the declared data length with zeros, without writing them out.
    ASSERT_EQ(::truncate(dir.file("big.zbf").c_str(), off_t(b.size() + data)), 0);
    ZBFFileImp file;
    file.open(dir.wide("big.zbf"), ZFile::read_mode);
    ASSERT_EQ(file.number_of_stacks(), 1u);
    uint16_t sample = 0;
    int position = 0;
    // Asking for a single sample fails too, because the limit applies to the stack's whole data.
    EXPECT_EQ(zarn_failure([&] { file.stack(0)->read(ZARN_DT_UINT16, &sample, nullptr, 1, position); }),
              (ZarnFailure{"Stack data of 8589672450 bytes exceeds 4294967295 bytes!", -4}));
}

// Codes without a text of their own, such as -15 and 5, share the general one, and 0 gives an
// empty string.
TEST(ZbfFile, ErrorStrings)
{
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {-11, "Operation cancelled by caller"}, {-10, "Error in zbf filter queue"},
        {-9, "Problem with zbf handle"},        {-8, "Invalid string buffer supplied"},
        {-6, "Stack index error"},              {-5, "Error during type conversion"},
        {-4, "Error in file format"},           {-3, "Filesystem error"},
        {-15, "Error in zbf routine"},          {5, "Error in zbf routine"},
    };
    for (const Case& c : cases) {
        if (c.code < 0) {
            ZarnError e;
            e("text T")(c.code);
            (void)e.what();
            // The argument stays -1 while the expected text follows the code given to the error
            // above: after an error of -3 it reads "Filesystem error". The last error's own text
            // is added on a second line, which a positive code does not get.
            EXPECT_EQ(std::string(zarn_bf_get_errorstring(-1)),
                      std::string("Error in zbf module: ") + c.text + "\n" + zarn_get_last_error_string());
        } else {
            EXPECT_EQ(std::string(zarn_bf_get_errorstring(c.code)), std::string("Error in zbf module: ") + c.text);
        }
    }
    EXPECT_EQ(std::string(zarn_bf_get_errorstring(0)), "");
    // Each thread has its own buffer.
    const char* mine = zarn_bf_get_errorstring(5);
    const char* theirs = nullptr;
    // The other thread has ended by the time the pointers are compared, so theirs is used as an
    // address and never read through.
    std::thread([&] { theirs = zarn_bf_get_errorstring(-3); }).join();
    EXPECT_NE(mine, theirs);
    // The call made in the other thread must have left this thread's text as it was.
    EXPECT_EQ(std::string(mine), "Error in zbf module: Error in zbf routine");
}

}  // namespace
