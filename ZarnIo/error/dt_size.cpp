/*
 * Gives the size in bytes of one element for a data-type code, through a switch over complete
 * codes. A complex code is its real code with the complex flag set, and 0 means that the code has
 * no fixed element size here.
 */
#include "ZarnIo/ZarnDataTypes.h"

namespace {

template <class T>
constexpr int dt_size_of()
{
    // sizeof yields an unsigned size_t; the cast matches the int that the public function returns.
    return static_cast<int>(sizeof(T));
}

}  // namespace

int zarn_dt_get_size(int code)
{
    // The whole code is compared, so every array code falls through to 0.
    switch (code) {
    case ZARN_DT_UINT8: return dt_size_of<unsigned char>();
    case ZARN_DT_INT8: return dt_size_of<char>();
    case ZARN_DT_UINT16: return dt_size_of<unsigned short>();
    case ZARN_DT_INT16: return dt_size_of<short>();
    case ZARN_DT_UINT32: return dt_size_of<unsigned int>();
    case ZARN_DT_INT32: return dt_size_of<int>();
    case ZARN_DT_SINGLE: return dt_size_of<float>();
    case ZARN_DT_DOUBLE: return dt_size_of<double>();
    case ZARN_DT_UINT64: return dt_size_of<uint64_t>();
    case ZARN_DT_INT64: return dt_size_of<int64_t>();
    // A std::complex stores two parts of its base type, so these cases give twice the real size: 2
    // for uint8, 16 for an 8-byte double.
    case ZARN_DT_UINT8 | ZARN_DT_COMPLEX: return dt_size_of<std::complex<unsigned char>>();
    case ZARN_DT_INT8 | ZARN_DT_COMPLEX: return dt_size_of<std::complex<char>>();
    case ZARN_DT_UINT16 | ZARN_DT_COMPLEX: return dt_size_of<std::complex<unsigned short>>();
    case ZARN_DT_INT16 | ZARN_DT_COMPLEX: return dt_size_of<std::complex<short>>();
    case ZARN_DT_UINT32 | ZARN_DT_COMPLEX: return dt_size_of<std::complex<unsigned int>>();
    case ZARN_DT_INT32 | ZARN_DT_COMPLEX: return dt_size_of<std::complex<int>>();
    case ZARN_DT_SINGLE | ZARN_DT_COMPLEX: return dt_size_of<std::complex<float>>();
    case ZARN_DT_DOUBLE | ZARN_DT_COMPLEX: return dt_size_of<std::complex<double>>();
    case ZARN_DT_UINT64 | ZARN_DT_COMPLEX: return dt_size_of<std::complex<uint64_t>>();
    case ZARN_DT_INT64 | ZARN_DT_COMPLEX: return dt_size_of<std::complex<int64_t>>();
    case ZARN_DT_RGB: return dt_size_of<_s_zarn_RGB>();
    case ZARN_DT_RGB_PACKED: return dt_size_of<rgb_packed>();
    // Logical has no complex case, so its code with the complex flag added ends in the default and
    // gives 0.
    case ZARN_DT_LOGICAL: return dt_size_of<bool>();
    default: return 0;
    }
}
