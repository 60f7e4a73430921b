// Proves that every set slot of both typed iterator families stores the
// shared rule's V -> T result and every get slot reads the T -> V result,
// for all twenty element types T and value types V, and that the two
// families agree slot by slot; with the conversion examples of the stack
// model spelled out. The shared rule's result comes from the buffer
// conversion, which its own tests hold against an independent model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "ZarnIo/ZarnConvert.h"
#include "ZarnIo/error/element_types.h"
#include "ZarnIo/stack/typed_iterators.h"
#include "support/vector_stack.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Iterator = std::unique_ptr<ZStackInterface::iterator_base>;

ZStackRegion first_element()
{
    ZStackRegion r;
    r.create(std::vector<unsigned>{1}, 0);
    return r;
}

// A writing or a reading iterator over the first element of the stack,
// whose elements have the code.
Iterator iterator_for(int code, VectorStack& stack, bool writing)
{
    Iterator it;
    Zarn::visit_code(Zarn::numeric_element_types{}, code, [&](auto tag) {
        using T = typename decltype(tag)::type;
        if (writing)
            it.reset(new ZStackInterface::iterator<T>(&stack, first_element()));
        else
            it.reset(new ZStackInterface::const_iterator<T>(&stack, first_element()));
    });
    return it;
}

// The set slot and the get slot for values of the code, over raw bytes.
void set_slot(ZStackInterface::iterator_base& it, int code, const unsigned char* value)
{
    Zarn::visit_code(Zarn::numeric_element_types{}, code, [&](auto tag) {
        typename decltype(tag)::type v;
        std::memcpy(&v, value, sizeof v);
        it.set(v);
    });
}

Bytes get_slot(const ZStackInterface::iterator_base& it, int code)
{
    Bytes out(zarn_dt_get_size(code));
    Zarn::visit_code(Zarn::numeric_element_types{}, code, [&](auto tag) {
        typename decltype(tag)::type v{};
        it.get(v);
        std::memcpy(out.data(), &v, sizeof v);
    });
    return out;
}

// One value of `from` as `to` by the shared rule; complex to real takes
// the real part, which comes first.
Bytes expected(int from, const unsigned char* value, int to)
{
    Bytes out(zarn_dt_get_size(to));
    const bool real_part = (from & ZARN_DT_COMPLEX) && !(to & ZARN_DT_COMPLEX);
    const int src = real_part ? from & ~ZARN_DT_COMPLEX : from;
    if (zarn_dt_convert(src, to, value, out.data(), 1, nullptr, nullptr) != 0)
        ADD_FAILURE() << "no conversion " << std::hex << src << " -> " << to;
    return out;
}

template <class U>
std::vector<U> real_samples()
{
    using L = std::numeric_limits<U>;
    if constexpr (std::is_floating_point<U>::value)
        return {U(0), U(-2.7), U(300), U(200.5), U(3e9), U(5e9), U(1e19), U(-1e19), U(-1),
                L::quiet_NaN(), L::infinity(), -L::infinity(), L::max(), L::lowest()};
    else
        return {U(0), U(1), U(-1), U(44), U(200), U(-56), L::max(), L::min()};
}

template <class U>
void append(Bytes& out, U v)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + sizeof v);
}

// The sample values of the code, element after element; a complex sample
// pairs each real sample with the one three places on.
Bytes samples(int code)
{
    Bytes out;
    const bool complex = (code & ZARN_DT_COMPLEX) != 0;
    Zarn::visit_code(Zarn::real_element_types{}, code & ~ZARN_DT_COMPLEX, [&](auto tag) {
        const auto re = real_samples<typename decltype(tag)::type>();
        for (size_t i = 0; i < re.size(); ++i) {
            append(out, re[i]);
            if (complex)
                append(out, re[(i + 3) % re.size()]);
        }
    });
    return out;
}

Bytes first_element_bytes(const VectorStack& stack)
{
    const unsigned char* p = stack.get_data_ptr();
    return Bytes(p, p + zarn_dt_get_size(stack.get_dt()));
}

