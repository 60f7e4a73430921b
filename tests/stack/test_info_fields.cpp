// Proves the per-axis fields of a stack description and their checks: axis
// and count refusals with their texts and codes, the lock, column labels
// and positions, units, the stack position, byte sizes, and the variable
// size and type setters.
#include <gtest/gtest.h>

#include <QDateTime>

#include <stdexcept>

#include "support/info_support.h"
#include "support/zarn_failure.h"

namespace {

// Text and code are compared together, so these two constants fix both for the tests below.
const ZarnFailure bad_axis{"Invalid axis specified!", -15};
const ZarnFailure locked{"Cannot set values. Object locked!", -1};

TEST(InfoFields, EveryAxisOperationChecksTheAxis)
{
    // Rank 0 has no axes, so even axis 0 is out of range.
    ZStackInfoImp info(0);
    // The other arguments are harmless, such as empty lists, so the axis is the only thing to
    // refuse. A new method that takes an axis belongs in this list.
    const std::function<void()> calls[] = {
        [&] { info.set_len(0, 1.0); },          [&] { info.set_off(0, 1.0); },
        [&] { info.set_col_labels(0, {}); },    [&] { info.set_col_positions(0, {}); },
        [&] { info.set_label(0, "X"); },        [&] { info.set_units(0, si::value()); },
        [&] { info.get_col_labels(0); },        [&] { info.get_col_positions(0); },
        [&] { info.get_col_position(0, 0); },   [&] { info.is_equidistant(0); },
        [&] { info.get_dimension_size(0); },    [&] { info.get_length(0); },
        [&] { info.get_offset(0); },            [&] { info.get_label(0); },
        [&] { info.get_units(0); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(zarn_failure(call), bad_axis);
}

TEST(InfoFields, LockRefusesEverySetterButThePosition)
{
    TestInfo info(Ome::type_uint8, {2, 3}, Ome::XYZTC);
    info.set_locked(true);
    ZStackInfoImp other(Ome::type_uint8, {2, 3}, Ome::XYZTC);
    // The region is built from a description of the same sizes, so without the lock the create()
    // calls would have nothing to object to.
    ZStackRegion region;
    region.create(&other, 0);
    // A new setter that must respect the lock belongs in this list; the position and the variable
    // size are tested apart, further down.
    const std::function<void()> calls[] = {
        [&] { info.create({4}, ZARN_DT_UINT8); },  [&] { info.create(&other, 0); },
        [&] { info.create(&other, region); },      [&] { info.set_info(&other); },
        [&] { info.set_name("n"); },               [&] { info.set_acquisition_date(); },
        [&] { info.set_description("d"); },        [&] { info.set_len(0, 2.0); },
        [&] { info.set_len({2.0}); },              [&] { info.set_off(0, 2.0); },
        [&] { info.set_off({2.0}); },              [&] { info.set_labels({"X"}); },
        [&] { info.set_col_labels(0, {}); },       [&] { info.set_col_positions(0, {}); },
        [&] { info.set_label(0, "X"); },           [&] { info.set_units(0, si::value()); },
        [&] { info.set_data_units(si::value()); }, [&] { info.set_type(ZARN_DT_INT8); },
        [&] { info.set_sizes({1}); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(zarn_failure(call), locked);
    // Refused calls must leave nothing half done: {1} was offered as sizes, "n" as name and 2.0 as
    // length, and none of them was stored.
    EXPECT_EQ(info.get_sizes(), (std::vector<unsigned>{2, 3}));
    EXPECT_EQ(info.get_name(), "");
    EXPECT_EQ(info.get_lengths(), (std::vector<double>{1.0, 1.0}));

    ZStackPosition position;
    position.create(&info, 0);
    info.set_stack_position(position);  // not subject to the lock

    // The variable size is that of the last axis, so {2, 3} becomes {2, 7}.
    info.set_variable_size(7);  // lifts the lock for itself only
    EXPECT_EQ(info.get_sizes(), (std::vector<unsigned>{2, 7}));
    EXPECT_EQ(zarn_failure([&] { info.set_name("n"); }), locked);
}

TEST(InfoFields, VariableSizeAndType)
{
    TestInfo info(0);
    // Without axes there is no last one to resize, so this fails like a wrong axis.
    EXPECT_EQ(zarn_failure([&] { info.set_variable_size(3); }), bad_axis);
    // Works once, while the description has no type yet. A second call is refused even with the
    // same type.
    info.set_variable_type(ZARN_DT_SINGLE);
    EXPECT_EQ(info.get_dt(), ZARN_DT_SINGLE);
    EXPECT_EQ(pixel(info, "Type"), Json::Value("float"));
    EXPECT_EQ(zarn_failure([&] { info.set_variable_type(ZARN_DT_SINGLE); }),
              (ZarnFailure{"The type is already set to 64.", -1}));
    try {
        // set_type() may replace a type that is already set. It refuses this one only after
        // storing it, so a caller that catches the exception must not assume the old type is still
        // there.
        info.set_type(ZARN_DT_UINT64);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unsupported data type");
    }
    EXPECT_EQ(info.get_dt(), ZARN_DT_UINT64);  // stored before the mirror refused it
}

TEST(InfoFields, NewAxesGetDefaultsAndOldOnesKeepTheirValues)
{
    TestInfo info(Ome::type_uint8, {2, 3}, Ome::XYZTC);
    info.set_len(1, 6.0);
    info.set_label(1, "Y");
    // Growing adds axis 2 with length 1.0 and an empty label, and leaves the 6.0 and "Y" of axis 1
    // alone.
    info.set_sizes({2, 3, 4});
    EXPECT_EQ(info.get_lengths(), (std::vector<double>{1.0, 6.0, 1.0}));
    EXPECT_EQ(info.get_labels(), (std::vector<std::string>{"", "Y", ""}));
    info.set_labels({"A", "B", "C", "D"});  // extra labels are ignored
    EXPECT_EQ(info.get_labels(), (std::vector<std::string>{"A", "B", "C"}));
    // Shrinking cuts the per-axis values to the new rank.
    info.set_sizes({2});
    EXPECT_EQ(info.get_lengths(), (std::vector<double>{1.0}));
}

TEST(InfoFields, ColumnLabelsAndPositions)
{
    ZStackInfoImp info(Ome::type_uint8, {4, 2}, Ome::XYZTC);
    // The spacing is 8.0 / 4 = 2.0 and the columns are centred on offset 0, so column k lies at (k
    // - 1.5) * 2.0, from -3 to 3.
    info.set_len(0, 8.0);
    EXPECT_EQ(info.get_col_positions(0), (std::vector<double>{-3, -1, 1, 3}));
    info.set_len(0, 4.0);
    EXPECT_EQ(info.get_col_positions(0), (std::vector<double>{-1.5, -0.5, 0.5, 1.5}));
    EXPECT_EQ(info.get_col_position(0, 3), 1.5);
    // The index counts from 0, so 4 is the first one past the four columns.
    EXPECT_EQ(zarn_failure([&] { info.get_col_position(0, 4); }),
              (ZarnFailure{"Invalid pixel position!", -15}));

    // Axis 1 has two columns, and a list that isn't empty has to match that number exactly.
    EXPECT_EQ(zarn_failure([&] { info.set_col_positions(1, {1.0}); }),
              (ZarnFailure{"Wrong number of positions!", -15}));
    info.set_col_positions(1, {5.0, 7.0});
    EXPECT_FALSE(info.is_equidistant(1));
    EXPECT_EQ(info.get_col_position(1, 1), 7.0);
    // An empty list is no wrong count: it removes the explicit positions and makes the axis
    // equidistant again.
    info.set_col_positions(1, {});
    EXPECT_TRUE(info.is_equidistant(1));

    info.set_col_labels(1, {"a", "b"});
    EXPECT_EQ(info.get_col_labels(1), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(zarn_failure([&] { info.set_col_labels(1, {"a", "b", "c"}); }),
              (ZarnFailure{"Wrong number of labels!", -15}));
    // Empty clears the labels too, after the refused list of three.
    info.set_col_labels(1, {});
    EXPECT_TRUE(info.get_col_labels(1).empty());
}

TEST(InfoFields, KeptPositionsOfAResizedAxisAreNeverReadPast)
{
    TestInfo info(Ome::type_uint8, {2, 3}, Ome::XYZTC);
    info.set_col_positions(1, {1.0, 2.0, 3.0});
    // set_sizes() keeps the three old positions although the axis now has five columns. Index 4 is
    // valid for the axis but past the end of the list, so the list's own length has to be checked
    // as well.
    info.set_sizes({2, 5});
    EXPECT_EQ(zarn_failure([&] { info.get_col_position(1, 4); }),
              (ZarnFailure{"Invalid pixel position!", -15}));
    EXPECT_TRUE(info.get_col_positions(1).empty());  // emptied, still explicit
    EXPECT_FALSE(info.is_equidistant(1));
}

TEST(InfoFields, AxisUnits)
{
    ZStackInfoImp info(Ome::type_uint8, {2, 2, 2}, Ome::XYZTC);
    // With no unit set, a position label gets a length unit chosen by the size of the length:
    // 100.0 is read as micrometres, 0.005 as metres.
    info.set_label(0, "PositionX");
    info.set_len(0, 100.0);
    si::value micrometre;
    micrometre.set_value("um", 1.0);
    EXPECT_EQ(info.get_units(0), micrometre);
    info.set_len(0, 0.005);
    EXPECT_EQ(info.get_units(0), si::value(std::string("m")));

    // "Time" gets no such guess and stays dimensionless until a unit is set.
    info.set_label(1, "Time");
    EXPECT_TRUE(info.get_units(1).is_dimensionless());
    info.set_units(1, si::value(std::string("s")));
    EXPECT_EQ(info.get_units(1), si::value(std::string("s")));

    info.set_label(2, "Z");
    info.set_units(2, si::value(std::string("nonsense unit")));  // invalid
    EXPECT_TRUE(info.get_units(2).is_valid());  // cleared, then a length unit
    // Without a label nothing calls for a length unit, so the invalid unit left by the failed
    // parse shows again.
    info.set_label(2, "");
    EXPECT_FALSE(info.get_units(2).is_valid());  // the stored unit itself
}

TEST(InfoFields, StackPositionFitsOrIsRebuilt)
{
    TestInfo info(Ome::type_uint8, {2, 3}, Ome::XYZTC);
    info.set_labels({"X", "Y"});
    // No position has been set, so this one is made from the description's own axes and labels.
    const ZStackPosition& p = info.get_stack_position();
    EXPECT_EQ(p.axes.get_count(), 2u);
    EXPECT_TRUE(p.axes[1] == u"Y");

    // Three axes against the description's two: a position of another rank is refused, not cut
    // down.
    ZStackPosition three;
    three.create(std::vector<unsigned>{2, 3, 4}, 0);
    EXPECT_EQ(zarn_failure([&] { info.set_stack_position(three); }),
              (ZarnFailure{"Invalid global stack position!", -1}));
    ZStackPosition wide;
    // The second argument gives the position room for four coordinates while it still has two
    // axes. Such extra room is accepted, and the 9.0 stored there survives.
    wide.create(std::vector<unsigned>{2, 3}, 4);
    wide.offset[3] = 9.0;
    info.set_stack_position(wide);
    EXPECT_EQ(info.get_stack_position().offset[3], 9.0);
    info.set_sizes({2, 3, 4});  // the kept position no longer fits
    // The position is rebuilt for three axes with zero offsets, so what was set in the old one is
    // gone.
    EXPECT_EQ(info.get_stack_position().axes.get_count(), 3u);
    EXPECT_EQ(info.get_stack_position().offset[2], 0.0);
}

TEST(InfoFields, ByteSizes)
{
    TestInfo info(Ome::type_uint16, {4, 3}, Ome::XYZTC);
    // Type 0 stands for the description's own: 4 * 3 elements of 2 bytes are 24. As complex
    // doubles of 16 bytes they take 192.
    EXPECT_EQ(info.get_size(0), 24u);
    EXPECT_EQ(info.get_size(ZARN_DT_DOUBLE | ZARN_DT_COMPLEX), 192u);
    // 65536 * 32768 is 2^31 elements. At one byte each the size still fits; at the description's
    // own two bytes it reaches 2^32, one more than 32 bits can hold, and is refused rather than
    // wrapped to 0.
    info.set_sizes({65536, 32768});
    EXPECT_EQ(info.get_size(ZARN_DT_UINT8), 2147483648u);
    EXPECT_EQ(zarn_failure([&] { info.get_size(0); }),
              (ZarnFailure{"The product exceeds the maximum size.", -1}));
}

TEST(InfoFields, NameDescriptionAndDate)
{
    ZStackInfoImp info(0);
    // The getters turn a missing text into an empty string without creating the field, which is
    // why the metadata is still null below.
    EXPECT_EQ(info.get_name(), "");
    EXPECT_EQ(info.get_description(), "");
    EXPECT_TRUE(info.meta_data().name.is_null()) << "reading changes nothing";
    EXPECT_TRUE(info.meta_data().description.is_null());
    info.set_name("cells");
    info.set_description("two channels");
    EXPECT_EQ(info.get_name(), "cells");
    EXPECT_EQ(info.get_description(), "two channels");
    info.set_acquisition_date();
    const std::string stamp = info.meta_data().acquisition_date.as_string();
    // The stamp depends on the clock, so only its form is tested, by parsing it back.
    EXPECT_TRUE(Ome::to_timestamp(*info.meta_data().acquisition_date).isValid()) << stamp;
    // The metadata string is a field of its own: setting the name, description and date doesn't
    // fill it.
    EXPECT_EQ(info.get_meta_data_string(), "");
}

}  // namespace
