// The plain-mode numeric kernels: real to real (which also serves complex to
// complex, part by part) and real to complex, for every pair of the ten
// numeric types.
#include "ZarnIo/error/convert_kernels.h"

namespace Zarn {
namespace convert {
namespace {

template <class S, class T>
struct PlainEntry {
    static constexpr PlainFn fn = &plain_kernel<S, T>;
};

template <class S, class T>
struct WidenEntry {
    static constexpr PlainFn fn = &widen_kernel<S, T>;
};

constexpr PairTable<PlainFn> plain_table = make_pair_table<PlainEntry, PlainFn>(numeric_types{});
constexpr PairTable<PlainFn> widen_table = make_pair_table<WidenEntry, PlainFn>(numeric_types{});

}  // namespace

PlainFn plain_kernel_for(int src, int dst) noexcept
{
    return plain_table[src][dst];
}

PlainFn widen_kernel_for(int src, int dst) noexcept
{
    return widen_table[src][dst];
}

}  // namespace convert
}  // namespace Zarn
