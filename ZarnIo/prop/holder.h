#ifndef ZARNIO_PROP_HOLDER_H
#define ZARNIO_PROP_HOLDER_H

#include <type_traits>
#include <typeinfo>

#include "ZarnIo/ZProp.h"

// The holder of one value of T. Only holders.cpp includes this: the 48
// holder types are instantiated there, once.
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

#endif
