#ifndef TESTS_STACK_SUPPORT_REGION_BOX_H
#define TESTS_STACK_SUPPORT_REGION_BOX_H

#include <vector>

#include "ZarnIo/ZStackRegion.h"

// A region written out: starts, ends and order (type 0).
inline ZStackRegion box(std::vector<int> start, std::vector<int> end,
                        std::vector<unsigned> order = {})
{
    ZStackRegion r;
    r.start = std::move(start);
    r.end = std::move(end);
    r.order = std::move(order);
    return r;
}

#endif
