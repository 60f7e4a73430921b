#ifndef ZARNIO_ZSTACKINTERFACE_H
#define ZARNIO_ZSTACKINTERFACE_H

#include <string>
#include <vector>

#include "ZarnIo/ZStackRegion.h"
#include "ZarnIo/ZarnExport.h"
#include "ZarnIo/si.h"

namespace Json {
struct SignalingReference;
}
namespace Ome {
enum Type : int;
template <class P>
class Image;
}  // namespace Ome

// The description of an N-dimensional stack without its samples.
//
// Axes count from 0; axis 0 varies fastest in a sample buffer. The element
// type is a data-type code of one of the ten numeric types or its complex
// form (0: none set). An axis' length is its full physical extent and its
// offset the position of its centre, in the axis' unit; on an equidistant
// axis column k lies at offset - length/2 + (k + 0.5) * length / size.
//
// Every operation that takes an axis refuses one not below the rank; every
// setter except set_stack_position refuses to change a locked description.
// Failures are thrown (ZarnError, std::invalid_argument, std::bad_cast).
//
// A virtual base of both the description implementation and the stack
// interface, so a stack holds exactly one description. Never destroyed
// through this class: owners hold the concrete class (or a shared pointer
// made from it).
//
// Thread safety: as each implementation states (ZStackInfoImp: const members
// on several threads at once).
class ZARN_API ZStackInfoInterface {
public:
    // Re-describes with these sizes and this type; per-axis data of axes
    // that remain keep their values, new axes get defaults.
    virtual void create(const std::vector<unsigned>& sizes, int type) = 0;
    // The other's sizes, this type (0: the other's), then what set_info copies.
    virtual void create(const ZStackInfoInterface* other, int type) = 0;
    // The part of the other that the region selects.
    virtual void create(const ZStackInfoInterface* other, const ZStackRegion& region) = 0;
    // Name, description, lengths, offsets, labels, column labels and
    // positions and the stack position of the other; sizes, type and units stay.
    virtual void set_info(const ZStackInfoInterface* other) = 0;
    virtual void set_name(const std::string& name) = 0;
    virtual void set_acquisition_date() = 0;
    virtual void set_description(const std::string& text) = 0;
    virtual void set_len(unsigned axis, double length) = 0;
    virtual void set_len(const std::vector<double>& lengths) = 0;
    virtual void set_off(unsigned axis, double offset) = 0;
    virtual void set_off(const std::vector<double>& offsets) = 0;
    virtual void set_labels(const std::vector<std::string>& labels) = 0;
    virtual void set_stack_position(const ZStackPosition& position) = 0;
    virtual void set_col_labels(unsigned axis, const std::vector<std::string>& labels) = 0;
    virtual void set_col_positions(unsigned axis, const std::vector<double>& positions) = 0;
    virtual void set_label(unsigned axis, const std::string& label) = 0;
    virtual void set_units(unsigned axis, const si::value& unit) = 0;
    virtual void set_data_units(const si::value& unit) = 0;

    // Bytes that all elements take in that type (0: the own type).
    virtual unsigned get_size(int type) const = 0;
    virtual unsigned get_number_of_elements() const = 0;
    virtual unsigned get_rank() const = 0;
    virtual const std::vector<unsigned>& get_sizes() const = 0;
    virtual int get_dt() const = 0;
    virtual const std::string& get_description() const = 0;
    virtual const std::string& get_name() const = 0;
    virtual const std::vector<double>& get_lengths() const = 0;
    virtual const std::vector<double>& get_offsets() const = 0;
    virtual const std::vector<std::string>& get_labels() const = 0;
    virtual const std::vector<std::string>& get_col_labels(unsigned axis) const = 0;
    // Computed for an equidistant axis, the explicit positions otherwise
    // (empty when they no longer fit the size).
    virtual const std::vector<double>& get_col_positions(unsigned axis) const = 0;
    virtual double get_col_position(unsigned axis, unsigned column) const = 0;
    virtual bool is_equidistant(unsigned axis) const = 0;
    virtual const ZStackPosition& get_stack_position() const = 0;
    virtual unsigned get_dimension_size(unsigned axis) const = 0;
    virtual double get_length(unsigned axis) const = 0;
    virtual double get_offset(unsigned axis) const = 0;
    virtual const std::string& get_label(unsigned axis) const = 0;
    virtual si::value get_units(unsigned axis) const = 0;
    virtual const si::value& get_data_units() const = 0;
    virtual const std::string& get_meta_data_string() const = 0;
    // The OME image element of the description, modifiable.
    virtual Ome::Image<Json::SignalingReference>& meta_data() = 0;

protected:
    ZStackInfoInterface() = default;
    ZStackInfoInterface(const ZStackInfoInterface&) = default;
    ZStackInfoInterface& operator=(const ZStackInfoInterface&) = default;
    virtual ~ZStackInfoInterface();
};

// A stack: its description plus the samples, one dense buffer of
// get_number_of_elements() elements of get_dt(), axis 0 fastest, complex
// elements real part first.
//
// Thread safety: as each implementation states (ZStackImp: const members,
// share() among them, on several threads at once).
class ZARN_API ZStackInterface : public virtual ZStackInfoInterface {
public:
    // The region walkers over a stack's samples (internal to the library).
    class iterator_base;
    template <class T>
    class const_iterator;
    template <class T>
    class iterator;

    // Re-describes this stack as the region of the other (with the region's
    // type, 0: the other's) and copies the selected samples, converted to
    // this stack's type; zero where the region lies outside the other.
    virtual void copy(const ZStackInterface* other, const ZStackRegion& region) = 0;
    // The whole other stack, converted to type (0: the other's).
    virtual void copy(const ZStackInterface* other, int type) = 0;
    // No axes, no type, no samples.
    virtual void destroy() = 0;
    // First byte of the samples; null when there are none.
    virtual const unsigned char* get_data_ptr() const = 0;
    virtual unsigned char* get_data_ptr() = 0;
    // New element type and sizes; the samples are re-allocated.
    virtual void resize(Ome::Type type, const std::vector<unsigned>& sizes) = 0;
    // True when the samples lie in named shared memory.
    virtual bool is_shared() const = 0;
    // Moves the samples into a named shared-memory block (once) and returns
    // the block's name, valid while the stack refers to the block.
    virtual const char* share() const = 0;

protected:
    ZStackInterface() = default;
    ZStackInterface(const ZStackInterface&) = default;
    ZStackInterface& operator=(const ZStackInterface&) = default;
    ~ZStackInterface() override;
};

#endif
