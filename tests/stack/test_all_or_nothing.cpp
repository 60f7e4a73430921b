// The operations that re-describe a stack (create from another stack or a
// region, copy, create from sizes, resize, destroy) either succeed or leave
// the stack exactly as it was: description, OME element and samples. Shown
// for refusals that come late (an OME value, column labels that no longer
// fit, a source type that cannot be read) and for a failing allocation at
// every allocation the operation makes in turn; and for the building of the
// OME lists that waits until the element is looked at.
//
// This program replaces the global operator new so that its n-th
// allocation can be made to fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>

#include "ZarnIo/ZStack.h"
#include "support/region_box.h"
#include "support/stack_state.h"
#include "support/zarn_failure.h"

namespace {

std::atomic<std::size_t> countdown{0};
std::atomic<bool> failed{false};

// The n-th allocation from now (1: the next) throws std::bad_alloc, once;
// 0 disarms.
void fail_allocation(std::size_t n)
{
    failed = false;
    countdown = n;
}

void* allocate(std::size_t size)
{
    std::size_t left = countdown.load();
    while (left != 0 && !countdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1) {
        failed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

ZStackRegion with_type(ZStackRegion region, int type)
{
    region.type = type;
    return region;
}

// A described, filled stack: what the operations start from.
std::unique_ptr<ZStackImp> destination()
{
    auto s = std::make_unique<ZStackImp>(Ome::type_int32, std::vector<unsigned>{5, 2}, Ome::XYZTC);
    s->set_name("before");
    s->set_len(0, 10.0);
    s->set_off(1, 3.0);
    s->set_labels({"X", "Y"});
    s->set_col_labels(1, {"a", "b"});
    s->set_col_positions(0, {1, 2, 4, 8, 16});
    for (unsigned i = 0; i < s->get_size(0); ++i)
        s->get_data_ptr()[i] = static_cast<unsigned char>(i * 7 + 1);
    s->meta_data().channels[0]->name = Json::Value("green");
    return s;
}

std::unique_ptr<ZStackImp> source()
{
    auto s = std::make_unique<ZStackImp>(Ome::type_uint16, std::vector<unsigned>{4, 3, 2}, Ome::XYZTC);
    s->set_name("source");
    s->set_description("three axes");
    s->set_len(0, 8.0);
    s->set_off(2, 5.0);
    for (unsigned i = 0; i < s->get_size(0); ++i)
        s->get_data_ptr()[i] = static_cast<unsigned char>(200 - i);
    return s;
}

// A source whose element type no walk can read.
class UnreadableSource : public ZStackImp {
public:
    UnreadableSource() : ZStackImp(Ome::type_uint8, {3, 3}, Ome::XYZTC) {}
    int get_dt() const override { return 0x400; }
};

void expect_unchanged_by(const std::function<void(ZStackImp&)>& op, const char* expected_what,
                         bool shared = false)
{
    auto dst = destination();
    if (shared)
        dst->share();
    const StackState before(*dst);
    try {
        op(*dst);
        ADD_FAILURE() << "succeeded";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), expected_what);
    }
    EXPECT_TRUE(StackState(*dst) == before);
}

TEST(AllOrNothing, LateRefusalsLeaveTheDestinationAsItWas)
{
    // A length that the OME mirror refused stays in the source's
    // description; taking it over is refused again.
    ZStackImp refused(0u);
    refused.create({4, 3}, 0x4);
    EXPECT_THROW(refused.set_len(0, -4.0), std::bad_cast);
    expect_unchanged_by([&](ZStackImp& d) { d.copy(&refused, 0); }, "bad cast");
    expect_unchanged_by([&](ZStackImp& d) { d.copy(&refused, 0x80); }, "bad cast");
    expect_unchanged_by([&](ZStackImp& d) { d.create(&refused, 0x80); }, "bad cast");
    expect_unchanged_by([&](ZStackImp& d) { d.create(&refused, box({0, 0}, {2, 2}, {0, 1})); }, "bad cast");

    // Column labels kept from before the source's size changed no longer fit.
    auto relabelled = source();
    relabelled->set_col_labels(0, {"a", "b", "c", "d"});
    relabelled->create({5, 3, 2}, 0x4);
    expect_unchanged_by([&](ZStackImp& d) { d.copy(relabelled.get(), 0); },
                        "ERROR\n    Wrong number of labels!");
    expect_unchanged_by([&](ZStackImp& d) { d.create(relabelled.get(), 0); },
                        "ERROR\n    Wrong number of labels!");

    // A source type outside the twenty numeric types is found only by the
    // walk that reads it.
    UnreadableSource unreadable;
    expect_unchanged_by([&](ZStackImp& d) { d.copy(&unreadable, with_type(box({0, 1}, {3, 3}, {0, 1}), 0x80)); },
                        "ERROR\n    Invalid type!");

    // A stack whose samples are in a block cannot be re-described.
    auto src = source();
    expect_unchanged_by([&](ZStackImp& d) { d.copy(src.get(), 0); }, "Cannot resize shared data", true);
    expect_unchanged_by([&](ZStackImp& d) { d.create({2, 2}, 0x1); }, "Cannot resize shared data", true);
}

// A stack's channel and plane lists are built when its element is first
// looked at. Each allocation of that building fails in turn: the lists stay
// to build, and the next look gets the element that no failure gives.
TEST(AllOrNothing, ListsLeftToBuildSurviveAFailedBuild)
{
    const Json::Value wanted = *source()->meta_data().element;
    for (std::size_t n = 1;; ++n) {
        auto src = source();
        fail_allocation(n);
        try {
            (void)src->meta_data();
        } catch (const std::bad_alloc&) {
        }
        const bool hit = failed;
        fail_allocation(0);
        EXPECT_EQ(*src->meta_data().element, wanted) << "allocation " << n;
        if (!hit)
            break;
    }
}

struct Operation {
    const char* name;
    std::function<void(ZStackImp& dst, ZStackImp& src)> run;
};

const Operation operations[] = {
    {"copy whole", [](ZStackImp& d, ZStackImp& s) { d.copy(&s, 0); }},
    {"copy converting", [](ZStackImp& d, ZStackImp& s) { d.copy(&s, 0x80); }},
    {"copy a region inside",
     [](ZStackImp& d, ZStackImp& s) { d.copy(&s, box({1, 0, 1}, {3, 3, 2}, {0, 1})); }},
    {"copy a turned region reaching outside",
     [](ZStackImp& d, ZStackImp& s) { d.copy(&s, with_type(box({-1, 1, 0}, {5, 3, 2}, {1, 0, 2}), 0x40)); }},
    {"copy from itself", [](ZStackImp& d, ZStackImp&) { d.copy(&d, box({1, 0}, {4, 2}, {1, 0})); }},
    {"create from a stack", [](ZStackImp& d, ZStackImp& s) { d.create(&s, 0); }},
    {"create from a region", [](ZStackImp& d, ZStackImp& s) { d.create(&s, box({0, 1, 0}, {2, 3, 2}, {2, 0})); }},
    {"create from sizes", [](ZStackImp& d, ZStackImp&) { d.create({7, 3, 2}, 0x80); }},
    {"resize", [](ZStackImp& d, ZStackImp&) { d.resize(Ome::type_uint8, {3, 3}); }},
    {"destroy", [](ZStackImp& d, ZStackImp&) { d.destroy(); }},
};

class AllOrNothingAllocations : public ::testing::TestWithParam<Operation> {};

// Every allocation of the operation fails in turn; each failure leaves the
// destination (and a stack that shares its samples) as it was, and a run
// that absorbs the failure gives the same stack as one without it.
TEST_P(AllOrNothingAllocations, FailAtEachAllocation)
{
    const Operation& op = GetParam();
    auto expected = destination();
    op.run(*expected, *source());
    const StackState wanted(*expected);

    for (std::size_t n = 1;; ++n) {
        auto dst = destination();
        const ZStackImp sibling(*dst);  // shares the samples
        auto src = source();
        const StackState before(*dst);
        const std::vector<unsigned char> sibling_samples(sibling.get_data_ptr(),
                                                         sibling.get_data_ptr() + sibling.get_size(0));
        bool threw = false;
        fail_allocation(n);
        try {
            op.run(*dst, *src);
        } catch (...) {
            threw = true;
        }
        const bool reached = failed;
        fail_allocation(0);
        EXPECT_EQ(std::vector<unsigned char>(sibling.get_data_ptr(), sibling.get_data_ptr() + sibling.get_size(0)),
                  sibling_samples);
        if (!reached) {
            EXPECT_FALSE(threw);
            EXPECT_TRUE(StackState(*dst) == wanted);
            EXPECT_GT(n, 10u) << "the operation allocates";
            break;
        }
        if (threw)
            ASSERT_TRUE(StackState(*dst) == before) << "allocation " << n;
        else
            ASSERT_TRUE(StackState(*dst) == wanted) << "allocation " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, AllOrNothingAllocations, ::testing::ValuesIn(operations),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

}  // namespace
