// The plane kernels: join a real and an imaginary plane into complex
// elements, and split complex elements into two planes, for every pair of
// the ten numeric types.
#include "ZarnIo/error/convert_kernels.h"

namespace Zarn {
namespace convert {
namespace {

template <class S, class T>
struct JoinEntry {
    static constexpr JoinFn fn = &join_kernel<S, T>;
};

template <class S, class T>
struct SplitEntry {
    static constexpr SplitFn fn = &split_kernel<S, T>;
};

constexpr PairTable<JoinFn> join_table = make_pair_table<JoinEntry, JoinFn>(numeric_types{});
constexpr PairTable<SplitFn> split_table = make_pair_table<SplitEntry, SplitFn>(numeric_types{});

}  // namespace

JoinFn join_kernel_for(int src, int dst) noexcept
{
    return join_table[src][dst];
}

SplitFn split_kernel_for(int src, int dst) noexcept
{
    return split_table[src][dst];
}

}  // namespace convert
}  // namespace Zarn
