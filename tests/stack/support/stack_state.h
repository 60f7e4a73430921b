/*
 * Copies a stack's observable state into plain members at construction and compares two such
 * copies with operator==. A test takes one before an operation and another after it; equality
 * means that nothing recorded here changed. Doubles and samples are compared by their bits, while
 * the other members use their own equality.
 */
#ifndef TESTS_STACK_SUPPORT_STACK_STATE_H
#define TESTS_STACK_SUPPORT_STACK_STATE_H

// Everything a stack shows through its getters, its OME element and its
// samples, taken at once, so that a test can tell whether an operation left
// a stack exactly as it was.

#include <cstring>
#include <string>
#include <vector>

#include "ZarnIo/Json.h"
#include "ZarnIo/ZStack.h"

struct StackState {
    std::vector<unsigned> sizes;
    int type = 0;
    unsigned elements = 0;
    std::vector<double> lengths, offsets;
    std::vector<std::string> labels;
    std::vector<std::vector<std::string>> col_labels;
    std::vector<bool> equidistant;
    std::vector<std::vector<double>> col_positions;
    std::vector<si::value> units;
    si::value data_units;
    std::vector<std::string> position_axes;
    std::vector<double> position_offset, projection;
    std::string meta_data_string;
    Json::Value ome;
    bool shared = false;
    std::vector<unsigned char> samples;

    explicit StackState(ZStackImp& s)
        : sizes(s.get_sizes()),
          type(s.get_dt()),
          elements(s.get_number_of_elements()),
          lengths(s.get_lengths()),
          offsets(s.get_offsets()),
          labels(s.get_labels()),
          data_units(s.get_data_units()),
          meta_data_string(s.get_meta_data_string()),
          ome(*s.meta_data().element),
          shared(s.is_shared())
    {
        // These getters work per axis, so entry a of each of the four vectors belongs to axis a.
        for (unsigned a = 0; a < s.get_rank(); ++a) {
            col_labels.push_back(s.get_col_labels(a));
            equidistant.push_back(s.is_equidistant(a));
            col_positions.push_back(s.get_col_positions(a));
            units.push_back(s.get_units(a));
        }
        const ZStackPosition& p = s.get_stack_position();
        // Names are converted to std::string so that the snapshot does not depend on the property
        // string type.
        for (const ZPropstring& name : p.axes)
            position_axes.push_back(std::string(name));
        position_offset.assign(p.offset.begin(), p.offset.end());
        projection.assign(p.projection.begin(), p.projection.end());
        // A stack without data leaves samples empty. Otherwise get_size(0) is taken as the number
        // of bytes to copy.
        if (const unsigned char* data = s.get_data_ptr())
            samples.assign(data, data + s.get_size(0));
    }

    bool operator==(const StackState& o) const
    {
        // The size check on col_positions must precede std::equal, which is given no end for the
        // second range and would read past a shorter one.
        return sizes == o.sizes && type == o.type && elements == o.elements && same(lengths, o.lengths) &&
               same(offsets, o.offsets) && labels == o.labels && col_labels == o.col_labels &&
               equidistant == o.equidistant && col_positions.size() == o.col_positions.size() &&
               std::equal(col_positions.begin(), col_positions.end(), o.col_positions.begin(), same) &&
               units == o.units && data_units == o.data_units && position_axes == o.position_axes &&
               same(position_offset, o.position_offset) && same(projection, o.projection) &&
               meta_data_string == o.meta_data_string && ome == o.ome && shared == o.shared &&
               samples == o.samples;
    }

private:
    // Bit for bit, so that a NaN equals itself.
    static bool same(const std::vector<double>& a, const std::vector<double>& b)
    {
        // Lengths are compared first, so memcmp stays inside both buffers, and empty vectors skip
        // it because their data may be null. Comparing bits also makes 0.0 and -0.0 differ.
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
    }
};

#endif
