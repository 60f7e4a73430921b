// Proves the file object the Python module sees: stacks written from their
// shared-memory blocks (ours or another process's) and read back as new
// in-memory stacks, the compression setting per write, positions refused in
// full width, refusals that leave the file unchanged, and copies that share
// one file which the first destroyed copy closes.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "ZarnIo/RemoteStack.h"
#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZStack.h"
#include "ZarnIo/ZarnSharedMemory.h"
#include "tests/support/temp_dir.h"
#include "tests/zbf/support/zbf_support.h"
#include "tests/stack/support/info_support.h"
#include "tests/stack/support/shm_support.h"
#include "tests/stack/support/zarn_failure.h"

namespace {

// A new in-memory stack whose samples are sample_bytes(seed).
Remote::Stack::Shared filled_stack(Remote::Type type, const std::vector<unsigned>& sizes, unsigned seed)
{
    // The stack arrives as a raw pointer that the caller owns, so the shared pointer takes it over
    // at once.
    Remote::Stack::Shared stack(Remote::get_stack(type, sizes));
    ZStackInterface& s = *dynamic_cast<Remote::StackObject&>(*stack).stack();
    // Size index 0 gives the size of the samples in bytes, not an axis: an int16 stack of 5 x 4 x
    // 3 asks for 60 * 2 = 120 bytes here.
    const Bytes bytes = sample_bytes(s.get_size(0), seed);
    std::memcpy(s.get_data_ptr(), bytes.data(), bytes.size());
    return stack;
}

Bytes samples(const Remote::Stack& stack)
{
    return samples_of(*dynamic_cast<const Remote::StackObject&>(stack).stack());
}

// The stored compression of the file's stacks.
std::vector<std::pair<int, int>> compressions(const std::string& path)
{
    // Opens the file afresh by its path, so a writer must have gone out of scope before this is
    // called.
    ZBFFile file(ZPropstring(path, ZPropstring::utf8), ZFile::read_mode);
    std::vector<std::pair<int, int>> out;
    for (unsigned i = 0; i < file->number_of_stacks(); ++i) {
        // Starts from -1, which no expected pair contains, so an output left unset shows up in the
        // comparison.
        int type = -1, level = -1;
        file->stack(i)->compression(type, level);
        out.emplace_back(type, level);
    }
    return out;
}

TEST(RemoteFile, WrittenStacksReadBackWithTheirDescriptionAndSamples)
{
    TempDir dir;
    const std::string path = dir.file("a.zbf");
    const Remote::Stack::Shared first = filled_stack(Remote::type_int16, {5, 4, 3}, 1);
    first->set_name("first");
    first->set_labels({"X", "Y", "Z"});
    first->set_lengths({1.5, 2.5, 3.5});
    first->set_offsets({-1, 0, 7});
    const Remote::Stack::Shared second = filled_stack(Remote::type_complex_double, {3, 2}, 2);
    {
        // The inner scope ends the writer before the file is opened again for reading below.
        Remote::File file(path, Remote::File::Write);
        file.set_description("two stacks");
        file.write(first, false);
        // Leaves out the compression argument to pin its default, between two writes that turn it
        // off.
        file.write(second);
        // Writing the same stack again appends a third entry instead of replacing the first, and
        // works although its samples have already moved into a block.
        file.write(first, false);
        EXPECT_EQ(file.number_of_stacks(), 3u);
    }
    // The written stacks moved into blocks and still work on them.
    EXPECT_TRUE(dynamic_cast<Remote::StackObject&>(*first).stack()->is_shared());

    // Each pair is type and level. The type follows the flag of its own write, 0 for false and 1
    // for the default, so a setting does not carry over to the next stack.
    EXPECT_EQ(compressions(path), (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {0, 1}}));
    const Remote::File file(path, Remote::File::Read);
    EXPECT_EQ(file.number_of_stacks(), 3u);
    EXPECT_EQ(file.description(), "two stacks");
    const Remote::Stack::Shared a = file.read(0);
    EXPECT_EQ(a->name(), "first");
    EXPECT_EQ(a->type(), Remote::type_int16);
    EXPECT_EQ(a->sizes(), (std::vector<std::size_t>{5, 4, 3}));
    EXPECT_EQ(a->labels(), (std::vector<std::string>{"X", "Y", "Z"}));
    EXPECT_EQ(a->lengths(), (std::vector<double>{1.5, 2.5, 3.5}));
    EXPECT_EQ(a->offsets(), (std::vector<double>{-1, 0, 7}));
    EXPECT_EQ(samples(*a), samples(*first));
    const Remote::Stack::Shared b = file.read(1);
    EXPECT_EQ(b->type(), Remote::type_complex_double);
    EXPECT_EQ(samples(*b), samples(*second));
    // Each read is a new stack of its own, its samples read straight into
    // the block that share() names.
    EXPECT_NE(file.read(0).get(), a.get());
    const ZStackInterface& read = *dynamic_cast<Remote::StackObject&>(*a).stack();
    EXPECT_TRUE(read.is_shared());
    // Taken before share() is called, so that the comparison below can show that sharing did not
    // move the samples.
    const unsigned char* before = read.get_data_ptr();
    // Maps the block a second time by its name, the way another user of the stack would reach it.
    Zarn::SharedMemory block(a->share());
    EXPECT_EQ(read.get_data_ptr(), before);
    // 120 is the whole stack: 5 * 4 * 3 samples of two bytes.
    EXPECT_EQ(Bytes(static_cast<unsigned char*>(block.data()), static_cast<unsigned char*>(block.data()) + 120),
              samples(*first));
}

