#ifndef ZARNIO_ZSTACKINFO_H
#define ZARNIO_ZSTACKINFO_H

#include <boost/shared_ptr.hpp>
#include <memory>
#include <string>
#include <vector>

#include "ZarnIo/Json.h"
#include "ZarnIo/Ome.h"
#include "ZarnIo/ZStackInterface.h"
#include "ZarnIo/ZarnExport.h"
#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/si.h"

namespace Remote {
struct Stack;
}
namespace Zarn::stack {
struct InfoCache;
struct PendingLists;
struct PlaneOffsets;
}

// The description of a stack: element type, sizes, per-axis lengths,
// offsets, labels, units, column labels and positions, the unit of the
// samples, the stack position, and an OME image element that every change
// of type, sizes, lengths, offsets, name, description or acquisition date
// is written into at once.
//
// Errors (ZarnError, code -1 unless given):
//   "Cannot set values. Object locked!"   a setter on a locked description
//   "Invalid axis specified!" (-15)       an axis not below the rank
//   "Invalid pixel position!" (-15)       a column not below the axis size
//                                         or the kept positions
//   "Wrong number of labels!" (-15), "Wrong number of positions!" (-15)
//   "Invalid global stack position!"      a position that does not fit
//   "The product exceeds the maximum size."  sizes (or get_size bytes) past
//                                         32 bits
// std::invalid_argument "Unsupported stack type", "Unsupported data type",
// "Unsupported number of sizes", "Unsupported physical dimension"; and
// std::bad_cast "bad cast" where the OME element refuses a value. The value
// itself is stored before its OME mirror can fail.
//
// The OME element stays this description's own: meta_data() hands out its
// view, whose const references give no way to replace the objects the view
// binds inside, so whatever a caller changes through it, the next setter or
// getter sees the changed tree or refuses it with BadCast.
//
// The element's channel and plane lists are built when meta_data() first
// hands it out (or when a later change needs them), exactly as building
// them with each change would have left them: a description nobody looks
// into, and its copies, hold none of their memory. So meta_data() and
// meta_data_copy() throw std::bad_alloc when that memory runs out (a stored
// description, whose lists come from a file: ZarnError "Not enough memory
// to read the file!"), and the description stays as it was.
//
// Thread safety: const members and meta_data_copy() may run on several
// threads at once (the positions of an equidistant axis, a rebuilt stack
// position and the lists still to build are kept behind locks of the
// description's own, so every object over one stack may copy its element
// at the same time); every other member needs exclusive access, and so does
// a change through meta_data().
class ZARN_API ZStackInfoImp : public virtual ZStackInfoInterface {
public:
    // rank axes of size 0 (rank 0: one element), no type, "DimensionOrder"
    // "XYZTC".
    explicit ZStackInfoImp(unsigned rank = 0);
    // The element type of `type` (std::invalid_argument "Unsupported stack
    // type" before anything is written), "Type" and "DimensionOrder" (an
    // order outside 0 to 5: std::invalid_argument), then the sizes.
    ZStackInfoImp(Ome::Type type, const std::vector<unsigned>& sizes, Ome::DimensionOrder order);
    // A description of a stack of another component or the host: labels,
    // type, OME element, sizes, lengths and offsets, read in that order.
    // Refuses (ZarnError) a type outside the twenty numeric element types
    // and a size above 4294967295.
    explicit ZStackInfoImp(const Remote::Stack& stack);
    // An independent copy with its own OME tree, lock state included.
    ZStackInfoImp(const ZStackInfoImp& other);
    // Deleted: the image view must stay bound to this object's own tree.
    ZStackInfoImp& operator=(const ZStackInfoImp&) = delete;
    ~ZStackInfoImp() override;

    void create(const std::vector<unsigned>& sizes, int type) override;
    void create(const ZStackInfoInterface* other, int type) override;
    void create(const ZStackInfoInterface* other, const ZStackRegion& region) override;
    void set_info(const ZStackInfoInterface* other) override;
    void set_name(const std::string& name) override;
    void set_acquisition_date() override;
    void set_description(const std::string& text) override;
    void set_len(unsigned axis, double length) override;
    // Stores the values of the axes both sides have; mirrors every axis that
    // has an OME letter and skips the others.
    void set_len(const std::vector<double>& lengths) override;
    void set_off(unsigned axis, double offset) override;
    void set_off(const std::vector<double>& offsets) override;
    void set_labels(const std::vector<std::string>& labels) override;
    void set_stack_position(const ZStackPosition& position) override;
    void set_col_labels(unsigned axis, const std::vector<std::string>& labels) override;
    void set_col_positions(unsigned axis, const std::vector<double>& positions) override;
    void set_label(unsigned axis, const std::string& label) override;
    void set_units(unsigned axis, const si::value& unit) override;
    void set_data_units(const si::value& unit) override;

