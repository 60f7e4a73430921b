// Instances called directly (past the dispatcher's checks) refuse every
// source that does not hold exactly their type, naming what they found and
// what they expected, and leave their destination as their family says:
// scalar and array casts untouched, scalar-to-array casts reset to one zero
// element of shape 1 x 1. No cast changes a destination array's user bits.
#include <gtest/gtest.h>

#include "ZarnIo/ZPropTypes.h"
#include "ZarnIo/propcast/cast_table.h"
#include "support/cast_support.h"

namespace {

using namespace zarn_cast_test;
using Zarn::propcast::find_instance;
using Zarn::propcast::Route;

constexpr int cplx = ZARN_DT_COMPLEX;

// Turns the holds column of the table into a property. The four kinds without an adapter are
// picked out first; anything else must be an element name that adapter_for knows, since its result
// is dereferenced at once.
ZProp source_of(const std::string& kind)
{
    if (kind == "empty")
        return ZProp();
    if (kind == "rgb")
        return ZProp(_s_zarn_RGB{1, 2, 3});
    if (kind == "text")
        return ZProp("abc");
    if (kind == "struct")
        return ZProp(ZPropstruct());
    // "<element name>" or "<element name>[]"
    const bool array = kind.size() > 2 && kind.compare(kind.size() - 2, 2, "[]") == 0;
    // For "cplx_single[]" the last two characters come off and "cplx_single" is looked up.
    const std::string name = array ? kind.substr(0, kind.size() - 2) : kind;
    const Adapter& a = *adapter_for(zarn_dt_from_name(name.c_str()));
    // Both parts are nonzero, so the zero element that a refused scalar-to-array cast leaves
    // cannot have come from the source.
    return array ? a.array({{1, 2}}) : a.scalar({1, 2});
}

// src and dst choose the instance, while holds says what it is really given. message leaves out
// the "Type mismatch: " that the test puts in front.
struct Case {
    Route route;
    int src;  // the instance's S
    int dst;  // the instance's T
    const char* holds;
    const char* message;
};

// Each family meets an empty property, a wrong element type and a source of the wrong complexity
// or shape. Array instances expect a name with [], scalar-to-array ones a name without it, because
// their source is a scalar. An rgb source is reported as none, just like an empty one. The int32
// to int32 and single to single rows show that a same-type instance checks its source too.
const Case cases[] = {
    {Route::scalar, ZARN_DT_SINGLE, ZARN_DT_DOUBLE, "empty", "found none, expected single"},
    {Route::scalar, ZARN_DT_UINT32, ZARN_DT_SINGLE, "int32", "found int32, expected uint32"},
    {Route::scalar, ZARN_DT_SINGLE, ZARN_DT_DOUBLE, "single[]", "found single[], expected single"},
    {Route::scalar, ZARN_DT_DOUBLE, ZARN_DT_SINGLE, "cplx_double",
     "found cplx_double, expected double"},
    {Route::scalar, ZARN_DT_LOGICAL, ZARN_DT_INT32, "text", "found char, expected logical"},
    {Route::scalar, ZARN_DT_INT32, ZARN_DT_INT32, "rgb", "found none, expected int32"},
    {Route::scalar, ZARN_DT_INT32, ZARN_DT_INT32, "struct", "found struct, expected int32"},
    {Route::scalar, ZARN_DT_DOUBLE | cplx, ZARN_DT_SINGLE | cplx, "double",
     "found double, expected cplx_double"},
    {Route::scalar, ZARN_DT_SINGLE, ZARN_DT_DOUBLE | cplx, "single[]",
     "found single[], expected single"},
    {Route::scalar, ZARN_DT_LOGICAL | cplx, ZARN_DT_INT64 | cplx, "empty",
     "found none, expected cplx_logical"},
    {Route::scalar_to_array, ZARN_DT_INT32, ZARN_DT_DOUBLE, "int16", "found int16, expected int32"},
    {Route::scalar_to_array, ZARN_DT_SINGLE, ZARN_DT_DOUBLE, "double[]",
     "found double[], expected single"},
    {Route::scalar_to_array, ZARN_DT_UINT32, ZARN_DT_UINT64, "int32",
     "found int32, expected uint32"},
    {Route::scalar_to_array, ZARN_DT_SINGLE, ZARN_DT_LOGICAL, "single[]",
     "found single[], expected single"},
    {Route::scalar_to_array, ZARN_DT_DOUBLE, ZARN_DT_UINT16, "empty", "found none, expected double"},
    {Route::scalar_to_array, ZARN_DT_INT8 | cplx, ZARN_DT_LOGICAL | cplx, "int8",
     "found int8, expected cplx_int8"},
    {Route::array, ZARN_DT_SINGLE, ZARN_DT_SINGLE, "double[]", "found double[], expected single[]"},
    {Route::array, ZARN_DT_SINGLE, ZARN_DT_SINGLE, "single", "found single, expected single[]"},
    {Route::array, ZARN_DT_SINGLE, ZARN_DT_UINT8, "cplx_single[]",
     "found cplx_single[], expected single[]"},
    {Route::array, ZARN_DT_SINGLE, ZARN_DT_LOGICAL, "rgb", "found none, expected single[]"},
    {Route::array, ZARN_DT_SINGLE, ZARN_DT_INT16, "empty", "found none, expected single[]"},
    {Route::array, ZARN_DT_DOUBLE | cplx, ZARN_DT_SINGLE | cplx, "double[]",
     "found double[], expected cplx_double[]"},
    {Route::array, ZARN_DT_SINGLE, ZARN_DT_DOUBLE | cplx, "cplx_single[]",
     "found cplx_single[], expected single[]"},
    {Route::array, ZARN_DT_LOGICAL, ZARN_DT_DOUBLE, "int32[]", "found int32[], expected logical[]"},
    {Route::array, ZARN_DT_UINT16, ZARN_DT_LOGICAL | cplx, "logical[]",
     "found logical[], expected uint16[]"},
    {Route::array, ZARN_DT_LOGICAL | cplx, ZARN_DT_LOGICAL | cplx, "text",
     "found char, expected cplx_logical[]"},
};

TEST(Instances, MismatchNamesFoundAndExpectedAndKeepsTheFamilysDestination)
{
    for (const Case& c : cases) {
        const std::string where = std::string(zarn_dt_get_name(c.src)) + " -> " +
                                  zarn_dt_get_name(c.dst) + " given " + c.holds;
        const Zarn::propcast::CastFn instance = find_instance(c.route, c.src, c.dst);
        // The pointer is called below, so a pair without an instance has to end the test here.
        ASSERT_NE(instance, nullptr) << where;
        const ZProp src = source_of(c.holds);
        const bool into_array = c.route != Route::scalar;
        // Scalar instances write to a bare element and the other two families to an array object.
        // The flag is added for the destination only, as find_instance takes the element codes
        // without it.
        Destination dst(into_array ? c.dst | ZARN_DT_ARRAY : c.dst);
        EXPECT_EQ(message_of([&] { instance(src, dst.get()); }),
                  std::string("Type mismatch: ") + c.message)
            << where;
        // Only the scalar-to-array rows go on from here to the checks of the reset array.
        if (c.route != Route::scalar_to_array) {
            EXPECT_TRUE(dst.untouched()) << where;
            continue;
        }
        EXPECT_EQ(dst.base().get_size(false), (std::vector<unsigned>{1, 1})) << where;
        // Asserted first, because the next check reads element 0.
        ASSERT_EQ(dst.base().get_count(), 1u) << where;
        EXPECT_TRUE(same(dst.array_of->element(dst.get(), 0), {0, 0})) << where;
        EXPECT_EQ(dst.base().userbits, 0x5A5Au) << where;
    }
}

TEST(Instances, MismatchIsABareError)
{
    double out = 0;
    try {
        // A short is an int16, which the int32 instance refuses although the value 1 would fit:
        // the check is for the exact type, not for the range.
        find_instance(Route::scalar, ZARN_DT_INT32, ZARN_DT_DOUBLE)(ZProp(short(1)), &out);
        // Reached only if the cast returns. An exception of another type passes the handler below
        // and fails the test by itself.
        ADD_FAILURE() << "no error";
    } catch (const ZarnError& e) {
        EXPECT_EQ(e.get_msg(), "Type mismatch: found int16, expected int32");
        EXPECT_EQ(e.get_id(), -1);
        EXPECT_EQ(e.get_line(), 0);
        EXPECT_EQ(e.get_file(), nullptr);
        EXPECT_EQ(e.get_func(), nullptr);
    }
}

// A scalar-to-array destination is reset to one zero element however it
// started, also from 1 x 1 with a value.
TEST(Instances, ScalarToArrayResetsBeforeItChecks)
{
    // The array already has the shape 1 x 1, so only the change from 7 to 0 can show that it was
    // reset.
    ZProparray<double> seven(1, 1);
    seven[0] = 7.0;
    // A non-empty message shows that the cast threw; the wording is left to the table test.
    EXPECT_NE(message_of([&] {
                  find_instance(Route::scalar_to_array, ZARN_DT_INT32, ZARN_DT_DOUBLE)(
                      ZProp(short(3)), &seven);
              }),
              "");
    ASSERT_EQ(seven.size(), 1u);
    EXPECT_EQ(seven[0], 0.0);

    // Here the reset has to shrink the array from 5 elements to 1, and the source is empty instead
    // of being of another type.
    ZProparray<bool> five(5);
    five.flip();
    EXPECT_NE(message_of([&] {
                  find_instance(Route::scalar_to_array, ZARN_DT_SINGLE, ZARN_DT_LOGICAL)(ZProp(),
                                                                                        &five);
              }),
              "");
    EXPECT_EQ(five.size(), 1u);
    EXPECT_FALSE(five[0]);
}

// A successful cast of any route keeps the destination's user bits.
TEST(Instances, SuccessKeepsUserBits)
{
    for (const Adapter& t : adapters()) {
        // The double takes the scalar-to-array route and the 2 x 3 short array the array route.
        // Both are real, so an instance exists for every one of the targets; a complex source
        // would have none for a real target, and the pointer is called without a check.
        for (const ZProp& src : {ZProp(2.0), ZProp(ZProparray<short>(2, 3))}) {
            Destination dst(t.code | ZARN_DT_ARRAY);
            // The array flag makes an id negative, so the sign alone tells which route fits the
            // source.
            const Route route = src.get_id() < 0 ? Route::array : Route::scalar_to_array;
            // The flag is taken off because the route already says that the source is an array.
            find_instance(route, src.get_id() & ~ZARN_DT_ARRAY, t.code)(src, dst.get());
            EXPECT_EQ(dst.base().userbits, 0x5A5Au) << t.name;
        }
    }
}

}  // namespace
