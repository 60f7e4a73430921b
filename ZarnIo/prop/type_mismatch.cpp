/*
 * Raises the mismatch error from two type codes; array_suffix tests the array flag alone, so the
 * brackets do not depend on the element type.
 */
#include "ZarnIo/prop/type_mismatch.h"

#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/error/raise.h"

namespace Zarn {
namespace {

const char* array_suffix(int code)
{
    return (code & ZARN_DT_ARRAY) != 0 ? "[]" : "";
}

}  // namespace

void raise_type_mismatch(int found_code, int expected_code)
{
    raise_error("Type mismatch: found %s%s, expected %s%s", zarn_dt_get_name(found_code),
                array_suffix(found_code), zarn_dt_get_name(expected_code),
                array_suffix(expected_code));
}

}  // namespace Zarn
