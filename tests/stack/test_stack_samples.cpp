// Proves the samples of an in-memory stack: the allocation rule and its
// limits, resizing that keeps the old bytes, the unzeroed form for readers
// that write every sample, copies that share and detach,
// description and samples that agree after every failure, sharing into a
// named block that a second process sees, and stacks over a remote stack's
// block.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstring>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ZarnIo/RemoteStack.h"
#include "ZarnIo/ZStack.h"
#include "ZarnIo/ZarnSharedMemory.h"
#include "support/info_support.h"
#include "support/zarn_failure.h"

namespace {

std::vector<unsigned char> bytes_of(const ZStackImp& s)
{
    const unsigned char* p = s.get_data_ptr();
    const unsigned n = s.get_number_of_elements() * unsigned(zarn_dt_get_size(s.get_dt()));
    return p ? std::vector<unsigned char>(p, p + n) : std::vector<unsigned char>();
}

bool is_uuid_text(const std::string& name)
{
    if (name.size() != 36)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? name[i] != '-' : !std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    }
    return name[14] == '4';
}

TEST(StackSamples, NewStacksAndTheAllocationRule)
{
    EXPECT_EQ(ZStackImp().get_data_ptr(), nullptr);
    EXPECT_EQ(ZStackImp(3).get_data_ptr(), nullptr);
    EXPECT_FALSE(ZStackImp(3).is_shared());

    ZStackImp s(Ome::type_uint16, {4, 3}, Ome::XYZCT);
    EXPECT_EQ(bytes_of(s), std::vector<unsigned char>(24, 0));

    EXPECT_EQ(zarn_failure([&] { s.create({65536, 32768}, ZARN_DT_UINT32); }),
              (ZarnFailure{"The size increases the maximum size", -1}));
    EXPECT_EQ(zarn_failure([&] { s.create({2, 2}, 0); }),
              (ZarnFailure{"Unknown type of elements", -1}));
    // Both failures put the description back: it still matches the samples.
    EXPECT_EQ(s.get_sizes(), (std::vector<unsigned>{4, 3}));
    EXPECT_EQ(s.get_dt(), ZARN_DT_UINT16);
    EXPECT_EQ(pixel(s, "SizeX"), Json::Value(4));

    s.create(std::vector<unsigned>{0}, 0);
    EXPECT_EQ(s.get_data_ptr(), nullptr);
}

TEST(StackSamples, ResizeKeepsTheOldBytes)
{
    ZStackImp s(Ome::type_uint8, {4}, Ome::XYZTC);
    std::memcpy(s.get_data_ptr(), "\x01\x02\x03\x04", 4);
    s.resize(Ome::type_uint8, {8});
    EXPECT_EQ(bytes_of(s), (std::vector<unsigned char>{1, 2, 3, 4, 0, 0, 0, 0}));
    s.resize(Ome::type_uint16, {2});
    EXPECT_EQ(bytes_of(s), (std::vector<unsigned char>{1, 2, 3, 4}));
    EXPECT_EQ(pixel(s, "Type"), Json::Value("uint16"));

    // A refused OME value after the sizes were stored: all of it is undone.
    EXPECT_THROW(s.resize(Ome::type_uint8, {2, 2, 2, 2, 2, 2}), std::invalid_argument);
    EXPECT_EQ(s.get_sizes(), (std::vector<unsigned>{2}));
    EXPECT_EQ(s.get_dt(), ZARN_DT_UINT16);
    EXPECT_THROW(s.resize(Ome::type_bit, {2}), std::invalid_argument);
    EXPECT_EQ(s.get_dt(), ZARN_DT_UINT16);
}

// A stack that writes all its samples itself, as a file reader does.
class FilledStack : public ZStackImp {
public:
    using ZStackImp::create_unzeroed;
};

