// ZStackInfoImp: construction, type and sizes, the lock and the axis check.
#include <cassert>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "ZarnIo/ZStackInfo.h"
#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/ome/word_lists.h"
#include "ZarnIo/stack/info_cache.h"
#include "ZarnIo/stack/info_lists.h"

using Zarn::stack::InfoCache;
using Zarn::stack::PendingLists;

// swap_description() must not throw.
static_assert(std::is_nothrow_move_constructible<ZStackPosition>::value &&
                  std::is_nothrow_move_assignable<ZStackPosition>::value,
              "stack positions move without throwing");
static_assert(std::is_nothrow_move_constructible<si::value>::value &&
                  std::is_nothrow_move_assignable<si::value>::value,
              "units move without throwing");

namespace {

// The product of the sizes (1 for none); 0 as soon as a size is 0.
unsigned guarded_product(const std::vector<unsigned>& sizes)
{
    // An empty list keeps this 1, so a description of rank 0 has a count of 1, not 0.
    unsigned product = 1;
    for (unsigned s : sizes) {
        // Leaving here also keeps the division below from dividing by zero.
        if (product == 0)
            return 0;
        // Dividing tests the limit before the multiplication can wrap. With a limit of 4294967295,
        // sizes 65536 and 65536 give 65536 > 65535 and raise. Sizes are taken in order, so a 0
        // that follows such a pair does not prevent the error.
        if (s > ZARN_MAX_COUNT / product)
            Zarn::raise_error("The product exceeds the maximum size.");
        product *= s;
    }
    return product;
}

}  // namespace

ZStackInfoInterface::~ZStackInfoInterface() = default;

int ZStackInfoImp::element_type_of(Ome::Type type)
{
    const int code = Ome::element_code(type);
    // Code 0 marks a type without an element code; it is refused here, before a constructor stores
    // it.
    if (code == 0)
        throw std::invalid_argument("Unsupported stack type");
    return code;
}

// Sizes of 0 give any rank above 0 a count of 0, so set_sizes sizes the per-axis fields without
// mirroring anything into the image.
ZStackInfoImp::ZStackInfoImp(unsigned rank)
    : image_(&root_, Json::Value(), 0), cache_(std::make_unique<InfoCache>())
{
    image_.dimension_order = Ome::json_value(Ome::XYZTC);
    sizes_.assign(rank, 0);
    set_sizes(sizes_);
}

ZStackInfoImp::ZStackInfoImp(Ome::Type type, const std::vector<unsigned>& sizes,
                             Ome::DimensionOrder order)
    : type_(element_type_of(type)),
      image_(&root_, Json::Value(), 0),
      cache_(std::make_unique<InfoCache>())
{
    image_.type = Ome::json_value(type);
    image_.dimension_order = Ome::json_value(order);
    set_sizes(sizes);
}

// The copy owns its tree: image_ is bound to this object's root_, and lists still to build are
// duplicated, not shared. The cache starts empty, since its answers can be worked out again and
// its mutexes cannot be copied. The lock is copied too, so a copy of a locked description is
// itself locked.
ZStackInfoImp::ZStackInfoImp(const ZStackInfoImp& other)
    : ZStackInfoInterface(other),
      col_positions_(other.col_positions_),
      lengths_(other.lengths_),
      offsets_(other.offsets_),
      col_labels_(other.col_labels_),
      equidistant_(other.equidistant_),
      labels_(other.labels_),
      units_(other.units_),
      data_units_(other.data_units_),
      position_(other.copy_of_position()),
      meta_data_string_(other.meta_data_string_),
      locked_(other.locked_),
      stored_(other.stored_),
      stored_ome_bytes_(other.stored_ome_bytes_),
      type_(other.type_),
      sizes_(other.sizes_),
      count_(other.count_),
      root_(other.root_),
      // The copied tree was bound by the other's view: it is taken as it is,
      // channels and planes included, not checked again.
      image_(&root_, Json::Value(), 0, Json::Bind::as_is),
      pending_(other.pending_ ? std::make_unique<PendingLists>(*other.pending_) : nullptr),
      shown_(other.shown_),
      cache_(std::make_unique<InfoCache>())
{
}

