#ifndef ZARNIO_STACK_INFO_CACHE_H
#define ZARNIO_STACK_INFO_CACHE_H

// What the const reads of a stack description work out and keep: the
// column positions of equidistant axes and the rebuilding of a stack
// position that no longer fits. Each is worked out once under the lock and
// then only read, so readers on several threads never race. Beside it, the
// guard of the OME lists the description has still to build.

#include <mutex>
#include <vector>

namespace Zarn {
namespace stack {

// The positions of an equidistant axis and what they were computed from
// (the length and offset compared bit for bit, so that a NaN matches
// itself).
struct ComputedColumns {
    bool filled = false;
    unsigned size = 0;
    double length = 0.0;
    double offset = 0.0;
    std::vector<double> positions;
};

struct InfoCache {
    std::mutex mutex;
    std::vector<ComputedColumns> columns;  // per axis, sized on first use
    // Held while the lists left to build are read, changed or built: every
    // object over one stack (and every thread) that copies the element out
    // of its description finds the lists whole. Recursive: a copy asks the
    // description's element slot, which takes it again.
    std::recursive_mutex lists;
};

}  // namespace stack
}  // namespace Zarn

#endif
