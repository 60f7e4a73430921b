// The typed families of ZProp (holders, get_as, make_as, get_ptr, get_to,
// typed assignment) and the type identities behind the codes, each
// instantiated here, once, for exactly the types its family accepts.
#include <type_traits>
#include <typeinfo>

#include "ZarnIo/error/raise.h"
#include "ZarnIo/prop/type_lists.h"

// The holder of one value of T.
template <class T>
class ZProp::holder final : public ZProp::placeholder {
public:
    explicit holder(const T& v) : value(v) {}

    const std::type_info& type() const override { return typeid(T); }
    const void* value_ptr() const override { return &value; }
    void* value_ptr() override { return &value; }
    placeholder* clone() const override { return new holder(value); }
    int get_id() const override { return ZarnDtCode<T>::value; }
    ZProparrayBase* array_base() override
    {
        if constexpr (std::is_base_of<ZProparrayBase, T>::value)
            return &value;
        else
            return nullptr;
    }

    T value;
};

template <class T>
ZProp::placeholder* ZProp::new_holder(const T& value)
{
    return new holder<T>(value);
}

namespace {

const char* array_suffix(int code)
{
    return (code & ZARN_DT_ARRAY) != 0 ? "[]" : "";
}

}  // namespace

const void* ZProp::checked_value(const std::type_info& wanted, int wanted_code) const
{
    if (type() != wanted) {
        const int found = get_id();
        Zarn::raise_error("Type mismatch: found %s%s, expected %s%s", zarn_dt_get_name(found),
                          array_suffix(found), zarn_dt_get_name(wanted_code),
                          array_suffix(wanted_code));
    }
    return holder_->value_ptr();
}

template <class T, std::enable_if_t<Zarn::prop::get_const<T>, int>>
const T& ZProp::get_as() const
{
    return *static_cast<const T*>(checked_value(typeid(T), ZarnDtCode<T>::value));
}

template <class T, std::enable_if_t<Zarn::prop::get_mutable<T>, int>>
T& ZProp::get_as()
{
    // Unshare first: a failing check still leaves this property its own clone.
    own();
    return *static_cast<T*>(const_cast<void*>(checked_value(typeid(T), ZarnDtCode<T>::value)));
}

template <class T, std::enable_if_t<Zarn::prop::get_mutable<T>, int>>
T& ZProp::make_as()
{
    // No holder holds a bare ZProp: make_as<ZProp>() leaves an empty
    // property empty and fails in the check.
    if constexpr (!std::is_same<T, ZProp>::value) {
        if (holder_ == nullptr)
            holder_ = new_holder(T());
    }
    return get_as<T>();
}

template <class A, std::enable_if_t<Zarn::prop::array_with<A, Zarn::prop::held_element>, int>>
A& ZProp::make_as(unsigned count)
{
    if (holder_ == nullptr) {
        placeholder* fresh = new_holder(A());
        try {
            static_cast<A*>(fresh->value_ptr())->resize(count, false);
        } catch (...) {
            delete fresh;
            throw;
        }
        holder_ = fresh;
    }
    return get_as<A>();
}

template <class T, std::enable_if_t<Zarn::prop::pointer<T>, int>>
void ZProp::get_ptr(const T*& out) const
{
    out = static_cast<const T*>(checked_value(typeid(T), ZarnDtCode<T>::value));
}

template <class T, std::enable_if_t<Zarn::prop::copy_out<T>, int>>
void ZProp::get_to(T& out) const
{
    out = *static_cast<const T*>(checked_value(typeid(T), ZarnDtCode<T>::value));
}

template <class T, std::enable_if_t<Zarn::prop::assign<T>, int>>
ZProp& ZProp::operator=(const T& value)
{
    // The copy is complete before the old holder goes, so the value may be
    // this property's own.
    replace_holder(new_holder(value));
    return *this;
}

// Cells and struct-array elements reached through the property.

ZProp& ZProp::operator()(unsigned i, unsigned j, unsigned k, unsigned l)
{
    return make_as<ZProparray<ZProp>>(0u)(i, j, k, l);
}

const ZProp& ZProp::operator()(unsigned i, unsigned j, unsigned k, unsigned l) const
{
    return get_as<ZProparray<ZProp>>()(i, j, k, l);
}

