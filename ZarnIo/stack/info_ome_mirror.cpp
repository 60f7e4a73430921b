// ZStackInfoImp: keeping the OME image element in step with the sizes,
// lengths and offsets. Its channel and plane lists, and the offsets written
// into the planes, wait until the element is handed out (info_lists.h), or
// are built into a copy of it that is handed out instead.
//
// Axis i has the letter at position i of the "DimensionOrder" word: axis 0
// is always X and axis 1 always Y. A channel axis (C), an axis beyond the
// five, and axes 2 to 4 when the order is no known word have no physical
// attribute to mirror into.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>

#include "ZarnIo/ZStackInfo.h"
#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/stack/info_lists.h"

using Zarn::stack::PendingLists;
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

// OME text has no form for NaN or an infinity: such a value would make the
// description's XML unwritable, so it is refused as its kind refuses a
// value outside its range, before anything is mirrored.
double checked_finite(double value)
{
    if (!std::isfinite(value))
        Json::throw_bad_cast();
    return value;
}

// The position along Z, or the time, of the plane at index (its TheZ or
// TheT) that the offsets give.
double along(int index, const PlaneOffsets& o)
{
    return (index - (double(o.count) - 1) * 0.5) * o.step + o.offset;
}

// Whether writing the offsets into the lists to build completes on every
// plane. A value along Z or T is monotonic in the plane's index (each
// rounded step is), so it is finite on all of them when it is at both ends
// of the indices the planes were stamped with.
bool completes(const PlaneOffsets& o, const PendingLists& lists)
{
    if (o.no_time)
        return true;
    if (!o.unit_ok)
        return false;
    if (o.letter != 'Z' && o.letter != 'T')
        return true;
    const int last = o.letter == 'Z' ? lists.nz - 1 : lists.nt - 1;
    return std::isfinite(along(0, o)) && std::isfinite(along(last, o));
}

bool holds_offsets(const PendingLists& lists)
{
    return std::any_of(std::begin(lists.offsets), std::end(lists.offsets),
                       [](const auto& o) { return o.has_value(); });
}

unsigned letter_slot(char letter)
{
    return letter == 'X' ? 0 : letter == 'Y' ? 1 : letter == 'Z' ? 2 : 3;
}

// The plane attributes the mirror writes, made once.
const std::string the_z_key = "TheZ";
const std::string the_t_key = "TheT";
const std::string the_c_key = "TheC";
const std::string position_x_key = "PositionX";
const std::string position_y_key = "PositionY";
const std::string position_z_key = "PositionZ";
const std::string position_x_unit_key = "PositionXUnit";
const std::string position_y_unit_key = "PositionYUnit";
const std::string position_z_unit_key = "PositionZUnit";
const std::string delta_t_key = "DeltaT";
const std::string delta_t_unit_key = "DeltaTUnit";

// The array of the channel or plane elements under the pixels' content of
// root, an image element that image binds. The objects on the way are the
// ones the view binds inside.
Json::Value& list_member(Json::Value& root, const char* tag)
{
    return root[""]["ome:Pixels"][""][tag];
}

Json::List& plane_elements(Json::Value& root)
{
    return list_member(root, "ome:Plane").as_list();
}

void build_lists(Image& image, Json::Value& root, uint64_t channels, uint64_t planes, int nz, int nt,
                 int nc)
{
    image.channels.resize(std::size_t(channels));
    image.planes.resize(std::size_t(planes));
    if (image.planes.empty())
        return;
    // Z outermost, then T, then C. The plane views have bound every member,
    // so the numbers are stored straight into their elements.
    auto plane = plane_elements(root).begin();
    uint64_t built = 0;
    for (int z = 0; z < nz && built < planes; ++z)
        for (int t = 0; t < nt && built < planes; ++t)
            for (int c = 0; c < nc && built < planes; ++c, ++built, ++plane) {
                Json::Object& members = plane->as_object();
                members[the_z_key] = Json::Value(z);
                members[the_t_key] = Json::Value(t);
                members[the_c_key] = Json::Value(c);
            }
}

void write_offsets(Image& image, Json::Value& root, const PlaneOffsets& o)
{
    // The planes' members are written straight into their elements (the
    // plane views have bound them all): each value is what assigning it
    // through the plane's reference would store, and a unit its rule
    // refuses fails after the first plane's position, as it would there.
    const std::size_t count = image.planes.size();
    Json::List& planes = plane_elements(root);
    auto each_plane = [&](auto&& write) {
        auto it = planes.begin();
        for (std::size_t k = 0; k < count; ++k, ++it)
            write(it->as_object());
    };
    const char d = o.letter;
    if (d == 'X' || d == 'Y' || d == 'Z') {
        const std::string& position_key = d == 'X' ? position_x_key : d == 'Y' ? position_y_key : position_z_key;
        const std::string& unit_key = d == 'X' ? position_x_unit_key : d == 'Y' ? position_y_unit_key : position_z_unit_key;
        each_plane([&](Json::Object& plane) {
            const double position =
                d == 'Z' ? checked_finite(along(plane[the_z_key].as_int(), o)) : o.offset;
            plane[position_key] = Json::Value(position);
            if (!o.unit_ok)
                Json::throw_bad_cast();
            plane[unit_key] = o.unit;
        });
    } else if (o.no_time) {
        each_plane([&](Json::Object& plane) {
            plane[delta_t_key] = Json::Value();
            plane[delta_t_unit_key] = Json::Value();
        });
    } else {
        each_plane([&](Json::Object& plane) {
            plane[delta_t_key] = Json::Value(checked_finite(along(plane[the_t_key].as_int(), o)));
            if (!o.unit_ok)
                Json::throw_bad_cast();
            plane[delta_t_unit_key] = o.unit;
        });
    }
}

