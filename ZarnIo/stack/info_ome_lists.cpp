// ZStackInfoImp: the channel and plane lists of the OME image element. How
// many the sizes ask for and a stored description's budget pays for; lists
// nobody has looked at written down to build later (info_lists.h); their
// building into the element, or into a copy of it that is handed out
// instead; and the offsets each plane carries.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>

#include "ZarnIo/ZStackInfo.h"
#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/stack/info_cache.h"
#include "ZarnIo/stack/info_lists.h"

using Zarn::stack::PendingLists;
using Zarn::stack::PlaneOffsets;

namespace {

using Image = Ome::Image<Json::SignalingReference>;
using Guard = std::lock_guard<std::recursive_mutex>;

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

// The plane attributes the lists carry, made once.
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
    using Zarn::stack::checked_finite;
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

// Runs build, which builds lists. A stored description's lists are what a
// reader builds from a file: memory that runs out fails as the rest of
// that reading does, with ZarnError "Not enough memory to read the file!".
template <class Build>
void built_within_memory(bool stored, Build&& build)
{
    try {
        build();
    } catch (const std::bad_alloc&) {
        if (!stored)
            throw;
        Zarn::raise_error("Not enough memory to read the file!");
    }
}

}  // namespace

void ZStackInfoImp::mirror_lists(int nz, int nt, int nc)
{
    // A stored description's sizes come from a file: a few bytes there may
    // ask for billions of planes, so the memory of its lists together stops
    // at a bound, the channels first. Each element is charged what it costs:
    // a channel costs nearly twice a plane. mirror_sizes() has bounded the
    // product of the sizes by the planes a description can mean, so it does
    // not wrap.
    const auto n = [](int v) { return uint64_t(v > 0 ? v : 0); };
    const uint64_t budget = stored_ ? std::min(stored_ome_bytes_, ZARN_MAX_STORED_OME_BYTES) : ~uint64_t(0);
    const uint64_t channels = std::min(n(nc), budget / ZARN_OME_CHANNEL_COST);
    const uint64_t planes =
        std::min(n(nz) * n(nt) * n(nc), (budget - channels * ZARN_OME_CHANNEL_COST) / ZARN_OME_PLANE_COST);

    // Lists nobody has seen can wait until the element is handed out. Lists
    // that exist keep the members of their elements through a rebuild, so a
    // change of them is made on the lists themselves; so is one of pending
    // lists that hold offsets already.
    const Guard guard(cache_->lists);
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

void ZStackInfoImp::mirror_plane_offsets(PlaneOffsets&& offsets)
{
    const Guard guard(cache_->lists);
    if (pending_ && completes(offsets, *pending_)) {
        pending_->offsets[letter_slot(offsets.letter)] = std::move(offsets);
        return;
    }
    build_pending_lists();
    write_offsets(image_, root_, offsets);
}

void ZStackInfoImp::build_pending_lists()
{
    const Guard guard(cache_->lists);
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

Ome::Image<Json::SignalingReference>& ZStackInfoImp::meta_data()
{
    const Guard guard(cache_->lists);
    if (copying_) {
        // Asked by meta_data_copy(), which builds the lists into its copy.
        copying_ = false;
        return image_;
    }
    built_within_memory(stored_, [this] { build_pending_lists(); });
    shown_ = true;
    return image_;
}

Json::Object ZStackInfoImp::meta_data_copy()
{
    // Held throughout: another object over this stack, copying the element
    // on another thread, must neither take this call's question to the
    // slot for its own nor build the lists this copy reads.
    const Guard guard(cache_->lists);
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
    built_within_memory(stored_, [&] {
        // The copy's own view, bound as the element's is, builds the lists
        // there; this description keeps them to build.
        Image view(&copy, Json::Value(), 0, Json::Bind::as_is);
        build_pending(view, copy, *pending_);
    });
    return std::move(copy.as_object());
}

uint64_t ZStackInfoImp::channel_count() const
{
    const Guard guard(cache_->lists);
    return pending_ ? pending_->channels : image_.channels.size();
}

uint64_t ZStackInfoImp::plane_count() const
{
    const Guard guard(cache_->lists);
    return pending_ ? pending_->planes : image_.planes.size();
}

uint64_t ZStackInfoImp::ome_list_bytes() const
{
    return channel_count() * ZARN_OME_CHANNEL_COST + plane_count() * ZARN_OME_PLANE_COST;
}
