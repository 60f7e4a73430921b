// ZStackInfoImp: keeping the OME image element in step with the sizes,
// lengths and offsets. The channel and plane lists, and the offsets each
// plane carries, are info_ome_lists.cpp's.
//
// Axis i has the letter at position i of the "DimensionOrder" word: axis 0
// is always X and axis 1 always Y. A channel axis (C), an axis beyond the
// five, and axes 2 to 4 when the order is no known word have no physical
// attribute to mirror into.
#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "ZarnIo/ZStackInfo.h"
#include "ZarnIo/stack/info_lists.h"

using Zarn::stack::PlaneOffsets;

namespace {

using Image = Ome::Image<Json::SignalingReference>;
template <class K>
using Ref = Image::Ref<K>;

char letter_of(const Image& image, unsigned axis)
{
    if (axis < 2)
        return axis == 0 ? 'X' : 'Y';
    const Ome::DimensionOrder d = Ome::dimension_order_of(*image.dimension_order);
    if (axis < 5 && d >= 0)
        return Ome::word(d)[axis];
    return '?';
}

[[noreturn]] void unsupported_dimension()
{
    throw std::invalid_argument("Unsupported physical dimension");
}

bool has_physical_attribute(const Image& image, unsigned axis)
{
    const char c = letter_of(image, axis);
    return c == 'X' || c == 'Y' || c == 'Z' || c == 'T';
}

Ref<Ome::PositiveInt>& size_of(Image& image, char letter)
{
    switch (letter) {
    case 'X': return image.size_X;
    case 'Y': return image.size_Y;
    case 'Z': return image.size_Z;
    case 'C': return image.size_C;
    default: return image.size_T;
    }
}

struct SpatialRefs {
    Ref<Ome::PositiveFloat>& size;
    Ref<Ome::UnitsLength>& unit;
};

SpatialRefs spatial_of(Image& image, char letter)
{
    switch (letter) {
    case 'X': return {image.physical_size_X, image.physical_size_X_unit};
    case 'Y': return {image.physical_size_Y, image.physical_size_Y_unit};
    default: return {image.physical_size_Z, image.physical_size_Z_unit};
    }
}

// The text of "µm" in UTF-8.
const char* const micrometre = "\xc2\xb5m";

}  // namespace

void ZStackInfoImp::mirror_sizes()
{
    if (sizes_.size() > 5)
        throw std::invalid_argument("Unsupported number of sizes");
    std::vector<unsigned> s = sizes_;
    s.resize(5, 1);
    image_.size_X = Json::Value(s[0]);
    image_.size_Y = Json::Value(s[1]);
    if (Ome::dimension_order_of(*image_.dimension_order) >= 0)
        for (unsigned k = 2; k < 5; ++k)
            size_of(image_, letter_of(image_, k)) = Json::Value(s[k]);

    // Rebuilt lists rebind the elements that exist (keeping their members);
    // elements past the new counts are dropped so the metadata never
    // describes channels or planes the stack does not have.
    const int nz = image_.size_Z.as_int();
    const int nc = image_.size_C.as_int();
    const int nt = image_.size_T.as_int();
    // Without a known order the Z, C and T sizes are the metadata's own: a
    // host's text could ask for billions of channels or planes, and building
    // them would never end. Up to the planes the stack has (its elements
    // beyond axes 0 and 1), or as many as the lists already hold, is what a
    // description can mean.
    // Each factor below is at most 2^32, so no product wraps.
    const auto n = [](int v) { return uint64_t(v > 0 ? v : 0); };
    const uint64_t zt = n(nz) * n(nt);
    const uint64_t stack_planes = count_ / (uint64_t(s[0]) * s[1]);
    const uint64_t channel_room = std::max(stack_planes, channel_count());
    const uint64_t plane_room = std::max(stack_planes, plane_count());
    if (n(nc) > channel_room || zt > plane_room || zt * n(nc) > plane_room)
        throw std::invalid_argument("Unsupported number of planes");
    mirror_lists(nz, nt, nc);
}

