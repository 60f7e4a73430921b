// ZStackImp: construction, re-description with the allocation rule,
// destroy and share.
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

ZStackImp::ZStackImp(unsigned rank) : ZStackInfoImp(rank), data_(new ZStackDataHolder) {}

ZStackImp::ZStackImp(Ome::Type type, const std::vector<unsigned>& sizes, Ome::DimensionOrder order)
    : ZStackInfoImp(type, sizes, order), data_(new ZStackDataHolder)
{
    allocate();
}

ZStackImp::ZStackImp(const Remote::Stack& stack)
    : ZStackInfoImp(stack),
      data_(new ZStackDataHolder(stack.share(),
                                  uint64_t(get_number_of_elements()) * zarn_dt_get_size(get_dt())))
{
}

ZStackImp::ZStackImp(const ZStackImp& other)
    : ZStackInfoInterface(other), ZStackInterface(other), ZStackInfoImp(other),
      data_(new ZStackDataHolder(*other.data_))
{
}

ZStackImp::~ZStackImp() = default;

template <class F>
void ZStackImp::keeping_description(F&& change)
{
    const ZStackInfoImp saved(*this);
    try {
        change();
    } catch (...) {
        restore(saved);
        throw;
    }
}

void ZStackImp::allocate()
{
    const unsigned n = get_number_of_elements();
    const unsigned s = unsigned(zarn_dt_get_size(get_dt()));
    if (n > 0 && s == 0)
        Zarn::raise_error("Unknown type of elements");
    if (s > 0 && n > ZARN_MAX_COUNT / s)
        Zarn::raise_error("The size increases the maximum size");
    try {
        data_->resize(n * s);
    } catch (const std::bad_alloc&) {
        Zarn::raise_error("Out of memory");
    }
}

void ZStackImp::create(const std::vector<unsigned>& sizes, int type)
{
    keeping_description([&] {
        ZStackInfoImp::create(sizes, type);
        allocate();
    });
}

// The two forms below re-describe through the slot above, which allocates;
// the allocation rule runs once more as the final word.
void ZStackImp::create(const ZStackInfoInterface* other, int type)
{
    ZStackInfoImp::create(other, type);
    allocate();
}

void ZStackImp::create(const ZStackInfoInterface* other, const ZStackRegion& region)
{
    ZStackInfoImp::create(other, region);
    allocate();
}

void ZStackImp::resize(Ome::Type type, const std::vector<unsigned>& sizes)
{
    const int code = element_type_of(type);
    keeping_description([&] {
        set_type(code);
        set_sizes(sizes);
        allocate();
    });
}

void ZStackImp::destroy()
{
    ZStackInfoImp::create(std::vector<unsigned>(), 0);
    data_->reset();
}

const unsigned char* ZStackImp::get_data_ptr() const { return data_->data(); }
unsigned char* ZStackImp::get_data_ptr() { return data_->data(); }
bool ZStackImp::is_shared() const { return data_->is_shared(); }
const char* ZStackImp::share() const { return data_->share(); }