ZStackInfoImp::~ZStackInfoImp() = default;

// Exchanges field by field, so a field added to the class needs a line here as well. shown_ is not
// exchanged: it stays with its object, and the assertion demands that an object with it set is not
// handed lists still to build.
void ZStackInfoImp::swap_description(ZStackInfoImp& other) noexcept
{
    using std::swap;
    swap(col_positions_, other.col_positions_);
    swap(lengths_, other.lengths_);
    swap(offsets_, other.offsets_);
    swap(col_labels_, other.col_labels_);
    swap(equidistant_, other.equidistant_);
    swap(labels_, other.labels_);
    swap(units_, other.units_);
    swap(data_units_, other.data_units_);
    swap(position_, other.position_);
    swap(meta_data_string_, other.meta_data_string_);
    swap(locked_, other.locked_);
    swap(stored_, other.stored_);
    swap(stored_ome_bytes_, other.stored_ome_bytes_);
    swap(type_, other.type_);
    swap(sizes_, other.sizes_);
    swap(count_, other.count_);
    // Each view stays bound to its own tree, which takes the other's content,
    // and the lists still to build in it.
    assert(!(shown_ && other.pending_) && !(other.shown_ && pending_));
    Ome::exchange(image_, other.image_);
    swap(pending_, other.pending_);
    // Kept answers travel with the fields they were worked out from.
    swap(cache_, other.cache_);
}

void ZStackInfoImp::check_unlocked() const
{
    if (locked_)
        Zarn::raise_error("Cannot set values. Object locked!");
}

void ZStackInfoImp::check_axis(unsigned axis) const
{
    // Through the slot, so that a derived description's rank counts.
    if (axis >= get_rank())
        Zarn::raise_error_code(-15, "Invalid axis specified!");
}

void ZStackInfoImp::set_type(int code)
{
    check_unlocked();
    // The code is stored before the image is updated, so it stands even when the image refuses it.
    // Code 0 leaves the image's type as it was.
    type_ = code;
    if (code != 0) {
        try {
            image_.type = Ome::json_value(Ome::get_type(code));
        } catch (const std::exception&) {
            refused_mirror();
        }
    }
}

// Call this only from inside a catch block: the bare throw passes on the exception being handled,
// and with none it would end the program. For a stored description the refusal is dropped, and the
// caller keeps the values it has already set.
void ZStackInfoImp::refused_mirror() const
{
    if (!stored_)
        throw;
}

void ZStackInfoImp::set_sizes(const std::vector<unsigned>& sizes, bool mirror)
{
    check_unlocked();
    // The product comes first, so that sizes over the limit raise before any field has changed.
    count_ = guarded_product(sizes);
    sizes_ = sizes;
    const size_t rank = sizes_.size();
    // Axes that remain keep their values and axes past the new rank are dropped. Added axes start
    // equidistant, with length 1 and offset 0.
    col_positions_.resize(rank);
    lengths_.resize(rank, 1.0);
    offsets_.resize(rank, 0.0);
    col_labels_.resize(rank);
    equidistant_.resize(rank, true);
    labels_.resize(rank);
    units_.resize(rank);
    if (count_ != 0 && mirror) {
        try {
            mirror_sizes();
        } catch (const std::exception&) {
            refused_mirror();
        }
    }
}

// Changes the size of the last axis only, and does so even on a locked description.
void ZStackInfoImp::set_variable_size(unsigned n, bool mirror)
{
    std::vector<unsigned> sizes = get_sizes();
    if (sizes.empty())
        Zarn::raise_error_code(-15, "Invalid axis specified!");
    sizes.back() = n;
    // set_sizes refuses a locked object, so the lock is lifted for that one call and put back on
    // both ways out, by return and by exception.
    const bool was_locked = locked_;
    locked_ = false;
    try {
        set_sizes(sizes, mirror);
    } catch (...) {
        locked_ = was_locked;
        throw;
    }
    locked_ = was_locked;
}

void ZStackInfoImp::set_variable_type(int code)
{
    // The type can be set this way only while it is still 0. Unlike the size above, it goes
    // through the lock check in set_type.
    if (type_ != 0)
        Zarn::raise_error("The type is already set to %d.", type_);
    set_type(code);
}
