#include "ZarnIo/ZProp.h"
#include "ZarnIo/prop/type_lists.h"

template <class T>
ZProparray<T>::ZProparray(unsigned a, unsigned b, unsigned c, unsigned d)
{
    set_size(val2size(a, b, c, d), new_data);
}

template <class T>
unsigned ZProparray<T>::get_count() const
{
    return static_cast<unsigned>(std::vector<T>::size());
}

template <class T>
void ZProparray<T>::resize(unsigned count, bool reset)
{
    std::vector<T>& elements = *this;
    if (reset) {
        // Build first, so that a failed allocation leaves the elements.
        std::vector<T> fresh(count);
        elements.swap(fresh);
        return;
    }
    // Exactly count, no spare capacity. Cells move by exchanging holders, so
    // locked cells stay locked.
    if constexpr (std::is_same<T, ZProp>::value)
        zarn_prop_reserve(elements, count);
    else if (count > elements.capacity())
        elements.reserve(count);
    elements.resize(count);
}

template <class T>
typename ZProparray<T>::const_reference ZProparray<T>::operator()(const std::vector<unsigned>& pos) const
{
    return this->at(get_idx(pos));
}

template <class T>
typename ZProparray<T>::reference ZProparray<T>::operator()(const std::vector<unsigned>& pos, bool grow)
{
    return this->at(get_idx(pos, grow));
}

template <class T>
typename ZProparray<T>::reference ZProparray<T>::operator()(unsigned i, unsigned j, unsigned k, unsigned l)
{
    return this->at(get_idx(val2pos(i, j, k, l), true));
}

template <class T>
typename ZProparray<T>::const_reference ZProparray<T>::operator()(unsigned i, unsigned j, unsigned k,
                                                                  unsigned l) const
{
    return this->at(get_idx(val2pos(i, j, k, l)));
}

#define ZARN_PROPARRAY(T) template class ZProparray<T>;
ZARN_PROP_HELD_ELEMENTS(ZARN_PROPARRAY)
// Array types that only name codes (no holder holds them).
ZARN_PROPARRAY(_s_zarn_RGB)
ZARN_PROPARRAY(std::complex<bool>)
