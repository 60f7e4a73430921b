#include "ZarnIo/ZProp.h"

namespace {

template <class T>
const std::type_info* dt_typeid_of(bool array)
{
    return array ? &typeid(ZProparray<T>) : &typeid(T);
}

}  // namespace

const std::type_info* zarn_dt_get_type(int code)
{
    const bool array = (code & ZARN_DT_ARRAY) != 0;
    switch (code & ~ZARN_DT_ARRAY) {
    case ZARN_DT_UINT8: return dt_typeid_of<unsigned char>(array);
    case ZARN_DT_INT8: return dt_typeid_of<char>(array);
    case ZARN_DT_UINT16: return dt_typeid_of<unsigned short>(array);
    case ZARN_DT_INT16: return dt_typeid_of<short>(array);
    case ZARN_DT_UINT32: return dt_typeid_of<unsigned int>(array);
    case ZARN_DT_INT32: return dt_typeid_of<int>(array);
    case ZARN_DT_SINGLE: return dt_typeid_of<float>(array);
    case ZARN_DT_DOUBLE: return dt_typeid_of<double>(array);
    case ZARN_DT_UINT64: return dt_typeid_of<uint64_t>(array);
    case ZARN_DT_INT64: return dt_typeid_of<int64_t>(array);
    case ZARN_DT_UINT8 | ZARN_DT_COMPLEX: return dt_typeid_of<std::complex<unsigned char>>(array);
    case ZARN_DT_INT8 | ZARN_DT_COMPLEX: return dt_typeid_of<std::complex<char>>(array);
    case ZARN_DT_UINT16 | ZARN_DT_COMPLEX: return dt_typeid_of<std::complex<unsigned short>>(array);
    case ZARN_DT_INT16 | ZARN_DT_COMPLEX: return dt_typeid_of<std::complex<short>>(array);
    case ZARN_DT_UINT32 | ZARN_DT_COMPLEX: return dt_typeid_of<std::complex<unsigned int>>(array);
    case ZARN_DT_INT32 | ZARN_DT_COMPLEX: return dt_typeid_of<std::complex<int>>(array);
    case ZARN_DT_SINGLE | ZARN_DT_COMPLEX: return dt_typeid_of<std::complex<float>>(array);
    case ZARN_DT_DOUBLE | ZARN_DT_COMPLEX: return dt_typeid_of<std::complex<double>>(array);
    case ZARN_DT_UINT64 | ZARN_DT_COMPLEX: return dt_typeid_of<std::complex<uint64_t>>(array);
    case ZARN_DT_INT64 | ZARN_DT_COMPLEX: return dt_typeid_of<std::complex<int64_t>>(array);
    case ZARN_DT_RGB: return dt_typeid_of<_s_zarn_RGB>(array);
    case ZARN_DT_RGB_PACKED: return dt_typeid_of<unsigned int>(array);
    case ZARN_DT_LOGICAL: return dt_typeid_of<bool>(array);
    case ZARN_DT_CELL: return dt_typeid_of<ZProp>(array);
    case ZARN_DT_STRUCT: return dt_typeid_of<ZPropstruct>(array);
    case ZARN_DT_CHAR: return dt_typeid_of<ZPropstring>(array);
    default: return &typeid(void);
    }
}
