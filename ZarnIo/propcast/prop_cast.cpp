// zarn_prop_cast: the refusals in their fixed order, then one table lookup
// by route, target element and source element.
#include "ZarnIo/ZarnPropCast.h"

#include "ZarnIo/ZProp.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/propcast/cast_table.h"

namespace Zarn::propcast {

namespace {

// blocks[route][target complex][source complex]; a real target has no
// complex sources.
constexpr const CastBlock* blocks[3][2][2] = {
    {{&scalar_real_from_real, nullptr}, {&scalar_complex_from_real, &scalar_complex_from_complex}},
    {{&scalar_to_array_real_from_real, nullptr},
     {&scalar_to_array_complex_from_real, &scalar_to_array_complex_from_complex}},
    {{&array_real_from_real, nullptr}, {&array_complex_from_real, &array_complex_from_complex}},
};

}  // namespace

CastFn find_instance(Route route, int src_element, int dst_element) noexcept
{
    const Element t = element_of(dst_element);
    const Element s = element_of(src_element);
    if (t.index < 0 || s.index < 0)
        return nullptr;
    const CastBlock* block = blocks[int(route)][t.complex][s.complex];
    return block != nullptr ? block->fn[t.index][s.index] : nullptr;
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
