// Shared-memory blocks: UUID names, user-only mode, reserved memory, opening
// by name in this and another process, no descriptor held, removal by the
// creator only (and the word to the block observer), and the refusal of
// bad names, empty and oversized blocks, and a full /dev/shm reported when
// a block is made.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ZarnIo/ZarnError.h"
#include "ZarnIo/ZarnSharedMemory.h"
#include "ZarnIo/stack/shared_memory_block.h"
#include "support/shm_support.h"

using boost::interprocess::interprocess_exception;
using Zarn::SharedMemory;

namespace {

unsigned char* bytes(SharedMemory& block)
{
    return static_cast<unsigned char*>(block.data());
}

void fill_pattern(SharedMemory& block, unsigned char seed)
{
    for (unsigned int i = 0; i < block.size(); ++i)
        bytes(block)[i] = static_cast<unsigned char>(seed + i * 7);
}

bool has_pattern(SharedMemory& block, unsigned char seed)
{
    for (unsigned int i = 0; i < block.size(); ++i)
        if (bytes(block)[i] != static_cast<unsigned char>(seed + i * 7))
            return false;
    return true;
}

TEST(SharedMemory, NewBlockIsNamedZeroedReservedAndUserOnly)
{
    SharedMemory block(10000);
    const std::string name = block.id();
    EXPECT_TRUE(is_v4_uuid_text(name)) << name;
    EXPECT_EQ(block.size(), 10000u);
    ASSERT_NE(block.data(), nullptr);
    for (unsigned int i = 0; i < block.size(); ++i)
        ASSERT_EQ(bytes(block)[i], 0) << "byte " << i;

    const struct stat st = shm_stat(name);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 10000);
    // Reserved, not sparse: the pages exist before anyone touches them.
    EXPECT_GE(std::uint64_t(st.st_blocks) * 512, 10000u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST(SharedMemory, ModeStaysUserOnlyWithAnOpenUmask)
{
    const mode_t previous = ::umask(0);
    std::unique_ptr<SharedMemory> block;
    try {
        block = std::make_unique<SharedMemory>(64);
    } catch (...) {
        ::umask(previous);
        throw;
    }
    ::umask(previous);
    EXPECT_EQ(shm_stat(block->id()).st_mode & 07777, 0600u);
}

TEST(SharedMemory, NamesDifferBetweenBlocks)
{
    std::set<std::string> names;
    std::vector<std::unique_ptr<SharedMemory>> blocks;
    for (int i = 0; i < 16; ++i) {
        blocks.push_back(std::make_unique<SharedMemory>(1));
        names.insert(blocks.back()->id());
    }
    EXPECT_EQ(names.size(), blocks.size());
}

TEST(SharedMemory, OpenedByNameSeesTheSameBytesBothWays)
{
    SharedMemory creator(4099);  // not a whole number of pages
    fill_pattern(creator, 3);
    {
        SharedMemory opener(std::string(creator.id()));
        EXPECT_STREQ(opener.id(), creator.id());
        EXPECT_EQ(opener.size(), 4099u) << "the creator's size, not the pages mapped";
        EXPECT_NE(opener.data(), creator.data());
        EXPECT_TRUE(has_pattern(opener, 3));
        fill_pattern(opener, 11);
        EXPECT_TRUE(has_pattern(creator, 11));
    }
    EXPECT_TRUE(shm_exists(creator.id())) << "an opener never removes the name";
}

TEST(SharedMemory, CreatorRemovesTheNameWhenDestroyed)
{
    std::string name;
    {
        SharedMemory creator(100);
        name = creator.id();
        SharedMemory opener(name);
        EXPECT_TRUE(shm_exists(name));
    }
    EXPECT_FALSE(shm_exists(name));
    EXPECT_THROW(SharedMemory{name}, interprocess_exception);
}

TEST(SharedMemory, OpenerOutlivingTheCreatorKeepsItsView)
{
    auto creator = std::make_unique<SharedMemory>(32);
    fill_pattern(*creator, 5);
    SharedMemory opener(std::string(creator->id()));
    creator.reset();
    EXPECT_FALSE(shm_exists(opener.id()));
    EXPECT_TRUE(has_pattern(opener, 5));
}

TEST(SharedMemory, EmptyBlockIsRefused)
{
    EXPECT_THROW(SharedMemory{0u}, interprocess_exception);
}

TEST(SharedMemory, MissingBlockIsTheSystemsError)
{
    EXPECT_THROW(SharedMemory{Zarn::shm::new_block_name()}, interprocess_exception);
    // Upper-case digits are still UUID text; the name just does not exist.
    EXPECT_THROW(SharedMemory{"0123ABCD-0123-4567-89AB-0123456789AB"}, interprocess_exception);
}

TEST(SharedMemory, NamesThatAreNotUuidTextAreRefusedBeforeTheSystem)
{
    // An object that exists under a name that is not a UUID text is still
    // refused: the name never reaches the system.
    const ScopedShmName foreign("zarn-test-foreign-" + std::to_string(::getpid()));
    ASSERT_TRUE(make_sparse_object(foreign.name(), 16));

    const std::string good = "0123abcd-0123-4567-89ab-0123456789ab";
    const std::string cases[] = {
        "",
        foreign.name(),
        "../../etc/passwd",
        "/" + good,
        good + "\n",
        good + "0",
        good.substr(1),
        "0123abcd-0123-4567-89ab_0123456789ab",
        "0123abcd0-123-4567-89ab-0123456789ab",
        "0123abcg-0123-4567-89ab-0123456789ab",
        "{0123abcd-0123-4567-89ab-0123456789ab}",
        std::string("0123abcd-0123-4567-89ab-0123456789a\0", 36),
        "0123abcd-0123-4567-89ab-0123456789a/",
    };
    for (const std::string& name : cases) {
        try {
            SharedMemory block(name);
            ADD_FAILURE() << "accepted '" << name << "'";
        } catch (const ZarnError& e) {
            EXPECT_EQ(e.get_msg(), "Shared memory block name is not a UUID text!");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "'" << name << "' reached the system: " << e.what();
        }
    }
}

TEST(SharedMemory, BlocksBeyond32BitsAreRefused)
{
    struct Case {
        std::uint64_t size;
        bool accepted;
    };
    const Case cases[] = {{4294967295u, true}, {4294967296u, false}, {5ull << 30, false}};
    for (const Case& c : cases) {
        // Sparse objects take no memory; the view is never touched.
        const ScopedShmName object(Zarn::shm::new_block_name());
        ASSERT_TRUE(make_sparse_object(object.name(), c.size));
        if (c.accepted) {
            SharedMemory block(object.name());
            EXPECT_EQ(block.size(), c.size);
        } else {
            try {
                SharedMemory block(object.name());
                ADD_FAILURE() << "accepted " << c.size << " bytes";
            } catch (const ZarnError& e) {
                EXPECT_NE(e.get_msg().find("is larger than 4294967295 bytes"), std::string::npos)
                    << e.get_msg();
            }
        }
    }
}

TEST(SharedMemory, AnotherProcessSeesAndChangesTheBytes)
{
    SharedMemory creator(1 << 20);
    fill_pattern(creator, 42);
    const std::string name = creator.id();

    const int status = run_in_child([&name] {
        SharedMemory opener(name);
        if (opener.size() != 1u << 20 || !has_pattern(opener, 42))
            return 1;
        fill_pattern(opener, 200);
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(has_pattern(creator, 200));
    EXPECT_TRUE(shm_exists(name)) << "the child's opener left the name alone";
}

TEST(SharedMemory, AForkedChildDestroyingTheCreatorLeavesTheName)
{
    auto creator = std::make_unique<SharedMemory>(4096);
    fill_pattern(*creator, 9);
    const std::string name = creator->id();

    const int status = run_in_child([&creator] {
        creator.reset();
        return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(shm_exists(name)) << "the parent still owns the name";
    SharedMemory opener(name);
    EXPECT_TRUE(has_pattern(opener, 9));
    creator.reset();
    EXPECT_FALSE(shm_exists(name));
}

// What the block observer heard in this process: each event with its name
// and the object's size in /dev/shm at that moment (-1: not there).
struct Heard {
    SharedMemory::BlockEvent event;
    std::string name;
    long long size;
};
std::vector<Heard> heard;

void listen(SharedMemory::BlockEvent event, const char* name) noexcept
{
    struct stat st;
    const long long size = ::stat(shm_path(name).c_str(), &st) == 0 ? st.st_size : -1;
    heard.push_back({event, name, size});
}

using Event = SharedMemory::BlockEvent;

TEST(SharedMemory, TheBlockObserverHearsEachBlockItsCreatorMakesAndRemoves)
{
    heard.clear();
    const SharedMemory::BlockObserver before = SharedMemory::observe_blocks(listen);
    std::string created;
    {
        SharedMemory creator(64);
        created = creator.id();
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[0].event, Event::creating);
        EXPECT_EQ(heard[0].name, created);
        EXPECT_EQ(heard[0].size, -1) << "told before the name exists";
        EXPECT_EQ(heard[1].event, Event::created);
        EXPECT_EQ(heard[1].name, created);
        EXPECT_EQ(heard[1].size, 0) << "told as soon as the name exists, before the block is sized";
        SharedMemory{created};
        EXPECT_EQ(heard.size(), 2u) << "an opener makes and removes nothing";
    }
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[2].event, Event::removed);
    EXPECT_EQ(heard[2].name, created);
    EXPECT_EQ(heard[2].size, -1) << "told once the name is gone";

    // A name already gone is no removal of this process's.
    {
        SharedMemory creator(64);
        boost::interprocess::shared_memory_object::remove(creator.id());
    }
    EXPECT_EQ(heard.size(), 5u);

    // A constructor that fails after the name exists removes it, and says so.
    EXPECT_EQ(run_in_child([] {
                  heard.clear();
                  std::signal(SIGXFSZ, SIG_IGN);
                  const rlimit limit{1 << 16, 1 << 16};
                  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                      return 2;
                  try {
                      SharedMemory block(1 << 20);
                      return 3;
                  } catch (const interprocess_exception&) {
                  }
                  const bool all = heard.size() == 3 && heard[0].event == Event::creating &&
                                   heard[1].event == Event::created && heard[2].event == Event::removed &&
                                   heard[0].name == heard[1].name && heard[1].name == heard[2].name;
                  return all && !shm_exists(heard[0].name) ? 0 : 4;
              }),
              0);

    // So does one that the system refuses to make (a /dev/shm with no
    // inode left), though there was no name to remove.
    const int refused = run_with_small_shm("1m,nr_inodes=1", [] {
        heard.clear();
        try {
            SharedMemory block(64);
            return 3;
        } catch (const interprocess_exception& e) {
            if (e.get_native_error() != ENOSPC)
                return 4;
        }
        const bool both = heard.size() == 2 && heard[0].event == Event::creating &&
                          heard[1].event == Event::removed && heard[0].name == heard[1].name;
        return both && heard[1].size == -1 ? 0 : 5;
    });
    if (refused != kNoSmallShm) {
        EXPECT_EQ(refused, 0);
    }

    // Nor is a forked child's destruction of its parent's creator.
    auto inherited = std::make_unique<SharedMemory>(64);
    const ScopedShmName kept(inherited->id());
    EXPECT_EQ(run_in_child([&inherited] {
                  const std::size_t told = heard.size();
                  inherited.reset();
                  return heard.size() == told ? 0 : 1;
              }),
              0);

    EXPECT_EQ(SharedMemory::observe_blocks(before), &listen);
    const std::size_t told = heard.size();
    inherited.reset();
    SharedMemory{64};
    EXPECT_EQ(heard.size(), told) << "no observer, no word";
}

// The descriptors this process has open.
int open_descriptors()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return -1;
    int count = 0;
    while (::readdir(dir) != nullptr)
        ++count;
    ::closedir(dir);
    return count;
}

TEST(SharedMemory, BlocksHoldNoDescriptor)
{
    // A script holds thousands of stacks under a limit of 1,024 descriptors.
    const int before = open_descriptors();
    std::vector<std::unique_ptr<SharedMemory>> blocks;
    for (int i = 0; i < 100; ++i) {
        blocks.push_back(std::make_unique<SharedMemory>(4096));
        blocks.push_back(std::make_unique<SharedMemory>(std::string(blocks.back()->id())));
    }
    EXPECT_EQ(open_descriptors(), before);
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        fill_pattern(*blocks[i], static_cast<unsigned char>(i));
        EXPECT_TRUE(has_pattern(*blocks[i + 1], static_cast<unsigned char>(i)));
    }
}

TEST(SharedMemory, FailureToSetTheSizeRemovesTheName)
{
    // A file-size limit makes setting the size fail (EFBIG) after the
    // object exists.
    const ScopedShmName object(Zarn::shm::new_block_name());
    const int status = run_in_child([&object] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1 << 16, 1 << 16};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        try {
            Zarn::shm::create_block_object(object.name(), 1 << 20);
            return 3;
        } catch (const interprocess_exception&) {
        }
        return shm_exists(object.name()) ? 4 : 0;
    });
    EXPECT_EQ(status, 0);
}

int shm_entries()
{
    DIR* dir = ::opendir("/dev/shm");
    if (dir == nullptr)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            ++count;
    ::closedir(dir);
    return count;
}

TEST(SharedMemory, FullShmIsReportedWhenTheBlockIsMade)
{
    // A block of 24 MiB in a /dev/shm of 4 MiB: the pages run out while the
    // block is made, on several threads. That must be the system's ENOSPC,
    // with no object left behind, and never a SIGBUS (status 128 + 7).
    const int status = run_with_small_shm("4m", [] {
        {
            SharedMemory fits(1 << 20);
            std::memset(fits.data(), 1, fits.size());
        }
        try {
            SharedMemory block(24 << 20);
            return 3;
        } catch (const interprocess_exception& e) {
            if (e.get_native_error() != ENOSPC)
                return 4;
        }
        return shm_entries() == 0 ? 0 : 5;
    });
    if (status == kNoSmallShm)
        GTEST_SKIP() << "no user and mount namespace of our own here";
    EXPECT_EQ(status, 0);
}

}  // namespace
