#ifndef ZARNIO_OME_WORD_LISTS_H
#define ZARNIO_OME_WORD_LISTS_H

#include "ZarnIo/Json.h"
#include "ZarnIo/OmeKinds.h"

namespace Ome {

// The place of the value's word in a null-terminated word list, or the
// list's terminating null entry: a string equal in length and in every byte.
const char* const* find_word(const char* const* list, const Json::Value& v);

inline bool is_listed(const char* const* list, const Json::Value& v) { return *find_word(list, v) != nullptr; }

// Returns when v is null or passes; throws Json::BadCast otherwise.
inline void check_rule(bool passes, const Json::Value& v)
{
    if (!passes && !v.is_null())
        Json::throw_bad_cast();
}

// The element data-type code of a pixel type (the inverse of get_type), or
// 0 for a type without one (bit).
int element_code(Type type);

}  // namespace Ome

#endif