// The unzeroed form describes and sizes the stack as create() does and fails
// as it does, leaving the stack as it was; every later change zeroes its new
// samples again, also those kept in the array's capacity from earlier ones
// and those of an array copied away from a stack that shares it.
TEST(StackSamples, CreateUnzeroedKeepsTheRuleForEverythingElse)
{
    const ZStackImp source(Ome::type_uint16, {3, 2}, Ome::XYZTC);
    FilledStack s;
    s.create_unzeroed(&source, ZARN_DT_UINT8);
    EXPECT_EQ(s.get_sizes(), source.get_sizes());
    EXPECT_EQ(s.get_dt(), ZARN_DT_UINT8);
    EXPECT_EQ(pixel(s, "Type"), Json::Value("uint8"));
    ASSERT_NE(s.get_data_ptr(), nullptr);
    std::memset(s.get_data_ptr(), 0xAB, 6);

    const std::vector<unsigned char> six_set(6, 0xAB);
    std::vector<unsigned char> grown = six_set;
    grown.resize(12, 0);
    s.resize(Ome::type_uint8, {3, 4});
    EXPECT_EQ(bytes_of(s), grown);

    std::memset(s.get_data_ptr(), 0xAB, 12);
    s.destroy();
    s.create({3, 4}, ZARN_DT_UINT8);
    EXPECT_EQ(bytes_of(s), std::vector<unsigned char>(12, 0)) << "bytes left in the capacity";

    s.create_unzeroed(&source, ZARN_DT_UINT8);
    std::memset(s.get_data_ptr(), 0xAB, 6);
    {
        const ZStackImp sharer(s);
        s.resize(Ome::type_uint8, {3, 4});
        EXPECT_EQ(bytes_of(s), grown) << "an array copied away from a sharer";
        EXPECT_EQ(bytes_of(sharer), six_set);
    }

    // Refused by the description, then by the allocation rule.
    s.create_unzeroed(&source, ZARN_DT_UINT8);
    EXPECT_THROW(s.create_unzeroed(&source, ZARN_DT_CELL), std::invalid_argument);
    const ZStackInfoImp too_large(Ome::type_uint32, {65536, 32768}, Ome::XYZTC);
    EXPECT_EQ(zarn_failure([&] { s.create_unzeroed(&too_large, 0); }),
              (ZarnFailure{"The size increases the maximum size", -1}));
    EXPECT_EQ(s.get_sizes(), source.get_sizes());
    EXPECT_EQ(s.get_dt(), ZARN_DT_UINT8);
    EXPECT_EQ(bytes_of(s), six_set);
}

TEST(StackSamples, CopiesShareUntilOneChanges)
{
    ZStackImp a(Ome::type_uint8, {4}, Ome::XYZTC);
    std::memcpy(a.get_data_ptr(), "\x05\x06\x07\x08", 4);
    ZStackImp b(a);
    EXPECT_EQ(b.get_data_ptr(), a.get_data_ptr());
    b.set_name("b");
    EXPECT_EQ(a.get_name(), "");

    b.resize(Ome::type_uint8, {2});
    EXPECT_NE(b.get_data_ptr(), a.get_data_ptr());
    EXPECT_EQ(bytes_of(a), (std::vector<unsigned char>{5, 6, 7, 8}));
    EXPECT_EQ(bytes_of(b), (std::vector<unsigned char>{5, 6}));

    ZStackImp c(a);
    c.destroy();
    EXPECT_EQ(c.get_rank(), 0u);
    EXPECT_EQ(c.get_dt(), 0);
    EXPECT_EQ(c.get_data_ptr(), nullptr);
    EXPECT_EQ(bytes_of(a), (std::vector<unsigned char>{5, 6, 7, 8}));
}

