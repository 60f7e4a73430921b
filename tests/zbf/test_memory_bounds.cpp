// What opening a stack file and reading one of its stacks may cost: the OME
// channel and plane lists of all stacks share one budget of the file's size
// (1,792 times, at least 112 MiB), however many stacks a few bytes declare;
// reading a stack, its lists looked at as ZBFFile's and korpy's users look
// at them, holds at most that budget beyond its samples, for planes and
// channels alike; a legitimate file keeps its lists whole; an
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

#include <boost/make_shared.hpp>

#include "ZarnIo/RemoteStack.h"
#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZStack.h"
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

const uint64_t budget = ZARN_OME_BUDGET_FLOOR;

// The memory the budget charges for the lists of so many channels and
// planes.
uint64_t list_bytes(uint64_t channels, uint64_t planes)
{
    return channels * ZARN_OME_CHANNEL_COST + planes * ZARN_OME_PLANE_COST;
}

uint64_t list_bytes_of(ZStackInfoInterface& stack)
{
    auto& image = stack.meta_data();
    return list_bytes(image.channels.size(), image.planes.size());
}

// The member of an object at key, or null.
const Json::Value& member(const Json::Object& object, const char* key)
{
    static const Json::Value none;
    const auto found = object.find(key);
    return found != object.end() ? found->second : none;
}

const Json::Value& member(const Json::Value& value, const char* key)
{
    static const Json::Value none;
    const Json::Object* object = value.if_object();
    return object != nullptr ? member(*object, key) : none;
}

// The elements under tag ("ome:Channel", "ome:Plane") of an OME image
// element copied out of a stack, counted without another copy.
std::size_t elements_in(const Json::Object& image, const char* tag)
{
    const Json::Value& content = member(member(member(image, ""), "ome:Pixels"), "");
    const Json::List* list = member(content, tag).if_list();
    return list != nullptr ? list->size() : 0;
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

// Crafted files: count stacks, each of these sizes. The dimension order is
// XYZTC: axis 3 is T, axis 4 is C, and every channel has a plane of its own.
struct Crafted {
    const char* what;
    unsigned stacks;
    std::vector<unsigned> sizes;
};
const Crafted crafted_cases[] = {
    {"2^20 planes", 1, {1, 1, 1024, 1024, 1}},
    {"16 stacks of 2^20 planes", 16, {1, 1, 1024, 1024, 1}},
    {"2^20 time points", 1, {1, 1, 1, 1048576, 1}},
    {"2^20 channels", 1, {1, 1, 1, 1, 1048576}},
    {"16 stacks of 2^20 channels", 16, {1, 1, 1, 1, 1048576}},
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
            total += list_bytes_of(*stack);
        }
        EXPECT_LE(total, budget);
        EXPECT_GE(total, budget / 2) << "the lists are built up to the budget";
        // Reading the first stack builds its lists once more, no further.
        const auto first = file->stack(0);
        const auto back = file->read_stack(0, 0);
        EXPECT_EQ(back->get_sizes(), c.sizes);
        EXPECT_EQ(list_bytes_of(*back), list_bytes_of(*first));
        const auto* samples = static_cast<const unsigned char*>(back->get_data_ptr());
        EXPECT_TRUE(std::all_of(samples, samples + back->get_number_of_elements(),
                                [](unsigned char v) { return v == 0; }));
    }
}

// A stack read whole into memory and the lists its reader saw in its OME
// element.
struct Looked {
    boost::shared_ptr<ZStackInterface> stack;
    std::size_t channels = 0;
    std::size_t planes = 0;
};

// The ways to read a file's first stack whole into memory and look at its
// OME element, the file still open: as ZBFFile's users do (the stack's view)
// and as the Python module does (Remote::Stack::meta_data, a copy of the
// element, which korpy turns into a dict).
struct Reader {
    const char* what;
    std::function<Looked(const std::string& path)> read;
};
const Reader readers[] = {
    {"ZBFFile", [](const std::string& path) {
         ZBFFile file(ZPropstring(path, ZPropstring::utf8), ZFile::read_mode);
         Looked out;
         out.stack = file->read_stack(0, 0);
         auto& image = out.stack->meta_data();
         out.channels = image.channels.size();
         out.planes = image.planes.size();
         return out;
     }},
    {"Remote::File", [](const std::string& path) {
         const Remote::File file(path, Remote::File::Read);
         const Remote::Stack::Shared read = file.read(0);
         const Json::Object image = read->meta_data();
         Looked out;
         out.stack = dynamic_cast<const Remote::StackObject&>(*read).stack();
         out.channels = elements_in(image, "ome:Channel");
         out.planes = elements_in(image, "ome:Plane");
         return out;
     }},
};

