#ifndef ZARNIO_ZPROPARRAY_H
#define ZARNIO_ZPROPARRAY_H

#include <cstdint>
#include <vector>

#include "ZarnIo/ZPropTypes.h"
#include "ZarnIo/ZarnExport.h"

// The shape of an N-dimensional property array and all shape arithmetic.
// Arrays follow matrix-language conventions: a shape built from scalar
// extents has at least two dimensions, one extent n is a 1 x n row vector,
// an empty array is 0 x 0, and the first index varies fastest in storage.
//
// In the scalar forms 0xFFFFFFFF (absent) marks an extent or index that is
// not given; values after the first absent one are ignored.
//
// Every check throws ZarnError with one of these messages:
//   "Invalid size vector in property array!"  the stored shape cannot be
//        reconciled with the element count (get_size(true) and all users);
//   "Invalid size set!"  set_size keep_count with another product, or any
//        shape whose product exceeds 0xFFFFFFFF elements;
//   "Input rank '%d' too high (> '%d')!" / "Input rank '%d' too low (< '%d')!"
//   "Index %d out of bounds! (%d >= %d)!"  (dimension, index, extent), also
//        when growing would need an extent or a count past 32 bits.
// A failed operation leaves the array unchanged.
//
// Thread safety: a value; const members may run on several threads at once,
// the others need exclusive access. An array held by a property follows
// ZProp's rule.
class ZARN_API ZProparrayBase {
public:
    static constexpr unsigned absent = 0xFFFFFFFFu;

    enum set_mode {
        shape_only = 0,  // store the shape, leave the elements
        keep_count = 1,  // the product must equal the count
        keep_data = 2,   // resize, keeping the first elements
        new_data = 3     // re-create all elements value-initialised
    };

    // Flag bits that travel with the array (copied, never interpreted here).
    uint64_t userbits = 0;

    virtual unsigned get_count() const = 0;
    // reset false: keep the first elements, value-initialise added ones, no
    // spare capacity. reset true: count value-initialised elements.
    virtual void resize(unsigned count, bool reset) = 0;

    // The product of the extents in 32-bit arithmetic (wraps); 0 for an
    // empty shape. Checks against the element count never use it.
    static unsigned size(const std::vector<unsigned>& shape);
    static std::vector<unsigned> val2size(unsigned a, unsigned b = absent, unsigned c = absent,
                                          unsigned d = absent);
    static std::vector<unsigned> val2pos(unsigned i, unsigned j = absent, unsigned k = absent,
                                         unsigned l = absent);
    static std::vector<unsigned> ptr2size(unsigned n, const unsigned* values);
    static std::vector<unsigned> ptr2pos(unsigned n, const unsigned* values);

    // The shape. Without a stored shape: {1, count} ({0, 0} for none).
    // repair false: the stored shape as it is. repair true: the stored shape
    // when its product is the count; else {1, count} for a stored {0, 0} or
    // {1, x}, {count} for a rank-1 shape, and an error otherwise.
    std::vector<unsigned> get_size(bool repair) const;
    unsigned get_rank() const;
    void set_size(const std::vector<unsigned>& shape, set_mode mode);
    void set_size(unsigned a, unsigned b, unsigned c, unsigned d, set_mode mode);

    // The linear index of a position. With grow, an index past the end of
    // the last dimension (or of any dimension of an empty array) enlarges
    // the array, keeping every element at its position.
    unsigned get_idx(const std::vector<unsigned>& pos, bool grow);
    unsigned get_idx(const std::vector<unsigned>& pos) const;
    unsigned get_idx(unsigned i, unsigned j, unsigned k, unsigned l, bool grow);
    unsigned get_idx(unsigned i, unsigned j = absent, unsigned k = absent, unsigned l = absent) const;

    // The position of a linear index in the stored shape; the last component
    // is not reduced, so an index past the count shows there. A zero extent
    // before the last dimension gives the component 0 and passes the index
    // on unreduced.
    std::vector<unsigned> get_pos(unsigned idx) const;

protected:
    ZProparrayBase() = default;
    ZProparrayBase(const ZProparrayBase&) = default;
    ZProparrayBase& operator=(const ZProparrayBase&) = default;
    // Moves never throw, so holders of arrays can be swapped safely.
    ZProparrayBase(ZProparrayBase&&) noexcept = default;
    ZProparrayBase& operator=(ZProparrayBase&&) noexcept = default;
    // Arrays are owned by value and never deleted through this base.
    ~ZProparrayBase() = default;

private:
    unsigned index_of(const std::vector<unsigned>& pos, bool grow, std::vector<unsigned>* grown) const;

    std::vector<unsigned> shape_;
};

// An N-dimensional array of T: the shape in the base, the elements in the
// vector (linear-index order). Instantiated in the library for the 24 element
// types a property can hold (and, without storage users, for the RGB triple
// and complex bool, whose array types only name codes).
//
// Thread safety: a value; const members may run on several threads at once,
// the others need exclusive access. An array held by a property follows
// ZProp's rule.
template <class T>
class ZARN_API ZProparray : public ZProparrayBase, public std::vector<T> {
public:
    using std::vector<T>::size;
    using ZProparrayBase::size;
    using reference = typename std::vector<T>::reference;
    using const_reference = typename std::vector<T>::const_reference;

    ZProparray() = default;
    // a x b x c x d value-initialised elements (absent extents as above).
    explicit ZProparray(unsigned a, unsigned b = absent, unsigned c = absent, unsigned d = absent);

    unsigned get_count() const override;
    void resize(unsigned count, bool reset) override;

    // Element access; std::out_of_range when the index is not below the
    // count. The non-const index form always grows the array as needed.
    const_reference operator()(const std::vector<unsigned>& pos) const;
    reference operator()(const std::vector<unsigned>& pos, bool grow);
    reference operator()(unsigned i, unsigned j = absent, unsigned k = absent, unsigned l = absent);
    const_reference operator()(unsigned i, unsigned j = absent, unsigned k = absent,
                               unsigned l = absent) const;
};

#define ZARN_PROPARRAY_EXTERN(T, ...) extern template class ZProparray<T>;
ZARN_DT_NUMERIC_TYPES(ZARN_PROPARRAY_EXTERN)
#undef ZARN_PROPARRAY_EXTERN
extern template class ZProparray<bool>;
extern template class ZProparray<_s_zarn_RGB>;
extern template class ZProparray<std::complex<bool>>;

#endif
