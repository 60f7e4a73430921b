// Every held type reports its code and identity, and every typed access that
// meets another type fails with the exact "Type mismatch" message.
#include <gtest/gtest.h>

#include <typeindex>
#include <vector>

#include "support/prop_support.h"

namespace {

// One row of the code table: a held value with the code and the C++ type it must report.
struct HeldCase {
    ZProp value;
    int code;
    std::type_index type;
};

// T() is value-initialised, so numbers start at zero and arrays are empty; only the type matters
// here.
template <class T>
HeldCase held(int code)
{
    return {ZProp(T()), code, typeid(T)};
}

// Adds the four forms of a numeric type. The flags are independent bits, so the array of complex
// values carries both of them on top of the element code.
template <class E>
void add_numeric(std::vector<HeldCase>& cases, int code)
{
    cases.push_back(held<E>(code));
    cases.push_back(held<std::complex<E>>(code | ZARN_DT_COMPLEX));
    cases.push_back(held<ZProparray<E>>(code | ZARN_DT_ARRAY));
    cases.push_back(held<ZProparray<std::complex<E>>>(code | ZARN_DT_COMPLEX | ZARN_DT_ARRAY));
}

TEST(TypeCheck, EveryHeldTypeReportsItsCode)
{
    std::vector<HeldCase> cases;
    // Codes are spelled as numbers instead of constants, so a changed constant fails the test
    // instead of changing both sides.
    add_numeric<unsigned char>(cases, 0x1);
    add_numeric<char>(cases, 0x2);
    add_numeric<unsigned short>(cases, 0x4);
    add_numeric<short>(cases, 0x8);
    add_numeric<unsigned int>(cases, 0x10);
    add_numeric<int>(cases, 0x20);
    add_numeric<float>(cases, 0x40);
    add_numeric<double>(cases, 0x80);
    add_numeric<uint64_t>(cases, 0x1000);
    add_numeric<int64_t>(cases, 0x2000);
    cases.push_back(held<bool>(0x10000));
    cases.push_back(held<_s_zarn_RGB>(0x400));
    cases.push_back(held<ZPropstring>(0x20000));
    cases.push_back(held<ZPropstruct>(0x8000));
    // The array flag is the top bit: 0x80010000 is 0x80000000 with the logical code 0x10000. The
    // literal is unsigned, and the cast turns it into the negative int that get_id returns.
    cases.push_back(held<ZProparray<bool>>(int(0x80010000u)));
    cases.push_back(held<ZProparray<ZProp>>(int(0x80004000u)));
    cases.push_back(held<ZProparray<ZPropstring>>(int(0x80020000u)));
    cases.push_back(held<ZProparray<ZPropstruct>>(int(0x80008000u)));
    // Ten numeric types in four forms make 40, and the eight single rows bring it to 48, the same
    // number the static assertion on holder types demands.
    ASSERT_EQ(cases.size(), 48u);
    for (const HeldCase& c : cases) {
        EXPECT_EQ(c.value.get_id(), c.code) << std::hex << c.code;
        EXPECT_EQ(std::type_index(c.value.type()), c.type) << std::hex << c.code;
        // Checks the opposite direction as well: the code must lead back to the same type.
        EXPECT_EQ(*zarn_dt_get_type(c.code), c.value.type()) << std::hex << c.code;
    }
}

TEST(TypeCheck, PlatformWidthsMapToTheFixedCodes)
{
    // long is int64 and size_t uint64 on this platform.
    EXPECT_EQ(ZProp(long(1)).get_id(), ZARN_DT_INT64);
    EXPECT_EQ(ZProp(size_t(1)).get_id(), ZARN_DT_UINT64);
    // A char counts as an 8-bit integer; text is held as ZPropstring and has a code of its own.
    EXPECT_EQ(ZProp(char(1)).get_id(), ZARN_DT_INT8);
    EXPECT_EQ(ZProp(ZProparray<char>()).get_id(), int(0x80000002u));
}

// One failing access. The std::function hides the requested type, so accesses for unrelated types
// fit in one table.
struct MismatchCase {
    const char* what;
    ZProp value;
    std::function<void(ZProp&)> access;
    const char* message;
};

// The cast to const selects the const get_as, which accepts more types than the mutable one (52
// against 48). That lets a row ask for a type without a holder, such as std::complex<bool>, and
// still compile.
template <class T>
std::function<void(ZProp&)> read_as()
{
    return [](ZProp& p) { static_cast<const ZProp&>(p).get_as<T>(); };
}
// Here the property is not const, so overload resolution takes the mutable get_as.
template <class T>
std::function<void(ZProp&)> write_as()
{
    return [](ZProp& p) { p.get_as<T>(); };
}
// make_as can turn an empty property into the requested type, but it must not replace a value of
// another type.
template <class T>
std::function<void(ZProp&)> make_as()
{
    return [](ZProp& p) { p.make_as<T>(); };
}
// The type of the pointer variable selects the type asked for.
template <class T>
std::function<void(ZProp&)> pointer_to()
{
    return [](ZProp& p) {
        const T* out = nullptr;
        p.get_ptr(out);
    };
}
template <class T>
std::function<void(ZProp&)> copy_to()
{
    return [](ZProp& p) {
        T out{};
        p.get_to(out);
    };
}

TEST(TypeCheck, MismatchMessages)
{
    // Matching is exact, with no conversion: a one-element double array is not a double, and int32
    // is not uint32. In the names, "[]" marks an array, "cplx_" a complex type and "char" text,
    // while "none" stands for an empty property and for RGB alike.
    const std::vector<MismatchCase> cases = {
        {"empty, read", ZProp(), read_as<double>(), "Type mismatch: found none, expected double"},
        {"empty, write", ZProp(), write_as<double>(), "Type mismatch: found none, expected double"},
        {"int array as int", ZProp(ZProparray<int>(2)), read_as<int>(),
         "Type mismatch: found int32[], expected int32"},
        {"double as array", ZProp(1.0), read_as<ZProparray<double>>(),
         "Type mismatch: found double, expected double[]"},
        {"one-element array as double", ZProp(ZProparray<double>(1)), copy_to<double>(),
         "Type mismatch: found double[], expected double"},
        {"signedness", ZProp(1), write_as<unsigned int>(), "Type mismatch: found int32, expected uint32"},
        {"complex as element", ZProp(std::complex<float>()), pointer_to<float>(),
         "Type mismatch: found cplx_single, expected single"},
        {"text as int8", ZProp(ZPropstring()), make_as<char>(), "Type mismatch: found char, expected int8"},
        {"float as rgb", ZProp(1.0f), read_as<_s_zarn_RGB>(), "Type mismatch: found single, expected none"},
        {"rgb as double", ZProp(_s_zarn_RGB{1, 2, 3}), read_as<double>(),
         "Type mismatch: found none, expected double"},
        {"rgb copy-out", ZProp(1), copy_to<_s_zarn_RGB>(), "Type mismatch: found int32, expected none"},
        {"complex bool", ZProp(true), read_as<std::complex<bool>>(),
         "Type mismatch: found logical, expected cplx_logical"},
        {"bare cell", ZProp(1), pointer_to<ZProp>(), "Type mismatch: found int32, expected cell"},
        {"rgb array", ZProp(1), pointer_to<ZProparray<_s_zarn_RGB>>(),
         "Type mismatch: found int32, expected none[]"},
        {"make int on double", ZProp(1), make_as<double>(), "Type mismatch: found int32, expected double"},
        {"make array on int", ZProp(1), make_as<ZProparray<int>>(),
         "Type mismatch: found int32, expected int32[]"},
        {"make int on array", ZProp(ZProparray<int>()), make_as<int>(),
         "Type mismatch: found int32[], expected int32"},
        {"make cell on empty", ZProp(), make_as<ZProp>(), "Type mismatch: found none, expected cell"},
        {"cell array as struct array", ZProp(ZProparray<ZProp>()), write_as<ZProparray<ZPropstruct>>(),
         "Type mismatch: found cell[], expected struct[]"},
        {"string array copy-out", ZProp(ZPropstring()), copy_to<ZProparray<ZPropstring>>(),
         "Type mismatch: found char, expected char[]"},
        {"logical array", ZProp(ZProparray<bool>()), read_as<ZProparray<std::complex<bool>>>(),
         "Type mismatch: found logical[], expected cplx_logical[]"},
    };
    for (const MismatchCase& c : cases) {
        // The access runs on a copy, so the table entry still has the original code to compare
        // with after the failure.
        ZProp p = c.value;
        EXPECT_EQ(zarn_message([&] { c.access(p); }), c.message) << c.what;
        EXPECT_EQ(p.get_id(), c.value.get_id()) << c.what << ": the value stays";
    }
}

// Types outside a family's list do not compile, so no caller ever meets
// "found int64, expected int64" for long long.
template <class T, class = void>
struct can_read : std::false_type {};
// Chosen only when the const get_as<T> call is well formed; otherwise the false primary template
// remains. The call is never evaluated.
template <class T>
struct can_read<T, std::void_t<decltype(std::declval<const ZProp&>().get_as<T>())>> : std::true_type {};
template <class T, class = void>
struct can_assign : std::false_type {};
// The same detection for assigning a const T to a property.
template <class T>
struct can_assign<T, std::void_t<decltype(std::declval<ZProp&>() = std::declval<const T&>())>>
    : std::true_type {};

// long long is a separate type from long even where both have 64 bits, and signed char is separate
// from char, so neither matches a listed type by accident.
static_assert(!std::is_constructible<ZProp, long long>::value, "long long is no held type");
static_assert(!std::is_constructible<ZProp, signed char>::value, "signed char is no held type");
static_assert(!std::is_constructible<ZProp, std::complex<bool>>::value, "no complex bool holder");
static_assert(!std::is_constructible<ZProp, ZProparray<_s_zarn_RGB>>::value, "no RGB arrays");
static_assert(can_read<int64_t>::value && !can_read<long long>::value, "exact int64 only");
static_assert(can_read<_s_zarn_RGB>::value, "const access names the RGB code");
static_assert(can_assign<int>::value && can_assign<std::complex<float>>::value, "assignable");
// This would also fail if double converted implicitly to ZProp, since the plain property
// assignment would then accept it.
static_assert(!can_assign<double>::value && !can_assign<ZProparray<int>>::value,
              "typed assignment exists only for its listed types");

// The family sizes of the type tables, counted over every type with a code
// (and two without one).
template <class... T>
struct TypeList {};

// Expands n element types to 4n: the type, its complex form and the arrays of both. The types are
// only named, so std::complex<long long> needs no object.
template <class... E>
using WithForms = TypeList<E..., std::complex<E>..., ZProparray<E>..., ZProparray<std::complex<E>>...>;

// The parameter only serves to deduce T; the fold adds 1 for each type in the family. A fold over
// + has no value for an empty pack, so the list must not be empty. The counters below work the
// same way.
template <class... T>
constexpr int count_held(TypeList<T...>) { return (int(Zarn::prop::held<T>) + ...); }
template <class... T>
constexpr int count_get_const(TypeList<T...>) { return (int(Zarn::prop::get_const<T>) + ...); }
template <class... T>
constexpr int count_get_mutable(TypeList<T...>) { return (int(Zarn::prop::get_mutable<T>) + ...); }
template <class... T>
constexpr int count_assign(TypeList<T...>) { return (int(Zarn::prop::assign<T>) + ...); }
template <class... T>
constexpr int count_pointer(TypeList<T...>) { return (int(Zarn::prop::pointer<T>) + ...); }
template <class... T>
constexpr int count_copy_out(TypeList<T...>) { return (int(Zarn::prop::copy_out<T>) + ...); }

using Numeric = WithForms<unsigned char, char, unsigned short, short, unsigned int, int, float, double,
                          uint64_t, int64_t, bool, long long, signed char>;
using Others = TypeList<_s_zarn_RGB, ZProp, ZPropstruct, ZPropstring, ZProparray<_s_zarn_RGB>,
                        ZProparray<ZProp>, ZProparray<ZPropstruct>, ZProparray<ZPropstring>>;

// The candidates are 13 * 4 + 8 = 60 types, and each total is exact. Adding a type to a family or
// removing one breaks the build until the number here is adjusted.
static_assert(count_held(Numeric()) + count_held(Others()) == 48, "48 holder types");
static_assert(count_get_const(Numeric()) + count_get_const(Others()) == 52, "52 readable types");
static_assert(count_get_mutable(Numeric()) + count_get_mutable(Others()) == 48, "48 writable types");
static_assert(count_assign(Numeric()) + count_assign(Others()) == 22, "22 assignable types");
static_assert(count_pointer(Numeric()) + count_pointer(Others()) == 50, "50 get_ptr types");
static_assert(count_copy_out(Numeric()) + count_copy_out(Others()) == 24, "24 get_to types");

TEST(TypeCheck, MismatchIsAPlainLibraryError)
{
    try {
        ZProp().get_as<int>();
        // Reached only when the access on the empty property did not throw.
        FAIL();
    } catch (const ZarnError& e) {
        // The error carries neither an id nor a source position, so a handler must expect a null
        // file name.
        EXPECT_EQ(e.get_id(), -1);
        EXPECT_EQ(e.get_file(), nullptr);
        EXPECT_EQ(e.get_line(), 0);
    }
}

}  // namespace
