// ZStackImp: construction, re-description with the allocation rule (each
// change worked out aside and then taken), destroy and share.
#include <new>

#include "ZarnIo/RemoteStack.h"
#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/ZStack.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/stack/data_holder.h"

using Zarn::stack::ZStackDataHolder;

// The out-of-line destructors that anchor the interfaces' virtual tables.
ZStackInterface::~ZStackInterface() = default;
Remote::Stack::~Stack() = default;

namespace {

// A description worked on aside: a copy of a stack's description whose
// protected setters the stack may call.
class Scratch : public ZStackInfoImp {
public:
    explicit Scratch(const ZStackInfoImp& description) : ZStackInfoImp(description) {}
    using ZStackInfoImp::set_sizes;
    using ZStackInfoImp::set_type;
};

// At least bytes of samples, the holder's own, keeping what it holds; an
// allocation that fails is the allocation rule's "Out of memory".
void reserve_samples(ZStackDataHolder& holder, unsigned bytes, bool zero_new = true)
{
    try {
        holder.reserve(bytes, zero_new);
    } catch (const std::bad_alloc&) {
        Zarn::raise_error("Out of memory");
    }
}

}  // namespace

ZStackImp::ZStackImp(unsigned rank) : ZStackInfoImp(rank), data_(new ZStackDataHolder) {}

ZStackImp::ZStackImp(Ome::Type type, const std::vector<unsigned>& sizes, Ome::DimensionOrder order)
    : ZStackInfoImp(type, sizes, order), data_(new ZStackDataHolder)
{
    reserve_samples(*data_, required_bytes(*this));
}

ZStackImp::ZStackImp(Ome::Type type, const std::vector<unsigned>& sizes, Ome::DimensionOrder order, InBlock)
    : ZStackInfoImp(type, sizes, order), data_(new ZStackDataHolder)
{
    const unsigned bytes = required_bytes(*this);
    if (bytes > 0)
        data_->place_in_block(bytes);
}

ZStackImp::ZStackImp(const Remote::Stack& stack) : ZStackInfoImp(stack)
{
    const std::string name = stack.share();
    const uint64_t bytes = uint64_t(get_number_of_elements()) * zarn_dt_get_size(get_dt());
    // A stack of this process whose samples are in that block lends its
    // holder, so the block is not mapped a second time.
    const auto* object = dynamic_cast<const Remote::StackObject*>(&stack);
    const auto* own = object ? dynamic_cast<const ZStackImp*>(object->stack().get()) : nullptr;
    data_.reset(own ? new ZStackDataHolder(*own->data_, name, bytes) : new ZStackDataHolder(name, bytes));
}

ZStackImp::ZStackImp(const ZStackImp& other)
    : ZStackInfoInterface(other), ZStackInterface(other), ZStackInfoImp(other),
      data_(new ZStackDataHolder(*other.data_))
{
}

ZStackImp::~ZStackImp() = default;


unsigned ZStackImp::required_bytes(const ZStackInfoInterface& info)
{
    const unsigned n = info.get_number_of_elements();
    const unsigned s = unsigned(zarn_dt_get_size(info.get_dt()));
    if (n > 0 && s == 0)
        Zarn::raise_error("Unknown type of elements");
    if (s > 0 && n > ZARN_MAX_COUNT / s)
        Zarn::raise_error("The size increases the maximum size");
    return n * s;
}

void ZStackImp::take_description(ZStackInfoImp& next, const std::function<void()>& fill, bool zero_new)
{
    const unsigned bytes = required_bytes(next);
    const unsigned before = data_->size();
    reserve_samples(*data_, bytes, zero_new);
    swap_description(next);
    if (fill) {
        try {
            fill();
        } catch (...) {
            swap_description(next);
            data_->shrink(before);
            throw;
        }
    }
    data_->shrink(bytes);
}

void ZStackImp::create(const std::vector<unsigned>& sizes, int type)
{
    Scratch next(*this);
    next.ZStackInfoImp::create(sizes, type);
    take_description(next);
}

void ZStackImp::create(const ZStackInfoInterface* other, int type)
{
    Scratch next(*this);
    next.ZStackInfoImp::create(other, type);
    take_description(next);
}

void ZStackImp::create_unzeroed(const ZStackInfoInterface* other, int type)
{
    Scratch next(*this);
    next.ZStackInfoImp::create(other, type);
    take_description(next, nullptr, false);
}

void ZStackImp::create_in_block(const ZStackInfoInterface* other, int type)
{
    Scratch next(*this);
    next.ZStackInfoImp::create(other, type);
    take_description_in_block(next);
}

void ZStackImp::take_description_in_block(ZStackInfoImp& next)
{
    const unsigned bytes = required_bytes(next);
    if (bytes == 0 || data_->is_shared()) {
        take_description(next);
        return;
    }
    data_->place_in_block(bytes);
    swap_description(next);
}

void ZStackImp::create(const ZStackInfoInterface* other, const ZStackRegion& region)
{
    Scratch next(*this);
    next.ZStackInfoImp::create(other, region);
    take_description(next);
}

void ZStackImp::resize(Ome::Type type, const std::vector<unsigned>& sizes)
{
    const int code = element_type_of(type);
    Scratch next(*this);
    next.set_type(code);
    next.set_sizes(sizes);
    take_description(next);
}

void ZStackImp::destroy()
{
    Scratch next(*this);
    next.ZStackInfoImp::create(std::vector<unsigned>(), 0);
    data_->reset();  // strong: an allocation that fails changes nothing
    swap_description(next);
}

const unsigned char* ZStackImp::get_data_ptr() const { return data_->data(); }
unsigned char* ZStackImp::get_data_ptr() { return data_->data(); }
bool ZStackImp::is_shared() const { return data_->is_shared(); }

boost::shared_ptr<Zarn::SharedMemory> ZStackImp::mapped_block(const std::string& name) const
{
    return data_->block_named(name);
}
const char* ZStackImp::share() const { return data_->share(); }
