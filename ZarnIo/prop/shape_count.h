#ifndef ZARNIO_PROP_SHAPE_COUNT_H
#define ZARNIO_PROP_SHAPE_COUNT_H

#include <cstdint>
#include <vector>

namespace Zarn {
namespace prop {

// The true element count of a shape, saturated past 64 bits (0 for no
// extent): checks against counts and storage sizes use this, never the
// wrapping 32-bit ZProparrayBase::size().
uint64_t shape_count(const std::vector<unsigned>& shape);

}  // namespace prop
}  // namespace Zarn

#endif
