// What opening a stack file and reading one of its stacks may cost: the OME
// channel and plane lists of all stacks share one budget of the file's size
// (1,024 times, at least 64 MiB), however many stacks a few bytes declare;
// reading a stack, its lists looked at, holds at most twice that budget
// beyond its samples; a legitimate file keeps its lists whole; an
// allocation that fails while reading is a ZarnError, never std::bad_alloc;
// and metadata is read through a buffer, not a few system calls per string.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <string>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "ZarnIo/RemoteStack.h"
#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZarnError.h"
#include "ZarnIo/ZarnLimits.h"
#include "tests/support/temp_dir.h"
#include "tests/zbf/support/zbf_support.h"

namespace {

// Counts down the allocations of this program while armed; the one that
// reaches 0 fails as memory that ran out would.
std::atomic<long> allocations_left{-1};

// The bytes this program holds from operator new, and the most it has held
// since a test last set peak_bytes.
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

}  // namespace

void* operator new(std::size_t size)
{
    if (allocations_left.load(std::memory_order_relaxed) >= 0 && allocations_left.fetch_sub(1) == 0)
        throw std::bad_alloc();
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    const std::size_t now = live_bytes += malloc_usable_size(p);
    for (std::size_t peak = peak_bytes; now > peak && !peak_bytes.compare_exchange_weak(peak, now);) {
    }
    return p;
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* p) noexcept
{
    if (p != nullptr)
        live_bytes -= malloc_usable_size(p);
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    operator delete(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}

namespace {

const uint64_t floor_elements = ZARN_READ_BUDGET_FLOOR / ZARN_OME_ELEMENT_COST;

uint64_t elements_of(ZStackInfoInterface& stack)
{
    auto& image = stack.meta_data();
    return image.channels.size() + image.planes.size();
}

// A file of count data-less uint8 stacks, each written with sizes
// (1, 1, 2, 2, 1) and then given the sizes asked for in its head: a few
// kilobytes that declare as many planes as the sizes say.
void crafted_file(const std::string& path, unsigned count, const std::vector<unsigned>& sizes)
{
    {
        ZBFFile file(ZPropstring(path, ZPropstring::utf8), ZFile::write_mode);
        for (unsigned k = 0; k < count; ++k) {
            const auto stack = file->new_stack(true);
            stack->create({1, 1, 2, 2, 1}, ZARN_DT_UINT8);
            stack->commit(0);
        }
    }
    Bytes bytes = read_whole_file(path);
    for (uint64_t head = u64_at(bytes, 14); head != 0; head = u64_at(bytes, head + 360))
        for (unsigned i = 0; i < sizes.size(); ++i)
            put_u32(bytes, head + 24 + 4 * i, sizes[i]);
    write_whole_file(path, bytes);
}

// Crafted files: count stacks, each of these sizes.
struct Crafted {
    const char* what;
    unsigned stacks;
    std::vector<unsigned> sizes;
};
const Crafted crafted_cases[] = {
    {"2^20 planes", 1, {1, 1, 1024, 1024, 1}},
    {"16 stacks of 2^20 planes", 16, {1, 1, 1024, 1024, 1}},
    {"2^20 channels", 1, {1, 1, 1, 1048576, 1}},
};

TEST(ZbfMemory, ListsOfCraftedHeadsStopAtTheFilesBudget)
{
    TempDir dir;
    for (const Crafted& c : crafted_cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("crafted.zbf");
        crafted_file(path, c.stacks, c.sizes);
        ASSERT_LT(read_whole_file(path).size(), 64u * 1024) << "a few bytes";
        ZBFFile file(dir.wide("crafted.zbf"), ZFile::read_mode);
        ASSERT_EQ(file->number_of_stacks(), c.stacks);
        uint64_t total = 0;
        for (unsigned k = 0; k < c.stacks; ++k) {
            const auto stack = file->stack(k);
            EXPECT_EQ(stack->get_sizes(), c.sizes) << "the stack keeps its sizes";
            total += elements_of(*stack);
        }
        EXPECT_LE(total, floor_elements);
        EXPECT_GE(total, floor_elements / 2) << "the lists are built up to the budget";
        // Reading the first stack builds its lists once more, no further.
        const auto first = file->stack(0);
        const auto back = file->read_stack(0, 0);
        EXPECT_EQ(back->get_sizes(), c.sizes);
        EXPECT_EQ(elements_of(*back), elements_of(*first));
        const auto* samples = static_cast<const unsigned char*>(back->get_data_ptr());
        EXPECT_TRUE(std::all_of(samples, samples + back->get_number_of_elements(),
                                [](unsigned char v) { return v == 0; }));
    }
}

// The ways to read a file's first stack whole into memory: as ZBFFile does
// and as the Python module does.
struct Reader {
    const char* what;
    std::function<boost::shared_ptr<ZStackInterface>(const std::string& path)> read;
};
const Reader readers[] = {
    {"ZBFFile", [](const std::string& path) {
         ZBFFile file(ZPropstring(path, ZPropstring::utf8), ZFile::read_mode);
         return file->read_stack(0, 0);
     }},
    {"Remote::File", [](const std::string& path) {
         const Remote::Stack::Shared read = Remote::File(path, Remote::File::Read).read(0);
         return dynamic_cast<const Remote::StackObject&>(*read).stack();
     }},
};

// Opening a crafted file and reading one of its stacks (as ZBFFile and as
// the Python module do), its OME element looked at, holds at most twice the
// budget beyond the samples: the stack read builds its lists once.
TEST(ZbfMemory, ReadingAStackBuildsItsListsOnce)
{
    const std::size_t budget = ZARN_READ_BUDGET_FLOOR;
    TempDir dir;
    const std::string path = dir.file("crafted.zbf");
    for (const Crafted& c : crafted_cases) {
        crafted_file(path, c.stacks, c.sizes);
        for (const Reader& r : readers) {
            SCOPED_TRACE(std::string(c.what) + " through " + r.what);
            const std::size_t before = live_bytes;
            peak_bytes = before;
            const auto stack = r.read(path);
            EXPECT_GE(elements_of(*stack), floor_elements / 2) << "the lists are built";
            EXPECT_LE(peak_bytes - before, 2 * budget + stack->get_size(0));
        }
    }
}

TEST(ZbfMemory, ALegitimateFileKeepsEveryPlane)
{
    // More planes than the floor allows: the file's size pays for them.
    const unsigned planes = unsigned(floor_elements) + 5000;
    TempDir dir;
    const auto in = sample_stack(ZARN_DT_UINT16, {1, 1, planes}, 7);
    {
        ZBFFile file(dir.wide("planes.zbf"), ZFile::write_mode);
        file->write_stack(in.get(), 0);
    }
    {
        ZBFFile file(dir.wide("planes.zbf"), ZFile::read_mode);
        EXPECT_EQ(file->stack(0)->meta_data().planes.size(), planes);
    }
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.what);
        const auto back = r.read(dir.file("planes.zbf"));
        EXPECT_EQ(back->meta_data().planes.size(), planes);
        EXPECT_EQ(back->meta_data().channels.size(), 1u);
        EXPECT_EQ(samples_of(*back), samples_of(*in));
    }
}

