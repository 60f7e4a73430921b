// ZStackInfoImp: descriptions made from other descriptions and from a
// Remote::Stack. Other descriptions are read, and this one changed, only
// through the virtual slots, so derived classes' overrides take effect.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "ZarnIo/RemoteStack.h"
#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/ZStackInfo.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/error/element_types.h"
#include "ZarnIo/stack/info_cache.h"
#include "ZarnIo/stack/info_lists.h"

namespace {

// A length or offset for an axis without an OME letter is stored before its
// mirror refuses it: for such an axis that refusal means the work is done.
template <class F>
void store_axis_value(F&& store)
{
    try {
        store();
    } catch (const std::invalid_argument& e) {
        // The refusal is recognised by its exact text, so rewording that message where it is
        // thrown would make this error pass through to callers.
        if (std::strcmp(e.what(), "Unsupported physical dimension") != 0)
            throw;
    }
}

int clamp_to(int x, unsigned size)
{
    // The comparison is made in 64 bits because a size above the int range would turn negative as
    // an int. The result is at most x or 0, so it fits an int again: with size 10, -3 gives 0 and
    // 12 gives 10.
    return int(std::min<int64_t>(std::max(x, 0), size));
}

int checked_remote_type(int code)
{
    // The visitor does nothing; only the answer whether the code is a numeric element type is
    // used.
    if (!Zarn::visit_code(Zarn::numeric_element_types{}, code, [](auto) {}))
        Zarn::raise_error("Unsupported element type %d!", code);
    return code;
}

std::vector<unsigned> checked_remote_sizes(const std::vector<std::size_t>& sizes)
{
    std::vector<unsigned> out;
    out.reserve(sizes.size());
    for (std::size_t s : sizes) {
        // Without this check the narrowing below would wrap, and a size of 4294967296 would become
        // 0.
        if (s > ZARN_MAX_COUNT)
            Zarn::raise_error("Stack size %zu exceeds 4294967295!", s);
        out.push_back(unsigned(s));
    }
    return out;
}

}  // namespace

ZStackInfoImp::ZStackInfoImp(const Remote::Stack& stack)
    : labels_(stack.labels()),
      type_(checked_remote_type(stack.type())),
      sizes_(),
      root_(Json::Value(stack.meta_data())),
      image_(&root_, Json::Value(), 0),
      cache_(std::make_unique<Zarn::stack::InfoCache>())
{
    // The sizes go first because they fix the rank and resize the per-axis fields, the labels
    // taken above included.
    set_sizes(checked_remote_sizes(stack.sizes()));
    set_len(stack.lengths());
    set_off(stack.offsets());
}

void ZStackInfoImp::create(const std::vector<unsigned>& sizes, int type)
{
    check_unlocked();
    set_type(type);
    set_sizes(sizes);
}

void ZStackInfoImp::create(const ZStackInfoInterface* other, int type)
{
    if (other == this) {
        // Re-describing from itself would read fields it has already changed.
        const ZStackInfoImp snapshot(*this);
        // The qualified call runs this class's version directly, past any override.
        ZStackInfoImp::create(&snapshot, type);
        return;
    }
    // Type 0 asks for the other description's own type.
    if (type == 0)
        type = other->get_dt();
    create(other->get_sizes(), type);
    set_info(other);
}

void ZStackInfoImp::set_info(const ZStackInfoInterface* other)
{
    check_unlocked();
    set_len(other->get_lengths());
    set_off(other->get_offsets());
    set_labels(other->get_labels());
    set_description(other->get_description());
    set_name(other->get_name());
    // The ranks may differ, so column labels and positions are taken only for the axes both have.
    const unsigned rank = std::min(get_rank(), other->get_rank());
    for (unsigned axis = 0; axis < rank; ++axis) {
        set_col_labels(axis, other->get_col_labels(axis));
        if (other->is_equidistant(axis))
            set_col_positions(axis, {});
        else
            set_col_positions(axis, other->get_col_positions(axis));
    }
    set_stack_position(other->get_stack_position());
}

