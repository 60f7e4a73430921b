// Proves that the channel and plane lists a description leaves to build
// until its OME element is handed out come out exactly as building them with
// every change does: each sequence of changes below gives the same element
// whether it is looked at after every change or only at the end, or copied
// out without being looked at, and the same changes are refused. A view
// handed out keeps seeing the lists that later changes build.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZarnIo/JsonWriter.h"
#include "ZarnIo/ZStack.h"
#include "ZarnIo/ZarnLimits.h"
#include "support/info_support.h"

namespace {

template <class D>
using Make = std::function<std::unique_ptr<D>()>;
template <class D>
using Step = std::function<void(std::unique_ptr<D>&)>;

struct Outcome {
    Json::Value element;
    Json::Value copy;  // meta_data_copy() after the steps, before meta_data()
    std::vector<bool> refused;
};

// Runs the steps on a description from make; look: hand the element out
// before each step, so every list is built as soon as a change asks for it.
template <class D>
Outcome run(const Make<D>& make, const std::vector<Step<D>>& steps, bool look)
{
    std::unique_ptr<D> d = make();
    Outcome out;
    for (const Step<D>& step : steps) {
        if (look)
            (void)d->meta_data();
        bool refused = false;
        try {
            step(d);
        } catch (const std::exception&) {
            refused = true;
        }
        out.refused.push_back(refused);
    }
    out.copy = Json::Value(d->meta_data_copy());
    out.element = *d->meta_data().element;
    return out;
}

template <class D>
struct Case {
    const char* what;
    Make<D> make;
    std::vector<Step<D>> steps;
};

template <class D>
void expect_same_either_way(const std::vector<Case<D>>& cases)
{
    for (const Case<D>& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome at_once = run(c.make, c.steps, true);
        const Outcome later = run(c.make, c.steps, false);
        EXPECT_EQ(later.refused, at_once.refused);
        EXPECT_EQ(later.element, at_once.element);
        EXPECT_EQ(later.copy, at_once.element) << "lists built into a copy";
        EXPECT_EQ(at_once.copy, at_once.element);
    }
}

// Steps that any description takes.
template <class D>
Step<D> lengths(std::vector<double> v)
{
    return [=](std::unique_ptr<D>& d) { d->set_len(v); };
}
template <class D>
Step<D> offsets(std::vector<double> v)
{
    return [=](std::unique_ptr<D>& d) { d->set_off(v); };
}
template <class D>
Step<D> length(unsigned axis, double x)
{
    return [=](std::unique_ptr<D>& d) { d->set_len(axis, x); };
}
template <class D>
Step<D> offset(unsigned axis, double x)
{
    return [=](std::unique_ptr<D>& d) { d->set_off(axis, x); };
}
template <class D>
Step<D> copy()
{
    return [](std::unique_ptr<D>& d) { d = std::make_unique<D>(*d); };
}
template <class D>
Step<D> create(std::vector<unsigned> sizes, int type)
{
    return [=](std::unique_ptr<D>& d) { d->create(sizes, type); };
}

// A description with lengths and offsets of its own, to describe others by.
ZStackInfoImp source()
{
    ZStackInfoImp s(Ome::type_uint16, {3, 3, 4, 2}, Ome::XYZTC);
    s.set_len({6.0, 3.0, 8.0, 4.0});
    s.set_off({1.0, -1.0, 2.5, 0.25});
    s.set_name("source");
    return s;
}

template <class D>
Step<D> describe_as_source()
{
    return [](std::unique_ptr<D>& d) {
        const ZStackInfoImp s = source();
        d->create(&s, 0);
    };
}

template <class D>
Step<D> describe_as_region_of_source()
{
    return [](std::unique_ptr<D>& d) {
        const ZStackInfoImp s = source();
        ZStackRegion region;
        region.create(s.get_sizes(), ZARN_DT_UINT8);
        region.start[2] = 1;
        region.end[2] = 3;
        d->create(&s, region);
    };
}

using Info = std::unique_ptr<TestInfo>;

Make<TestInfo> typed(Ome::Type type, std::vector<unsigned> sizes, Ome::DimensionOrder order)
{
    return [=] { return std::make_unique<TestInfo>(type, sizes, order); };
}

// What the OME lists of a stored description may take to hold so many
// channels and planes.
uint64_t ome_bytes(uint64_t channels, uint64_t planes)
{
    return channels * ZARN_OME_CHANNEL_COST + planes * ZARN_OME_PLANE_COST;
}

// A stored description of rank 0, as a reader starts one.
Make<TestInfo> stored(uint64_t bytes)
{
    return [=] {
        auto d = std::make_unique<TestInfo>(0);
        d->set_stored_description(true);
        d->set_stored_ome_bytes(bytes);
        return d;
    };
}

Step<TestInfo> sizes(std::vector<unsigned> v)
{
    return [=](Info& d) { d->set_sizes(v); };
}
Step<TestInfo> limit(uint64_t bytes)
{
    return [=](Info& d) { d->set_stored_ome_bytes(bytes); };
}
Step<TestInfo> grow(unsigned n, bool mirror)
{
    return [=](Info& d) { d->set_variable_size(n, mirror); };
}

// A description of a host's stack of sizes (4, 3, 2), whose element comes
// with its channel and plane lists or without them.
Make<TestInfo> from_host(bool with_lists)
{
    return [=] {
        FakeRemoteStack host;
        host.labels_ = {"X", "Y", "Z"};
        host.sizes_ = {4, 3, 2};
        host.lengths_ = {8.0, 6.0, 4.0};
        host.offsets_ = {1.0, 2.0, 3.0};
        ZStackInfoImp host_side(Ome::type_uint16, {4, 3, 2}, Ome::XYZTC);
        host_side.set_off({0.0, 0.0, 7.0});
        host.meta_ = *host_side.meta_data().element->if_object();
        if (!with_lists) {
            Json::Object& content = host.meta_[""]["ome:Pixels"][""].as_object();
            content.erase("ome:Channel");
            content.erase("ome:Plane");
        }
        return std::make_unique<TestInfo>(host);
    };
}

TEST(InfoOmeLists, DescriptionsBuildTheSameListsLaterAsAtOnce)
{
    using I = TestInfo;
    const double um = 1e-3;
    expect_same_either_way<I>({
        {"lengths and offsets on every axis", typed(Ome::type_uint16, {4, 3, 2, 5, 3}, Ome::XYZTC),
         {lengths<I>({8.0, 6.0, 4.0, 10.0, 3.0}), offsets<I>({1.0, 2.0, 3.0, 4.0, 5.0})}},
        {"offsets first, lengths after, offsets again", typed(Ome::type_uint8, {2, 2, 3, 4}, Ome::XYZTC),
         {offsets<I>({1.0, 2.0, 3.0, 4.0}), lengths<I>({4.0, um, 6.0, 8.0}), offset<I>(2, -1.0),
          offset<I>(3, 0.5)}},
        {"new sizes after offsets keep the kept planes' positions", typed(Ome::type_uint8, {2, 2, 3}, Ome::XYZTC),
         {length<I>(2, 6.0), offset<I>(2, 10.0), sizes({2, 2, 5}), offset<I>(0, 1.0), sizes({2, 2, 2})}},
        {"sizes twice before any offset", typed(Ome::type_uint8, {2, 2, 3, 2}, Ome::XYZTC),
         {sizes({2, 2, 4, 3}), sizes({2, 2, 2}), offset<I>(2, 1.0)}},
        {"time without and with an increment", typed(Ome::type_uint8, {1, 1, 1, 3}, Ome::XYZTC),
         {offset<I>(3, 1.0), length<I>(3, 3.0), offset<I>(3, 1.0), length<I>(3, 0.0), offset<I>(3, 2.0)}},
        {"a plane position that overflows", typed(Ome::type_uint8, {1, 1, 3}, Ome::XYZTC),
         {length<I>(2, 1.5e308), offset<I>(2, 1.7e308), offset<I>(0, 1.0), offset<I>(2, 1.0)}},
        {"a time that overflows", typed(Ome::type_uint8, {1, 1, 1, 3}, Ome::XYZTC),
         {length<I>(3, 1.7e308), offset<I>(3, 1.7e308), offset<I>(3, 0.0)}},
        {"channels before Z", typed(Ome::type_uint8, {2, 2, 3, 2, 2}, Ome::XYCZT),
         {lengths<I>({2.0, 2.0, 3.0, 4.0, 4.0}), offsets<I>({1.0, 1.0, 1.0, 2.0, 3.0})}},
        {"time at axis 2", typed(Ome::type_uint8, {2, 2, 4}, Ome::XYTZC), {length<I>(2, 2.0), offset<I>(2, 1.0)}},
        {"rank 0 given sizes", [] { return std::make_unique<I>(0); },
         {create<I>({3, 2, 4, 2}, ZARN_DT_UINT16), lengths<I>({3.0, 2.0, 8.0, 2.0}), offsets<I>({0.5, 0.5, 1.0, 1.0})}},
        {"copies between changes", typed(Ome::type_uint8, {2, 2, 3, 2}, Ome::XYZTC),
         {offset<I>(0, 1.0), copy<I>(), length<I>(2, 3.0), offset<I>(2, 2.0), copy<I>(), sizes({2, 2, 4, 2}),
          copy<I>(), offset<I>(3, 1.0)}},
        {"described as another, whole and in part", typed(Ome::type_uint8, {2, 2}, Ome::XYZTC),
         {describe_as_source<I>(), offset<I>(2, 4.0), describe_as_region_of_source<I>()}},
        {"growing, mirrored late", typed(Ome::type_uint8, {2, 2, 3}, Ome::XYZTC),
         {offset<I>(2, 1.0), grow(5, false), offset<I>(2, 2.0), grow(6, true), offset<I>(0, 1.0)}},
        {"stored within a limit", stored(ome_bytes(2, 3)),
         {create<I>({2, 2, 3, 2, 2}, ZARN_DT_UINT8), offsets<I>({1.0, 1.0, 1.0, 1.0}),
          lengths<I>({2.0, 2.0, 6.0, 4.0}), offsets<I>({1.0, 1.0, 2.0, 2.0})}},
        {"stored, the channels spend the limit", stored(ome_bytes(3, 0) + ZARN_OME_PLANE_COST - 1),
         {create<I>({2, 2, 1, 1, 3}, ZARN_DT_UINT8), offsets<I>({1.0, 1.0}), copy<I>()}},
        {"stored, the channels spend the limit, then fewer", stored(ome_bytes(3, 0) + ZARN_OME_PLANE_COST - 1),
         {create<I>({2, 2, 1, 1, 3}, ZARN_DT_UINT8), sizes({2, 2, 1, 1, 2}), offset<I>(0, 2.0)}},
        {"stored, its limit then spent", stored(ome_bytes(100, 100)),
         {create<I>({2, 2, 3}, ZARN_DT_UINT8), limit(0), sizes({2, 2, 4}), offset<I>(2, 1.0)}},
        {"stored, its limit spent and given again", stored(ome_bytes(100, 100)),
         {create<I>({2, 2, 3}, ZARN_DT_UINT8), limit(0), sizes({2, 2, 4}), limit(ome_bytes(1, 2)),
          sizes({2, 2, 5})}},
        {"stored, refusals kept quiet", stored(ome_bytes(100, 100)),
         {create<I>({2, 2, 2, 2, 2, 2}, ZARN_DT_UINT8), create<I>({1, 1, 3}, ZARN_DT_UINT8),
          length<I>(2, 1.5e308), offset<I>(2, 1.7e308), offset<I>(1, 2.0)}},
        {"from a host's stack with lists", from_host(true), {offset<I>(2, 5.0), sizes({4, 3, 3})}},
        {"from a host's stack without lists", from_host(false), {offset<I>(2, 5.0), sizes({4, 3, 3})}},
    });
}

TEST(InfoOmeLists, StacksBuildTheSameListsLaterAsAtOnce)
{
    using S = ZStackImp;
    const Make<S> stack = [] { return std::make_unique<S>(Ome::type_uint16, std::vector<unsigned>{3, 2, 4}, Ome::XYZTC); };
    const Step<S> resize = [](std::unique_ptr<S>& d) { d->resize(Ome::type_uint8, {3, 2, 6}); };
    const Step<S> destroy = [](std::unique_ptr<S>& d) { d->destroy(); };
    expect_same_either_way<S>({
        {"offsets, then a new size", stack, {offsets<S>({1.0, 2.0, 3.0}), resize, offset<S>(2, 2.0)}},
        {"described as another, whole and in part", stack,
         {offset<S>(0, 1.0), describe_as_source<S>(), copy<S>(), describe_as_region_of_source<S>()}},
        {"destroyed and made again", stack,
         {offset<S>(2, 1.0), destroy, create<S>({2, 2, 3}, ZARN_DT_UINT8), offset<S>(2, 3.0)}},
    });
}

// A stack whose protected stored-description controls the test can reach.
class StoredStack : public ZStackImp {
public:
    StoredStack() : ZStackImp(0u) { set_stored_description(true); }
    using ZStackImp::set_stored_ome_bytes;
};

TEST(InfoOmeLists, AViewHandedOutSeesListsThatLaterChangesBuild)
{
    // Lists emptied by a spent limit, then built again by new sizes: the
    // view handed out while they were empty sees the new ones.
    TestInfo info(0);
    info.set_stored_description(true);
    info.set_stored_ome_bytes(0);
    info.create({2, 2, 3}, ZARN_DT_UINT8);
    auto& view = info.meta_data();
    EXPECT_TRUE(view.planes.empty());
    info.set_stored_ome_bytes(ome_bytes(100, 100));
    info.set_sizes({2, 2, 4});
    EXPECT_EQ(view.planes.size(), 4u);
    EXPECT_EQ(each(view.planes, "TheZ"), (std::vector<Json::Value>{0, 1, 2, 3}));

    // The same through a stack, whose changes are made on a copy and taken.
    StoredStack stack;
    stack.set_stored_ome_bytes(0);
    stack.create({2, 2, 3}, ZARN_DT_UINT8);
    auto& image = stack.meta_data();
    EXPECT_TRUE(image.planes.empty());
    stack.set_stored_ome_bytes(ome_bytes(100, 100));
    stack.create({2, 2, 5}, ZARN_DT_UINT8);
    EXPECT_EQ(image.planes.size(), 5u);
    EXPECT_EQ(image.channels.size(), 1u);
}

// A reader may allow more than the cap (its budget grows with the file's
// size): the lists still stop at the cap, without being built.
TEST(InfoOmeLists, StoredListsStopAtTheCapWhateverTheReaderAllows)
{
    TestInfo info(0);
    info.set_stored_description(true);
    info.set_stored_ome_bytes(ZARN_MAX_STORED_OME_BYTES * 4);
    info.create({1, 1, 1, 1, 1u << 20}, ZARN_DT_UINT8);
    EXPECT_LE(info.ome_list_bytes(), ZARN_MAX_STORED_OME_BYTES);
    EXPECT_GT(info.ome_list_bytes(), ZARN_MAX_STORED_OME_BYTES - ZARN_OME_CHANNEL_COST);
    EXPECT_EQ(info.get_sizes(), (std::vector<unsigned>{1, 1, 1, 1, 1u << 20}));
}

}  // namespace