// The number of slot results that differ from the shared rule, or between
// the two families.
int mismatches(int t, int v)
{
    VectorStack stack(t, {1});
    const Iterator writer = iterator_for(t, stack, true);
    const Iterator reader = iterator_for(t, stack, false);
    int bad = 0;
    const Bytes values = samples(v);
    const size_t v_size = zarn_dt_get_size(v);
    for (size_t i = 0; i < values.size(); i += v_size) {
        set_slot(*writer, v, &values[i]);
        const Bytes by_writer = first_element_bytes(stack);
        set_slot(*reader, v, &values[i]);
        bad += (by_writer != expected(v, &values[i], t)) + (first_element_bytes(stack) != by_writer);
    }
    const Bytes stored = samples(t);
    const size_t t_size = zarn_dt_get_size(t);
    for (size_t i = 0; i < stored.size(); i += t_size) {
        set_slot(*writer, t, &stored[i]);
        const Bytes from_reader = get_slot(*reader, v);
        const Bytes from_writer = get_slot(*writer, v);
        bad += (from_reader != expected(t, &stored[i], v)) + (from_writer != from_reader);
    }
    return bad;
}

std::vector<int> element_codes()
{
    std::vector<int> codes;
    Zarn::for_each_type(Zarn::numeric_element_types{}, [&](auto tag) {
        codes.push_back(ZarnDtCode<typename decltype(tag)::type>::value);
    });
    return codes;
}

TEST(ElementSlots, EverySlotOfEveryTypeFollowsTheSharedRule)
{
    std::vector<std::string> failing;
    for (int t : element_codes()) {
        for (int v : element_codes()) {
            if (mismatches(t, v) != 0)
                failing.push_back(std::string(zarn_dt_get_name(t)) + " <-> " + zarn_dt_get_name(v));
        }
    }
    EXPECT_EQ(failing, std::vector<std::string>{});
}

// One element of T holding t, read into V.
template <class V, class T>
V get_as(T t)
{
    VectorStack stack = VectorStack::of<T>({1}, {t});
    const Iterator it = iterator_for(ZarnDtCode<T>::value, stack, false);
    V out{};
    it->get(out);
    return out;
}

// v stored through set into one element of T.
template <class T, class V>
T set_from(V v)
{
    VectorStack stack(ZarnDtCode<T>::value, {1});
    const Iterator it = iterator_for(ZarnDtCode<T>::value, stack, true);
    it->set(v);
    return stack.values<T>()[0];
}

TEST(ElementSlots, ConversionExamples)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ((get_as<double>(std::complex<float>(1.5f, 2.5f))), 1.5);
    EXPECT_EQ((get_as<std::complex<double>>(short(-5))), std::complex<double>(-5.0, 0.0));
    EXPECT_EQ((set_from<float>(std::complex<int>(7, -3))), 7.0f);
    EXPECT_EQ((set_from<std::complex<unsigned char>>(short(-5))),
              std::complex<unsigned char>(251, 0));

    EXPECT_EQ((get_as<unsigned char>(300)), 44);
    EXPECT_EQ((get_as<char>((unsigned char)200)), -56);
    EXPECT_EQ((get_as<uint64_t>(char(-1))), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ((get_as<int64_t>((unsigned short)65535)), 65535);

    EXPECT_EQ((get_as<double>(4294967295u)), 4294967295.0);
    EXPECT_EQ((get_as<float>(std::numeric_limits<uint64_t>::max())), 0x1p64f);

    EXPECT_EQ((get_as<unsigned char>(300.0)), 44);
    EXPECT_EQ((get_as<char>(200.0)), -56);
    EXPECT_EQ((get_as<unsigned char>(-1.0)), 255);
    EXPECT_EQ((get_as<unsigned int>(-1.0)), 4294967295u);
    EXPECT_EQ((get_as<uint64_t>(-1.0)), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ((get_as<char>(-2.7)), -2);
    EXPECT_EQ((get_as<unsigned int>(3e9)), 3000000000u);
    EXPECT_EQ((get_as<int>(3e9)), std::numeric_limits<int>::min());
    EXPECT_EQ((get_as<unsigned int>(5e9)), uint32_t(5000000000 - 4294967296));
    EXPECT_EQ((get_as<unsigned short>(1e10)), 0);
    EXPECT_EQ((get_as<unsigned short>(nan)), 0);
    EXPECT_EQ((get_as<int>(nan)), std::numeric_limits<int>::min());
    EXPECT_TRUE(std::isinf(get_as<float>(1e300)));

    // The shared rule keeps floating point values in [0, 2^64) for uint64,
    // and rounds uint64 to single through double.
    EXPECT_EQ((get_as<uint64_t>(1e19)), 10000000000000000000u);
    EXPECT_EQ((get_as<float>(uint64_t((1ull << 60) + (1ull << 36) + 1))), 0x1p60f);
}

}  // namespace
