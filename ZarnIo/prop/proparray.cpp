/*
 * Lays multidimensional arrays over one flat vector, with the shape stored beside it. The first
 * dimension varies fastest, so in a 2 by 3 array position (1, 2) is element 1 + 2 * 2 = 5. The
 * call operators find this index through get_idx and index_of; a writable access may first enlarge
 * the array through set_size, which resizes the vector and then stores the shape. Because resize
 * alone leaves the shape behind, get_size compares the two and repairs simple shapes.
 */
#include "ZarnIo/ZProparray.h"
#include "ZarnIo/ZarnLimits.h"

#include <limits>

#include "ZarnIo/ZProp.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/prop/shape_count.h"
#include "ZarnIo/prop/type_lists.h"

namespace Zarn {
namespace prop {

uint64_t shape_count(const std::vector<unsigned>& shape)
{
    if (shape.empty())
        return 0;
    uint64_t n = 1;
    // Zeros are looked for first, since a large product could overflow before a later zero is
    // reached.
    for (unsigned extent : shape) {
        if (extent == 0)
            return 0;
    }
    for (unsigned extent : shape) {
        // An overflowing product becomes the largest 64-bit value, so the limit tests in set_size
        // and index_of see it as too large.
        if (__builtin_mul_overflow(n, uint64_t{extent}, &n))
            return std::numeric_limits<uint64_t>::max();
    }
    return n;
}

}  // namespace prop
}  // namespace Zarn

namespace {

using Zarn::prop::shape_count;

// The first absent value ends the list, and a lone value is taken along a row: 5 becomes {1, 5} as
// a size but {0, 5} as a position. No value, or a lone 0, becomes {0, 0}.
std::vector<unsigned> from_values(unsigned a, unsigned b, unsigned c, unsigned d, bool as_size)
{
    if (a == ZProparrayBase::absent || (a == 0 && b == ZProparrayBase::absent))
        return {0, 0};
    if (b == ZProparrayBase::absent)
        return {as_size ? 1u : 0u, a};
    if (c == ZProparrayBase::absent)
        return {a, b};
    if (d == ZProparrayBase::absent)
        return {a, b, c};
    return {a, b, c, d};
}

}  // namespace

unsigned ZProparrayBase::size(const std::vector<unsigned>& shape)
{
    if (shape.empty())
        return 0;
    unsigned n = 1;
    for (unsigned extent : shape)
        n *= extent;
    return n;
}

std::vector<unsigned> ZProparrayBase::val2size(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return from_values(a, b, c, d, true);
}

std::vector<unsigned> ZProparrayBase::val2pos(unsigned i, unsigned j, unsigned k, unsigned l)
{
    return from_values(i, j, k, l, false);
}

std::vector<unsigned> ZProparrayBase::ptr2size(unsigned n, const unsigned* values)
{
    return n == 0 ? std::vector<unsigned>() : std::vector<unsigned>(values, values + n);
}

std::vector<unsigned> ZProparrayBase::ptr2pos(unsigned n, const unsigned* values)
{
    return ptr2size(n, values);
}

std::vector<unsigned> ZProparrayBase::get_size(bool repair) const
{
    const unsigned count = get_count();
    // No stored shape means a row of all elements, or {0, 0} when there are none.
    if (shape_.empty())
        return val2size(count);
    if (!repair || shape_count(shape_) == count)
        return shape_;
    // A row follows the element count: a stored {1, 3} with 5 elements is reported as {1, 5}.
    // Other shapes of two or more dimensions leave the answer open and throw below.
    const bool row_like = shape_.size() == 2 && (shape_[0] == 1 || (shape_[0] == 0 && shape_[1] == 0));
    if (row_like)
        return val2size(count);
    if (shape_.size() == 1)
        return {count};
    Zarn::raise_error("Invalid size vector in property array!");
}

unsigned ZProparrayBase::get_rank() const
{
    return static_cast<unsigned>(get_size(true).size());
}

void ZProparrayBase::set_size(const std::vector<unsigned>& shape, set_mode mode)
{
    const uint64_t n = shape_count(shape);
    if (n > ZARN_MAX_COUNT)
        Zarn::raise_error("Invalid size set!");
    const unsigned count = static_cast<unsigned>(n);
    if (mode == new_data) {
        resize(count, true);
        shape_ = shape;
        return;
    }
    // These cases touch no element; shape_only may therefore store a shape that does not match the
    // count, which get_size deals with later.
    if (shape.empty() || count == get_count() || mode == shape_only) {
        shape_ = shape;
        return;
    }
    if (mode == keep_count)
        Zarn::raise_error("Invalid size set!");
    get_size(true);  // an unrepairable stored shape fails before any change
    std::vector<unsigned> copy(shape);  // the shape may be our own
    resize(count, false);
    shape_.swap(copy);
}

void ZProparrayBase::set_size(unsigned a, unsigned b, unsigned c, unsigned d, set_mode mode)
{
    set_size(val2size(a, b, c, d), mode);
}

