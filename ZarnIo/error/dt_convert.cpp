// zarn_dt_convert: resolves the pair of codes and the mode once, then runs
// the one kernel for it.
#include "ZarnIo/ZarnConvert.h"

#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/error/convert_dispatch.h"
#include "ZarnIo/error/convert_kernels.h"

namespace Zarn {
namespace convert {
namespace {

// A numeric code split into its position in the type list (-1 when it is
// not one of the ten numeric codes, with or without the complex flag) and
// the complex flag.
struct Operand {
    int index;
    bool complex;
};

Operand classify(int code) noexcept
{
    const bool complex = (code & ZARN_DT_COMPLEX) != 0;
    return {numeric_index(code & ~ZARN_DT_COMPLEX), complex};
}

int run_plain(int src_type, int dst_type, const void* src, void* dst, uint32_t count) noexcept
{
    const Operand s = classify(src_type);
    const Operand d = classify(dst_type);
    PlainFn kernel = nullptr;
    size_t n = count;
    if (s.index >= 0 && d.index >= 0) {
        if (s.complex && !d.complex)
            return -1;  // only the split mode takes complex elements apart
        if (s.complex) {
            kernel = plain_kernel_for(s.index, d.index);
            n *= 2;  // part by part
        } else {
            kernel = d.complex ? widen_kernel_for(s.index, d.index)
                               : plain_kernel_for(s.index, d.index);
        }
    } else {
        kernel = rgb_kernel_for(src_type, dst_type);
    }
    if (!kernel)
        return -1;
    if (n)
        kernel(src, dst, n);
    return 0;
}

int run_join(int src_type, int dst_type, const void* re, const void* im, void* dst,
             uint32_t count) noexcept
{
    const Operand s = classify(src_type);
    const Operand d = classify(dst_type);
    if (s.index < 0 || s.complex || d.index < 0 || !d.complex)
        return -1;
    if (count)
        join_kernel_for(s.index, d.index)(re, im, dst, count);
    return 0;
}

int run_split(int src_type, int dst_type, const void* src, void* re, void* im,
              uint32_t count) noexcept
{
    const Operand s = classify(src_type);
    const Operand d = classify(dst_type);
    if (s.index < 0 || !s.complex || d.index < 0 || d.complex)
        return -1;
    if (count)
        split_kernel_for(s.index, d.index)(src, re, im, count);
    return 0;
}

}  // namespace

}  // namespace convert
}  // namespace Zarn

int zarn_dt_convert(int src_type, int dst_type, const void* src, void* dst, uint32_t count,
                    const void* src_imag, void* dst_imag)
{
    using namespace Zarn::convert;
    if (src_imag && dst_imag)
        return -1;
    if (src_imag)
        return run_join(src_type, dst_type, src, src_imag, dst, count);
    if (dst_imag)
        return run_split(src_type, dst_type, src, dst, dst_imag, count);
    return run_plain(src_type, dst_type, src, dst, count);
}

// The numeric kernels of zarn_dt_convert, instantiated here and only here
// for every pair of the ten numeric types: plain real to real (which also
// serves complex to complex, part by part), real to complex, join and split.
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
