#ifndef ZARN_TESTS_PROPCAST_CAST_SUPPORT_H
#define ZARN_TESTS_PROPCAST_CAST_SUPPORT_H

// Element adapters for the cast tests: one per element code (the eleven
// real ones and their complex forms), so that tests walk pairs by code and
// instantiate nothing per pair. Values travel as long double parts, which
// hold every element value exactly.

#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "ZarnIo/ZProp.h"
#include "ZarnIo/ZarnError.h"
#include "ZarnIo/prop/holder_access.h"

namespace zarn_cast_test {

struct Parts {
    long double re;
    long double im;
};

struct Adapter {
    int code;      // the element code, complex flag included
    bool complex;  // std::complex of the part type
    int part;      // the code of the part type
    const char* name;
    // A property holding one value / a ZProparray of the values (no stored
    // shape). Complex bool has no holder of the library's own: a test
    // holder holds it.
    ZProp (*scalar)(Parts value);
    ZProp (*array)(const std::vector<Parts>& values);
    // A fresh ZProparray of this element, owned by the pointer.
    std::shared_ptr<void> (*new_array)();
    ZProparrayBase& (*base)(void* array);
    Parts (*element)(const void* array, size_t i);
    // The element at the address of one value (not of an array).
    Parts (*value)(const void* at);
    // Appends a value to an array.
    void (*push)(void* array, Parts value);
    size_t size;  // sizeof of one element (for a logical array: of bool)
    std::vector<Parts> (*edge_values)();
};

// The 22 adapters, real codes first.
const std::vector<Adapter>& adapters();
// The adapter of a code (no array flag), or null.
const Adapter* adapter_for(int code);

// What the element rules give for one value of the code `src` in the code
// `dst` (the independent model, part by part; a real source gives the
// zero imaginary part of the target).
Parts expected(int src, int dst, Parts value);

// A destination of the kind a target code names, with contents to watch:
// for an array code of an element type, an array of three elements (1, 0,
// 1; complex ones (1, 1), (0, 0), (1, 1)) of shape 3 x 1 with user bits
// 0x5A5A; otherwise a buffer of 32 bytes 0xA5.
class Destination {
public:
    explicit Destination(int dst_code);
    void* get() { return array ? array.get() : bytes; }
    ZProparrayBase& base() { return array_of->base(array.get()); }
    // Nothing changed since construction.
    bool untouched();

    const Adapter* array_of = nullptr;
    std::shared_ptr<void> array;
    alignas(16) unsigned char bytes[32];
};

// Equal values: NaN matches NaN, zeros must agree in sign.
bool same(Parts a, Parts b);
std::string text(Parts p);

// A holder made by the test: it holds a T and reports `code`, which the
// library's own holders always derive from T.
template <class T>
class TestHolder final : public ZProp::placeholder {
public:
    TestHolder(const T& v, int code) : value(v), code_(code) {}
    const std::type_info& type() const override { return typeid(T); }
    const void* value_ptr() const override { return &value; }
    void* value_ptr() override { return &value; }
    placeholder* clone() const override { return new TestHolder(value, code_); }
    int get_id() const override { return code_; }
    ZProparrayBase* array_base() override
    {
        if constexpr (std::is_base_of<ZProparrayBase, T>::value)
            return &value;
        else
            return nullptr;
    }

    T value;

private:
    int code_;
};

template <class T>
ZProp held_by_test_holder(const T& value, int code)
{
    ZProp p;
    Zarn::prop::HolderAccess::adopt(p, new TestHolder<T>(value, code));
    return p;
}

// The message of the ZarnError that run throws; "" when none is thrown.
template <class F>
std::string message_of(F&& run)
{
    try {
        run();
    } catch (const ZarnError& e) {
        return e.get_msg();
    }
    return "";
}

}  // namespace zarn_cast_test

#endif
