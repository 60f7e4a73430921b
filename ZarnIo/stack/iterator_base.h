#ifndef ZARNIO_STACK_ITERATOR_BASE_H
#define ZARNIO_STACK_ITERATOR_BASE_H

// The region walker over a stack's dense sample buffer: an odometer with
// region axis 0 fastest that moves a byte pointer by precomputed strides.
// Knows the element type only by its code and size; the typed iterators add
// reading and writing with conversion.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ZarnIo/ZStackInterface.h"
#include "ZarnIo/error/element_types.h"

class ZStackInterface::iterator_base {
public:
    iterator_base(const iterator_base&) = delete;
    iterator_base& operator=(const iterator_base&) = delete;
    virtual ~iterator_base();

    // Store a value into the current element, converted to its type
    // (slots 0-19), and read the current element converted into a variable
    // (slots 20-39). Call only while not at_end.
#define ZARN_ITERATOR_SET_(U, ...)                       \
    virtual void set(const U& value) = 0;           \
    virtual void set(const std::complex<U>& value) = 0;
#define ZARN_ITERATOR_GET_(U, ...)             \
    virtual void get(U& out) const = 0; \
    virtual void get(std::complex<U>& out) const = 0;
    ZARN_DT_REAL_TYPES(ZARN_ITERATOR_SET_)
    ZARN_DT_REAL_TYPES(ZARN_ITERATOR_GET_)
#undef ZARN_ITERATOR_SET_
#undef ZARN_ITERATOR_GET_

    // The next element of the region, region axis 0 fastest. Passing the
    // last element sets the end flag for good and moves nothing.
    void operator++()
    {
        for (unsigned i = 0; i < rank_; ++i) {
            axis& ax = axes_[i];
            if (++ax.counter < ax.extent) {
                element_ += ax.stride;
                return;
            }
            if (i + 1 == rank_) {
                end_ = true;
                return;
            }
            element_ -= std::ptrdiff_t(ax.extent - 1) * ax.stride;
            ax.counter = 0;
        }
        end_ = true;  // a region without axes has one element
    }

    bool at_end() const { return end_; }

    // The data-type code of the stack's elements.
    int element_code() const { return code_; }
    unsigned char* element() const { return element_; }

    // The elements left along region axis 0 from the current one (at least
    // 1 while walking), their byte distance, and n steps at once: advance(n)
    // for n up to run_length() is n prefix increments.
    std::size_t run_length() const { return rank_ ? axes_[0].extent - axes_[0].counter : 1; }
    std::ptrdiff_t run_stride() const { return rank_ ? axes_[0].stride : 0; }
    void advance(std::size_t n)
    {
        if (rank_ && n > 1) {
            axes_[0].counter += unsigned(n - 1);
            element_ += std::ptrdiff_t(n - 1) * axes_[0].stride;
        }
        ++*this;
    }

    // The walk's axes, region axis 0 first: the number of elements along
    // each and their byte distance. A copy that visits the elements in its
    // own order reads them here, starting from element() before the first
    // step (at_start()), and then ends the walk with finish().
    unsigned rank() const { return rank_; }
    unsigned extent(unsigned i) const { return axes_[i].extent; }
    std::ptrdiff_t stride(unsigned i) const { return axes_[i].stride; }
    bool at_start() const
    {
        if (end_)
            return false;
        for (unsigned i = 0; i < rank_; ++i)
            if (axes_[i].counter != 0)
                return false;
        return true;
    }
    void finish() { end_ = true; }

protected:
    // Walks the region of the stack (not null; it and its buffer must
    // outlive the iterator and keep their size). Throws ZarnError (-15)
    // "Cannot create iterator over region exceeding the stack!" when the
    // region reaches outside the stack, and passes the region's validation
    // errors through. An empty region, or one with an axis extent of 0, is
    // at its end at once and is not validated.
    iterator_base(const ZStackInterface* stack, const ZStackRegion& region);

private:
    struct axis {
        unsigned extent;
        unsigned counter;
        std::ptrdiff_t stride;  // bytes
    };

    void place(const ZStackInterface* stack, const ZStackRegion& region);

    unsigned rank_ = 0;
    std::unique_ptr<axis[]> axes_;  // the one heap block of per-axis data
    unsigned char* element_ = nullptr;
    int code_ = 0;
    bool end_ = false;
};

#endif
