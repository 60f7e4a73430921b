#include <cmath>
#include <type_traits>

#include "ZarnIo/prop/type_lists.h"

// Deep, type-exact equality. The element rule is chosen once per call from
// the data-type code; arrays are then compared in one pass.

namespace {

template <class E>
bool element_equal(const E& a, const E& b)
{
    if constexpr (std::is_floating_point<E>::value)
        return (std::isnan(a) && std::isnan(b)) || a == b;  // +0 == -0 by IEEE
    else
        return a == b;
}

template <class E>
bool element_equal(const std::complex<E>& a, const std::complex<E>& b)
{
    return element_equal(a.real(), b.real()) && element_equal(a.imag(), b.imag());
}

bool element_equal(const _s_zarn_RGB& a, const _s_zarn_RGB& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

bool element_equal(const ZPropstruct& a, const ZPropstruct& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first || !(a[i].second == b[i].second))
            return false;
    }
    return true;
}

// The shape and the user bits are not compared: equal counts and equal
// elements in storage order make equal arrays.
template <class E>
bool array_equal(const ZProparray<E>& a, const ZProparray<E>& b)
{
    if (a.get_count() != b.get_count())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!element_equal(a[i], b[i]))
            return false;
    }
    return true;
}

template <class E>
bool equal_as(const ZProp& a, const ZProp& b, bool array)
{
    if (array)
        return array_equal(a.get_as<ZProparray<E>>(), b.get_as<ZProparray<E>>());
    if constexpr (std::is_same<E, ZProp>::value)
        return false;  // no property holds a bare cell
    else
        return element_equal(a.get_as<E>(), b.get_as<E>());
}

}  // namespace

bool ZProp::operator==(const ZProp& other) const
{
    if (type() != other.type())
        return false;
    const int code = other.get_id();
    if (code == ZARN_DT_NONE)
        return true;  // both empty
    const bool array = (code & ZARN_DT_ARRAY) != 0;
    const int element = code & ~ZARN_DT_ARRAY;
    if (element == ZARN_DT_RGB)
        return !array && element_equal(get_as<_s_zarn_RGB>(), other.get_as<_s_zarn_RGB>());
    bool equal = false;
    Zarn::visit_code(Zarn::prop::held_element_types{}, element, [&](auto tag) {
        equal = equal_as<typename decltype(tag)::type>(*this, other, array);
    });
    return equal;
}
