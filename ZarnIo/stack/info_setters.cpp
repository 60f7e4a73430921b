// ZStackInfoImp: the descriptive setters.
#include <QDateTime>

#include "ZarnIo/ZStackInfo.h"
#include "ZarnIo/error/raise.h"

// Replaces descriptive fields of a stack: texts and the acquisition date go into the image element
// behind image_, the rest into members of the object. Apart from the stack position, which must
// instead fit this stack, each setter calls check_unlocked() before it changes anything. Setters
// for one axis then check the index before using it.
void ZStackInfoImp::set_name(const std::string& name)
{
    check_unlocked();
    image_->name = Json::Value(name);
}

void ZStackInfoImp::set_acquisition_date()
{
    check_unlocked();
    const QDateTime now = QDateTime::currentDateTime();
    // Gives the time an explicit UTC offset, so that the ISO text below ends in one, such as
    // +02:00.
    const QDateTime stamped = now.toOffsetFromUtc(now.offsetFromUtc());
    image_->acquisition_date = Json::Value(stamped.toString(Qt::ISODate).toStdString());
}

void ZStackInfoImp::set_description(const std::string& text)
{
    check_unlocked();
    image_->description = Json::Value(text);
}

void ZStackInfoImp::set_labels(const std::vector<std::string>& labels)
{
    check_unlocked();
    // Stops at the shorter list: two labels for three axes leave the third unchanged.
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
    // An empty list clears the labels; otherwise there must be one per element along the axis.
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
    // Kept in step with the list: no positions means evenly spaced.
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