TEST(RemoteFile, AReadThatFailsLeavesNoBlockBehind)
{
    TempDir dir;
    const std::string path = dir.file("d.zbf");
    {
        Remote::File file(path, Remote::File::Write);
        // Compression is on, so that altered bytes can make decoding fail. Uncompressed samples
        // would just read back as other values.
        file.write(filled_stack(Remote::type_uint16, {300, 200}, 7), true);
    }
    // Damage in the middle of the compressed samples: the read fails after
    // its block was made.
    Bytes bytes = read_whole_file(path);
    // XOR with a nonzero value changes each of these 64 bytes, whatever it held before.
    for (size_t at = bytes.size() / 3; at < bytes.size() / 3 + 64; ++at)
        bytes[at] ^= 0x5A;
    write_whole_file(path, bytes);
    // The lambda's return value comes back as the status. The block of 300 * 200 * 2 = 120000
    // bytes fits well within 16 MB, so lack of room is not what makes the read fail.
    const int status = run_with_small_shm("16m", [&] {
        const Remote::File file(path, Remote::File::Read);
        try {
            file.read(0);
            return 1;
        } catch (const ZarnError&) {
        }
        // Counted after the exception has unwound the read, so a file still present is a block
        // that the failed read did not release. The count needs a /dev/shm that no other process
        // fills.
        int left = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
            left += entry.is_regular_file() ? 1 : 0;
        return left == 0 ? 0 : 2;
    });
    // Checked before the expectation below, which would otherwise report a missing test
    // environment as a failure.
    if (status == kNoSmallShm)
        GTEST_SKIP() << "no /dev/shm of a test's own here";
    EXPECT_EQ(status, 0) << "1: the damaged read succeeded; 2: a block was left behind";
}

TEST(RemoteFile, StacksOutsideThePixelTypesReadWithTheirOwnCode)
{
    TempDir dir;
    const std::string path = dir.file("u64.zbf");
    // Element code 0x1000 takes eight bytes, so 3 x 2 elements need 48.
    const Bytes stored = sample_bytes(3 * 2 * 8, 6);
    {
        // Written through the library's own file class, because get_stack() refuses this code and
        // could not make such a stack.
        ZBFFile file(ZPropstring(path, ZPropstring::utf8), ZFile::write_mode);
        const auto stack = file->new_stack(false);
        stack->create(std::vector<unsigned>{3, 2}, 0x1000);
        stack->write(0x1000, stored.data(), nullptr, 0xFFFFFFFFu);
    }
    const Remote::File file(path, Remote::File::Read);
    const Remote::Stack::Shared stack = file.read(0);
    // Compared as a number, since the code is not among the pixel types.
    EXPECT_EQ(int(stack->type()), 0x1000);
    EXPECT_EQ(samples(*stack), stored);
}

