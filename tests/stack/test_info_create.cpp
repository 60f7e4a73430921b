// Proves the descriptions made from other descriptions: re-creating, taking
// over another whole or a region of it (equidistant and explicit columns,
// column labels, the position of a held axis), set_info, the copy
// constructor, the ZStackInfo handle and the description of a Remote::Stack,
// including a five-axis stack with a channel axis.
#include <gtest/gtest.h>

#include <limits>

#include "support/info_support.h"
#include "support/region_box.h"
#include "support/zarn_failure.h"

namespace {

// Gives the tests a uint16 source whose name and description are both filled, so a copy that loses
// either text shows up. Lengths, offsets and labels stay at their defaults unless a test sets
// them.
ZStackInfoImp described(std::vector<unsigned> sizes)
{
    ZStackInfoImp info(Ome::type_uint16, sizes, Ome::XYZTC);
    info.set_name("source");
    info.set_description("all of it");
    return info;
}

TEST(InfoCreate, CreateFromAnotherTakesItsDescription)
{
    ZStackInfoImp other = described({4, 3});
    // Eight units over four columns make 2.0 per column, the value read back below as
    // PhysicalSizeX.
    other.set_len({8.0, 6.0});
    other.set_off({1.0, 2.0});
    other.set_labels({"A", "B"});
    other.set_units(1, si::value(std::string("m")));
    // The three positions match the three columns of axis 1. Their gaps, 1 and 4, are uneven, so
    // the copy can't have rebuilt them from a length.
    other.set_col_positions(1, {0.0, 1.0, 5.0});

    ZStackInfoImp info(0);
    // Type 0 means that the source's type is taken over, here uint16.
    info.create(&other, 0);
    EXPECT_EQ(info.get_dt(), ZARN_DT_UINT16);
    EXPECT_EQ(info.get_sizes(), other.get_sizes());
    EXPECT_EQ(info.get_lengths(), other.get_lengths());
    EXPECT_EQ(info.get_offsets(), other.get_offsets());
    EXPECT_EQ(info.get_labels(), other.get_labels());
    EXPECT_EQ(info.get_name(), "source");
    EXPECT_EQ(info.get_description(), "all of it");
    EXPECT_EQ(info.get_col_positions(1), (std::vector<double>{0.0, 1.0, 5.0}));
    EXPECT_TRUE(info.get_units(1).is_dimensionless());  // units stay
    EXPECT_EQ(pixel(info, "PhysicalSizeX"), Json::Value(2.0));

    // An explicit type wins over the source's. The description is already filled at this point, so
    // this also covers creating over existing content, and the OME "Type" has to follow the new
    // type.
    info.create(&other, ZARN_DT_DOUBLE);
    EXPECT_EQ(info.get_dt(), ZARN_DT_DOUBLE);
    EXPECT_EQ(pixel(info, "Type"), Json::Value("double"));
}

TEST(InfoCreate, SetInfoBetweenRanksFailsAtThePosition)
{
    ZStackInfoImp other = described({4, 3, 2});
    ZStackInfoImp info = described({4, 3});
    // The source has three axes and the target two. The refusal comes from the check of the stack
    // position, hence its text, and the target still has two lengths afterwards.
    EXPECT_EQ(zarn_failure([&] { info.set_info(&other); }),
              (ZarnFailure{"Invalid global stack position!", -1}));
    EXPECT_EQ(info.get_lengths().size(), 2u);
}

TEST(InfoCreate, RegionOfAnEquidistantAxisKeepsEveryColumnInPlace)
{
    ZStackInfoImp other = described({10, 2});
    // Ten units over ten columns give a spacing of 1.0, and the offset is the centre of the axis.
    // Column k therefore lies at 5.0 + (k - 4.5), which puts column 2 at 2.5 and column 5 at 5.5.
    other.set_len(0, 10.0);
    other.set_off(0, 5.0);
    ZStackInfoImp info(0);
    // The end is exclusive, so 2 to 6 takes four columns, and the last list names the axes that
    // remain. The new length is 4 * 1.0, and the new offset is the middle of 2.5 and 5.5, which is
    // 4.0.
    info.create(&other, box({2, 0}, {6, 2}, {0, 1}));
    EXPECT_EQ(info.get_sizes(), (std::vector<unsigned>{4, 2}));
    EXPECT_EQ(info.get_length(0), 4.0);
    EXPECT_EQ(info.get_offset(0), 4.0);
    EXPECT_EQ(info.get_col_positions(0), (std::vector<double>{2.5, 3.5, 4.5, 5.5}));
    EXPECT_EQ(info.get_name(), "source");

    ZStackInfoImp converted(0);
    // The lambda is called on the spot, only to set the region's type before it is passed on. The
    // region covers the whole source, so the type is what changes.
    converted.create(&other, [] {
        ZStackRegion r = box({0, 0}, {10, 2}, {0, 1});
        r.type = ZARN_DT_DOUBLE;
        return r;
    }());
    EXPECT_EQ(converted.get_dt(), ZARN_DT_DOUBLE);
}

TEST(InfoCreate, RegionOfExplicitColumnsAndLabelsShiftsThem)
{
    ZStackInfoImp other = described({10, 2});
    std::vector<double> positions;
    std::vector<std::string> labels;
    // Squares make the gaps grow (100, 101, 104, 109, ...), so a shift by one column or an evenly
    // spaced result can't match by accident. The labels carry the column number for the same
    // reason.
    for (int k = 0; k < 10; ++k) {
        positions.push_back(100.0 + k * k);
        labels.push_back("c" + std::to_string(k));
    }
    other.set_col_positions(0, positions);
    other.set_col_labels(0, labels);

    ZStackInfoImp inside(0);
    inside.create(&other, box({2, 0}, {6, 2}, {0, 1}));
    // An axis with explicit columns keeps the default length and offset. Scaling it like an
    // equidistant axis would give 4 / 10 = 0.4 instead of 1.0.
    EXPECT_EQ(inside.get_length(0), 1.0);
    EXPECT_EQ(inside.get_offset(0), 0.0);
    EXPECT_EQ(inside.get_col_positions(0), (std::vector<double>{104, 109, 116, 125}));
    EXPECT_EQ(inside.get_col_labels(0), (std::vector<std::string>{"c2", "c3", "c4", "c5"}));

    ZStackInfoImp before(0);
    // Columns -2 and -1 lie before the source. They still count towards the size of five, with
    // position 0 and an empty label, and the source's column 0 lands at index 2.
    before.create(&other, box({-2, 0}, {3, 2}, {0, 1}));
    EXPECT_EQ(before.get_col_positions(0), (std::vector<double>{0, 0, 100, 101, 104}));
    EXPECT_EQ(before.get_col_labels(0), (std::vector<std::string>{"", "", "c0", "c1", "c2"}));
}

// A description re-created from itself reads the fields it had before.
TEST(InfoCreate, FromItselfReadsTheFieldsItHadBefore)
{
    std::vector<double> positions;
    std::vector<std::string> labels;
    for (int k = 0; k < 10; ++k) {
        positions.push_back(100.0 + k * k);
        labels.push_back("c" + std::to_string(k));
    }
    ZStackInfoImp info = described({10, 2});
    info.set_col_positions(0, positions);
    info.set_col_labels(0, labels);
    // Source and target are the same object. The size of axis 0 drops from ten to four, while
    // columns 2 to 5 must still come from the old lists. Storing the new sizes or clearing the
    // lists before reading them would lose these values.
    info.create(&info, box({2, 0}, {6, 2}, {0, 1}));
    EXPECT_EQ(info.get_sizes(), (std::vector<unsigned>{4, 2}));
    EXPECT_EQ(info.get_col_positions(0), (std::vector<double>{104, 109, 116, 125}));
    EXPECT_EQ(info.get_col_labels(0), (std::vector<std::string>{"c2", "c3", "c4", "c5"}));
    EXPECT_EQ(info.get_name(), "source");

    ZStackInfoImp whole = described({3, 2});
    whole.set_len({6.0, 4.0});
    // The same aliasing through the overload that takes over the whole description: only the type
    // may change.
    whole.create(&whole, ZARN_DT_DOUBLE);
    EXPECT_EQ(whole.get_dt(), ZARN_DT_DOUBLE);
    EXPECT_EQ(whole.get_sizes(), (std::vector<unsigned>{3, 2}));
    EXPECT_EQ(whole.get_lengths(), (std::vector<double>{6.0, 4.0}));
}

TEST(InfoCreate, StaleKeptColumnsRefuseARegion)
{
    TestInfo other(Ome::type_uint16, {4, 2}, Ome::XYZTC);
    other.set_col_labels(1, {"a", "b"});
    other.set_col_positions(0, {1, 2, 3, 4});
    other.set_sizes({5, 3});  // the kept labels and positions no longer fit
    ZStackInfoImp info(0);
    // Two lists are stale: axis 0 has four positions for five columns, axis 1 two labels for
    // three. The positions are reported first and hide the labels.
    EXPECT_EQ(zarn_failure([&] { info.create(&other, box({0, 0}, {5, 3}, {0, 1})); }),
              (ZarnFailure{"Wrong number of positions!", -15}));
    // An empty list drops the explicit positions, so the same call now gets as far as the labels.
    other.set_col_positions(0, {});
    EXPECT_EQ(zarn_failure([&] { info.create(&other, box({0, 0}, {5, 3}, {0, 1})); }),
              (ZarnFailure{"Wrong number of labels!", -15}));
}

TEST(InfoCreate, AHeldAxisMovesThePositionToItsColumn)
{
    ZStackInfoImp other = described({4, 4, 8});
    other.set_labels({"X", "Y", "Z"});
    other.set_len(2, 16.0);  // Z columns at -7, -5, ... with offset 0
    ZStackInfoImp info(0);
    // Axis 2 is missing from the list of remaining axes and is held at column 3. With a spacing of
    // 16 / 8 = 2.0 that column lies at (3 - 3.5) * 2.0 = -1.0, which becomes the position's offset
    // on Z.
    info.create(&other, box({0, 0, 3}, {4, 4, 4}, {0, 1}));
    const ZStackPosition& p = info.get_stack_position();
    EXPECT_EQ(p.axes.get_count(), 3u);
    EXPECT_TRUE(p.axes[2] == u"Z");
    EXPECT_EQ(p.offset[2], -1.0);  // column 3 of Z
    EXPECT_EQ(p.offset[0], 0.0);
    EXPECT_EQ(p.projection(0, 0), 1.0);
    EXPECT_EQ(p.projection(1, 1), 1.0);
    // Three rows for the source's axes and two columns for the remaining ones: the projection
    // leads from the new plane back into the source's space.
    EXPECT_EQ(p.projection.get_size(true), (std::vector<unsigned>{3, 2}));
}

TEST(InfoCreate, FiveAxisStacksWithAChannelAxisCopyAndDescribe)
{
    ZStackInfoImp other(Ome::type_uint8, {4, 4, 3, 2, 2}, Ome::XYZTC);
    other.set_len({8.0, 8.0, 6.0, 4.0, 7.0});
    other.set_off({0.0, 0.0, 1.0, 2.0, 3.0});
    other.set_labels({"X", "Y", "Z", "T", "C"});

    ZStackInfoImp copy(0);
    copy.create(&other, 0);
    EXPECT_EQ(copy.get_lengths(), other.get_lengths());
    EXPECT_EQ(copy.get_offsets(), other.get_offsets());

    ZStackInfoImp part(0);
    // One of two channels is taken, so the length of axis 4 is halved from 7.0 to 3.5.
    part.create(&other, box({0, 0, 0, 0, 1}, {4, 4, 3, 2, 2}, {0, 1, 2, 3, 4}));
    EXPECT_EQ(part.get_sizes(), (std::vector<unsigned>{4, 4, 3, 2, 1}));
    EXPECT_EQ(part.get_length(4), 3.5);  // stored, though C has no OME attribute

    FakeRemoteStack remote;
    remote.labels_ = {"X", "Y", "Z", "T", "C"};
    remote.type_ = ZARN_DT_UINT8;
    remote.sizes_ = {4, 4, 3, 2, 2};
    remote.lengths_ = other.get_lengths();
    remote.offsets_ = other.get_offsets();
    // The metadata is copied from a real description of the same stack, so it agrees with the
    // sizes and lengths the fake reports.
    remote.meta_ = *other.meta_data().element->if_object();
    ZStackInfoImp host(remote);
    EXPECT_EQ(host.get_lengths(), other.get_lengths());
    EXPECT_EQ(pixel(host, "SizeC"), Json::Value(2));
}

TEST(InfoCreate, RemoteStackIsReadInOrderAndChecked)
{
    FakeRemoteStack remote;
    // The host's metadata describes a 1 by 1 image, while the fake reports 4 by 3. SizeX being 4
    // below shows that the reported sizes win, while the name still comes from the metadata.
    ZStackInfoImp host_side(Ome::type_uint16, {1, 1}, Ome::XYZTC);
    host_side.set_name("from the host");
    remote.meta_ = *host_side.meta_data().element->if_object();
    ZStackInfoImp info(remote);
    // The whole list is compared, so an extra, repeated or reordered read of the remote stack
    // fails here.
    EXPECT_EQ(remote.calls,
              (std::vector<std::string>{"labels", "type", "meta_data", "sizes", "lengths", "offsets"}));
    EXPECT_EQ(info.get_dt(), ZARN_DT_UINT16);
    EXPECT_EQ(info.get_sizes(), (std::vector<unsigned>{4, 3}));
    EXPECT_EQ(info.get_labels(), (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(info.get_lengths(), (std::vector<double>{8.0, 6.0}));
    EXPECT_EQ(info.get_name(), "from the host");
    EXPECT_EQ(pixel(info, "SizeX"), Json::Value(4));
    EXPECT_EQ(pixel(info, "PhysicalSizeX"), Json::Value(2.0));

    remote.type_ = ZARN_DT_UINT64;  // a legitimate stack type without a pixel type
    EXPECT_EQ(ZStackInfoImp(remote).get_dt(), ZARN_DT_UINT64);

    // Type 0 is refused here, although create() takes it as "keep the source's type": a remote
    // stack has to name its own.
    for (int bad : {0, ZARN_DT_LOGICAL, ZARN_DT_RGB, ZARN_DT_CHAR | ZARN_DT_COMPLEX}) {
        remote.type_ = bad;
        EXPECT_EQ(zarn_failure([&] { ZStackInfoImp refused(remote); }).message,
                  "Unsupported element type " + std::to_string(bad) + "!");
    }
    // The loop leaves a refused type behind. A valid one is needed again so that only the size can
    // fail.
    remote.type_ = ZARN_DT_UINT8;
    // 2^32 is one more than an unsigned can hold and would turn into 0 if it were simply narrowed,
    // so it has to be checked as size_t.
    remote.sizes_ = {size_t(1) << 32, 1};
    EXPECT_EQ(zarn_failure([&] { ZStackInfoImp refused(remote); }).message,
              "Stack size 4294967296 exceeds 4294967295!");
}

TEST(InfoCreate, CopiesAreIndependentAndHandlesShare)
{
    TestInfo original(Ome::type_uint8, {2, 2}, Ome::XYZTC);
    original.set_name("first");
    original.set_locked(true);
    TestInfo copy(original);
    // The lock is copied along with the rest, as the last check of this block shows, so the copy
    // must be unlocked before it can be renamed. The original stays locked.
    copy.set_locked(false);
    copy.set_name("second");
    EXPECT_EQ(original.get_name(), "first");
    EXPECT_EQ(copy.get_name(), "second");
    EXPECT_EQ(copy.get_sizes(), original.get_sizes());
    EXPECT_EQ(zarn_failure([&] { TestInfo(original).set_name("x"); }).message,
              "Cannot set values. Object locked!");

    // A default handle already owns a description, of rank 0. Copying the handle copies no fields:
    // both lead to the same object, unlike the copies above.
    ZStackInfo handle;
    EXPECT_EQ(handle->get_rank(), 0u);
    ZStackInfo shared = handle;
    shared->set_name("renamed");
    EXPECT_EQ(handle->get_name(), "renamed");
    const ZStackInfoInterface* raw = handle;
    EXPECT_EQ(raw, static_cast<const ZStackInfoInterface*>(shared));
}

// A host's metadata without a known "DimensionOrder" keeps its own Z, C and
// T sizes; more channels or planes than the stack has (beyond both its
// elements past axes 0 and 1 and the lists the metadata holds) are refused
// instead of being built.
TEST(InfoCreate, HostSizesWithoutAnOrderAreBoundedByThePlanes)
{
    struct Case {
        std::vector<size_t> sizes;
        int z, t, c;
        bool refused;
    };
    // With twelve elements past axes 0 and 1, 2 * 3 * 2 = 12 planes just fit and 13 in any one
    // count do not. The pair of 65536 multiplies to 2^32, which is 0 in 32-bit arithmetic, so a
    // wrapped product would pass as no planes at all.
    const Case cases[] = {
        {{1, 1, 12}, 2, 3, 2, false},
        {{1, 1, 12}, 13, 1, 1, true},
        {{1, 1, 12}, 1, 13, 1, true},
        {{1, 1, 12}, 1, 1, 13, true},
        {{1, 1, 12}, 100000, 100000, 100000, true},
        {{1, 1, 12}, 65536, 65536, 1, true},
        {{4, 3, 1}, 1, 1, 1, false},
        {{4, 3, 1}, 2, 1, 1, true},  // twelve elements, but one plane
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.sizes[0]) + " " + std::to_string(k.z) + " " +
                     std::to_string(k.t) + " " + std::to_string(k.c));
        FakeRemoteStack remote;
        remote.sizes_ = k.sizes;
        remote.labels_ = {"X", "Y", "Z"};
        remote.lengths_ = {1.0, 1.0, 1.0};
        remote.offsets_ = {0.0, 0.0, 0.0};
        ZStackInfoImp host_side(Ome::type_uint16, {1, 1}, Ome::XYZTC);
        remote.meta_ = *host_side.meta_data().element->if_object();
        // A reference into the fake's own metadata, so the edits below are what the constructor
        // reads.
        Json::Object& pixels = remote.meta_[""]["ome:Pixels"].as_object();
        pixels.erase("DimensionOrder");
        pixels["SizeZ"] = Json::Value(k.z);
        pixels["SizeT"] = Json::Value(k.t);
        pixels["SizeC"] = Json::Value(k.c);
        if (k.refused) {
            // Caught by type, since the refusal has to be a std::invalid_argument. ADD_FAILURE
            // records a wrongly accepted case and lets the remaining ones run.
            try {
                ZStackInfoImp refused(remote);
                ADD_FAILURE() << "accepted";
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "Unsupported number of planes");
            }
        } else {
            TestInfo info(remote);
            // The int product is fine for accepted cases, which reach twelve at most; the refused
            // counts would overflow it.
            EXPECT_EQ(info.meta_data().planes.size(), size_t(k.z * k.t * k.c));
            EXPECT_EQ(info.meta_data().channels.size(), size_t(k.c));
            // Fewer elements later keep the lists the description holds.
            info.set_sizes({1});
            EXPECT_EQ(info.meta_data().planes.size(), size_t(k.z * k.t * k.c));
        }
    }
}
}  // namespace
