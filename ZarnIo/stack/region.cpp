// Regions (whole-stack regions, emptiness, pixel counts, validation against
// a description), physical regions and stack positions.
#include "ZarnIo/ZStackInterface.h"

#include <cstdint>
#include <limits>

#include "ZarnIo/ZStackRegion.h"
#include "ZarnIo/error/raise.h"

void ZStackRegion::create(std::vector<unsigned> sizes, int code)
{
    const size_t n = sizes.size();
    start.assign(n, 0);
    end.assign(sizes.begin(), sizes.end());
    order.resize(n);
    for (size_t k = 0; k < n; ++k)
        order[k] = static_cast<unsigned>(k);
    type = code;
}

void ZStackRegion::create(const ZStackInfoInterface* info, int code)
{
    if (code == 0)
        code = info->get_dt();
    create(info->get_sizes(), code);
}

bool ZStackRegion::is_empty() const
{
    const size_t n = start.size() < end.size() ? start.size() : end.size();
    for (size_t k = 0; k < n; ++k)
        if (start[k] >= end[k])
            return true;
    return false;
}

uint64_t ZStackRegion::get_num_pixels() const
{
    if (start.size() != end.size())
        Zarn::raise_error("Called on invalid region!");
    bool empty = false;
    for (size_t k = 0; k < start.size(); ++k) {
        if (start[k] > end[k])
            Zarn::raise_error("Invalid region!");
        empty = empty || start[k] == end[k];
    }
    if (empty)
        return 0;  // however large the other axes
    // Up to five differences of almost 2^32 each: the product is checked, a
    // count that wrapped would size buffers and loops wrongly.
    uint64_t pixels = 1;
    for (size_t k = 0; k < start.size(); ++k) {
        if (__builtin_mul_overflow(pixels, static_cast<uint64_t>(int64_t(end[k]) - int64_t(start[k])), &pixels))
            Zarn::raise_error("Region too large!");
    }
    return pixels;
}

// ZStackPhysicalRegion: zero box with the identity matrix.
ZStackPhysicalRegion::ZStackPhysicalRegion(unsigned rank)
    : start(rank, 0.0), end(rank, 0.0), matrix(rank, rank)
{
    for (unsigned i = 0; i < rank; ++i)
        matrix(i, i) = 1.0;
}

// ZStackPosition: the place of a stack among global axes.
ZStackPosition::ZStackPosition()
{
    axes.set_size(std::vector<unsigned>{0}, ZProparrayBase::keep_count);
    offset.set_size(std::vector<unsigned>{0}, ZProparrayBase::keep_count);
    projection.set_size(std::vector<unsigned>{0, 0}, ZProparrayBase::keep_count);
}

void ZStackPosition::create(const std::vector<unsigned>& sizes, unsigned n)
{
    const unsigned rank = static_cast<unsigned>(sizes.size());
    if (n == 0)
        n = rank;
    if (rank > n)
        Zarn::raise_error("Rank cannot be larger than the number of global axes!");
    axes.set_size(std::vector<unsigned>{n}, ZProparrayBase::new_data);
    offset.set_size(std::vector<unsigned>{n}, ZProparrayBase::new_data);
    projection.set_size(std::vector<unsigned>{n, rank}, ZProparrayBase::new_data);
    for (unsigned i = 0; i < rank; ++i)
        projection(i, i) = 1.0;
}

void ZStackPosition::create(const ZStackInfoInterface* info, unsigned n)
{
    create(info->get_sizes(), n);
    const std::vector<std::string>& labels = info->get_labels();
    const unsigned rank = info->get_rank();
    for (unsigned k = 0; k < rank && k < labels.size(); ++k)
        axes[k].from(labels[k], ZPropstring::system_codepage);
}

bool ZStackPosition::is_valid_for(const ZStackInfoInterface* info) const
{
    const std::vector<unsigned> names = axes.get_size(true);
    const std::vector<unsigned> offsets = offset.get_size(true);
    const std::vector<unsigned> shape = projection.get_size(true);
    return names.size() == 1 && offsets.size() == 1 && offsets[0] == names[0] &&
           shape.size() == 2 && shape[0] == names[0] && shape[1] == info->get_rank();
}

// ZStackRegion::validate: how a region meets a stack description.
//
// All index arithmetic runs in 64 bits; a computed start, end or extent that
// does not fit the region's 32-bit fields refuses the region instead of
// wrapping into a different box.
namespace {

[[noreturn]] void invalid_region()
{
    Zarn::raise_error("Called on invalid region!");
}

int to_field(int64_t v)
{
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        invalid_region();
    return static_cast<int>(v);
}

unsigned to_extent(int64_t v)
{
    if (v < 0 || v > int64_t(std::numeric_limits<unsigned>::max()))
        invalid_region();
    return static_cast<unsigned>(v);
}

constexpr long not_fed = -1;

}  // namespace