// Builds the lists to build into root, whose image view is image: what
// building them with each change would have left there.
void build_pending(Image& image, Json::Value& root, const PendingLists& lists)
{
    build_lists(image, root, lists.channels, lists.planes, lists.nz, lists.nt, lists.nc);
    if (lists.channel_array)
        (void)list_member(root, "ome:Channel").as_list();
    if (lists.plane_array)
        (void)plane_elements(root);
    // Each letter writes members of its own: the order among them does not
    // matter.
    for (const auto& offsets : lists.offsets)
        if (offsets)
            write_offsets(image, root, *offsets);
}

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
    // A stored description's sizes come from a file: a few bytes there may
    // ask for billions of planes, so the memory of its lists together stops
    // at a bound, the channels first. Each element is charged what it costs:
    // a channel costs nearly twice a plane.
    const uint64_t budget = stored_ ? stored_ome_bytes_ : ~uint64_t(0);
    const uint64_t channels = std::min(n(nc), budget / ZARN_OME_CHANNEL_COST);
    const uint64_t planes =
        std::min(zt * n(nc), (budget - channels * ZARN_OME_CHANNEL_COST) / ZARN_OME_PLANE_COST);
    mirror_lists(channels, planes, nz, nt, nc);
}

void ZStackInfoImp::mirror_lists(uint64_t channels, uint64_t planes, int nz, int nt, int nc)
{
    // Lists nobody has seen can wait until the element is handed out. Lists
    // that exist keep the members of their elements through a rebuild, so a
    // change of them is made on the lists themselves; so is one of pending
    // lists that hold offsets already.
    const PendingLists* p = pending_.get();
    const bool wait = !shown_ && (p != nullptr ? !holds_offsets(*p)
                                               : (channels != 0 || planes != 0) && image_.channels.empty() &&
                                                     image_.planes.empty());
    if (wait) {
        // Building the new lists alone leaves what building the old ones
        // first would: the new stamps cover every plane kept, and an array
        // the old ones would have made stays, empty, where a count is 0.
        auto next = std::make_unique<PendingLists>();
        next->channels = channels;
        next->planes = planes;
        next->nz = nz;
        next->nt = nt;
        next->nc = nc;
        if (p != nullptr) {
            next->channel_array = p->channel_array || p->channels != 0;
            next->plane_array = p->plane_array || p->planes != 0;
        }
        pending_ = std::move(next);
        return;
    }
    build_pending_lists();
    build_lists(image_, root_, channels, planes, nz, nt, nc);
}

void ZStackInfoImp::build_pending_lists()
{
    if (!pending_)
        return;
    try {
        build_pending(image_, root_, *pending_);
    } catch (...) {
        // Only memory can run out here: the lists stay to build.
        image_.channels.truncate(0);
        image_.planes.truncate(0);
        throw;
    }
    pending_.reset();
}

Json::Object ZStackInfoImp::meta_data_copy()
{
    copying_ = true;
    const Json::Value* element = nullptr;
    try {
        element = &*meta_data().element;
    } catch (...) {
        copying_ = false;
        throw;
    }
    const bool own = !copying_;
    copying_ = false;
    if (!own || !pending_) {
        // The view keeps its element reference const so that nobody rebinds
        // what it holds. as_object() changes the element only when it is
        // null (into an empty object, which callers expect there from now
        // on; a null element holds nothing to rebind) and refuses other
        // kinds with BadCast.
        return const_cast<Json::Value&>(*element).as_object();
    }
    Json::Value copy(root_);
    try {
        // The copy's own view, bound as the element's is, builds the lists
        // there; this description keeps them to build.
        Image view(&copy, Json::Value(), 0, Json::Bind::as_is);
        build_pending(view, copy, *pending_);
    } catch (const std::bad_alloc&) {
        if (!stored_)
            throw;
        Zarn::raise_error("Not enough memory to read the file!");
    }
    return std::move(copy.as_object());
}

uint64_t ZStackInfoImp::channel_count() const
{
    return pending_ ? pending_->channels : image_.channels.size();
}

uint64_t ZStackInfoImp::plane_count() const
{
    return pending_ ? pending_->planes : image_.planes.size();
}

void ZStackInfoImp::mirror_length(unsigned axis, double length)
{
    const char d = letter_of(image_, axis);
    if (d == 'X' || d == 'Y' || d == 'Z' || d == 'T')
        checked_finite(length);
    if (d == 'X' || d == 'Y' || d == 'Z') {
        SpatialRefs refs = spatial_of(image_, d);
        if (length == 0.0 || length == 1.0) {
            refs.size = Json::Value(1);
            refs.unit = Json::Value("pixel");
        } else {
            refs.size = Json::Value(checked_finite(length / size_of(image_, d).as_int()));
            refs.unit = Json::Value(length > 0.01 ? micrometre : "m");
        }
    } else if (d == 'T') {
        const int n = image_.size_T.as_int();
        if (length == 0.0 || n == 1) {
            image_.time_increment = Json::Value();
            image_.time_increment_unit = Json::Value();
        } else {
            image_.time_increment = Json::Value(checked_finite(length / unsigned(n)));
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
    checked_finite(offset);
    if (plane_count() == 0)
        return;
    PlaneOffsets offsets = plane_offsets(d, offset);
    if (pending_ && completes(offsets, *pending_)) {
        pending_->offsets[letter_slot(d)] = std::move(offsets);
        return;
    }
    build_pending_lists();
    write_offsets(image_, root_, offsets);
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

uint64_t ZStackInfoImp::ome_list_bytes() const
{
    return channel_count() * ZARN_OME_CHANNEL_COST + plane_count() * ZARN_OME_PLANE_COST;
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
