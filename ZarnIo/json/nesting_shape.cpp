// The nesting of the JSON arrays that stand for a property array.
#include "ZarnIo/json/prop_bridge.h"

namespace Json {

std::vector<unsigned> nesting_shape(const ZProparrayBase& array)
{
    const unsigned count = array.get_count();
    if (count == 0)
        return {};
    if (count == 1)
        return {1};
    const std::vector<unsigned> extents = array.get_size(true);
    std::vector<unsigned> shape;
    for (auto it = extents.rbegin(); it != extents.rend(); ++it) {
        if (*it > 1)
            shape.push_back(*it);
    }
    return shape;
}

}  // namespace Json
