// ZStackImp::copy: a stack becomes a region of another, converted.
#include <algorithm>
#include <cstring>
#include <memory>

#include "ZarnIo/ZStack.h"
#include "ZarnIo/ZarnConvert.h"
#include "ZarnIo/error/element_types.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/stack/data_holder.h"
#include "ZarnIo/stack/element_copy.h"

namespace {

// The region lists the stack axes in their own order (as far as it lists
// them).
bool in_own_order(const ZStackRegion& region, unsigned source_rank)
{
    for (size_t k = 0; k < region.order.size() && k < source_rank; ++k)
        if (region.order[k] != k)
            return false;
    return true;
}

// The region is the whole of other in its own layout, now that this stack
// (info) has been described from it.
bool is_whole(const ZStackRegion& region, const ZStackInfoInterface* other,
              const ZStackInfoInterface* info)
{
    const unsigned rank = other->get_rank();
    if (info->get_rank() != rank || !in_own_order(region, rank))
        return false;
    for (unsigned k = 0; k < rank && k < region.order.size(); ++k)
        if (region.start[k] != 0 || info->get_dimension_size(k) != other->get_dimension_size(k))
            return false;
    return true;
}

}  // namespace

void ZStackImp::copy(const ZStackInterface* other, int type)
{
    ZStackRegion region;
    region.create(other, 0);
    region.type = type;
    copy(other, region);
}

void ZStackImp::copy(const ZStackInterface* other, const ZStackRegion& region)
{
    // Writing this stack would change a source that is this stack, or that
    // shares its samples: copy from a snapshot of it instead.
    std::unique_ptr<ZStackImp> snapshot;
    const auto* source_imp = dynamic_cast<const ZStackImp*>(other);
    if (source_imp != nullptr &&
        (other == this || (get_data_ptr() != nullptr && other->get_data_ptr() == get_data_ptr()))) {
        snapshot.reset(new ZStackImp(*source_imp));
        snapshot->data_->resize(snapshot->data_->size());  // a copy of its own
        other = snapshot.get();
    }

    // Everything that can fail is done before this stack changes: the new
    // description, the checks of the allocation rule and of the region, and
    // the reading walk (which refuses a source type it cannot read).
    ZStackInfoImp next(*this);
    next.ZStackInfoImp::create(other, region);
    bool inside = false;
    ZStackRegion source;
    ZStackRegion destination;
    if (region.validate(other, inside, source, destination) != next.get_sizes())
        Zarn::raise_error("Internal error!");
    const int from = other->get_dt();
    const int to = next.get_dt();
    const unsigned whole_count = std::min(other->get_number_of_elements(), next.get_number_of_elements());
    // The whole of other in the same layout is one bulk copy or one call of
    // the converter; a pair the converter refuses (complex to real, say) is
    // left to the walks, which take the real part.
    const bool whole = inside && is_whole(region, other, &next) &&
                       (whole_count == 0 || other->get_data_ptr() == nullptr || from == to ||
                        zarn_dt_convert(from, to, nullptr, nullptr, 0, nullptr, nullptr) == 0);
    const bool nothing_inside = !whole && (source.is_empty() || destination.is_empty());
    Zarn::stack::iterator_ptr reader;
    if (!whole && !nothing_inside)
        reader = Zarn::stack::create_typed_iterator(other, source);

    // Every branch below writes every sample, so new ones are not zeroed
    // first.
    take_description(next, [&] {
        unsigned char* dst = get_data_ptr();
        if (whole) {
            const unsigned char* src = other->get_data_ptr();
            if (whole_count == 0 || src == nullptr || dst == nullptr) {
                zero_fill();
                return;
            }
            if (from == to)
                std::memmove(dst, src, size_t(whole_count) * size_t(zarn_dt_get_size(to)));
            else
                zarn_dt_convert(from, to, src, dst, whole_count, nullptr, nullptr);
        } else if (nothing_inside) {
            zero_fill();  // nothing of the region lies in other
        } else if (inside && in_own_order(region, other->get_rank())) {
            Zarn::visit_code(Zarn::numeric_element_types{}, to, [&](auto tag) {
                using T = typename decltype(tag)::type;
                Zarn::stack::read_elements(reinterpret_cast<T*>(dst), reader.get());
            });
        } else {
            // Where the region reaches outside other the samples are zero;
            // they are cleared once the destination walk is set up.
            Zarn::visit_code(Zarn::numeric_element_types{}, to, [&](auto tag) {
                using T = typename decltype(tag)::type;
                Zarn::stack::copy_elements<T>(this, destination, reader.get(), !inside);
            });
        }
    }, false);
}

void ZStackImp::zero_fill()
{
    if (unsigned char* p = get_data_ptr())
        std::memset(p, 0, get_size(0));
}
