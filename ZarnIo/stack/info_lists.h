#ifndef ZARNIO_STACK_INFO_LISTS_H
#define ZARNIO_STACK_INFO_LISTS_H

// The channel and plane lists of a description's OME element that the
// sizes asked for but nobody has looked at yet. A file can declare a
// million planes, and a stack read from it, every copy of that stack and
// the stack read into memory would each build them; most callers never
// look. So the lists are written down here and built when the element is
// first handed out, exactly as building them at once would have left them.

#include <cmath>
#include <cstdint>
#include <optional>

#include "ZarnIo/Json.h"

namespace Zarn {
namespace stack {

// OME text has no form for NaN or an infinity: such a value would make the
// description's XML unwritable, so it is refused as its kind refuses a
// value outside its range, before anything is mirrored.
inline double checked_finite(double value)
{
    if (!std::isfinite(value))
        Json::throw_bad_cast();
    return value;
}

// What mirroring one axis's offset writes into every plane, worked out from
// the element when the offset is set, so that planes built later get what
// they would have got then.
struct PlaneOffsets {
    char letter = 0;       // 'X', 'Y', 'Z' or 'T'
    double offset = 0.0;
    Json::Value unit;      // written beside each value
    bool unit_ok = true;   // the unit passes its kind's rule
    bool no_time = false;  // 'T' without a time increment: both members null
    int count = 0;         // the size along Z or T
    double step = 0.0;     // the physical size along Z, or the time increment
};

// Lists to build: the counts and the Z, T and C sizes they were stamped
// from, whether each list's array exists even when its count is 0 (lists
// these replaced would have made it, and emptying an array keeps it), and
// per letter (X, Y, Z, T) the last offsets mirrored into them, each known
// to complete on every plane.
struct PendingLists {
    std::uint64_t channels = 0;
    std::uint64_t planes = 0;
    int nz = 0;
    int nt = 0;
    int nc = 0;
    bool channel_array = false;
    bool plane_array = false;
    std::optional<PlaneOffsets> offsets[4];
};

}  // namespace stack
}  // namespace Zarn

#endif
