// The stack data holder: own array or shared block, resizing that keeps the
// leading bytes, sharing once, resetting, copies that share and then detach,
// and blocks opened by name that must hold the bytes a stack needs; large
// arrays moved on several threads and kept when /dev/shm is full.
#include <gtest/gtest.h>

#include <boost/interprocess/exceptions.hpp>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ZarnIo/ZarnError.h"
#include "ZarnIo/ZarnSharedMemory.h"
#include "ZarnIo/stack/data_holder.h"
#include "support/shm_support.h"

using boost::interprocess::interprocess_exception;
using Zarn::stack::ZStackDataHolder;

namespace {

// Copies the bytes out, so the result stays as a snapshot when the holder later changes. A holder
// without an array has a null data pointer and gives an empty vector.
std::vector<unsigned char> contents(const ZStackDataHolder& holder)
{
    const unsigned char* p = holder.data();
    return p ? std::vector<unsigned char>(p, p + holder.size()) : std::vector<unsigned char>();
}

// The copy is skipped for an empty list, because data() stays null after a resize to zero. The
// local holder is gone once this returns, so the caller starts as the only owner of the array.
ZStackDataHolder holder_with(const std::vector<unsigned char>& bytes)
{
    ZStackDataHolder holder;
    holder.resize(static_cast<unsigned int>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(holder.data(), bytes.data(), bytes.size());
    return holder;
}

// A pattern in which every page differs, so a page copied to the wrong
// place shows.
unsigned char pattern_byte(std::size_t i)
{
    // The i * 7 part repeats every 256 bytes and alone would make all 4096-byte pages alike;
    // adding the page number shifts each page by one from its neighbour. Byte 0 gives 0, while
    // byte 4096 gives 28672 + 1, which is 1 after the cast.
    return static_cast<unsigned char>(i * 7 + (i >> 12));
}

ZStackDataHolder holder_with_pattern(unsigned int bytes)
{
    ZStackDataHolder holder;
    holder.resize(bytes);
    // The pointer is taken after the resize, since an empty holder has none to give before it.
    unsigned char* p = holder.data();
    for (std::size_t i = 0; i < bytes; ++i)
        p[i] = pattern_byte(i);
    return holder;
}

// Stops at the first wrong byte. A holder of size 0 passes, so a caller that cares about the
// length has to check it separately.
bool has_pattern(const ZStackDataHolder& holder)
{
    const unsigned char* p = holder.data();
    for (std::size_t i = 0; i < holder.size(); ++i)
        if (p[i] != pattern_byte(i))
            return false;
    return true;
}

// Needs a holder that is already shared. The refusal must carry the exact text and leave both the
// shared state and the bytes as they were; the failure recorded for an accepted resize does not
// end the function, so those last checks run either way.
void expect_resize_refused(ZStackDataHolder& holder, unsigned int bytes)
{
    const std::vector<unsigned char> before = contents(holder);
    try {
        holder.resize(bytes);
        ADD_FAILURE() << "resized shared data to " << bytes;
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot resize shared data");
    }
    EXPECT_TRUE(holder.is_shared());
    EXPECT_EQ(contents(holder), before);
}

TEST(DataHolder, StartsLocalAndEmpty)
{
    ZStackDataHolder holder;
    EXPECT_FALSE(holder.is_shared());
    EXPECT_EQ(holder.size(), 0u);
    EXPECT_EQ(holder.data(), nullptr);
}

TEST(DataHolder, ResizeKeepsLeadingBytesAndZeroFillsNewOnes)
{
    ZStackDataHolder holder = holder_with({1, 2, 3, 4});
    holder.resize(8);
    EXPECT_EQ(contents(holder), (std::vector<unsigned char>{1, 2, 3, 4, 0, 0, 0, 0}));
    holder.resize(2);
    EXPECT_EQ(contents(holder), (std::vector<unsigned char>{1, 2}));
    holder.resize(4);
    EXPECT_EQ(contents(holder), (std::vector<unsigned char>{1, 2, 0, 0}))
        << "bytes cut off earlier come back as zero";
    holder.resize(0);
    EXPECT_EQ(holder.data(), nullptr);
}

TEST(DataHolder, ShareMovesTheBytesIntoANamedBlockOnce)
{
    ZStackDataHolder holder = holder_with({9, 8, 7, 6, 5});
    const std::string name = holder.share();
    EXPECT_TRUE(is_v4_uuid_text(name)) << name;
    EXPECT_TRUE(holder.is_shared());
    EXPECT_EQ(holder.size(), 5u);
    EXPECT_EQ(contents(holder), (std::vector<unsigned char>{9, 8, 7, 6, 5}));
    EXPECT_EQ(holder.share(), name) << "a second share returns the same block";

    // Opening the name gives a second view of the same block. The write through the holder further
    // down must show up in it, which a private copy with equal bytes would not do.
    Zarn::SharedMemory opened(name);
    EXPECT_EQ(std::memcmp(opened.data(), holder.data(), 5), 0);
    holder.data()[0] = 1;
    EXPECT_EQ(static_cast<unsigned char*>(opened.data())[0], 1) << "the holder writes in place";
}

TEST(DataHolder, SharedDataCannotBeResized)
{
    ZStackDataHolder holder = holder_with({1, 2, 3});
    holder.share();
    // Emptying, keeping the current size of 3 and growing are all refused: a shared holder turns
    // down even a resize that would change nothing.
    for (unsigned int bytes : {0u, 3u, 4u})
        expect_resize_refused(holder, bytes);
}

TEST(DataHolder, SharingNoBytesFailsAndStaysLocal)
{
    ZStackDataHolder holder;
    EXPECT_THROW(holder.share(), interprocess_exception);
    EXPECT_FALSE(holder.is_shared());
    // The failed share must leave a working holder, so it is resized and read as an ordinary local
    // array afterwards.
    holder.resize(2);
    EXPECT_EQ(contents(holder), (std::vector<unsigned char>{0, 0}));
}

TEST(DataHolder, ResetReleasesTheBlockAndTheCreatorRemovesItsName)
{
    ZStackDataHolder holder = holder_with({1, 2});
    // The name is kept in a string of its own because it is still needed for the lookup after the
    // holder has let go of the block.
    const std::string name = holder.share();
    holder.reset();
    EXPECT_FALSE(holder.is_shared());
    EXPECT_EQ(holder.size(), 0u);
    EXPECT_EQ(holder.data(), nullptr);
    EXPECT_FALSE(shm_exists(name));
    // Resizing works again here, which shows that reset leads back to the local state and does not
    // merely empty a shared holder.
    holder.resize(1);
    EXPECT_EQ(contents(holder), (std::vector<unsigned char>{0}));
}

TEST(DataHolder, CopiesShareTheArrayUntilOneChangesIt)
{
    ZStackDataHolder a = holder_with({1, 2, 3, 4});
    ZStackDataHolder b(a);
    EXPECT_EQ(a.data(), b.data());

    // Growing, shrinking or emptying one copy leaves the other its bytes.
    b.resize(6);
    EXPECT_EQ(contents(a), (std::vector<unsigned char>{1, 2, 3, 4}));
    EXPECT_EQ(contents(b), (std::vector<unsigned char>{1, 2, 3, 4, 0, 0}));

    ZStackDataHolder c(a);
    c.resize(1);
    EXPECT_EQ(contents(a), (std::vector<unsigned char>{1, 2, 3, 4}));
    EXPECT_EQ(contents(c), (std::vector<unsigned char>{1}));

    ZStackDataHolder d(a);
    d.reset();
    EXPECT_EQ(d.size(), 0u);
    EXPECT_EQ(contents(a), (std::vector<unsigned char>{1, 2, 3, 4}));

    // A sole owner keeps its array object.
    const unsigned char* before = a.data();
    // By now b and c have detached through their resizes and d through its reset, so a is the sole
    // owner again and shrinking must not move its bytes to another address.
    a.resize(3);
    EXPECT_EQ(a.data(), before);
}

TEST(DataHolder, ShareOnOneCopyLeavesTheArrayToTheOther)
{
    ZStackDataHolder a = holder_with({5, 6, 7});
    ZStackDataHolder b(a);
    a.share();
    EXPECT_TRUE(a.is_shared());
    EXPECT_FALSE(b.is_shared());
    // Changing the block is what tells the two apart: equal contents alone would not show whether
    // b still reads memory of its own.
    a.data()[0] = 0;
    EXPECT_EQ(contents(b), (std::vector<unsigned char>{5, 6, 7}));
}

TEST(DataHolder, LargeShareMovesEveryByteAndSparesACopysArray)
{
    // Large enough to be moved on several threads; not a whole number of pages.
    const unsigned int bytes = (24u << 20) + 123;
    // The size comes to 25165947 bytes, so the last page is only partly filled. An array that no
    // copy reads may be given up while it is moved into the block, but one that a copy also reads
    // has to stay whole; both cases run.
    for (const bool with_copy : {false, true}) {
        SCOPED_TRACE(with_copy ? "array read by a copy too" : "array of its own");
        ZStackDataHolder holder = holder_with_pattern(bytes);
        std::unique_ptr<ZStackDataHolder> copy;
        if (with_copy)
            copy = std::make_unique<ZStackDataHolder>(holder);
        holder.share();
        ASSERT_TRUE(holder.is_shared());
        EXPECT_EQ(holder.size(), bytes);
        EXPECT_TRUE(has_pattern(holder));
        if (copy) {
            EXPECT_FALSE(copy->is_shared());
            EXPECT_TRUE(has_pattern(*copy)) << "the copy's array was given away";
        }
    }
}

TEST(DataHolder, ShareIntoAFullShmKeepsTheArray)
{
    // The outcome travels back as a number: 3 means the share succeeded, 4 that it failed but left
    // the holder marked shared, 5 that the array was damaged, and 0 that it was kept. The 24 MiB
    // array is far larger than the small shm asked for.
    const int status = run_with_small_shm("4m", [] {
        ZStackDataHolder holder = holder_with_pattern(24u << 20);
        try {
            holder.share();
            return 3;
        } catch (const interprocess_exception&) {
        }
        if (holder.is_shared())
            return 4;
        return has_pattern(holder) ? 0 : 5;
    });
    if (status == kNoSmallShm)
        GTEST_SKIP() << "no user and mount namespace of our own here";
    EXPECT_EQ(status, 0);
}

TEST(DataHolder, CopiesOfASharedHolderKeepTheBlockAlive)
{
    // Held by pointer so that the first holder can be destroyed while b lives on.
    auto a = std::make_unique<ZStackDataHolder>(holder_with({1, 2, 3}));
    const std::string name = a->share();
    ZStackDataHolder b(*a);
    EXPECT_TRUE(b.is_shared());
    EXPECT_EQ(b.share(), name);
    expect_resize_refused(b, 3);

    // Two different resets: the first makes the holder drop its block, the second destroys the
    // holder object itself. Neither may remove the name while b refers to the block.
    a->reset();
    a.reset();
    EXPECT_TRUE(shm_exists(name)) << "b still refers to the block";
    EXPECT_EQ(contents(b), (std::vector<unsigned char>{1, 2, 3}));
    b.reset();
    EXPECT_FALSE(shm_exists(name));
}

TEST(DataHolder, OpenedByNameIsSharedAndNeverRemovesTheName)
{
    Zarn::SharedMemory block(4);
    static_cast<unsigned char*>(block.data())[3] = 77;
    {
        ZStackDataHolder holder{std::string(block.id())};
        EXPECT_TRUE(holder.is_shared());
        EXPECT_EQ(holder.size(), 4u);
        EXPECT_EQ(holder.data()[3], 77);
        // Sharing a holder that was opened by name makes no new block; it returns the name it was
        // opened with.
        EXPECT_STREQ(holder.share(), block.id());
        expect_resize_refused(holder, 8);
    }
    // The holder is destroyed at the end of the inner scope while the creating object still lives,
    // so the name must remain.
    EXPECT_TRUE(shm_exists(block.id()));
}

TEST(DataHolder, OpenedBlockMustHoldTheBytesNeeded)
{
    Zarn::SharedMemory block(100);
    const std::string name = block.id();
    // A need equal to the block's size is enough, and the holder reports the block's full 100
    // bytes whatever smaller need was passed.
    for (std::uint64_t needed : {0ull, 99ull, 100ull})
        EXPECT_EQ(ZStackDataHolder(name, needed).size(), 100u) << needed;

    // 2^32 + 99 would pass a check made in 32 bits.
    for (std::uint64_t needed : {101ull, (1ull << 32) + 99}) {
        try {
            ZStackDataHolder holder(name, needed);
            ADD_FAILURE() << "accepted a block short of " << needed << " bytes";
        } catch (const ZarnError& e) {
            EXPECT_EQ(e.get_msg(), "Shared memory block is smaller than the stack!");
        }
    }
    // Neither the accepted nor the refused openings may take the name away from the block's
    // creator.
    EXPECT_TRUE(shm_exists(name));
}

// A holder of the named block lends it; any other holder leaves the block to
// be opened by name. Either way the size is checked.
TEST(DataHolder, AHolderOfTheNamedBlockLendsIt)
{
    // Declared outside the scope so that the name can be looked up once every holder in it is
    // gone.
    std::string name;
    {
        ZStackDataHolder owner = holder_with({1, 2, 3, 4});
        name = owner.share();
        ZStackDataHolder array = holder_with({9});
        ZStackDataHolder other_block = holder_with({8, 8, 8, 8});
        other_block.share();

        const ZStackDataHolder lent(owner, name, 4);
        // Equal addresses show that the block was lent through the owner's mapping; opening it by
        // name a second time would map it elsewhere, as the loop below expects.
        EXPECT_EQ(lent.data(), owner.data());
        for (const ZStackDataHolder* other : {&array, &other_block}) {
            const ZStackDataHolder opened(*other, name, 4);
            EXPECT_NE(opened.data(), owner.data());
            EXPECT_EQ(contents(opened), (std::vector<unsigned char>{1, 2, 3, 4}));
        }
        // One holder for each path: owner could lend the block, array leads to opening it by name.
        // Both must refuse 5 bytes from a block of 4.
        for (const ZStackDataHolder* other : {&owner, &array}) {
            try {
                ZStackDataHolder refused(*other, name, 5);
                ADD_FAILURE() << "accepted a block short of 5 bytes";
            } catch (const ZarnError& e) {
                EXPECT_EQ(e.get_msg(), "Shared memory block is smaller than the stack!");
            }
        }

        // The lent block outlives its first holder, name and bytes.
        owner.reset();
        EXPECT_TRUE(shm_exists(name));
        EXPECT_EQ(contents(lent), (std::vector<unsigned char>{1, 2, 3, 4}));
    }
    // After owner's reset, lent was the last to keep the name alive, so the name goes when the
    // scope ends.
    EXPECT_FALSE(shm_exists(name));
}

TEST(DataHolder, BadNamesAreRefused)
{
    // The two refusals come from different stages: the first text does not have the form of a
    // block name, while the second has it but names no existing block, so the attempt to open it
    // fails.
    EXPECT_THROW(ZStackDataHolder{std::string("not-a-block")}, ZarnError);
    EXPECT_THROW(ZStackDataHolder{std::string("0123abcd-0123-4567-89ab-0123456789ab")},
                 interprocess_exception);
}

}  // namespace
