// Arbitrary text as a data-type name: a registered code or 0, and a name
// lookup of any code, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ZarnIo/ZarnDataTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string name(reinterpret_cast<const char*>(data), size);
    int code = zarn_dt_from_name(name.c_str());
    if (code != 0 && std::strcmp(zarn_dt_get_name(code), name.c_str()) != 0)
        std::abort();
    int raw = 0;
    if (size > 0)
        std::memcpy(&raw, data, size < sizeof raw ? size : sizeof raw);
    zarn_dt_get_name(raw);
    zarn_dt_get_size(raw);
    zarn_dt_get_type(raw);
    return 0;
}