// Computes the flat index of pos and, when an extent has to grow, hands the enlarged shape back in
// grown without changing the array. grown must not be null if grow is true.
unsigned ZProparrayBase::index_of(const std::vector<unsigned>& pos, bool grow,
                                  std::vector<unsigned>* grown) const
{
    const bool empty_for_growth = shape_count(shape_) == 0;
    std::vector<unsigned> dims = get_size(true);
    const size_t rank = dims.size();
    const size_t m = pos.size();
    if (m > rank) {
        if (!grow)
            Zarn::raise_error("Input rank '%d' too high (> '%d')!", int(m), int(rank));
        dims.resize(m, 1u);
    }
    if (m < rank)
        Zarn::raise_error("Input rank '%d' too low (< '%d')!", int(m), int(rank));

    // Grow (or fail) dimension by dimension; extents and the new count are
    // computed in 64 bits so that nothing wraps into a smaller array.
    bool changed = false;
    size_t last_grown = 0;
    unsigned old_extent = 0;
    for (size_t k = 0; k < m; ++k) {
        if (pos[k] < dims[k])
            continue;
        // Growing the last dimension leaves stored elements at their indices; growing an earlier
        // one would change the strides, so the stored shape must hold nothing. From {0, 0},
        // position (2, 3) gives {3, 4} and index 2 + 3 * 3 = 11.
        const bool may_grow = grow && (empty_for_growth || k + 1 == rank);
        if (!may_grow || pos[k] == ZARN_MAX_COUNT)
            Zarn::raise_error("Index %d out of bounds! (%u >= %u)!", int(k), pos[k], dims[k]);
        last_grown = k;
        old_extent = dims[k];
        dims[k] = pos[k] + 1;
        changed = true;
    }
    if (changed && shape_count(dims) > ZARN_MAX_COUNT)
        Zarn::raise_error("Index %d out of bounds! (%u >= %u)!", int(last_grown), pos[last_grown],
                          old_extent);

    uint64_t index = 0;
    uint64_t stride = 1;
    for (size_t k = 0; k < m; ++k) {
        index += pos[k] * stride;
        stride *= dims[k];
    }
    // Without grow, an index out of range has already thrown, so a null grown is not used here.
    if (changed)
        grown->swap(dims);
    return static_cast<unsigned>(index);
}

unsigned ZProparrayBase::get_idx(const std::vector<unsigned>& pos, bool grow)
{
    std::vector<unsigned> grown;
    const unsigned index = index_of(pos, grow, &grown);
    // The index was computed with the grown extents, so it is valid once set_size has applied
    // them.
    if (!grown.empty())
        set_size(grown, keep_data);
    return index;
}

unsigned ZProparrayBase::get_idx(const std::vector<unsigned>& pos) const
{
    return index_of(pos, false, nullptr);
}

unsigned ZProparrayBase::get_idx(unsigned i, unsigned j, unsigned k, unsigned l, bool grow)
{
    return get_idx(val2pos(i, j, k, l), grow);
}

unsigned ZProparrayBase::get_idx(unsigned i, unsigned j, unsigned k, unsigned l) const
{
    return get_idx(val2pos(i, j, k, l));
}

std::vector<unsigned> ZProparrayBase::get_pos(unsigned idx) const
{
    if (shape_.empty())
        return val2pos(idx);
    std::vector<unsigned> pos(shape_.size());
    for (size_t k = 0; k + 1 < shape_.size(); ++k) {
        // A zero extent holds no element: no position exists, so the index
        // passes on unreduced rather than dividing by zero.
        if (shape_[k] == 0)
            continue;
        // Undoes the index formula: with {2, 3}, index 5 gives 5 % 2 = 1 and carries 5 / 2 = 2
        // into the last dimension.
        pos[k] = idx % shape_[k];
        idx /= shape_[k];
    }
    pos.back() = idx;
    return pos;
}

template <class T>
ZProparray<T>::ZProparray(unsigned a, unsigned b, unsigned c, unsigned d)
{
    set_size(val2size(a, b, c, d), new_data);
}

template <class T>
unsigned ZProparray<T>::get_count() const
{
    // Qualified because the base class has a size of its own that multiplies a shape.
    return static_cast<unsigned>(std::vector<T>::size());
}

// Changes only the elements; the stored shape is left to the caller.
template <class T>
void ZProparray<T>::resize(unsigned count, bool reset)
{
    std::vector<T>& elements = *this;
    if (reset) {
        // Build first, so that a failed allocation leaves the elements.
        std::vector<T> fresh(count);
        elements.swap(fresh);
        return;
    }
    // Exactly count, no spare capacity. Cells move by exchanging holders, so
    // locked cells stay locked.
    if constexpr (std::is_same<T, ZProp>::value)
        zarn_prop_reserve(elements, count);
    else if (count > elements.capacity())
        elements.reserve(count);
    elements.resize(count);
}

template <class T>
typename ZProparray<T>::const_reference ZProparray<T>::operator()(const std::vector<unsigned>& pos) const
{
    return this->at(get_idx(pos));
}

// Returns the vector's own reference type, because std::vector<bool> hands out a proxy instead of
// a bool reference.
template <class T>
typename ZProparray<T>::reference ZProparray<T>::operator()(const std::vector<unsigned>& pos, bool grow)
{
    return this->at(get_idx(pos, grow));
}

template <class T>
typename ZProparray<T>::reference ZProparray<T>::operator()(unsigned i, unsigned j, unsigned k, unsigned l)
{
    // Growth is always on here, so an index past the last dimension enlarges the array, while the
    // const form below throws.
    return this->at(get_idx(val2pos(i, j, k, l), true));
}

template <class T>
typename ZProparray<T>::const_reference ZProparray<T>::operator()(unsigned i, unsigned j, unsigned k,
                                                                  unsigned l) const
{
    return this->at(get_idx(val2pos(i, j, k, l)));
}

#define ZARN_PROPARRAY(T, ...) template class ZProparray<T>;
ZARN_PROP_HELD_ELEMENTS(ZARN_PROPARRAY)
// Array types that only name codes (no holder holds them).
ZARN_PROPARRAY(_s_zarn_RGB)
ZARN_PROPARRAY(std::complex<bool>)
