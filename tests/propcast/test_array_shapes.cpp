// Array casts give the destination the source's shape, repaired where the
// stored shape disagrees with the elements, or refuse it untouched; logical
// arrays of any length convert both ways; a destination that is the source
// itself keeps its values; storage beyond 32-bit counts is refused; the
// source and every property sharing its holder stay as they were.
#include <gtest/gtest.h>

#include "ZarnIo/ZPropTypes.h"
#include "ZarnIo/ZarnPropCast.h"
#include "ZarnIo/prop/holder_access.h"
#include "support/cast_support.h"

namespace {

using namespace zarn_cast_test;
using Shape = std::vector<unsigned>;

constexpr int cplx = ZARN_DT_COMPLEX;

std::vector<Parts> counting(size_t n)
{
    std::vector<Parts> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back({static_cast<long double>(i % 5), static_cast<long double>(i % 3)});
    return out;
}

// Pairs whose storage differs in kind: plain, bit-packed, complex.
const std::pair<int, int> pairs[] = {
    {ZARN_DT_INT16, ZARN_DT_DOUBLE},
    {ZARN_DT_LOGICAL, ZARN_DT_UINT8},
    {ZARN_DT_DOUBLE, ZARN_DT_LOGICAL},
    {ZARN_DT_SINGLE | cplx, ZARN_DT_DOUBLE | cplx},
};

TEST(ArrayShapes, StoredShapesAreTransferredOrRepaired)
{
    struct Case {
        bool stored;  // whether `shape` is stored at all
        Shape shape;
        size_t count;
        Shape result;  // empty: refused
    } cases[] = {
        {true, {0, 5}, 0, {0, 5}},
        {false, {}, 0, {0, 0}},
        {false, {}, 4, {1, 4}},
        {true, {3, 1}, 3, {3, 1}},
        {true, {2, 3, 1}, 6, {2, 3, 1}},
        {true, {0, 0}, 3, {1, 3}},
        {true, {1, 7}, 3, {1, 3}},
        {true, {1, 7}, 0, {0, 0}},
        {true, {7}, 3, {3}},
        {true, {2, 2}, 3, {}},
        {true, {2, 2, 2}, 3, {}},
        {true, {0, 4}, 3, {}},
    };
    for (const auto& [from, to] : pairs) {
        const Adapter& s = *adapter_for(from);
        const Adapter& t = *adapter_for(to);
        for (const Case& c : cases) {
            const std::string where = std::string(s.name) + " -> " + t.name + " of " +
                                      std::to_string(c.count) + " elements";
            const std::vector<Parts> values = counting(c.count);
            const ZProp src = s.array(values);
            if (c.stored)
                src.get_arr(true)->set_size(c.shape, ZProparrayBase::shape_only);
            Destination dst(to | ZARN_DT_ARRAY);
            const std::string error =
                message_of([&] { zarn_prop_cast(src, dst.get(), to | ZARN_DT_ARRAY); });
            if (c.result.empty()) {
                EXPECT_EQ(error, "Invalid size vector in property array!") << where;
                EXPECT_TRUE(dst.untouched()) << where;
            } else {
                ASSERT_EQ(error, "") << where;
                EXPECT_EQ(dst.base().get_size(false), c.result) << where;
                ASSERT_EQ(dst.base().get_count(), c.count) << where;
                for (size_t i = 0; i < c.count; ++i)
                    EXPECT_TRUE(same(t.element(dst.get(), i), expected(from, to, values[i])))
                        << where << ", element " << i;
            }
            // The source keeps its own stored shape.
            if (c.stored) {
                EXPECT_EQ(src.get_arr(true)->get_size(false), c.shape) << where;
            }
        }
    }
}

// Logical arrays are bit-packed: every length, around word and chunk
// boundaries, converts element for element in both directions.
TEST(ArrayShapes, LogicalArraysOfEveryLength)
{
    const int others[] = {ZARN_DT_UINT8, ZARN_DT_DOUBLE, ZARN_DT_INT64, ZARN_DT_LOGICAL,
                          ZARN_DT_SINGLE | cplx, ZARN_DT_LOGICAL | cplx};
    for (size_t n : {0, 1, 31, 32, 33, 63, 64, 65, 127, 4095, 4096, 4097, 10000}) {
        std::vector<Parts> bits;
        for (size_t i = 0; i < n; ++i)
            bits.push_back({(i * 7) % 3 == 0 ? 1.0L : 0.0L, 0});
        const ZProp logical = adapter_for(ZARN_DT_LOGICAL)->array(bits);
        for (int other : others) {
            const Adapter& t = *adapter_for(other);
            const std::string where = "logical[" + std::to_string(n) + "] <-> " + t.name;
            // From logical.
            Destination out(other | ZARN_DT_ARRAY);
            zarn_prop_cast(logical, out.get(), other | ZARN_DT_ARRAY);
            ASSERT_EQ(out.base().get_count(), n) << where;
            int wrong = 0;
            for (size_t i = 0; i < n && wrong < 3; ++i)
                wrong += !same(t.element(out.get(), i), bits[i]);
            EXPECT_EQ(wrong, 0) << where;
            if (t.complex)
                continue;
            // Into logical, from what came out.
            const ZProp back_src = t.array([&] {
                std::vector<Parts> v;
                for (size_t i = 0; i < n; ++i)
                    v.push_back(t.element(out.get(), i));
                return v;
            }());
            Destination back(ZARN_DT_LOGICAL | ZARN_DT_ARRAY);
            zarn_prop_cast(back_src, back.get(), ZARN_DT_LOGICAL | ZARN_DT_ARRAY);
            ASSERT_EQ(back.base().get_count(), n) << where;
            const auto& result = *static_cast<const ZProparray<bool>*>(back.get());
            for (size_t i = 0; i < n && wrong < 3; ++i)
                wrong += result[i] != (bits[i].re != 0);
            EXPECT_EQ(wrong, 0) << where << " back";
        }
    }
}

// A destination that is the array the source holds keeps its values and
// takes the repaired shape.
TEST(ArrayShapes, DestinationThatIsTheSourceKeepsItsValues)
{
    for (int code : {ZARN_DT_INT32, ZARN_DT_LOGICAL, ZARN_DT_DOUBLE | cplx, ZARN_DT_LOGICAL | cplx}) {
        const Adapter& a = *adapter_for(code);
        const std::vector<Parts> values = counting(70);
        ZProp src = a.array(values);
        src.get_arr(true)->set_size({1, 9}, ZProparrayBase::shape_only);
        src.get_arr(true)->userbits = 3;
        void* held = src.value_ptr();
        zarn_prop_cast(src, held, code | ZARN_DT_ARRAY);
        EXPECT_EQ(a.base(held).get_size(false), (Shape{1, 70})) << a.name;
        EXPECT_EQ(a.base(held).userbits, 3u) << a.name;
        ASSERT_EQ(a.base(held).get_count(), 70u) << a.name;
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_TRUE(same(a.element(held, i), expected(code, code, values[i])))
                << a.name << ", element " << i;
    }
}

// The source is read in place: a holder shared with another property stays
// shared, unlocked and unchanged.
TEST(ArrayShapes, SourceAndItsSharersAreUnchanged)
{
    const ZProp src = adapter_for(ZARN_DT_UINT16)->array(counting(6));
    const ZProp sharer(src);
    const ZProp::placeholder* holder = Zarn::prop::HolderAccess::get(src);
    ZProparray<double> out;
    zarn_prop_cast(src, &out, ZARN_DT_DOUBLE | ZARN_DT_ARRAY);
    double scalar_out;
    EXPECT_EQ(message_of([&] { zarn_prop_cast(src, &scalar_out, ZARN_DT_DOUBLE); }),
              "Cannot cast from array to scalar!");
    EXPECT_EQ(Zarn::prop::HolderAccess::get(src), holder);
    EXPECT_EQ(Zarn::prop::HolderAccess::get(sharer), holder);
    EXPECT_EQ(holder->count, 2u);
    EXPECT_FALSE(holder->locked);
    EXPECT_TRUE(src == adapter_for(ZARN_DT_UINT16)->array(counting(6)));
}

// Storage grown past 2^32 - 1 elements through the vector interface (where
// the 32-bit count wraps to a small number) is refused before the
// destination is touched. A logical array keeps this at 512 MiB.
TEST(ArrayShapes, StorageBeyondThirtyTwoBitCountsIsRefused)
{
    ZProp src;
    auto& bits = src.make_as<ZProparray<bool>>();
    bits.std::vector<bool>::resize(size_t(1) << 32 | 1, true);
    ASSERT_EQ(bits.get_count(), 1u);  // wrapped
    Destination dst(ZARN_DT_UINT8 | ZARN_DT_ARRAY);
    EXPECT_EQ(message_of([&] { zarn_prop_cast(src, dst.get(), ZARN_DT_UINT8 | ZARN_DT_ARRAY); }),
              "Invalid size vector in property array!");
    EXPECT_TRUE(dst.untouched());
    // Also when the destination is the source itself.
    EXPECT_EQ(message_of([&] { zarn_prop_cast(src, &bits, ZARN_DT_LOGICAL | ZARN_DT_ARRAY); }),
              "Invalid size vector in property array!");
    EXPECT_EQ(bits.std::vector<bool>::size(), size_t(1) << 32 | 1);
}

}  // namespace
