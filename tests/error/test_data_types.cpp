// Data-type codes: names both ways, sizes and type identities.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <typeinfo>

#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/ZarnError.h"
#include "ZarnIo/error/data_type_names.h"

namespace {

// Checks the lookups from data-type code to name, size and C++ type against literal tables, so a
// changed constant or entry shows up as a mismatch. The named_codes rows drive the name and size
// lookups in both directions, and further tables cover codes that have a size or a type but no
// name. The flags behave differently by lookup: the array flag is ignored for names but makes the
// size 0. The last test works on its own DataTypeNames object, where the order of the add calls
// matters because each check depends on the entries made so far.
struct NamedCode {
    int code;
    const char* name;
    int size;
};

// Every registered code, its name and its element size.
const NamedCode named_codes[] = {
    {0x10000, "logical", 1},        {0x40010000, "cplx_logical", 0}, {0x1, "uint8", 1},
    {0x40000001, "cplx_uint8", 2},  {0x4, "uint16", 2},              {0x40000004, "cplx_uint16", 4},
    {0x10, "uint32", 4},            {0x40000010, "cplx_uint32", 8},  {0x1000, "uint64", 8},
    {0x40001000, "cplx_uint64", 16}, {0x2, "int8", 1},               {0x40000002, "cplx_int8", 2},
    {0x8, "int16", 2},              {0x40000008, "cplx_int16", 4},   {0x20, "int32", 4},
    {0x40000020, "cplx_int32", 8},  {0x2000, "int64", 8},            {0x40002000, "cplx_int64", 16},
    {0x40, "single", 4},            {0x40000040, "cplx_single", 8},  {0x80, "double", 8},
    {0x40000080, "cplx_double", 16}, {0x4000, "cell", 0},            {0x8000, "struct", 0},
    {0x20000, "char", 0},           {0, "none", 0},
};

TEST(DataTypes, EveryCodeNamedBothWaysWithItsSize)
{
    for (const NamedCode& c : named_codes) {
        EXPECT_STREQ(zarn_dt_get_name(c.code), c.name) << std::hex << c.code;
        // The name lookup drops the array flag, so going from code to name and back loses it.
        EXPECT_STREQ(zarn_dt_get_name(c.code | ZARN_DT_ARRAY), c.name) << "array flag ignored";
        EXPECT_EQ(zarn_dt_from_name(c.name), c.code) << c.name;
        EXPECT_EQ(zarn_dt_get_size(c.code), c.size) << c.name;
        // An array code has no fixed element size, whatever its element type.
        EXPECT_EQ(zarn_dt_get_size(c.code | ZARN_DT_ARRAY), 0) << c.name;
    }
}

TEST(DataTypes, UnnamedCodesAndUnknownNames)
{
    // 0x400 and 0x800 have sizes in the next test yet no name, and 0x3 combines the uint8 and int8
    // bits, which makes no type of its own.
    for (int code : {0x400, 0x800, 0x3, 0x40000400, 0x40004000, 0x7fffffff, -1})
        EXPECT_STREQ(zarn_dt_get_name(code), "none") << std::hex << code;
    // Names match exactly, with case and trailing spaces counting. The result 0 is also the code
    // of "none", so a caller cannot tell an unknown name from that one.
    for (const char* name : {"INT32", "Int32", "int32 ", "", "cplx_", "rgb", "cplx_none"})
        EXPECT_EQ(zarn_dt_from_name(name), 0) << name;
    EXPECT_EQ(zarn_dt_from_name(nullptr), 0);
}

TEST(DataTypes, SizesOfOtherCodes)
{
    // Size 0 covers flagged arrays, the complex forms of the logical and colour codes, and
    // combined bits.
    const struct {
        int code;
        int size;
    } cases[] = {{0x800, 4}, {0x400, 3}, {0x10000, 1}, {0x40010000, 0}, {int(0x80000080u), 0},
                 {0x40002000, 16}, {0x40000400, 0}, {0x3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(zarn_dt_get_size(c.code), c.size) << std::hex << c.code;
}

TEST(DataTypes, TypeIdentities)
{
    // 0x2 maps to char, which C++ keeps distinct from signed char. 0x10 and 0x800 both give
    // unsigned int, so a type does not lead back to a single code; codes without a type give void.
    const struct {
        int code;
        const std::type_info& type;
    } cases[] = {
        {0x1, typeid(unsigned char)},
        {0x2, typeid(char)},
        {0x4, typeid(unsigned short)},
        {0x8, typeid(short)},
        {0x10, typeid(unsigned int)},
        {0x20, typeid(int)},
        {0x40, typeid(float)},
        {0x80, typeid(double)},
        {0x1000, typeid(uint64_t)},
        {0x2000, typeid(int64_t)},
        {0x40000001, typeid(std::complex<unsigned char>)},
        {0x40000002, typeid(std::complex<char>)},
        {0x40000004, typeid(std::complex<unsigned short>)},
        {0x40000008, typeid(std::complex<short>)},
        {0x40000010, typeid(std::complex<unsigned int>)},
        {0x40000020, typeid(std::complex<int>)},
        {0x40000040, typeid(std::complex<float>)},
        {0x40000080, typeid(std::complex<double>)},
        {0x40001000, typeid(std::complex<uint64_t>)},
        {0x40002000, typeid(std::complex<int64_t>)},
        {0x10000, typeid(bool)},
        {0x400, typeid(_s_zarn_RGB)},
        {0x800, typeid(unsigned int)},
        {0, typeid(void)},
        {0x40010000, typeid(void)},
        {int(0x80000000u), typeid(void)},
        {0x3, typeid(void)},
    };
    // The pointer is dereferenced to compare the type_info objects, since their addresses need not
    // be unique for a type.
    for (const auto& c : cases)
        EXPECT_EQ(*zarn_dt_get_type(c.code), c.type) << std::hex << c.code;
}

TEST(DataTypes, CodeTraitsMatchTheTable)
{
    EXPECT_EQ(ZarnDtCode<char>::value, ZARN_DT_INT8);
    EXPECT_EQ(ZarnDtCode<uint64_t>::value, ZARN_DT_UINT64);
    EXPECT_EQ(ZarnDtCode<std::complex<float>>::value, 0x40000040);
    EXPECT_EQ(ZarnDtCode<bool>::value, ZARN_DT_LOGICAL);
    EXPECT_EQ(ZarnDtCode<_s_zarn_RGB>::value, ZARN_DT_RGB);
    // The array flag is the top bit, so a flagged code is a negative int and the unsigned literal
    // needs the cast.
    EXPECT_EQ(ZARN_DT_ARRAY | ZARN_DT_INT32, static_cast<int>(0x80000020u));
}

TEST(DataTypeNames, RegistryMasksAndFallsBack)
{
    // The mask keeps the low eight bits of a code, both when adding and when looking up.
    Zarn::DataTypeNames names(0xff);
    // With no entry under 0 there is nothing to fall back on, so the lookup throws.
    EXPECT_THROW(names.get_name(1), ZarnError);
    try {
        // Called again because EXPECT_THROW discards the exception, and its message is needed
        // here.
        names.get_name(1);
    } catch (const ZarnError& e) {
        EXPECT_EQ(e.get_msg(), "Map entry not found and no default specified!");
    }
    // 0x101 & 0xff is 1, so the entry is stored and reported as code 1.
    names.add(0x101, "one");
    EXPECT_EQ(names.get_name(1), "one");
    EXPECT_EQ(names.get_code("one"), 1);
    // The entry under code 0 becomes the default for codes that have none, such as 7.
    names.add(0, "zero");
    EXPECT_EQ(names.get_name(7), "zero");
    names.add(1, "uno");
    EXPECT_EQ(names.get_name(1), "uno") << "a second entry replaces the first";
    // Unlike get_name, the reverse lookup never throws here: a missing name gives 0.
    EXPECT_EQ(names.get_code("missing"), 0);
}

}  // namespace
