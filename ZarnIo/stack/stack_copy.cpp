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
    // Re-describing this stack would change a source that is this stack, or
    // that shares its samples: copy from a snapshot of it instead.
    std::unique_ptr<ZStackImp> snapshot;
    const auto* source_imp = dynamic_cast<const ZStackImp*>(other);
    if (source_imp != nullptr &&
        (other == this || (get_data_ptr() != nullptr && other->get_data_ptr() == get_data_ptr()))) {
        snapshot.reset(new ZStackImp(*source_imp));
        snapshot->data_->resize(snapshot->data_->size());  // a copy of its own
        other = snapshot.get();
    }

    create(other, region);

    bool inside = false;
    ZStackRegion source;
    ZStackRegion destination;
    const std::vector<unsigned> sizes = region.validate(other, inside, source, destination);
    if (inside && is_whole(region, other, this)) {
        bool done = false;
        copy_whole(other, done);
        if (done)
            return;
    }
    if (sizes != get_sizes())
        Zarn::raise_error("Internal error!");
    if (source.is_empty() || destination.is_empty()) {
        zero_fill();  // nothing of the region lies in other
        return;
    }
    if (inside && in_own_order(region, other->get_rank())) {
        auto it = Zarn::stack::create_typed_iterator(other, source);
        Zarn::visit_code(Zarn::numeric_element_types{}, get_dt(), [&](auto tag) {
            using T = typename decltype(tag)::type;
            Zarn::stack::read_elements(reinterpret_cast<T*>(get_data_ptr()), it.get());
        });
        return;
    }
    if (!inside)
        zero_fill();
    auto it = Zarn::stack::create_typed_iterator(other, source);
    Zarn::visit_code(Zarn::numeric_element_types{}, get_dt(), [&](auto tag) {
        using T = typename decltype(tag)::type;
        Zarn::stack::copy_elements<T>(this, destination, it.get());
    });
}

// The whole of other in the same layout: one bulk copy, or one conversion
// call. A pair the converter refuses (complex to real, say) is left to the
// iterators, which take the real part.
void ZStackImp::copy_whole(const ZStackInterface* other, bool& done)
{
    const unsigned n = std::min(other->get_number_of_elements(), get_number_of_elements());
    const unsigned char* src = other->get_data_ptr();
    unsigned char* dst = get_data_ptr();
    if (n == 0 || src == nullptr || dst == nullptr) {
        done = true;
        return;
    }
    if (other->get_dt() == get_dt()) {
        std::memmove(dst, src, size_t(n) * size_t(zarn_dt_get_size(get_dt())));
        done = true;
        return;
    }
    done = zarn_dt_convert(other->get_dt(), get_dt(), src, dst, n, nullptr, nullptr) == 0;
}

void ZStackImp::zero_fill()
{
    if (unsigned char* p = get_data_ptr())
        std::memset(p, 0, get_size(0));
}
