// Proves that every set slot of both typed iterator families stores the
// shared rule's V -> T result and every get slot reads the T -> V result,
// for all twenty element types T and value types V, and that the two
// families agree slot by slot; with the conversion examples of the stack
// model spelled out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ZarnIo/stack/typed_iterators.h"
#include "support/element_reference.h"
#include "support/vector_stack.h"

namespace {

ZStackRegion first_element()
{
    ZStackRegion r;
    r.create(std::vector<unsigned>{1}, 0);
    return r;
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

template <class V>
std::vector<V> samples()
{
    if constexpr (is_complex<V>::value) {
        using B = typename V::value_type;
        const std::vector<B> re = real_samples<B>();
        std::vector<V> out;
        for (size_t i = 0; i < re.size(); ++i)
            out.emplace_back(re[i], re[(i + 3) % re.size()]);
        return out;
    } else {
        return real_samples<V>();
    }
}

template <class T>
T stored(const VectorStack& s)
{
    return s.values<T>()[0];
}

// The number of slot results that differ from the shared rule, or between
// the two families.
template <class T, class V>
int mismatches()
{
    VectorStack stack(ZarnDtCode<T>::value, {1});
    ZStackInterface::iterator<T> writer(&stack, first_element());
    ZStackInterface::const_iterator<T> reader(&stack, first_element());
    int bad = 0;
    for (const V& v : samples<V>()) {
        writer.set(v);
        const T by_writer = stored<T>(stack);
        reader.set(v);
        bad += !same_bits(by_writer, expected_cast<V, T>(v)) + !same_bits(stored<T>(stack), by_writer);
    }
    for (const T& t : samples<T>()) {
        writer.set(t);
        V from_reader{};
        V from_writer{};
        reader.get(from_reader);
        writer.get(from_writer);
        bad += !same_bits(from_reader, expected_cast<T, V>(t)) + !same_bits(from_writer, from_reader);
    }
    return bad;
}

TEST(ElementSlots, EverySlotOfEveryTypeFollowsTheSharedRule)
{
    std::vector<std::string> failing;
    for_each_type<element_types>([&](auto t) {
        using T = decltype(t);
        for_each_type<element_types>([&](auto v) {
            using V = decltype(v);
            if (mismatches<T, V>() != 0)
                failing.push_back(std::string(zarn_dt_get_name(ZarnDtCode<T>::value)) + " <-> " +
                                  zarn_dt_get_name(ZarnDtCode<V>::value));
        });
    });
    EXPECT_EQ(failing, std::vector<std::string>{});
}

// One element of T holding t, read into V.
template <class V, class T>
V get_as(T t)
{
    VectorStack stack = VectorStack::of<T>({1}, {t});
    ZStackInterface::const_iterator<T> it(&stack, first_element());
    V out{};
    it.get(out);
    return out;
}

// v stored through set into one element of T.
template <class T, class V>
T set_from(V v)
{
    VectorStack stack(ZarnDtCode<T>::value, {1});
    ZStackInterface::iterator<T> it(&stack, first_element());
    it.set(v);
    return stored<T>(stack);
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
