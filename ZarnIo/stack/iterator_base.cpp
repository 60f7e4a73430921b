// The iterator core: construction over a stack region.
#include "ZarnIo/stack/iterator_base.h"

#include <vector>

#include "ZarnIo/error/raise.h"

namespace {

[[noreturn]] void exceeding()
{
    Zarn::raise_error_code(-15, "Cannot create iterator over region exceeding the stack!");
}

// Region axes that the order leaves out are held at their start, stack axes
// beyond the region's lists at 0; each must name an element of the stack.
void check_held_axes(const ZStackInfoInterface* info, const ZStackRegion& region)
{
    const unsigned rank = info->get_rank();
    const size_t ns = region.start.size();
    std::vector<bool> listed(ns, false);
    for (unsigned a : region.order)
        listed[a] = true;  // validation has checked a < ns
    for (size_t k = 0; k < ns; ++k) {
        if (listed[k])
            continue;
        const int s = region.start[k];
        const bool in = k < rank ? s >= 0 && unsigned(s) < info->get_dimension_size(unsigned(k))
                                 : s == 0;
        if (!in)
            exceeding();
    }
    for (unsigned b = unsigned(ns); b < rank; ++b)
        if (info->get_dimension_size(b) == 0)
            exceeding();
}

}  // namespace

ZStackInterface::iterator_base::~iterator_base() = default;

ZStackInterface::iterator_base::iterator_base(const ZStackInterface* stack,
                                              const ZStackRegion& region)
    : code_(stack->get_dt())
{
    end_ = region.is_empty();
    if (!end_)
        place(stack, region);
}

void ZStackInterface::iterator_base::place(const ZStackInterface* stack, const ZStackRegion& region)
{
    bool inside = false;
    const std::vector<unsigned> extents = region.validate(stack, inside);
    if (!inside)
        exceeding();
    check_held_axes(stack, region);
    for (unsigned extent : extents) {
        if (extent == 0) {  // nothing to visit: touch no element
            end_ = true;
            return;
        }
    }
    const unsigned char* data = stack->get_data_ptr();
    if (data == nullptr)
        exceeding();

    const unsigned stack_rank = stack->get_rank();
    const std::ptrdiff_t element_size = zarn_dt_get_size(code_);
    std::vector<std::ptrdiff_t> pitch(stack_rank, element_size);  // bytes per axis step
    for (unsigned a = 1; a < stack_rank; ++a)
        pitch[a] = pitch[a - 1] * std::ptrdiff_t(stack->get_dimension_size(a - 1));

    // The walk starts at the region's start on every stack axis it lists.
    std::ptrdiff_t offset = 0;
    for (unsigned b = 0; b < stack_rank && b < region.start.size(); ++b)
        offset += std::ptrdiff_t(region.start[b]) * pitch[b];
    element_ = const_cast<unsigned char*>(data) + offset;

    rank_ = unsigned(region.order.size());
    axes_.reset(new axis[rank_]);
    for (unsigned i = 0; i < rank_; ++i)
        axes_[i] = axis{extents[i], 0, pitch[region.order[i]]};
}