std::vector<unsigned> ZStackRegion::validate(const ZStackInfoInterface* info, bool& inside,
                                             ZStackRegion& source,
                                             ZStackRegion& destination) const
{
    const unsigned rank = info->get_rank();
    const size_t ns = start.size();
    const size_t na = order.size();
    std::vector<unsigned> result(na, 0);
    inside = true;
    source.create(info, 0);
    destination.create(std::vector<unsigned>(na, 0), 0);

    if (end.size() != ns)
        invalid_region();

    // Effective ends: an open end reaches to the end of a stack axis, or one
    // past the start on an axis beyond the stack.
    std::vector<int64_t> e(ns);
    for (size_t k = 0; k < ns; ++k) {
        if (end[k] == open_end)
            e[k] = k < rank ? int64_t(info->get_dimension_size(unsigned(k))) : int64_t(start[k]) + 1;
        else
            e[k] = end[k];
        if (e[k] < start[k])
            invalid_region();
    }

    // Which result axis each region axis feeds.
    std::vector<long> fed(ns, not_fed);
    for (size_t j = 0; j < na; ++j) {
        const unsigned a = order[j];
        if (a >= ns || fed[a] != not_fed)
            Zarn::raise_error_code(-15, "Invalid permutation!");
        fed[a] = long(j);
        if (a >= rank) {
            // A further axis on which the stack is one element wide: its
            // index 0 lands at -start, when the region covers it at all.
            inside = false;
            const int64_t s = start[a];
            const bool covers_zero = s <= 0 && e[a] > 0;
            destination.start[j] = covers_zero ? to_field(-s) : 0;
            destination.end[j] = covers_zero ? to_field(1 - s) : 0;
            result[j] = to_extent(e[a] - s);
        }
    }

    std::vector<bool> filled(na, false);
    std::vector<bool> kept(rank, false);
    size_t c = 0;
    for (unsigned b = 0; b < rank; ++b) {
        const int64_t size = info->get_dimension_size(b);
        if (b < ns && fed[b] != not_fed) {
            const size_t j = size_t(fed[b]);
            const int64_t s = start[b];
            result[j] = to_extent(e[b] - s);
            if (s < 0) {
                inside = false;
                destination.start[j] = to_field(-s);
                source.start[b] = 0;
            } else {
                destination.start[j] = 0;
                source.start[b] = int(s);
            }
            if (e[b] > size) {
                inside = false;
                source.end[b] = to_field(size);
            } else {
                source.end[b] = to_field(e[b] > 0 ? e[b] : 0);
            }
            destination.end[j] =
                to_field(int64_t(source.end[b]) - source.start[b] + destination.start[j]);
            destination.order[c] = unsigned(j);
            source.order[c] = b;
            filled[j] = true;
            kept[b] = true;
            ++c;
        } else {
            // Held at its start; a stack axis beyond the region's lists at 0.
            const int64_t s = b < ns ? start[b] : 0;
            const bool in = s >= 0 && s < size;
            source.start[b] = in ? int(s) : 0;
            source.end[b] = in ? to_field(s + 1) : 0;
        }
    }

    // A region axis beyond the stack that the order leaves out is held at
    // its start; the stack has only index 0 there, so any other start
    // selects nothing: the source becomes an empty box (on a further axis
    // when the stack has none), and the region reaches outside.
    for (size_t a = rank; a < ns; ++a) {
        if (fed[a] == not_fed && start[a] != 0) {
            inside = false;
            if (rank == 0) {
                source.start.assign(1, 0);
                source.end.assign(1, 0);
            } else {
                source.start[0] = source.end[0] = 0;
            }
        }
    }

    // Complete both orders to permutations with the unused axes, ascending.
    size_t cs = c;
    for (unsigned b = 0; b < rank; ++b)
        if (!kept[b])
            source.order[cs++] = b;
    size_t cd = c;
    for (size_t j = 0; j < na; ++j)
        if (!filled[j])
            destination.order[cd++] = unsigned(j);
    return result;
}

std::vector<unsigned> ZStackRegion::validate(const ZStackInfoInterface* info, bool& inside) const
{
    ZStackRegion source;
    ZStackRegion destination;
    return validate(info, inside, source, destination);
}
