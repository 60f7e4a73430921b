/*
 * Maps a data-type code to a type_info: the array bit is masked off, the rest selects the element
 * type, and the bit then picks ZProparray<T> or T. Unlisted codes give typeid(void), never null.
 */
#include "ZarnIo/prop/type_lists.h"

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
#define ZARN_TYPEID_CASE(E) \
    case ZarnDtCode<E>::value: return dt_typeid_of<E>(array);
        ZARN_PROP_HELD_ELEMENTS(ZARN_TYPEID_CASE)
#undef ZARN_TYPEID_CASE
    case ZARN_DT_RGB: return dt_typeid_of<_s_zarn_RGB>(array);
    case ZARN_DT_RGB_PACKED: return dt_typeid_of<rgb_packed>(array);
    default: return &typeid(void);
    }
}
