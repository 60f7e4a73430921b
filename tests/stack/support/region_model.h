#ifndef TESTS_STACK_SUPPORT_REGION_MODEL_H
#define TESTS_STACK_SUPPORT_REGION_MODEL_H

// The naive model of a region copy, "the source element, converted, or
// zero", and random regions to try it on.

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ZarnIo/ZStackInterface.h"
#include "element_reference.h"

// The values of a stack's samples as T.
template <class T>
std::vector<T> samples_of(const ZStackInterface& stack)
{
    std::vector<T> out(stack.get_number_of_elements());
    if (!out.empty())
        std::memcpy(static_cast<void*>(out.data()), stack.get_data_ptr(), out.size() * sizeof(T));
    return out;
}

// Each result element straight from its definition.
template <class S, class T>
std::vector<T> naive_copy(const ZStackInterface& src, const ZStackRegion& region,
                          const std::vector<unsigned>& sizes)
{
    const std::vector<S> values = samples_of<S>(src);
    const unsigned rank = src.get_rank();
    size_t count = 1;
    for (unsigned s : sizes)
        count *= s;
    std::vector<T> out(count, T{});
    std::vector<unsigned> d(sizes.size(), 0);
    for (size_t n = 0; n < count; ++n) {
        std::vector<long> r(region.start.begin(), region.start.end());
        for (size_t j = 0; j < d.size(); ++j)
            r[region.order[j]] += d[j];
        bool valid = true;
        size_t offset = 0;
        size_t pitch = 1;
        for (unsigned b = 0; b < rank; ++b) {
            const long i = b < r.size() ? r[b] : 0;
            valid = valid && i >= 0 && i < long(src.get_dimension_size(b));
            offset += size_t(i) * pitch;
            pitch *= src.get_dimension_size(b);
        }
        for (size_t a = rank; a < r.size(); ++a)
            valid = valid && r[a] == 0;
        if (valid)
            out[n] = expected_cast<S, T>(values[offset]);
        for (size_t j = 0; j < d.size() && ++d[j] == sizes[j]; ++j)
            d[j] = 0;
    }
    return out;
}

// Extents up to span (and open ends) on shuffled axes, often in the stack's
// own order; axes beyond the stack's rank count as size 1.
inline ZStackRegion random_region(std::mt19937& rng, const std::vector<unsigned>& sizes, int span = 4)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int rank = int(sizes.size());
    const int ns = std::max(0, rank + pick(-1, 1));
    ZStackRegion r;
    for (int k = 0; k < ns; ++k) {
        const int size = k < rank ? int(sizes[k]) : 1;
        const int s = pick(-2, size + 1);
        r.start.push_back(s);
        // Extents reach a little past the axis (zeros), never far past it.
        r.end.push_back(pick(0, 4) == 0 && s <= size ? ZStackRegion::open_end
                                                     : s + pick(0, std::min(span, size + 4)));
    }
    std::vector<unsigned> axes(ns);
    for (int k = 0; k < ns; ++k)
        axes[k] = unsigned(k);
    std::shuffle(axes.begin(), axes.end(), rng);
    axes.resize(pick(0, 3) == 0 ? size_t(pick(0, ns)) : size_t(ns));
    if (pick(0, 1) == 0)
        std::sort(axes.begin(), axes.end());  // often the stack's own order
    r.order = axes;
    return r;
}

inline std::string list(const std::vector<int>& v)
{
    std::string t;
    for (int x : v)
        t += std::to_string(x) + " ";
    return t;
}

inline std::string describe(const std::vector<unsigned>& sizes, const ZStackRegion& r)
{
    return "sizes " + list(std::vector<int>(sizes.begin(), sizes.end())) + "start " + list(r.start) +
           "end " + list(r.end) + "order " + list(std::vector<int>(r.order.begin(), r.order.end()));
}

#endif
