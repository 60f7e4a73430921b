// The main job of ZarnIo as far as it is built: the data-type registry and
// an error report.
#include <cstdio>

#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/ZarnError.h"

namespace {

void print_registry()
{
    static const char* const names[] = {
        "logical", "cplx_logical", "uint8",  "cplx_uint8",  "uint16", "cplx_uint16", "uint32",
        "cplx_uint32", "uint64", "cplx_uint64", "int8",   "cplx_int8",   "int16",  "cplx_int16",
        "int32",   "cplx_int32",   "int64",  "cplx_int64",  "single", "cplx_single", "double",
        "cplx_double", "cell",   "struct",      "char",   "none",
    };
    std::printf("Data types (code, name, element size):\n");
    for (const char* name : names) {
        int code = zarn_dt_from_name(name);
        std::printf("  0x%08x  %-13s %2d\n", static_cast<unsigned>(code), zarn_dt_get_name(code),
                    zarn_dt_get_size(code));
    }
}

void print_warning_report()
{
    std::fflush(stdout);
    // The warning goes to the standard error stream; its report is also the
    // process-wide last error.
    zarn_warn("Calibration file is older than the stack!", "load_calibration", "examples/main.cpp",
              __LINE__);
    std::printf("\nLast report (code %d):\n%s\n", zarn_get_last_error(), zarn_get_last_error_string());
}

}  // namespace

int main()
{
    print_registry();
    print_warning_report();
    return 0;
}
