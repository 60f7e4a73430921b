// The region walkers: the core over a stack region, the typed value slots
// of the reading and writing iterators (one instance per element type), and
// the factory of a reading iterator by run-time element type.
#include "ZarnIo/stack/iterator_base.h"

#include <vector>

#include "ZarnIo/error/raise.h"
#include "ZarnIo/stack/element_copy.h"
#include "ZarnIo/stack/typed_iterators.h"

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

// The typed value slots, one instance per element type.
namespace Zarn {
namespace stack {

template <class T>
typed_iterator<T>::typed_iterator(const ZStackInterface* stack, const ZStackRegion& region)
    : iterator_base(stack, region)
{
    if (element_code() != ZarnDtCode<T>::value)
        raise_error("Invalid iterator type!");
}

#define ZARN_INSTANTIATE_(T, ...) template class typed_iterator<T>;
ZARN_DT_NUMERIC_TYPES(ZARN_INSTANTIATE_)
#undef ZARN_INSTANTIATE_

}  // namespace stack
}  // namespace Zarn

// The reading iterators, one instance per element type.
template <class T>
ZStackInterface::const_iterator<T>::const_iterator(const ZStackInterface* stack,
                                                   const ZStackRegion& region)
    : Zarn::stack::typed_iterator<T>(stack, region)
{
}

#define ZARN_INSTANTIATE_(T, ...) template class ZStackInterface::const_iterator<T>;
ZARN_DT_NUMERIC_TYPES(ZARN_INSTANTIATE_)
#undef ZARN_INSTANTIATE_

// The writing iterators, one instance per element type.
template <class T>
ZStackInterface::iterator<T>::iterator(ZStackInterface* stack, const ZStackRegion& region)
    : Zarn::stack::typed_iterator<T>(stack, region)
{
}

#define ZARN_INSTANTIATE_(T, ...) template class ZStackInterface::iterator<T>;
ZARN_DT_NUMERIC_TYPES(ZARN_INSTANTIATE_)
#undef ZARN_INSTANTIATE_

// The iterator factory: a reading iterator by run-time element type.
namespace Zarn {
namespace stack {

template <class T>
iterator_ptr make_const_iterator(const ZStackInterface* stack, const ZStackRegion& region)
{
    return iterator_ptr(new ZStackInterface::const_iterator<T>(stack, region));
}

#define ZARN_INSTANTIATE_(T, ...) \
    template iterator_ptr make_const_iterator<T>(const ZStackInterface*, const ZStackRegion&);
ZARN_DT_NUMERIC_TYPES(ZARN_INSTANTIATE_)
#undef ZARN_INSTANTIATE_

iterator_ptr create_typed_iterator(const ZStackInterface* stack, const ZStackRegion& region)
{
    iterator_ptr it;
    const bool known = visit_code(numeric_element_types{}, stack->get_dt(), [&](auto tag) {
        it = make_const_iterator<typename decltype(tag)::type>(stack, region);
    });
    if (!known)
        raise_error("Invalid type!");
    return it;
}

}  // namespace stack
}  // namespace Zarn