// A few bytes whose stack head declares 2^20 planes: the stack read for
// Python holds the OME lists the file's stack holds, within the budget
// opening gave it, not a million planes built again.
TEST(RemoteFile, AReadStackKeepsTheListsOfTheFilesStack)
{
    TempDir dir;
    const std::string path = dir.file("crafted.zbf");
    // The axes after the first two multiply to 1024 * 1024 * 1 = 2^20 planes, while each plane
    // holds a single sample.
    const std::vector<unsigned> sizes{1, 1, 1024, 1024, 1};
    {
        ZBFFile file(ZPropstring(path, ZPropstring::utf8), ZFile::write_mode);
        const auto stack = file->new_stack(true);
        // Created with the same five axes but only 2 * 2 = 4 planes. The patch below can then
        // overwrite the sizes in place without changing the layout of the head.
        stack->create({1, 1, 2, 2, 1}, ZARN_DT_UINT8);
        stack->commit(0);
    }
    Bytes bytes = read_whole_file(path);
    // The file keeps the 64-bit position of its first stack head at byte 14. The axis sizes start
    // 24 bytes into that head, four bytes each, so the fifth lies at head + 40.
    const uint64_t head = u64_at(bytes, 14);
    for (unsigned i = 0; i < sizes.size(); ++i)
        put_u32(bytes, head + 24 + 4 * i, sizes[i]);
    write_whole_file(path, bytes);
    // One number for both lists, taken the same way from the file's stack and from the stack read
    // for Python.
    const auto elements = [](ZStackInfoInterface& stack) {
        return stack.meta_data().channels.size() + stack.meta_data().planes.size();
    };
    size_t stored = 0;
    {
        ZBFFile file(ZPropstring(path, ZPropstring::utf8), ZFile::read_mode);
        stored = elements(*file->stack(0));
    }
    // Must hold before the comparison below means anything: with full lists, equal counts could
    // also come from building all planes again.
    ASSERT_LT(stored, size_t(1) << 20) << "opening bounds the lists";
    const Remote::File file(path, Remote::File::Read);
    const Remote::Stack::Shared read = file.read(0);
    ZStackInterface& back = *dynamic_cast<Remote::StackObject&>(*read).stack();
    // The declared sizes survive in full even though the lists are shorter than they imply.
    EXPECT_EQ(back.get_sizes(), sizes);
    EXPECT_EQ(elements(back), stored);
}

TEST(RemoteFile, DestroyingOneCopyClosesTheFileForAll)
{
    TempDir dir;
    const std::string path = dir.file("c.zbf");
    {
        Remote::File file(path, Remote::File::Write);
        file.write(filled_stack(Remote::type_uint8, {4}, 3));
    }
    // Held by pointer so that this copy can be destroyed while the other is still in scope.
    auto first = std::make_unique<Remote::File>(path, Remote::File::Read);
    const Remote::File second(*first);
    EXPECT_EQ(second.number_of_stacks(), 1u);
    first.reset();
    // The surviving copy reports an empty file instead of failing, so index 0 is then refused like
    // other positions past the end.
    EXPECT_EQ(second.number_of_stacks(), 0u);
    EXPECT_EQ(zarn_failure([&] { second.read(0); }), (ZarnFailure{"Invalid stack index 0!", -4}));
}