    unsigned get_size(int type) const override;
    unsigned get_number_of_elements() const override;
    unsigned get_rank() const override;
    const std::vector<unsigned>& get_sizes() const override;
    int get_dt() const override;
    const std::string& get_description() const override;
    const std::string& get_name() const override;
    const std::vector<double>& get_lengths() const override;
    const std::vector<double>& get_offsets() const override;
    const std::vector<std::string>& get_labels() const override;
    const std::vector<std::string>& get_col_labels(unsigned axis) const override;
    const std::vector<double>& get_col_positions(unsigned axis) const override;
    double get_col_position(unsigned axis, unsigned column) const override;
    bool is_equidistant(unsigned axis) const override;
    const ZStackPosition& get_stack_position() const override;
    unsigned get_dimension_size(unsigned axis) const override;
    double get_length(unsigned axis) const override;
    double get_offset(unsigned axis) const override;
    const std::string& get_label(unsigned axis) const override;
    si::value get_units(unsigned axis) const override;
    const si::value& get_data_units() const override;
    const std::string& get_meta_data_string() const override;
    Ome::Image<Json::SignalingReference>& meta_data() override;
    // A copy of the OME element that meta_data() shows, asked through that
    // slot (so a derived class's element counts), channel and plane lists
    // included. Lists this description has still to build are built into
    // the copy alone: it keeps holding none of their memory and hands no
    // view out, so a caller that wants the element's data, not its view,
    // holds the lists once. A null element first becomes an empty object
    // (in the description too); any other kind than an object throws
    // std::bad_cast. Runs beside the const members and itself, on this
    // description's own element (a derived slot's element is the derived
    // class's to guard).
    Json::Object meta_data_copy();

    // The data-type code of an OME pixel type; std::invalid_argument
    // "Unsupported stack type" for bit and unknown values.
    static int element_type_of(Ome::Type type);

protected:
    // Stores the code, then its OME "Type" (std::invalid_argument
    // "Unsupported data type" for a code without a pixel type, stored first).
    void set_type(int code);
    // Stores the sizes and resizes the per-axis data (new axes get their
    // defaults), then, unless mirror is false, mirrors the OME sizes,
    // channels and planes.
    void set_sizes(const std::vector<unsigned>& sizes, bool mirror = true);
    // Replaces the last size, also on a locked description; "Invalid axis
    // specified!" on rank 0. With mirror false the OME element keeps its
    // sizes until a later call mirrors them (a stack growing plane by plane
    // rebuilds its plane list once, not at every plane).
    void set_variable_size(unsigned n, bool mirror = true);
    // set_type on an untyped description; otherwise "The type is already
    // set to <code>.".
    void set_variable_type(int code);
    // A description of a stored stack keeps every stored value: the OME
    // element leaves out an attribute it refuses (a type without a pixel
    // type, more than five sizes, a negative or non-finite length) instead
    // of failing, and holds only as many channels, and then planes, as
    // stored_ome_bytes() pays for (ZARN_OME_CHANNEL_COST and
    // ZARN_OME_PLANE_COST each).
    void set_stored_description(bool stored) { stored_ = stored; }
    // The memory the channel and plane lists of a stored description's OME
    // element may take together: a reader sets what the bytes it read may
    // cost; the lists stop at the smaller of that and
    // ZARN_MAX_STORED_OME_BYTES. Takes effect at the next change of the
    // sizes.
    void set_stored_ome_bytes(uint64_t bytes) { stored_ome_bytes_ = bytes; }
    uint64_t stored_ome_bytes() const { return stored_ome_bytes_; }
    // The memory the channel and plane lists of the OME element take, built
    // or not, as stored_ome_bytes() charges it.
    uint64_t ome_list_bytes() const;
    // Engages or lifts the lock.
    void set_locked(bool locked) { locked_ = locked; }
    // Throws "Cannot set values. Object locked!" while locked. Every change
    // of the description but set_stack_position passes here first, so a
    // derived description may refuse changes on grounds of its own.
    virtual void check_unlocked() const;
    bool is_locked() const { return locked_; }
    void set_meta_data_string(const std::string& text) { meta_data_string_ = text; }
    // Exchanges the whole state of two descriptions (OME trees included, lock
    // state too) without going through the setters. meta_data() stays the
    // same view, now showing the other's tree. Never throws: a change that
    // must succeed or leave nothing behind is made on a copy and then taken.
    // Lists left to build go with their tree; a copy of a description whose
    // view was handed out builds its lists at once, so that description
    // never takes lists it would still have to build.
    void swap_description(ZStackInfoImp& other) noexcept;

private:
    // The kept position, read under the lock that guards its rebuilding.
    ZStackPosition copy_of_position() const;
    void check_axis(unsigned axis) const;
    // Called in a handler of a failed mirror: rethrows unless this is a
    // stored description, which keeps the value without its attribute.
    void refused_mirror() const;
    void mirror_sizes();
    void mirror_length(unsigned axis, double length);
    void mirror_offset(unsigned axis, double offset);
    // The channel and plane lists for these Z, T and C sizes, as many as a
    // stored description's budget pays for: left to build later while
    // nobody has seen the element and the lists hold nothing or are still
    // to build, else built now.
    void mirror_lists(int nz, int nt, int nc);
    // Writes the offsets into every plane, or into the lists to build when
    // they complete there.
    void mirror_plane_offsets(Zarn::stack::PlaneOffsets&& offsets);
    // Builds the lists left to build, if any; on failure they stay pending.
    void build_pending_lists();
    // The channels and planes held, built or not.
    uint64_t channel_count() const;
    uint64_t plane_count() const;
    // What mirroring an offset along letter writes into the planes, read
    // from the element as it is now.
    Zarn::stack::PlaneOffsets plane_offsets(char letter, double offset);
    // set_len/set_off of the vector forms.
    void set_axis_values(std::vector<double>& field, const std::vector<double>& values,
                         void (ZStackInfoImp::*mirror)(unsigned, double));
    void take_region_axis(const ZStackInfoInterface* other, const ZStackRegion& region,
                          unsigned axis, unsigned source_axis);