TEST(ZbfMemory, AFailedAllocationWhileReadingIsAZarnError)
{
    TempDir dir;
    const auto in = sample_stack(ZARN_DT_INT16, {6, 5, 4}, 3);
    {
        ZBFFile file(dir.wide("small.zbf"), ZFile::write_mode);
        file->set_compression(1, 1);
        const auto stack = file->new_stack(false);
        stack->create(in.get(), 0);
        stack->set_tag_string("tag", "value");
        stack->set_col_labels(0, {"a", "b", "c", "d", "e", "f"});
        stack->write(in->get_dt(), in->get_data_ptr(), nullptr, 0xFFFFFFFFu);
    }
    const ZPropstring path = dir.wide("small.zbf");
    // Fail each allocation of an open and a read (its OME element looked
    // at) in turn, until one run needs none of them to fail. The XML parser
    // beneath leaks what it held when an allocation fails: that is not what
    // this test looks for.
    for (long k = 0;; ++k) {
        ZBFFileImp file;
        bool failed = false, bad_alloc = false;
#ifdef __SANITIZE_ADDRESS__
        __lsan_disable();
#endif
        allocations_left = k;
        try {
            file.open(path, ZFile::read_mode);
            const auto back = file.read_stack(0, 0);
            (void)back->meta_data();
        } catch (const ZarnError&) {
            failed = true;
        } catch (const std::bad_alloc&) {
            bad_alloc = true;
        }
        const bool fired = allocations_left.exchange(-1) < 0;
#ifdef __SANITIZE_ADDRESS__
        __lsan_enable();
#endif
        ASSERT_FALSE(bad_alloc) << "allocation " << k;
        if (!fired) {
            EXPECT_FALSE(failed);
            break;
        }
    }
}

// The read system calls this process has made so far.
long read_calls()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value)
        if (key == "syscr:")
            return value;
    return -1;
}

TEST(ZbfMemory, MetadataIsReadThroughABuffer)
{
    TempDir dir;
    const unsigned count = 20000;
    const auto in = sample_stack(ZARN_DT_UINT8, {count}, 5);
    std::vector<std::string> labels(count);
    for (unsigned i = 0; i < count; ++i)
        labels[i] = std::to_string(i);
    // Strings around and beyond the buffer's size too.
    const std::string long_value(200000, 'v');
    {
        ZBFFile file(dir.wide("meta.zbf"), ZFile::write_mode);
        const auto stack = file->new_stack(false);
        stack->create(in.get(), 0);
        stack->set_col_labels(0, labels);
        for (unsigned i = 0; i < count; ++i)
            stack->set_tag_string("k" + std::to_string(i), std::to_string(i));
        for (size_t n : {65535u, 65536u, 65537u})
            stack->set_tag_string("long" + std::to_string(n), std::string(n, 'x'));
        stack->set_tag_string("longest", long_value);
        stack->write(in->get_dt(), in->get_data_ptr(), nullptr, 0xFFFFFFFFu);
    }
    const long before = read_calls();
    ASSERT_GE(before, 0) << "/proc/self/io";
    ZBFFileImp file;
    file.open(dir.wide("meta.zbf"), ZFile::read_mode);
    const long calls = read_calls() - before;
    // Some 400 KB of metadata: a few dozen buffer fills, where a read per
    // string would take tens of thousands.
    EXPECT_LT(calls, 100);
    const auto stack = file.stack(0);
    EXPECT_EQ(stack->get_col_labels(0), labels);
    EXPECT_EQ(stack->tag_keys().size(), count + 4);
    EXPECT_EQ(stack->tag_string("k19999"), "19999");
    for (size_t n : {65535u, 65536u, 65537u})
        EXPECT_EQ(stack->tag_string("long" + std::to_string(n)), std::string(n, 'x'));
    EXPECT_EQ(stack->tag_string("longest"), long_value);
    EXPECT_EQ(samples_of(*file.read_stack(0, 0)), samples_of(*in));
}

}  // namespace
