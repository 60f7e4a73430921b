#ifndef ZARNIO_ZBF_SAMPLES_H
#define ZARNIO_ZBF_SAMPLES_H

// What writing, reading and the head code of a stack share about samples:
// the size of one element, the count that means "all", and the error of a
// conversion that cannot be made.

#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/error/raise.h"

namespace Zarn::zbf {

// A count of all ones: every sample that remains (see ZBFStackInterface).
constexpr unsigned all_samples = 0xFFFFFFFFu;

// The bytes of one element of the type; 0 for the types without a size
// (cells, structures, texts, unknown codes).
inline unsigned element_size(int type)
{
    const int size = zarn_dt_get_size(type);
    return size > 0 ? unsigned(size) : 0u;
}

[[noreturn]] inline void conversion_failed(int from, int to)
{
    Zarn::raise_error("Invalid on-the-fly conversion from '%s' to '%s'!", zarn_dt_get_name(from),
                      zarn_dt_get_name(to));
}

}  // namespace Zarn::zbf

#endif