    // The explicit positions of non-equidistant axes (those of equidistant
    // axes are computed into the cache).
    std::vector<std::vector<double>> col_positions_;
    std::vector<double> lengths_;
    std::vector<double> offsets_;
    std::vector<std::vector<std::string>> col_labels_;
    std::vector<bool> equidistant_;
    std::vector<std::string> labels_;
    std::vector<si::value> units_;
    si::value data_units_;
    // Rebuilt under the cache's lock when it no longer fits the description.
    mutable ZStackPosition position_;
    std::string meta_data_string_;
    bool locked_ = false;
    bool stored_ = false;
    uint64_t stored_ome_bytes_ = ZARN_MAX_STORED_OME_BYTES;
    int type_ = 0;
    std::vector<unsigned> sizes_;
    unsigned count_ = 1;
    Json::Value root_;
    Ome::Image<Json::SignalingReference> image_;  // bound to root_ for good
    // Lists the element is to hold but does not yet (none: it holds them).
    // This, shown_ and copying_ are read and changed under the cache's
    // lists guard.
    std::unique_ptr<Zarn::stack::PendingLists> pending_;
    // meta_data() has handed the view out: its holder may look at the lists
    // at any time, so from then on they are built at once, and so are those
    // of copies, whose content may be swapped into this description.
    bool shown_ = false;
    // meta_data_copy() is asking the slot for the element: this class's
    // meta_data() then neither builds the lists nor hands the view out, and
    // clears the flag to say that the element is this description's own.
    bool copying_ = false;
    std::unique_ptr<Zarn::stack::InfoCache> cache_;
};

// A handle that shares one description.
//
// Thread safety: as the shared description; copies of one handle share it.
class ZARN_API ZStackInfo {
public:
    // A new rank-0 description.
    ZStackInfo();
    ZStackInfo(boost::shared_ptr<ZStackInfoInterface> info);

    // The held description, unchecked (null for an empty pointer).
    ZStackInfoInterface* operator->() { return info_.get(); }
    const ZStackInfoInterface* operator->() const { return info_.get(); }
    operator ZStackInfoInterface*() { return info_.get(); }
    operator const ZStackInfoInterface*() const { return info_.get(); }

private:
    boost::shared_ptr<ZStackInfoInterface> info_;
};

#endif