// Describes the part of another stack that a region selects. Axis i of the new stack is axis
// region.order[i] of the source. The position is gathered in a local object along the way, and set
// only after the axes held fixed have shifted it.
void ZStackInfoImp::create(const ZStackInfoInterface* other, const ZStackRegion& region)
{
    if (other == this) {
        const ZStackInfoImp snapshot(*this);
        ZStackInfoImp::create(&snapshot, region);
        return;
    }
    const int type = region.type != 0 ? region.type : other->get_dt();
    bool inside = false;
    create(region.validate(other, inside), type);

    const ZStackPosition& source = other->get_stack_position();
    const unsigned g = source.axes.get_count();
    ZStackPosition position;
    position.create(this, std::max(g, get_rank()));
    set_description(other->get_description());
    set_name(other->get_name());

    const unsigned other_rank = other->get_rank();
    std::vector<bool> taken(std::max(get_rank(), other_rank), false);
    for (unsigned i = 0; i < region.order.size(); ++i) {
        const unsigned a = region.order[i];
        // An order entry at or beyond the source's rank names no source axis, so there is nothing
        // to take over.
        if (a >= other_rank)
            continue;
        taken[a] = true;
        take_region_axis(other, region, i, a);
        // The projection's columns follow the axis order: with order {2, 0}, new column 0 is the
        // source's column 2 and new column 1 its column 0.
        for (unsigned r = 0; r < g; ++r)
            position.projection(r, i) = source.projection(r, a);
    }
    for (unsigned r = 0; r < g && r < source.offset.size(); ++r) {
        position.axes[r] = source.axes[r];
        position.offset[r] = source.offset[r];
    }
    // An axis held at its start moves the new stack to that column's place.
    for (unsigned a = 0; a < other_rank; ++a) {
        if (taken[a])
            continue;
        const int s = a < region.start.size() ? region.start[a] : 0;
        const unsigned size = other->get_dimension_size(a);
        double p = 0.0;
        if (other->is_equidistant(a)) {
            const double L = other->get_length(a);
            // This is the centre of column s. With length 10, offset 0 and 5 columns, column 0
            // lies at -5 + 0.5 * 2 = -4 and column 2 at 0.
            p = other->get_offset(a) - L / 2 + (s + 0.5) * L / size;
        } else {
            const std::vector<double>& kept = other->get_col_positions(a);
            if (kept.size() != size)
                Zarn::raise_error_code(-15, "Wrong number of positions!");
            if (s < 0 || unsigned(s) >= size)
                continue;  // no column there to place the stack at
            p = kept[unsigned(s)];
        }
        // The column's place is a distance along axis a, and the projection spreads it over the
        // position's axes.
        for (unsigned r = 0; r < g; ++r)
            position.offset[r] += p * source.projection(r, a);
    }
    set_stack_position(position);
}

void ZStackInfoImp::take_region_axis(const ZStackInfoInterface* other, const ZStackRegion& region,
                                     unsigned i, unsigned a)
{
    set_label(i, other->get_label(a));
    const unsigned size = other->get_dimension_size(a);
    const int start = region.start[a];
    const int lo = clamp_to(start, size);
    const int hi = clamp_to(region.end[a], size);
    // A negative start leaves room before the first source column. With start -2, end 5 and 10
    // columns, lo is 0, hi is 5 and shift is 2, so columns 0 to 4 land at 2 to 6.
    const unsigned shift = unsigned(std::max<int64_t>(-int64_t(start), 0));
    const unsigned n = get_dimension_size(i);
    // Columns lo .. hi - 1 of the source land at shift, shift + 1, ...
    auto place = [&](auto& out, const auto& in) {
        for (int k = lo; k < hi && shift + unsigned(k - lo) < out.size(); ++k)
            out[shift + unsigned(k - lo)] = in[unsigned(k)];
    };

    if (other->is_equidistant(a)) {
        double length = 1.0;
        double offset = 0.0;
        if (size != 0) {
            const double L = other->get_length(a);
            length = L * n / size;
            // The unclamped start is used, so columns outside the source continue its spacing.
            // With length 10, offset 0 and 5 columns, start 1 and n 3 give length 6 and offset 0 -
            // 5 + 2 + 3 = 0, the centre of columns 1 to 3.
            offset = other->get_offset(a) - L / 2 + start * L / size + length / 2;
        }
        store_axis_value([&] { set_len(i, length); });
        store_axis_value([&] { set_off(i, offset); });
    } else {
        // Kept positions describe this axis, so length and offset go to their plain values of 1
        // and 0.
        store_axis_value([&] { set_len(i, 1.0); });
        store_axis_value([&] { set_off(i, 0.0); });
        const std::vector<double>& kept = other->get_col_positions(a);
        if (kept.size() != size)
            Zarn::raise_error_code(-15, "Wrong number of positions!");
        // Columns outside the source keep position 0.
        std::vector<double> positions(n, 0.0);
        place(positions, kept);
        set_col_positions(i, positions);
    }

    const std::vector<std::string>& labels = other->get_col_labels(a);
    // No labels at all is a valid state; otherwise there must be one per source column. Columns
    // outside the source get empty labels.
    if (!labels.empty()) {
        if (labels.size() != size)
            Zarn::raise_error_code(-15, "Wrong number of labels!");
        std::vector<std::string> out(get_dimension_size(i));
        place(out, labels);
        set_col_labels(i, out);
    }
}

// A default description has rank 0 and is never without an implementation object.
ZStackInfo::ZStackInfo() : info_(new ZStackInfoImp(0)) {}

// The implementation is shared with the caller's pointer, not copied.
ZStackInfo::ZStackInfo(boost::shared_ptr<ZStackInfoInterface> info) : info_(std::move(info)) {}
