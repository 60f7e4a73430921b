// zarn_prop_cast: the refusals in their fixed order, then one table lookup
// by route, target element and source element.
#include "ZarnIo/ZarnPropCast.h"

#include "ZarnIo/ZProp.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/propcast/cast_table.h"

namespace Zarn::propcast {

namespace {

// In the order of Route.
constexpr const CastFamily* families[] = {&scalar_casts, &scalar_to_array_casts, &array_casts};

}  // namespace

CastFn find_instance(Route route, int src_element, int dst_element) noexcept
{
    const Element t = element_of(dst_element);
    const Element s = element_of(src_element);
    if (t.index < 0 || s.index < 0)
        return nullptr;
    const CastFamily& family = *families[int(route)];
    if (!t.complex)
        return s.complex ? nullptr : family.real_from_real.fn[t.index][s.index];
    const CastBlock& block = s.complex ? family.complex_from_complex : family.complex_from_real;
    return block.fn[t.index][s.index];
}

}  // namespace Zarn::propcast

void zarn_prop_cast(const ZProp& src, void* dst, int dst_code)
{
    using namespace Zarn::propcast;
    const int src_code = src.get_id();
    const bool src_array = (src_code & ZARN_DT_ARRAY) != 0;
    const bool dst_array = (dst_code & ZARN_DT_ARRAY) != 0;
    if (src_array && !dst_array)
        Zarn::raise_error("Cannot cast from array to scalar!");
    const Route route = src_array ? Route::array : dst_array ? Route::scalar_to_array : Route::scalar;
    // The target is judged before the source is looked at.
    const int dst_element = dst_code & ~ZARN_DT_ARRAY;
    if (element_of(dst_element).index < 0)
        Zarn::raise_error("Invalid cast!");
    const CastFn instance = find_instance(route, src_code & ~ZARN_DT_ARRAY, dst_element);
    if (instance == nullptr)
        Zarn::raise_error("Invalid cast!");
    if (dst == nullptr)
        Zarn::raise_error("Destination pointer is null!");
    instance(src, dst);
}
