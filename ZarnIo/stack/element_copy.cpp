// Runs of elements converted in one call (one kernel per pair of the twenty
// element types), and the copy loops built on them.
#include "ZarnIo/stack/element_runs.h"

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <cstring>
#include <type_traits>

#include "ZarnIo/error/element_types.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/stack/element_cast.h"
#include "ZarnIo/stack/element_copy.h"
#include "ZarnIo/stack/iterator_base.h"
#include "ZarnIo/stack/typed_iterators.h"

namespace Zarn {
namespace stack {
namespace {

template <class S, class T>
void convert_run(const unsigned char* src, std::ptrdiff_t src_stride, unsigned char* dst,
                 std::ptrdiff_t dst_stride, std::size_t n)
{
    if (src_stride == std::ptrdiff_t(sizeof(S)) && dst_stride == std::ptrdiff_t(sizeof(T))) {
        // Contiguous on both sides: a loop the compiler can vectorise.
        if constexpr (std::is_same<S, T>::value) {
            std::memmove(dst, src, n * sizeof(T));
        } else {
            for (std::size_t i = 0; i < n; ++i)
                store_element(dst + i * sizeof(T),
                              element_cast<S, T>(load_element<S>(src + i * sizeof(S))));
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i, src += src_stride, dst += dst_stride)
        store_element(dst, element_cast<S, T>(load_element<S>(src)));
}

}  // namespace

template <class T>
run_fn run_kernel_into(int src_code)
{
    run_fn fn = nullptr;
    visit_code(numeric_element_types{}, src_code, [&fn](auto tag) {
        fn = &convert_run<typename decltype(tag)::type, T>;
    });
    if (fn == nullptr)
        raise_error("Invalid type!");
    return fn;
}

#define ZARN_INSTANTIATE_(T, ...) template run_fn run_kernel_into<T>(int);
ZARN_DT_NUMERIC_TYPES(ZARN_INSTANTIATE_)
#undef ZARN_INSTANTIATE_

// The region-to-buffer read loops, one instance per destination type.

template <class T>
void read_elements(T* dst, ZStackInterface::iterator_base* src)
{
    if (src->at_end())
        return;
    const run_fn run = run_kernel_into<T>(src->element_code());
    auto* out = reinterpret_cast<unsigned char*>(dst);
    while (!src->at_end()) {
        const std::size_t n = src->run_length();
        run(src->element(), src->run_stride(), out, std::ptrdiff_t(sizeof(T)), n);
        out += n * sizeof(T);
        src->advance(n);
    }
}

#define ZARN_INSTANTIATE_(T, ...) \
    template void read_elements<T>(T*, ZStackInterface::iterator_base*);
ZARN_DT_NUMERIC_TYPES(ZARN_INSTANTIATE_)
#undef ZARN_INSTANTIATE_

// The region-to-region copy loops, one instance per destination type.

namespace {

// The side of a tile, in elements: the lines a tile touches on both sides
// (32 x 32 elements of up to 16 bytes each way) stay in the first-level
// cache while the tile is copied.
constexpr unsigned tile = 32;

// The axis along which a walk's elements lie closest together (of those with
// more than one element), or rank when there is none.
unsigned fastest_axis(const ZStackInterface::iterator_base& walk)
{
    unsigned best = walk.rank();
    for (unsigned i = 0; i < walk.rank(); ++i) {
        if (walk.extent(i) > 1 &&
            (best == walk.rank() || std::abs(walk.stride(i)) < std::abs(walk.stride(best))))
            best = i;
    }
    return best;
}

// A copy whose two walks have the same shape but lie fastest along
// different axes (a copy that changes the axis order) goes through the
// elements tile by tile over those two axes: walking one side's fast axis
// alone would touch a new cache line of the other side at every element.
// The plan is made before anything is written, so that a failure to make it
// leaves the destination as it was.
struct TilePlan {
    bool usable = false;
    unsigned p = 0;  // the source's fast axis
    unsigned q = 0;  // the destination's fast axis
    std::vector<unsigned> outer;    // the other axes, walked as an odometer
    std::vector<unsigned> counter;  // the odometer's position
};

TilePlan plan_tiles(const ZStackInterface::iterator_base& src, const ZStackInterface::iterator_base& dst)
{
    TilePlan plan;
    const unsigned rank = src.rank();
    if (!src.at_start() || !dst.at_start() || dst.rank() != rank)
        return plan;
    for (unsigned i = 0; i < rank; ++i)
        if (src.extent(i) != dst.extent(i))
            return plan;
    // Within a tile the runs go along the destination's fast axis q, one
    // run per step along the source's fast axis p: the writes stay
    // sequential, and the source lines a tile reads are all used up before
    // the next tile.
    plan.p = fastest_axis(src);
    plan.q = fastest_axis(dst);
    if (plan.p == rank || plan.q == rank || plan.p == plan.q)
        return plan;
    for (unsigned i = 0; i < rank; ++i)
        if (i != plan.p && i != plan.q)
            plan.outer.push_back(i);
    plan.counter.assign(plan.outer.size(), 0);
    plan.usable = true;
    return plan;
}

// Every destination element gets the source element the paired walks give
// it, so the result is the walk's. Allocates nothing.
void copy_in_tiles(ZStackInterface::iterator_base& src, ZStackInterface::iterator_base& dst, run_fn run,
                   TilePlan& plan)
{
    const unsigned p = plan.p;
    const unsigned q = plan.q;
    const std::vector<unsigned>& outer = plan.outer;
    std::vector<unsigned>& counter = plan.counter;
    const unsigned char* src_base = src.element();
    unsigned char* dst_base = dst.element();
    const unsigned np = src.extent(p), nq = src.extent(q);
    for (;;) {
        for (unsigned bp = 0; bp < np; bp += tile) {
            const unsigned ep = std::min(np, bp + tile);
            for (unsigned bq = 0; bq < nq; bq += tile) {
                const std::size_t n = std::min(nq - bq, tile);
                for (unsigned ip = bp; ip < ep; ++ip)
                    run(src_base + std::ptrdiff_t(ip) * src.stride(p) + std::ptrdiff_t(bq) * src.stride(q),
                        src.stride(q),
                        dst_base + std::ptrdiff_t(ip) * dst.stride(p) + std::ptrdiff_t(bq) * dst.stride(q),
                        dst.stride(q), n);
            }
        }
        std::size_t k = 0;
        for (; k < outer.size(); ++k) {
            const unsigned a = outer[k];
            src_base += src.stride(a);
            dst_base += dst.stride(a);
            if (++counter[k] < src.extent(a))
                break;
            src_base -= std::ptrdiff_t(counter[k]) * src.stride(a);
            dst_base -= std::ptrdiff_t(counter[k]) * dst.stride(a);
            counter[k] = 0;
        }
        if (k == outer.size())
            break;
    }
    src.finish();
    dst.finish();
}

}  // namespace

template <class T>
void copy_elements(ZStackInterface* dst, const ZStackRegion& dst_region,
                   ZStackInterface::iterator_base* src, bool zero_first)
{
    ZStackInterface::iterator<T> out(dst, dst_region);
    // What can fail is done before the first write.
    TilePlan tiles = plan_tiles(*src, out);
    const run_fn run = src->at_end() ? nullptr : run_kernel_into<T>(src->element_code());
    if (zero_first) {
        if (unsigned char* p = dst->get_data_ptr())
            std::memset(p, 0, dst->get_size(0));
    }
    if (src->at_end())
        return;
    if (tiles.usable) {
        copy_in_tiles(*src, out, run, tiles);
        return;
    }
    // Both walks move along their axis 0 in runs; each step converts the
    // longer common run in one call.
    while (!src->at_end() && !out.at_end()) {
        const std::size_t n = std::min(src->run_length(), out.run_length());
        run(src->element(), src->run_stride(), out.element(), out.run_stride(), n);
        src->advance(n);
        out.advance(n);
    }
}

#define ZARN_INSTANTIATE_(T, ...)                                                        \
    template void copy_elements<T>(ZStackInterface*, const ZStackRegion&,          \
                                   ZStackInterface::iterator_base*, bool);
ZARN_DT_NUMERIC_TYPES(ZARN_INSTANTIATE_)
#undef ZARN_INSTANTIATE_

}  // namespace stack
}  // namespace Zarn
