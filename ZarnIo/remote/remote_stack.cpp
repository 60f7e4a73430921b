// Remote::StackObject: the Python module's view of an in-memory stack, and
// Remote::get_stack, which makes one.
#include <boost/make_shared.hpp>
#include <mutex>

#include "ZarnIo/Ome.h"
#include "ZarnIo/RemoteStack.h"
#include "ZarnIo/ZStack.h"
#include "ZarnIo/ZStackInfo.h"

namespace Remote {

namespace {

using Lock = std::lock_guard<std::mutex>;

std::vector<std::size_t> widened(const std::vector<unsigned>& values)
{
    return std::vector<std::size_t>(values.begin(), values.end());
}

}  // namespace

StackObject::StackObject(boost::shared_ptr<ZStackInterface> stack)
    : stack_(std::move(stack)), mutex_(boost::make_shared<std::mutex>())
{
}

StackObject::~StackObject() = default;

std::string StackObject::name() const
{
    const Lock lock(*mutex_);
    return stack_->get_name();
}

void StackObject::set_name(const std::string& to)
{
    const Lock lock(*mutex_);
    stack_->set_name(to);
}

std::string StackObject::description() const
{
    const Lock lock(*mutex_);
    return stack_->get_description();
}

void StackObject::set_description(const std::string& to)
{
    const Lock lock(*mutex_);
    stack_->set_description(to);
}

Type StackObject::type() const
{
    const Lock lock(*mutex_);
    return Type(stack_->get_dt());
}

std::size_t StackObject::number_of_elements() const
{
    const Lock lock(*mutex_);
    return stack_->get_number_of_elements();
}

std::size_t StackObject::number_of_dimensions() const
{
    const Lock lock(*mutex_);
    return stack_->get_rank();
}

// A negative dimension becomes an index far beyond any rank, which the
// description refuses as it refuses every index not below the rank.
std::size_t StackObject::size(int dimension) const
{
    const Lock lock(*mutex_);
    return stack_->get_dimension_size(unsigned(dimension));
}

std::vector<std::size_t> StackObject::sizes() const
{
    const Lock lock(*mutex_);
    return widened(stack_->get_sizes());
}

std::string StackObject::label(int dimension) const
{
    const Lock lock(*mutex_);
    return stack_->get_label(unsigned(dimension));
}

void StackObject::set_label(int dimension, const std::string& to)
{
    const Lock lock(*mutex_);
    stack_->set_label(unsigned(dimension), to);
}

std::vector<std::string> StackObject::labels() const
{
    const Lock lock(*mutex_);
    return stack_->get_labels();
}

void StackObject::set_labels(const std::vector<std::string>& to)
{
    const Lock lock(*mutex_);
    stack_->set_labels(to);
}

double StackObject::length(int dimension) const
{
    const Lock lock(*mutex_);
    return stack_->get_length(unsigned(dimension));
}

void StackObject::set_length(int dimension, double to)
{
    const Lock lock(*mutex_);
    stack_->set_len(unsigned(dimension), to);
}

std::vector<double> StackObject::lengths() const
{
    const Lock lock(*mutex_);
    return stack_->get_lengths();
}

void StackObject::set_lengths(const std::vector<double>& to)
{
    const Lock lock(*mutex_);
    stack_->set_len(to);
}

double StackObject::offset(int dimension) const
{
    const Lock lock(*mutex_);
    return stack_->get_offset(unsigned(dimension));
}

void StackObject::set_offset(int dimension, double to)
{
    const Lock lock(*mutex_);
    stack_->set_off(unsigned(dimension), to);
}

std::vector<double> StackObject::offsets() const
{
    const Lock lock(*mutex_);
    return stack_->get_offsets();
}

void StackObject::set_offsets(const std::vector<double>& to)
{
    const Lock lock(*mutex_);
    stack_->set_off(to);
}

Json::Object StackObject::meta_data() const
{
    const Lock lock(*mutex_);
    // The library's own descriptions build channel and plane lists they have
    // not built yet into the copy alone: the caller, not the stack, holds
    // them, once (a stack read from a file holds them within its budget).
    if (auto* own = dynamic_cast<ZStackInfoImp*>(stack_.get()))
        return own->meta_data_copy();
    // Another implementation's element, by the same rule as there: a null
    // element becomes an empty object, other kinds than an object BadCast.
    const Json::Value& element = *stack_->meta_data().element;
    return const_cast<Json::Value&>(element).as_object();
}

std::string StackObject::share() const
{
    const Lock lock(*mutex_);
    return stack_->share();
}

boost::shared_ptr<Zarn::SharedMemory> StackObject::mapped_block(const std::string& name) const
{
    const auto* own = dynamic_cast<const ZStackImp*>(stack_.get());
    return own != nullptr ? own->mapped_block(name) : nullptr;
}

// The samples start in their shared-memory block: the Python module hands
// them to numpy through one, and a new block is zero already, so neither a
// private array is cleared nor its bytes copied over at the first share().
Stack* get_stack(Type type, const std::vector<unsigned>& sizes)
{
    const Ome::Type pixels = Ome::get_type(type);
    return new StackObject(boost::make_shared<ZStackImp>(pixels, sizes, Ome::XYZTC, ZStackImp::InBlock()));
}

}  // namespace Remote
