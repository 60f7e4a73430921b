// ZStackRegion: whole-stack regions, emptiness and pixel counts.
#include "ZarnIo/ZStackInterface.h"
#include "ZarnIo/ZStackRegion.h"
#include "ZarnIo/error/raise.h"

void ZStackRegion::create(std::vector<unsigned> sizes, int code)
{
    const size_t n = sizes.size();
    start.assign(n, 0);
    end.assign(sizes.begin(), sizes.end());
    order.resize(n);
    for (size_t k = 0; k < n; ++k)
        order[k] = static_cast<unsigned>(k);
    type = code;
}

void ZStackRegion::create(const ZStackInfoInterface* info, int code)
{
    if (code == 0)
        code = info->get_dt();
    create(info->get_sizes(), code);
}

bool ZStackRegion::is_empty() const
{
    const size_t n = start.size() < end.size() ? start.size() : end.size();
    for (size_t k = 0; k < n; ++k)
        if (start[k] >= end[k])
            return true;
    return false;
}

uint64_t ZStackRegion::get_num_pixels() const
{
    if (start.size() != end.size())
        Zarn::raise_error("Called on invalid region!");
    uint64_t pixels = 1;
    for (size_t k = 0; k < start.size(); ++k) {
        if (start[k] > end[k])
            Zarn::raise_error("Invalid region!");
        pixels *= static_cast<uint64_t>(int64_t(end[k]) - int64_t(start[k]));
    }
    return pixels;
}