// Opening a crafted file and reading one of its stacks (as ZBFFile and as
// the Python module do), its OME element looked at, holds at most the
// budget beyond the samples: neither opening nor reading builds the lists,
// each costs no more than the budget charges for it, and korpy's copy of
// the element is the only one that holds them.
TEST(ZbfMemory, ReadingAStackHoldsItsListsWithinTheBudget)
{
    TempDir dir;
    const std::string path = dir.file("crafted.zbf");
    for (const Crafted& c : crafted_cases) {
        crafted_file(path, c.stacks, c.sizes);
        for (const Reader& r : readers) {
            SCOPED_TRACE(std::string(c.what) + " through " + r.what);
            const std::size_t before = live_bytes;
            peak_bytes = before;
            const Looked looked = r.read(path);
            EXPECT_GE(list_bytes(looked.channels, looked.planes), budget / 2) << "the lists are built";
            EXPECT_LE(peak_bytes - before, budget + looked.stack->get_size(0));
        }
    }
}

// Files our writers make that hold more channels, or planes, than the floor
// of the budget pays for, and whose size pays for them: uint16 planes of
// one sample, and double channels of one sample, each with a plane of its
// own; and files whose size pays for the lists only through the floor or
// their many stacks: float channels of one sample, uint8 planes of one
// sample, and compressed stacks of blank channels.
struct Legitimate {
    const char* what;
    int type;
    std::vector<unsigned> sizes;
    unsigned stacks;
    bool compressed;
    std::size_t channels;  // of each stack
    std::size_t planes;
};
const unsigned more_planes = unsigned(budget / ZARN_OME_PLANE_COST) + 5000;
const unsigned more_channels = unsigned(budget / ZARN_OME_CHANNEL_COST) + 5000;
const Legitimate legitimate_cases[] = {
    {"planes", ZARN_DT_UINT16, {1, 1, more_planes}, 1, false, 1, more_planes},
    {"channels", ZARN_DT_DOUBLE, {1, 1, 1, 1, more_channels}, 1, false, more_channels, more_channels},
    {"15,000 float channels", ZARN_DT_SINGLE, {1, 1, 1, 1, 15000}, 1, false, 15000, 15000},
    {"100,000 uint8 planes", ZARN_DT_UINT8, {1, 1, 100000}, 1, false, 1, 100000},
    {"60 stacks of 700 blank channels", ZARN_DT_UINT16, {16, 16, 1, 1, 700}, 60, true, 700, 700},
};

TEST(ZbfMemory, ALegitimateFileKeepsEveryChannelAndPlane)
{
    TempDir dir;
    for (const Legitimate& c : legitimate_cases) {
        SCOPED_TRACE(c.what);
        const auto in = c.compressed ? boost::make_shared<ZStackImp>(Ome::get_type(c.type), c.sizes, Ome::XYZTC)
                                     : sample_stack(c.type, c.sizes, 7);
        {
            ZBFFile file(dir.wide("legitimate.zbf"), ZFile::write_mode);
            if (c.compressed)
                file->set_compression(1, 1);
            for (unsigned k = 0; k < c.stacks; ++k)
                file->write_stack(in.get(), 0);
        }
        {
            ZBFFile file(dir.wide("legitimate.zbf"), ZFile::read_mode);
            for (unsigned k = 0; k < c.stacks; ++k) {
                SCOPED_TRACE(k);
                const auto stack = file->stack(k);
                auto& image = stack->meta_data();
                EXPECT_EQ(image.channels.size(), c.channels);
                EXPECT_EQ(image.planes.size(), c.planes);
            }
        }
        for (const Reader& r : readers) {
            SCOPED_TRACE(r.what);
            const Looked back = r.read(dir.file("legitimate.zbf"));
            EXPECT_EQ(back.channels, c.channels);
            EXPECT_EQ(back.planes, c.planes);
            EXPECT_EQ(samples_of(*back.stack), samples_of(*in));
        }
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
