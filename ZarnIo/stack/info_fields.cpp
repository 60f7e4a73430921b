// ZStackInfoImp: the getters and the descriptive setters.
#include "ZarnIo/ZStackInfo.h"
#include "ZarnIo/ZarnLimits.h"

#include <QDateTime>

#include <cstring>
#include <mutex>

#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/stack/info_cache.h"

namespace {

// Answers questions about a stack's description and replaces its descriptive fields. Getters
// mostly return references to stored members, while byte size, column positions of equidistant
// axes, a stack position that no longer fits and units implied by a label are worked out on
// request. Computed columns and the position are filled inside const getters, so both are guarded
// by the cache mutex. Name and description live only in the OME image element, which the setters
// write and the getters read.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

unsigned ZStackInfoImp::get_size(int type) const
{
    // Type 0 means the stack's own type. The product is formed in 64 bits: 3,000,000,000 elements
    // of 2 bytes give 6,000,000,000, which 32 bits would wrap to 1,705,032,704 and slip past the
    // check below.
    const uint64_t bytes = uint64_t(zarn_dt_get_size(type != 0 ? type : type_)) * count_;
    // Callers size buffers from it: never a wrapped product.
    if (bytes > ZARN_MAX_COUNT)
        Zarn::raise_error("The product exceeds the maximum size.");
    return unsigned(bytes);
}

unsigned ZStackInfoImp::get_number_of_elements() const { return count_; }
unsigned ZStackInfoImp::get_rank() const { return unsigned(sizes_.size()); }
const std::vector<unsigned>& ZStackInfoImp::get_sizes() const { return sizes_; }
int ZStackInfoImp::get_dt() const { return type_; }
// Read through the const view: a null member reads as "" and stays null.
const std::string& ZStackInfoImp::get_description() const { return image_.description.as_string(); }
const std::string& ZStackInfoImp::get_name() const { return image_.name.as_string(); }
const std::vector<double>& ZStackInfoImp::get_lengths() const { return lengths_; }
const std::vector<double>& ZStackInfoImp::get_offsets() const { return offsets_; }
const std::vector<std::string>& ZStackInfoImp::get_labels() const { return labels_; }
const si::value& ZStackInfoImp::get_data_units() const { return data_units_; }
const std::string& ZStackInfoImp::get_meta_data_string() const { return meta_data_string_; }
const std::vector<std::string>& ZStackInfoImp::get_col_labels(unsigned axis) const
{
    check_axis(axis);
    return col_labels_[axis];
}

const std::vector<double>& ZStackInfoImp::get_col_positions(unsigned axis) const
{
    // Static, because the function returns a reference that must outlive the call.
    static const std::vector<double> none;
    check_axis(axis);
    const unsigned size = sizes_[axis];
    if (!equidistant_[axis]) {
        // Positions set before the size changed fit no more.
        const std::vector<double>& kept = col_positions_[axis];
        return kept.size() == size ? kept : none;
    }
    const double length = lengths_[axis];
    const double offset = offsets_[axis];
    // Held over both the test and the filling, since concurrent readers share these columns.
    std::lock_guard<std::mutex> lock(cache_->mutex);
    if (cache_->columns.size() != sizes_.size())
        cache_->columns.resize(sizes_.size());
    Zarn::stack::ComputedColumns& c = cache_->columns[axis];
    // The setters do not touch this cache; a changed size, length or offset is noticed here by
    // comparing it with the values the columns were computed from. Comparing bits lets a NaN match
    // itself, where == would recompute on every call.
    if (!c.filled || c.size != size || !same_bits(c.length, length) || !same_bits(c.offset, offset)) {
        c.positions.resize(size);
        const double step = length / size;
        // Positions are the centres of equal steps spread around the offset. Size 4, length 8 and
        // offset 1 give step 2 and start at (1 - 4) + 1 = -2, so the columns are -2, 0, 2, 4. With
        // size 0 the loop stores nothing.
        double x = (offset - length * 0.5) + step * 0.5;
        for (unsigned k = 0; k < size; ++k, x += step)
            c.positions[k] = x;
        c.filled = true;
        c.size = size;
        c.length = length;
        c.offset = offset;
    }
    return c.positions;
}

double ZStackInfoImp::get_col_position(unsigned axis, unsigned column) const
{
    check_axis(axis);
    if (column >= sizes_[axis])
        Zarn::raise_error_code(-15, "Invalid pixel position!");
    // Same centres as get_col_positions(), without filling the cache: column 3 of that example is
    // 1 - 4 + 3.5 * 8 / 4 = 4. The range check above also rules out a size of 0.
    if (is_equidistant(axis))
        return offsets_[axis] - 0.5 * lengths_[axis] +
               (column + 0.5) * lengths_[axis] / sizes_[axis];
    // The stored list can be shorter than the axis once the size has changed, so the check against
    // the size alone is not enough.
    if (column >= col_positions_[axis].size())
        Zarn::raise_error_code(-15, "Invalid pixel position!");
    return col_positions_[axis][column];
}

bool ZStackInfoImp::is_equidistant(unsigned axis) const
{
    check_axis(axis);
    return equidistant_[axis];
}

const ZStackPosition& ZStackInfoImp::get_stack_position() const
{
    std::lock_guard<std::mutex> lock(cache_->mutex);
    position_.projection.get_size(true);
    // A position that no longer fits is rebuilt once; later readers find it
    // fitting and only read.
    if (!position_.is_valid_for(this))
        position_.create(this, 0);
    return position_;
}

ZStackPosition ZStackInfoImp::copy_of_position() const
{
    // Copies under the lock so that a rebuild in get_stack_position() cannot run meanwhile. The
    // position is returned as it stands, fitting or not.
    std::lock_guard<std::mutex> lock(cache_->mutex);
    return position_;
}

unsigned ZStackInfoImp::get_dimension_size(unsigned axis) const
{
    check_axis(axis);
    return sizes_[axis];
}

double ZStackInfoImp::get_length(unsigned axis) const
{
    check_axis(axis);
    return lengths_[axis];
}

double ZStackInfoImp::get_offset(unsigned axis) const
{
    check_axis(axis);
    return offsets_[axis];
}

const std::string& ZStackInfoImp::get_label(unsigned axis) const
{
    check_axis(axis);
    return labels_[axis];
}

si::value ZStackInfoImp::get_units(unsigned axis) const
{
    check_axis(axis);
    si::value unit = units_[axis];
    if (!unit.is_valid())
        unit.clear();
    const std::string& label = labels_[axis];
    // A stored unit with a dimension wins over the label. This returns the stored value itself,
    // not the local copy that may have been cleared.
    if (!unit.is_dimensionless() || label.empty())
        return units_[axis];
    // Decoded first, so that the test sees the last character rather than the last byte.
    const ZPropstring wide(label, ZPropstring::system_codepage);
    const char16_t last = wide.empty() ? u'\0' : wide.back();
    if (last == u'X' || last == u'Y' || last == u'Z') {
        unit.set_value("m", 1.0);
        // A length of 50 is taken as micrometres, one of 0.00005 as metres. mirror_length() uses
        // the same 0.01 threshold for the OME unit.
        if (lengths_[axis] > 0.01)
            unit.factor *= 1e-6;  // a micrometre
    }
    return unit;
}

// ZStackInfoImp: the descriptive setters.
void ZStackInfoImp::set_name(const std::string& name)
{
    check_unlocked();
    image_.name = Json::Value(name);
}

void ZStackInfoImp::set_acquisition_date()
{
    check_unlocked();
    const QDateTime now = QDateTime::currentDateTime();
    // Qt writes a UTC offset such as +02:00 in ISO text only for a time that carries one; plain
    // local time would lose it.
    const QDateTime stamped = now.toOffsetFromUtc(now.offsetFromUtc());
    image_.acquisition_date = Json::Value(stamped.toString(Qt::ISODate).toStdString());
}

void ZStackInfoImp::set_description(const std::string& text)
{
    check_unlocked();
    image_.description = Json::Value(text);
}

void ZStackInfoImp::set_labels(const std::vector<std::string>& labels)
{
    check_unlocked();
    // Surplus labels are ignored, and axes without a new label keep their old one.
    for (size_t i = 0; i < labels.size() && i < labels_.size(); ++i)
        labels_[i] = labels[i];
}

void ZStackInfoImp::set_stack_position(const ZStackPosition& position)
{
    if (!position.is_valid_for(this))
        Zarn::raise_error("Invalid global stack position!");
    position_ = position;
}

void ZStackInfoImp::set_col_labels(unsigned axis, const std::vector<std::string>& labels)
{
    check_unlocked();
    check_axis(axis);
    if (!labels.empty() && labels.size() != sizes_[axis])
        Zarn::raise_error_code(-15, "Wrong number of labels!");
    col_labels_[axis] = labels;
}

void ZStackInfoImp::set_col_positions(unsigned axis, const std::vector<double>& positions)
{
    check_unlocked();
    check_axis(axis);
    if (!positions.empty() && positions.size() != sizes_[axis])
        Zarn::raise_error_code(-15, "Wrong number of positions!");
    col_positions_[axis] = positions;
    // An empty list returns the axis to positions computed from length and offset; any other makes
    // the stored list the source.
    equidistant_[axis] = positions.empty();
}

void ZStackInfoImp::set_label(unsigned axis, const std::string& label)
{
    check_unlocked();
    check_axis(axis);
    labels_[axis] = label;
}

void ZStackInfoImp::set_units(unsigned axis, const si::value& unit)
{
    check_unlocked();
    check_axis(axis);
    units_[axis] = unit;
}

void ZStackInfoImp::set_data_units(const si::value& unit)
{
    check_unlocked();
    data_units_ = unit;
}
