/*
 * Implements a small in-memory stack whose constructor derives a zeroed sample buffer from the
 * element type and the axis sizes. Size queries read those stored sizes, while the unsupported
 * operations all end in one throwing helper, so a test that strays outside the supported part
 * stops with an exception instead of reading made-up values.
 */
#include "vector_stack.h"

#include <stdexcept>

#include "ZarnIo/ZarnDataTypes.h"

namespace {
// The noreturn mark lets the stubs below with a return type, even a reference, call this and end
// without a return statement.
[[noreturn]] void stand_in()
{
    throw std::logic_error("not part of the stand-in stack");
}
}  // namespace

// The parameter is moved from first, so labels_ takes its count from the member sizes_, giving one
// empty label per axis.
VectorStack::VectorStack(int type, std::vector<unsigned> sizes)
    : type_(type), sizes_(std::move(sizes)), labels_(sizes_.size())
{
    // Both factors are widened to size_t before multiplying. Sizes {4, 3} with a two-byte type
    // give 12 * 2 = 24 zero bytes.
    bytes_.assign(size_t(get_number_of_elements()) * size_t(zarn_dt_get_size(type_)), 0);
}

VectorStack::~VectorStack() = default;

unsigned VectorStack::get_dimension_size(unsigned axis) const
{
    // An axis at or beyond the rank throws std::out_of_range.
    return sizes_.at(axis);
}

unsigned VectorStack::get_number_of_elements() const
{
    // Starting at 1 means a stack with no axes has one element, while a single zero size makes the
    // count 0. The product is unsigned and wraps if it grows too large.
    unsigned n = 1;
    for (unsigned s : sizes_)
        n *= s;
    return n;
}

void VectorStack::create(const std::vector<unsigned>&, int) { stand_in(); }
void VectorStack::create(const ZStackInfoInterface*, int) { stand_in(); }
void VectorStack::create(const ZStackInfoInterface*, const ZStackRegion&) { stand_in(); }
void VectorStack::set_info(const ZStackInfoInterface*) { stand_in(); }
void VectorStack::set_name(const std::string&) { stand_in(); }
void VectorStack::set_acquisition_date() { stand_in(); }
void VectorStack::set_description(const std::string&) { stand_in(); }
void VectorStack::set_len(unsigned, double) { stand_in(); }
void VectorStack::set_len(const std::vector<double>&) { stand_in(); }
void VectorStack::set_off(unsigned, double) { stand_in(); }
void VectorStack::set_off(const std::vector<double>&) { stand_in(); }
// Throws even though get_labels works; tests set labels through set_labels_for_test.
void VectorStack::set_labels(const std::vector<std::string>&) { stand_in(); }
void VectorStack::set_stack_position(const ZStackPosition&) { stand_in(); }
void VectorStack::set_col_labels(unsigned, const std::vector<std::string>&) { stand_in(); }
void VectorStack::set_col_positions(unsigned, const std::vector<double>&) { stand_in(); }
void VectorStack::set_label(unsigned, const std::string&) { stand_in(); }
void VectorStack::set_units(unsigned, const si::value&) { stand_in(); }
void VectorStack::set_data_units(const si::value&) { stand_in(); }
unsigned VectorStack::get_size(int) const { stand_in(); }
const std::string& VectorStack::get_description() const { stand_in(); }
const std::string& VectorStack::get_name() const { stand_in(); }
const std::vector<double>& VectorStack::get_lengths() const { stand_in(); }
const std::vector<double>& VectorStack::get_offsets() const { stand_in(); }
const std::vector<std::string>& VectorStack::get_col_labels(unsigned) const { stand_in(); }
const std::vector<double>& VectorStack::get_col_positions(unsigned) const { stand_in(); }
double VectorStack::get_col_position(unsigned, unsigned) const { stand_in(); }
bool VectorStack::is_equidistant(unsigned) const { stand_in(); }
const ZStackPosition& VectorStack::get_stack_position() const { stand_in(); }
double VectorStack::get_length(unsigned) const { stand_in(); }
double VectorStack::get_offset(unsigned) const { stand_in(); }
// Only the whole list from get_labels is available, not a single axis label.
const std::string& VectorStack::get_label(unsigned) const { stand_in(); }
si::value VectorStack::get_units(unsigned) const { stand_in(); }
const si::value& VectorStack::get_data_units() const { stand_in(); }
const std::string& VectorStack::get_meta_data_string() const { stand_in(); }
Ome::Image<Json::SignalingReference>& VectorStack::meta_data() { stand_in(); }
void VectorStack::copy(const ZStackInterface*, const ZStackRegion&) { stand_in(); }
void VectorStack::copy(const ZStackInterface*, int) { stand_in(); }
void VectorStack::destroy() { stand_in(); }
void VectorStack::resize(Ome::Type, const std::vector<unsigned>&) { stand_in(); }
// Throws, whereas is_shared answers false, so callers can ask about sharing but not start it.
const char* VectorStack::share() const { stand_in(); }
