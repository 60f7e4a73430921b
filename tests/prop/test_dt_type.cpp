// zarn_dt_get_type names the property types behind the cell, struct, char and
// array codes, and void for codes without a type.
#include <gtest/gtest.h>

#include <typeindex>

#include "ZarnIo/ZProp.h"

namespace {

TEST(DtType, PropertyTypesAndArrays)
{
    struct Case {
        unsigned code;
        std::type_index type;
    };
    // The bit 0x80000000 selects the array form, and 0x40000000 goes with complex elements, as in
    // 0xC0000080. The complex bit on the logical or cell code names no type, and neither does the
    // array bit without an element code; both give void.
    const Case cases[] = {
        {0x4000, typeid(ZProp)},
        {0x8000, typeid(ZPropstruct)},
        {0x20000, typeid(ZPropstring)},
        {0x80004000, typeid(ZProparray<ZProp>)},
        {0x80008000, typeid(ZProparray<ZPropstruct>)},
        {0x80020000, typeid(ZProparray<ZPropstring>)},
        {0x80000002, typeid(ZProparray<char>)},
        {0x2, typeid(char)},
        {0x80010000, typeid(ZProparray<bool>)},
        {0xC0000080, typeid(ZProparray<std::complex<double>>)},
        {0x80000400, typeid(ZProparray<_s_zarn_RGB>)},
        {0x80000800, typeid(ZProparray<unsigned int>)},
        {0x800, typeid(unsigned int)},
        {0x80000000, typeid(void)},
        {0x40010000, typeid(void)},
        {0xC0010000, typeid(void)},
        {0x40004000, typeid(void)},
        {0x80000003, typeid(void)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::type_index(*zarn_dt_get_type(int(c.code))), c.type) << std::hex << c.code;
}

}  // namespace
