#ifndef ZARNIO_PROP_HOLDER_ACCESS_H
#define ZARNIO_PROP_HOLDER_ACCESS_H

#include "ZarnIo/ZProp.h"

namespace Zarn::prop {

// Internal view of a property's holder, for the library's own helpers and the
// tests of the sharing rules.
struct HolderAccess {
    static const ZProp::placeholder* get(const ZProp& p) { return p.holder_; }
    // Gives an empty property a holder made elsewhere, which it then owns
    // (tests of holders the library does not make).
    static void adopt(ZProp& p, ZProp::placeholder* h) { p.holder_ = h; }
};

}  // namespace Zarn::prop

#endif