ZPropstruct& ZProp::s(unsigned i, unsigned j, unsigned k, unsigned l)
{
    return make_as<ZProparray<ZPropstruct>>(0u)(i, j, k, l);
}

const ZPropstruct& ZProp::s(unsigned i, unsigned j, unsigned k, unsigned l) const
{
    return get_as<ZProparray<ZPropstruct>>()(i, j, k, l);
}

const std::type_info* zarn_dt_get_type(int code)
{
    const bool array = (code & ZARN_DT_ARRAY) != 0;
    using Known = Zarn::join_t<Zarn::prop::held_element_types, Zarn::type_list<_s_zarn_RGB>>;
    const std::type_info* found = &typeid(void);
    const int element = code & ~ZARN_DT_ARRAY;
    if (element == ZARN_DT_RGB_PACKED)  // its type, unsigned int, names uint32
        return array ? &typeid(ZProparray<rgb_packed>) : &typeid(rgb_packed);
    Zarn::visit_code(Known{}, element, [&](auto tag) {
        using E = typename decltype(tag)::type;
        found = array ? &typeid(ZProparray<E>) : &typeid(E);
    });
    return found;
}

// The instances. Holders exist for the 48 held types: the scalars (no bare
// ZProp) and the arrays (no RGB or complex bool arrays).
#define ZARN_HOLDER(T) template ZProp::placeholder* ZProp::new_holder<T>(const T&);
#define ZARN_GET_CONST(T) template const T& ZProp::get_as<T, 0>() const;
#define ZARN_GET_PTR(T) template void ZProp::get_ptr<T, 0>(const T*&) const;
#define ZARN_GET_TO(T, ...) template void ZProp::get_to<T, 0>(T&) const;
#define ZARN_ASSIGN(T, ...) template ZProp& ZProp::operator=<T, 0>(const T&);
#define ZARN_ASSIGN_COMPLEX(T, ...) ZARN_ASSIGN(T) ZARN_ASSIGN(ZProparray<T>)
#define ZARN_HELD_FAMILIES(T, ...)                                      \
    ZARN_HOLDER(ZProparray<T>)                                          \
    ZARN_GET_CONST(T)                                                   \
    ZARN_GET_CONST(ZProparray<T>)                                       \
    template T& ZProp::get_as<T, 0>();                                  \
    template ZProparray<T>& ZProp::get_as<ZProparray<T>, 0>();          \
    template T& ZProp::make_as<T, 0>();                                 \
    template ZProparray<T>& ZProp::make_as<ZProparray<T>, 0>();         \
    template ZProparray<T>& ZProp::make_as<ZProparray<T>, 0>(unsigned); \
    ZARN_GET_PTR(T)                                                     \
    ZARN_GET_PTR(ZProparray<T>)
#define ZARN_SCALAR_HOLDER(T, ...) ZARN_HOLDER(T)

ZARN_PROP_HELD_ELEMENTS(ZARN_HELD_FAMILIES)
ZARN_DT_NUMERIC_TYPES(ZARN_SCALAR_HOLDER)
ZARN_SCALAR_HOLDER(bool)
ZARN_SCALAR_HOLDER(ZPropstring)
ZARN_SCALAR_HOLDER(ZPropstruct)
ZARN_SCALAR_HOLDER(_s_zarn_RGB)
// Types with a code but no holder: readable (always a mismatch), not writable.
ZARN_GET_CONST(_s_zarn_RGB)
ZARN_GET_CONST(ZProparray<_s_zarn_RGB>)
ZARN_GET_CONST(std::complex<bool>)
ZARN_GET_CONST(ZProparray<std::complex<bool>>)
ZARN_GET_PTR(_s_zarn_RGB)
ZARN_GET_PTR(ZProparray<_s_zarn_RGB>)
ZARN_DT_NUMERIC_TYPES(ZARN_GET_TO)
ZARN_GET_TO(bool)
ZARN_GET_TO(_s_zarn_RGB)
ZARN_GET_TO(ZProparray<double>)
ZARN_GET_TO(ZProparray<ZPropstring>)
ZARN_DT_COMPLEX_TYPES(ZARN_ASSIGN_COMPLEX)
ZARN_ASSIGN(int)
ZARN_ASSIGN(ZProparray<double>)
