#ifndef ZARNIO_ZSTACKREGION_H
#define ZARNIO_ZSTACKREGION_H

#include <cstdint>
#include <vector>

#include "ZarnIo/ZProparray.h"
#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/ZarnExport.h"

class ZStackInfoInterface;

// A box of element indices of a stack, the axis order of the result and the
// element type wanted for it.
//
// Region axis k below the stack's rank is stack axis k. `end` is exclusive;
// the largest int stands for the end of the axis. `order` lists the region
// axes that become the result's axes, in result order; a region axis it does
// not list is held at its `start` (one plane). A region axis at or beyond the
// stack's rank is a further axis on which the stack is one element wide (at
// index 0); a stack axis beyond the region's lists is held at index 0.
//
// Thread safety: a value; const members may run on several threads at once,
// the others need exclusive access.
class ZARN_API ZStackRegion {
public:
    static constexpr int open_end = 2147483647;

    int type = 0;  // data-type code of the result; 0: the stack's own
    std::vector<int> start;
    std::vector<int> end;
    std::vector<unsigned> order;

    // The whole of a stack with these sizes in its own layout: start 0,
    // end = sizes, order 0 .. n-1, this type.
    void create(std::vector<unsigned> sizes, int type);
    // The same over a description; type 0 takes info's element type.
    void create(const ZStackInfoInterface* info, int type);

    // True when some axis has start >= end (over the entries of `start`
    // that have an end); false for a region without axes.
    bool is_empty() const;

    // The product of end - start over all axes (1 without axes, 0 when an
    // axis is empty), each difference in 64 bits; an open end counts as
    // 2147483647 here. Throws ZarnError "Invalid region!" when some
    // start > end, "Called on invalid region!" when end and start differ in
    // length, and "Region too large!" when the product exceeds 64 bits.
    uint64_t get_num_pixels() const;

    // Relates the region to a description. Returns the extents of the
    // result (one per `order` entry, in result order; an open end reaches to
    // the end of the axis). Sets `inside` when the region lies wholly in the
    // stack, `source` to the part of the stack it covers (held axes reduced
    // to their one index, or to nothing when that index is outside; the
    // kept axes first in ascending order) and `destination` to where that
    // part lands in the result, in the same order.
    // Throws ZarnError "Called on invalid region!" (end and start differ in
    // length, an end before its start, or a computed index that does not
    // fit in 32 bits) and "Invalid permutation!" (code -15: an order entry
    // not below the number of starts, or listed twice); `source` and
    // `destination` are then already reset.
    std::vector<unsigned> validate(const ZStackInfoInterface* info, bool& inside,
                                   ZStackRegion& source, ZStackRegion& destination) const;
    std::vector<unsigned> validate(const ZStackInfoInterface* info, bool& inside) const;
};

// A box in physical coordinates with an axis matrix; plain data.
//
// Thread safety: a value; const members may run on several threads at once,
// the others need exclusive access.
class ZARN_API ZStackPhysicalRegion {
public:
    // rank zeros in start and end, the rank x rank identity in matrix.
    explicit ZStackPhysicalRegion(unsigned rank);

    int type = 0;
    std::vector<double> start;
    std::vector<double> end;
    ZProparray<double> matrix;
};

// Where a stack lies among G global axes: their names, the stack's offset on
// each, and the G x rank projection whose element (g, k) is the weight of
// stack axis k in global axis g.
//
// Thread safety: a value; const members may run on several threads at once,
// the others need exclusive access.
class ZARN_API ZStackPosition {
public:
    // No global axes: names and offsets 1-D with 0 elements, projection 0 x 0.
    ZStackPosition();

    ZProparray<ZPropstring> axes;
    ZProparray<double> offset;
    ZProparray<double> projection;

    // n global axes (n = 0: as many as sizes) with empty names, zero offsets
    // and the identity projection. Throws ZarnError "Rank cannot be larger
    // than the number of global axes!" when there are more sizes than n; the
    // position is then unchanged.
    void create(const std::vector<unsigned>& sizes, unsigned n);
    // The same for a description; global axis k is named after info's label
    // of axis k.
    void create(const ZStackInfoInterface* info, unsigned n);

    // True when names and offsets are 1-D of one count G and the projection
    // is G x info's rank (shapes read with repair).
    bool is_valid_for(const ZStackInfoInterface* info) const;
};

#endif
