#include "ZarnIo/ZProp.h"

#include "ZarnIo/error/raise.h"

namespace {

// The share rule: take the holder (one more user), or a clone when locked.
ZProp::placeholder* share(ZProp::placeholder* h)
{
    if (h == nullptr)
        return nullptr;
    if (h->locked)
        return h->clone();
    ++h->count;
    return h;
}

// The release rule: one user less; the last one deletes the holder.
void release(ZProp::placeholder* h) noexcept
{
    if (h != nullptr && --h->count == 0)
        delete h;
}

}  // namespace

ZProp::ZProp(const ZProp& other) : holder_(share(other.holder_)) {}

ZProp::ZProp(ZProp&& other) noexcept : holder_(other.holder_), info_(std::move(other.info_))
{
    other.holder_ = nullptr;
}

ZProp::ZProp(const char* text) : holder_(new_holder(ZPropstring(text, ZPropstring::system_codepage)))
{
}

ZProp::ZProp(const std::string& text)
    : holder_(new_holder(ZPropstring(text, ZPropstring::system_codepage)))
{
}

ZProp::ZProp(const wchar_t* text) : holder_(new_holder(ZPropstring(text))) {}

ZProp::ZProp(const std::wstring& text) : holder_(new_holder(ZPropstring(text))) {}

ZProp::~ZProp()
{
    release(holder_);
}

ZProp& ZProp::operator=(const ZProp& other)
{
    // The temporary takes the other's holder first, so self-assignment and
    // assignment from a member of this value stay safe.
    ZProp temp(other);
    swap(temp);
    return *this;
}

ZProp& ZProp::operator=(ZProp&& other) noexcept
{
    ZProp temp(std::move(other));
    swap(temp);
    return *this;
}

ZProp& ZProp::swap(ZProp& other) noexcept
{
    std::swap(holder_, other.holder_);
    info_.swap(other.info_);
    return *this;
}

ZProp& ZProp::swap_value(ZProp& other) noexcept
{
    std::swap(holder_, other.holder_);
    return *this;
}

void ZProp::own()
{
    if (holder_ == nullptr || holder_->count == 1)
        return;
    // The shared count drops only once the clone exists.
    placeholder* mine = holder_->clone();
    --holder_->count;
    holder_ = mine;
}

bool ZProp::lock() const
{
    if (holder_ == nullptr)
        return true;
    if (holder_->count > 1)
        return false;
    holder_->locked = true;
    return true;
}

void ZProp::clear()
{
    release(holder_);
    holder_ = nullptr;
}

const std::type_info& ZProp::type() const
{
    return holder_ != nullptr ? holder_->type() : typeid(void);
}

int ZProp::get_id() const
{
    return holder_ != nullptr ? holder_->get_id() : 0;
}

const void* ZProp::value_ptr() const
{
    return holder_ != nullptr ? holder_->value_ptr() : nullptr;
}

void* ZProp::value_ptr()
{
    return holder_ != nullptr ? holder_->value_ptr() : nullptr;
}

void ZProp::replace_holder(placeholder* fresh) noexcept
{
    placeholder* old = holder_;
    holder_ = fresh;
    release(old);
}

ZProparrayBase* ZProp::get_arr(bool required) const
{
    if ((get_id() & ZARN_DT_ARRAY) != 0)
        return holder_->array_base();
    if (required)
        Zarn::raise_error("Type mismatch: expected 'array' type!");
    return nullptr;
}

namespace {

void move_value(ZProp& from, ZProp& to)
{
    to.swap(from);
}

void move_value(std::pair<std::string, ZProp>& from, std::pair<std::string, ZProp>& to)
{
    to.first.swap(from.first);  // the source is dropped: its name need not be copied
    to.second.swap(from.second);
}

// Moves the elements into a block of exactly count by exchanging holders and
// infos, so no holder is copied, cloned or re-counted and locks survive.
template <class Element>
void reserve_exactly(std::vector<Element>& elements, unsigned count)
{
    if (count < elements.capacity())
        return;
    std::vector<Element> fresh;
    fresh.reserve(count);
    fresh.resize(elements.size());
    for (size_t i = 0; i < elements.size(); ++i)
        move_value(elements[i], fresh[i]);
    elements.swap(fresh);
}

}  // namespace

void zarn_prop_reserve(std::vector<ZProp>& cells, unsigned count)
{
    reserve_exactly(cells, count);
}

void zarn_prop_reserve(std::vector<std::pair<std::string, ZProp>>& members, unsigned count)
{
    reserve_exactly(members, count);
}