void ZStackInfoImp::mirror_length(unsigned axis, double length)
{
    const char d = letter_of(image_, axis);
    if (d == 'X' || d == 'Y' || d == 'Z' || d == 'T')
        Zarn::stack::checked_finite(length);
    if (d == 'X' || d == 'Y' || d == 'Z') {
        SpatialRefs refs = spatial_of(image_, d);
        if (length == 0.0 || length == 1.0) {
            refs.size = Json::Value(1);
            refs.unit = Json::Value("pixel");
        } else {
            refs.size = Json::Value(Zarn::stack::checked_finite(length / size_of(image_, d).as_int()));
            refs.unit = Json::Value(length > 0.01 ? micrometre : "m");
        }
    } else if (d == 'T') {
        const int n = image_.size_T.as_int();
        if (length == 0.0 || n == 1) {
            image_.time_increment = Json::Value();
            image_.time_increment_unit = Json::Value();
        } else {
            image_.time_increment = Json::Value(Zarn::stack::checked_finite(length / unsigned(n)));
            image_.time_increment_unit = Json::Value("s");
        }
    } else {
        unsupported_dimension();
    }
}

void ZStackInfoImp::mirror_offset(unsigned axis, double offset)
{
    const char d = letter_of(image_, axis);
    if (!has_physical_attribute(image_, axis))
        unsupported_dimension();
    Zarn::stack::checked_finite(offset);
    if (plane_count() == 0)
        return;
    mirror_plane_offsets(plane_offsets(d, offset));
}

PlaneOffsets ZStackInfoImp::plane_offsets(char letter, double offset)
{
    PlaneOffsets o;
    o.letter = letter;
    o.offset = offset;
    if (letter == 'X' || letter == 'Y' || letter == 'Z') {
        o.unit = *spatial_of(image_, letter).unit;
        o.unit_ok = Json::Kind<Ome::UnitsLength>::test(o.unit) || o.unit.is_null();
        if (letter == 'Z') {
            o.count = image_.size_Z.as_int();
            o.step = image_.physical_size_Z.as_double();
        }
    } else if (image_.time_increment.is_null()) {
        o.no_time = true;
    } else {
        o.count = image_.size_T.as_int();
        o.step = image_.time_increment.as_double();
        o.unit = *image_.time_increment_unit;
        o.unit_ok = Json::Kind<Ome::UnitsTime>::test(o.unit) || o.unit.is_null();
    }
    return o;
}

void ZStackInfoImp::set_axis_values(std::vector<double>& field, const std::vector<double>& values,
                                    void (ZStackInfoImp::*mirror)(unsigned, double))
{
    check_unlocked();
    for (size_t i = 0; i < values.size() && i < field.size(); ++i)
        field[i] = values[i];
    // Axes without an OME letter keep their value and are skipped, so a
    // stack with a channel axis can be described and copied.
    for (size_t i = 0; i < values.size(); ++i) {
        if (!has_physical_attribute(image_, unsigned(i)))
            continue;
        try {
            (this->*mirror)(unsigned(i), values[i]);
        } catch (const std::exception&) {
            refused_mirror();
        }
    }
}

void ZStackInfoImp::set_len(const std::vector<double>& lengths)
{
    set_axis_values(lengths_, lengths, &ZStackInfoImp::mirror_length);
}

void ZStackInfoImp::set_off(const std::vector<double>& offsets)
{
    set_axis_values(offsets_, offsets, &ZStackInfoImp::mirror_offset);
}

void ZStackInfoImp::set_len(unsigned axis, double length)
{
    check_unlocked();
    check_axis(axis);
    lengths_[axis] = length;
    try {
        mirror_length(axis, length);
    } catch (const std::exception&) {
        refused_mirror();
    }
}

void ZStackInfoImp::set_off(unsigned axis, double offset)
{
    check_unlocked();
    check_axis(axis);
    offsets_[axis] = offset;
    try {
        mirror_offset(axis, offset);
    } catch (const std::exception&) {
        refused_mirror();
    }
}
