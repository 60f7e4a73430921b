#ifndef ZARNIO_PROP_HOLDER_ACCESS_H
#define ZARNIO_PROP_HOLDER_ACCESS_H

#include "ZarnIo/ZProp.h"

namespace Zarn::prop {

// Internal view of a property's holder, for the library's own helpers and the
// tests of the sharing rules.
struct HolderAccess {
    static const ZProp::placeholder* get(const ZProp& p) { return p.holder_; }
};

}  // namespace Zarn::prop

#endif
