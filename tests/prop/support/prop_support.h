#ifndef ZARN_TESTS_PROP_SUPPORT_H
#define ZARN_TESTS_PROP_SUPPORT_H

#include <functional>
#include <string>

#include "ZarnIo/ZProp.h"
#include "ZarnIo/ZarnError.h"
#include "ZarnIo/prop/holder_access.h"

// The holder a property uses (null when empty), and its use count.
inline const ZProp::placeholder* holder_of(const ZProp& p)
{
    return Zarn::prop::HolderAccess::get(p);
}
inline unsigned use_count(const ZProp& p)
{
    return holder_of(p) != nullptr ? holder_of(p)->count : 0;
}
inline bool is_locked(const ZProp& p)
{
    return holder_of(p) != nullptr && holder_of(p)->locked;
}

// The message of the ZarnError that run throws, or "" when it throws none.
std::string zarn_message(const std::function<void()>& run);

#endif
