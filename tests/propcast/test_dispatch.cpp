// zarn_prop_cast picks the instance of exactly its pair, or refuses with
// the fixed message of the first failing check, for every source the
// library can hold and every kind of target code, and leaves the
// destination untouched when it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "ZarnIo/ZPropTypes.h"
#include "ZarnIo/ZarnPropCast.h"
#include "support/cast_support.h"

namespace {

using namespace zarn_cast_test;

const Parts first{3, 5}, second{7, 9};

struct Source {
    std::string label;
    ZProp value;
};

std::vector<Source> all_sources()
{
    std::vector<Source> out = {{"empty", ZProp()}};
    for (const Adapter& a : adapters())
        out.push_back({a.name, a.scalar(first)});
    out.push_back({"rgb", ZProp(_s_zarn_RGB{1, 2, 3})});
    out.push_back({"text", ZProp("abc")});
    out.push_back({"struct", ZProp(ZPropstruct())});
    for (const Adapter& a : adapters())
        out.push_back({std::string(a.name) + "[]", a.array({first, second})});
    out.push_back({"cell[]", ZProp(ZProparray<ZProp>(1, 2))});
    out.push_back({"struct[]", ZProp(ZProparray<ZPropstruct>(1, 2))});
    out.push_back({"text[]", ZProp(ZProparray<ZPropstring>(1, 2))});
    return out;
}

// The 22 element codes, the codes of the other kinds with and without the
// complex flag, and codes that name nothing; each without the array flag.
std::vector<int> all_targets()
{
    std::vector<int> out;
    for (const Adapter& a : adapters())
        out.push_back(a.code);
    for (int other : {ZARN_DT_NONE, ZARN_DT_RGB, ZARN_DT_RGB_PACKED, ZARN_DT_CELL, ZARN_DT_STRUCT,
                      ZARN_DT_CHAR}) {
        out.push_back(other);
        out.push_back(other | ZARN_DT_COMPLEX);
    }
    out.push_back(0x100);
    out.push_back(0x7FFFFFFF);
    return out;
}

std::string hex(int code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", unsigned(code));
    return text;
}

// The rule as the caller sees it: the first failing check, or "".
std::string refusal(int src_code, int dst_code)
{
    if ((src_code & ZARN_DT_ARRAY) && !(dst_code & ZARN_DT_ARRAY))
        return "Cannot cast from array to scalar!";
    const Adapter* t = adapter_for(dst_code & ~ZARN_DT_ARRAY);
    const Adapter* s = adapter_for(src_code & ~ZARN_DT_ARRAY);
    if (!t || !s || (s->complex && !t->complex))
        return "Invalid cast!";
    return "";
}

TEST(Dispatch, EverySourceAndTargetReachesItsPairOrItsRefusal)
{
    int converted = 0;
    for (const Source& src : all_sources()) {
        const int src_code = src.value.get_id();
        for (int element : all_targets()) {
            for (int dst_code : {element, element | ZARN_DT_ARRAY}) {
                const std::string want = refusal(src_code, dst_code);
                const std::string where = src.label + " -> " + hex(dst_code);
                Destination dst(dst_code);
                EXPECT_EQ(message_of([&] { zarn_prop_cast(src.value, dst.get(), dst_code); }), want)
                    << where;
                // The null check follows the refusals.
                EXPECT_EQ(message_of([&] { zarn_prop_cast(src.value, nullptr, dst_code); }),
                          want.empty() ? "Destination pointer is null!" : want)
                    << where;
                if (!want.empty()) {
                    EXPECT_TRUE(dst.untouched()) << where;
                    continue;
                }
                ++converted;
                const Adapter& s = *adapter_for(src_code & ~ZARN_DT_ARRAY);
                const Adapter& t = *adapter_for(element);
                const Parts want_first = expected(s.code, t.code, first);
                if (!(dst_code & ZARN_DT_ARRAY)) {
                    EXPECT_TRUE(same(t.value(dst.bytes), want_first)) << where;
                    for (size_t i = t.size; i < sizeof dst.bytes; ++i)
                        ASSERT_EQ(dst.bytes[i], 0xA5) << where;
                    continue;
                }
                const bool from_array = (src_code & ZARN_DT_ARRAY) != 0;
                EXPECT_EQ(dst.base().get_count(), from_array ? 2u : 1u) << where;
                EXPECT_EQ(dst.base().userbits, 0x5A5Au) << where;
                EXPECT_TRUE(same(t.element(dst.get(), 0), want_first)) << where;
                if (from_array) {
                    EXPECT_TRUE(same(t.element(dst.get(), 1), expected(s.code, t.code, second)))
                        << where;
                }
            }
        }
    }
    // 22 scalar and 22 array sources: 121 + 242 pairs each for the scalar
    // route, the scalar-to-array route and the array route.
    EXPECT_EQ(converted, 3 * 363);
}

// Check 4 only fails for a holder whose type and code disagree: the pair is
// chosen by the code, and the instance refuses the type.
TEST(Dispatch, HolderWhoseTypeAndCodeDisagreeIsRefusedByTheInstance)
{
    const ZProp scalar = held_by_test_holder(2.5f, ZARN_DT_DOUBLE);
    int out = 7;
    EXPECT_EQ(message_of([&] { zarn_prop_cast(scalar, &out, ZARN_DT_INT32); }),
              "Type mismatch: found double, expected double");
    EXPECT_EQ(out, 7);

    ZProparray<int> one(2, 2);
    one.userbits = 9;
    EXPECT_EQ(message_of([&] { zarn_prop_cast(scalar, &one, ZARN_DT_INT32 | ZARN_DT_ARRAY); }),
              "Type mismatch: found double, expected double");
    // The scalar-to-array family resets before it checks.
    EXPECT_EQ(one.get_size(false), (std::vector<unsigned>{1, 1}));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(one.userbits, 9u);

    ZProparray<float> floats;
    floats.assign({1.5f, 2.5f});
    const ZProp array = held_by_test_holder(floats, ZARN_DT_DOUBLE | ZARN_DT_ARRAY);
    ZProparray<int> many(3);
    many[0] = 4;
    EXPECT_EQ(message_of([&] { zarn_prop_cast(array, &many, ZARN_DT_INT32 | ZARN_DT_ARRAY); }),
              "Type mismatch: found double[], expected double[]");
    EXPECT_EQ(many.size(), 3u);
    EXPECT_EQ(many[0], 4);
}

TEST(Dispatch, RefusalsAreBareErrors)
{
    for (int dst_code : {ZARN_DT_DOUBLE, ZARN_DT_RGB}) {
        try {
            double out;
            zarn_prop_cast(ZProp(ZProparray<double>(2)), &out, dst_code);
            ADD_FAILURE() << "no error";
        } catch (const ZarnError& e) {
            EXPECT_EQ(e.get_id(), -1);
            EXPECT_EQ(e.get_line(), 0);
            EXPECT_EQ(e.get_file(), nullptr);
            EXPECT_EQ(e.get_func(), nullptr);
            EXPECT_EQ(e.get_oserr_id(), 0);
        }
    }
}

}  // namespace
