// The numeric kernels of zarn_dt_convert, instantiated here and only here
// for every pair of the ten numeric types: plain real to real (which also
// serves complex to complex, part by part), real to complex, join and split.
#include "ZarnIo/error/convert_kernels.h"

namespace Zarn {
namespace convert {

PlainFn plain_kernel_for(int src, int dst) noexcept
{
    return kernel_for<dt_convert_kernel, PlainFn>(src, dst);
}

PlainFn widen_kernel_for(int src, int dst) noexcept
{
    return kernel_for<dt_convert_widen_kernel, PlainFn>(src, dst);
}

JoinFn join_kernel_for(int src, int dst) noexcept
{
    return kernel_for<dt_convert_join_kernel, JoinFn>(src, dst);
}

SplitFn split_kernel_for(int src, int dst) noexcept
{
    return kernel_for<dt_convert_split_kernel, SplitFn>(src, dst);
}

}  // namespace convert
}  // namespace Zarn