TEST(RemoteFile, RefusalsLeaveTheFileAsItWas)
{
    TempDir dir;
    const std::string path = dir.file("r.zbf");
    {
        Remote::File file(path, Remote::File::Write);
        file.write(filled_stack(Remote::type_uint8, {4}, 4));
    }
    const Bytes before = read_whole_file(path);
    // Seed 5 differs from the stored seed 4, so samples that slipped through a refused write would
    // show in the final comparison.
    const Remote::Stack::Shared stack = filled_stack(Remote::type_uint8, {4}, 5);
    struct Case {
        const char* what;
        Remote::File::Mode mode;
        std::function<void(Remote::File&)> run;
        // A code of 0 here means that only the message is compared.
        ZarnFailure failure;
    };
    const Case cases[] = {
        {"position at the end", Remote::File::Read, [](Remote::File& f) { f.read(1); },
         {"Invalid stack index 1!", -4}},
        // Cut to 32 bits it would be the first stack.
        {"position beyond 32 bits", Remote::File::Read,
         [](Remote::File& f) { f.read(std::size_t(1) << 32); },
         {"Invalid stack index 4294967296!", -4}},
        {"no stack", Remote::File::Append,
         [](Remote::File& f) { f.write(Remote::Stack::Shared(), false); }, {"No stack given!", -1}},
        {"writing a read-only file", Remote::File::Read,
         [&](Remote::File& f) { f.write(stack); }, {"File not open for writing!", 0}},
        {"description of a read-only file", Remote::File::Read,
         [](Remote::File& f) { f.set_description("x"); },
         {"Read-only handle specified in write function!", -9}},
        {"description after the header", Remote::File::Append,
         [](Remote::File& f) { f.set_description("x"); },
         {"Header already written. Cannot set file description!", 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores the original bytes for each case, so that what an appending case does at
        // closing cannot reach the next one.
        write_whole_file(path, before);
        {
            Remote::File file(path, c.mode);
            ZarnFailure failure = zarn_failure([&] { c.run(file); });
            if (c.failure.code == 0)
                failure.code = 0;  // the code of a plain misuse is not part of the contract
            EXPECT_EQ(failure, c.failure);
            // Asked while the file is still open: the refusal must also leave the list in memory
            // alone.
            EXPECT_EQ(file.number_of_stacks(), 1u);
        }
        // Appending rewrites the text map at closing; the stacks stay.
        if (c.mode == Remote::File::Read) {
            EXPECT_EQ(read_whole_file(path), before);
        }
        // Opened only after the handle above is closed, so this checks what closing left on disk
        // as well.
        const Remote::File after(path, Remote::File::Read);
        ASSERT_EQ(after.number_of_stacks(), 1u);
        EXPECT_EQ(samples(*after.read(0)), sample_bytes(4, 4));
    }
}

TEST(RemoteFile, OpeningFailures)
{
    TempDir dir;
    write_whole_file(dir.file("text.zbf"), Bytes(64, 'x'));
    struct Case {
        std::string path;
        // A plain number, so that the table can hold 5, which must be refused as a mode.
        int mode;
        ZarnFailure failure;
    };
    const Case cases[] = {
        {dir.file("missing.zbf"), 0, {"Could not open file!", 0}},
        {dir.file("text.zbf"), 0, {"No ZBF file header found!", -4}},
        {dir.file("text.zbf"), 2, {"No ZBF file header found!", -4}},
        {dir.file("new.zbf"), 5, {"Invalid file mode when opening file.", -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.mode));
        // The temporary is destroyed at once; what is tested is the failure of its constructor.
        ZarnFailure failure =
            zarn_failure([&] { Remote::File(c.path, Remote::File::Mode(c.mode)); });
        if (c.failure.code == 0)
            failure.code = 0;
        EXPECT_EQ(failure, c.failure);
    }
    // A path that is not UTF-8 names no file at all: nothing is created.
    const std::string bad = dir.file("bad\xff.zbf");
    // The refusal is a standard exception rather than the library's own error, and comes although
    // the mode would create a file.
    EXPECT_THROW(Remote::File(bad, Remote::File::Write), std::invalid_argument);
    EXPECT_EQ(access(bad.c_str(), F_OK), -1);
    // This is the name that would result if the invalid byte were simply dropped.
    EXPECT_EQ(access(dir.file("bad.zbf").c_str(), F_OK), -1);
}

// The host's stack: its description as plain values, its samples in a block
// that a forked writer created and keeps until told to go.
struct ForeignStack : FakeRemoteStack {
    // The model exists only to build a matching OME element. The element is copied by value, so it
    // outlives the model, whose samples are not used.
    ForeignStack()
    {
        ZStackImp model(Ome::type_uint16, {4, 3}, Ome::XYZTC);
        meta_ = *model.meta_data().element->if_object();
    }
    std::string block;
    // Returns whatever name the test has put in block, so that has to be set before the stack is
    // written.
    std::string share() const override { return block; }
};

// Owns a child process and two pipes. The child sends the block's name once the block is filled,
// then waits. The destructor closes the pipe it waits on and collects the child, so the block
// lives as long as this object.
class ForkedWriter {
public:
    // Creates a block of `bytes` bytes filled with sample_bytes(seed) in a
    // child process, which keeps it until this object goes.
    ForkedWriter(unsigned bytes, unsigned seed)
    {
        if (pipe(to_parent_) != 0 || pipe(to_child_) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(to_parent_[0]);
            // Needed for the child to end: while it held this write end itself, its read below
            // would never see the end of the pipe.
            close(to_child_[1]);
            int status = 1;
            {
                // The inner scope destroys the block before _exit(), which runs no destructors.
                Zarn::SharedMemory memory(bytes);
                const Bytes content = sample_bytes(bytes, seed);
                std::memcpy(memory.data(), content.data(), bytes);
                const std::string name = memory.id();
                // Sent only after the copy above, so a parent that has the name can rely on the
                // content being complete.
                if (write(to_parent_[1], name.data(), name.size()) == ssize_t(name.size())) {
                    char done;
                    // Blocks until the parent closes its end. The read then returns 0, which
                    // counts as success; no byte needs to be sent.
                    status = read(to_child_[0], &done, 1) >= 0 ? 0 : 1;
                }
            }
            // Leaves without the exit handlers and stream flushing inherited from the test
            // process, which would otherwise run twice.
            _exit(status);
        }
        // With the parent's copy closed, a child that dies early ends the read loop below instead
        // of blocking it forever.
        close(to_parent_[1]);
        close(to_child_[0]);
        // The length of a UUID in text form, without a terminating zero.
        char name[36];
        size_t got = 0;
        // A pipe may deliver the name in pieces. If the child fails, the name stays shorter than
        // 36 characters, which the tests check before using it.
        while (got < sizeof name) {
            const ssize_t n = read(to_parent_[0], name + got, sizeof name - got);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        name_.assign(name, got);
    }
    ~ForkedWriter()
    {
        // Must come before waitpid(): the child waits for this end to close, so the other order
        // would leave both waiting for each other.
        close(to_child_[1]);
        close(to_parent_[0]);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    const std::string& name() const { return name_; }

private:
    // In both pipes, index 0 is the end to read from and index 1 the end to write to.
    int to_parent_[2];
    int to_child_[2];
    pid_t pid_ = -1;
    std::string name_;
};

TEST(RemoteFile, WritesTheBlockOfAStackFromAnotherProcess)
{
    TempDir dir;
    const std::string path = dir.file("f.zbf");
    // 4 x 3 samples of two bytes make 24 bytes. The writer stays in scope for the whole test
    // because the block must still exist when the stack is written.
    ForkedWriter writer(4 * 3 * 2, 9);
    ASSERT_EQ(writer.name().size(), 36u);
    const auto stack = boost::make_shared<ForeignStack>();
    stack->block = writer.name();
    {
        Remote::File file(path, Remote::File::Write);
        file.write(stack);
    }
    const Remote::File file(path, Remote::File::Read);
    const Remote::Stack::Shared read = file.read(0);
    EXPECT_EQ(read->sizes(), (std::vector<std::size_t>{4, 3}));
    EXPECT_EQ(read->type(), Remote::type_uint16);
    EXPECT_EQ(read->lengths(), (std::vector<double>{8.0, 6.0}));
    // The bytes come from the child's block, with its seed 9, as this process never filled the
    // stack.
    EXPECT_EQ(samples(*read), sample_bytes(24, 9));
}

TEST(RemoteFile, ABlockSmallerThanItsStackIsRefusedBeforeWriting)
{
    TempDir dir;
    const std::string path = dir.file("s.zbf");
    // 23 bytes, one less than the stack's 24, tests the limit exactly.
    ForkedWriter writer(4 * 3 * 2 - 1, 9);
    ASSERT_EQ(writer.name().size(), 36u);
    const auto stack = boost::make_shared<ForeignStack>();
    stack->block = writer.name();
    {
        Remote::File file(path, Remote::File::Write);
        // A valid stack goes first, so the refused write has existing content it could harm.
        file.write(filled_stack(Remote::type_uint8, {2}, 1));
        // Read while the writer is still open, so both snapshots show the file as it stands on
        // disk just before and just after the refusal.
        const Bytes before = read_whole_file(path);
        EXPECT_EQ(zarn_failure([&] { file.write(stack); }).message,
                  "Shared memory block is smaller than the stack!");
        EXPECT_EQ(file.number_of_stacks(), 1u);
        EXPECT_EQ(read_whole_file(path), before);
    }
    // Counted again from disk, since closing the writer could still have added a half-made entry.
    EXPECT_EQ(Remote::File(path, Remote::File::Read).number_of_stacks(), 1u);
}

}  // namespace