TEST(StackSamples, SharingMovesTheSamplesOnce)
{
    ZStackImp s(Ome::type_int16, {3, 2}, Ome::XYZTC);
    for (int i = 0; i < 6; ++i)
        reinterpret_cast<short*>(s.get_data_ptr())[i] = short(i * 100 - 200);
    const std::vector<unsigned char> before = bytes_of(s);
    const std::string name = s.share();
    EXPECT_TRUE(is_uuid_text(name)) << name;
    EXPECT_TRUE(s.is_shared());
    EXPECT_EQ(std::string(s.share()), name);
    EXPECT_EQ(bytes_of(s), before);

    Zarn::SharedMemory view(name);
    EXPECT_EQ(view.size(), 12u);
    EXPECT_EQ(std::memcmp(view.data(), before.data(), 12), 0);

    for (auto change : std::vector<std::function<void()>>{
             [&] { s.create({3, 2}, ZARN_DT_INT16); },
             [&] { s.resize(Ome::type_int16, {3, 2}); },
             [&] { s.copy(&s, 0); },
         }) {
        try {
            change();
            ADD_FAILURE() << "a shared stack was re-allocated";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Cannot resize shared data");
        }
        EXPECT_EQ(s.get_sizes(), (std::vector<unsigned>{3, 2}));
        EXPECT_EQ(bytes_of(s), before);
    }

    s.destroy();
    EXPECT_FALSE(s.is_shared());
    EXPECT_EQ(s.get_rank(), 0u);
    EXPECT_EQ(s.get_data_ptr(), nullptr);
    EXPECT_ANY_THROW(Zarn::SharedMemory again(name));  // the creator removed the name
}

TEST(StackSamples, ASecondProcessSeesTheSharedBytes)
{
    ZStackImp s(Ome::type_uint8, {5}, Ome::XYZTC);
    std::memcpy(s.get_data_ptr(), "hello", 5);
    const std::string name = s.share();
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        int code = 1;
        try {
            Zarn::SharedMemory view(name);
            code = view.size() == 5 && std::memcmp(view.data(), "hello", 5) == 0 ? 0 : 2;
            std::memcpy(view.data(), "HELLO", 5);
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::memcmp(s.get_data_ptr(), "HELLO", 5), 0);
}

// A remote stack whose samples lie in a block of another stack.
struct BlockStack : FakeRemoteStack {
    std::string block;
    std::string share() const override { return block; }
};

TEST(StackSamples, StacksOverARemoteBlock)
{
    ZStackImp owner(Ome::type_uint16, {4, 3}, Ome::XYZTC);
    reinterpret_cast<unsigned short*>(owner.get_data_ptr())[5] = 4242;
    BlockStack remote;
    remote.meta_ = *owner.meta_data().element->if_object();
    remote.block = owner.share();

    ZStackImp local(remote);
    EXPECT_TRUE(local.is_shared());
    EXPECT_EQ(reinterpret_cast<const unsigned short*>(local.get_data_ptr())[5], 4242);
    reinterpret_cast<unsigned short*>(local.get_data_ptr())[0] = 7;
    EXPECT_EQ(reinterpret_cast<const unsigned short*>(owner.get_data_ptr())[0], 7);
    EXPECT_EQ(std::string(local.share()), remote.block);

    remote.sizes_ = {4, 4};  // more than the block holds
    EXPECT_EQ(zarn_failure([&] { ZStackImp refused(remote); }).message,
              "Shared memory block is smaller than the stack!");
    remote.sizes_ = {4, 3};
    remote.block = "../../etc/passwd";
    EXPECT_NE(zarn_failure([&] { ZStackImp refused(remote); }).message, "");
}

// A stack of this process lends its block rather than having it mapped a
// second time: both see the same samples at the same address.
TEST(StackSamples, AStackOfThisProcessLendsItsBlock)
{
    auto owner = boost::make_shared<ZStackImp>(Ome::type_uint16, std::vector<unsigned>{4, 3}, Ome::XYZTC);
    reinterpret_cast<unsigned short*>(owner->get_data_ptr())[5] = 4242;
    const Remote::StackObject object(owner);

    const ZStackImp local(object);  // shares the owner first
    EXPECT_TRUE(owner->is_shared());
    EXPECT_EQ(std::string(local.share()), std::string(owner->share()));
    EXPECT_EQ(local.get_data_ptr(), owner->get_data_ptr());
    EXPECT_EQ(reinterpret_cast<const unsigned short*>(local.get_data_ptr())[5], 4242);
    EXPECT_EQ(local.get_sizes(), (std::vector<unsigned>{4, 3}));
}

}  // namespace
