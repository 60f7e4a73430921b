/*
 * Builds a table of function pointers, one entry per element type, through which tests create,
 * fill and read values knowing only a numeric code. Values enter as Parts, become real elements
 * through the conversion helpers of the error tests, and come back as Parts for comparison. The
 * same helpers drive the reference conversion behind the expected results. A Destination uses the
 * table to fill a cast target with known contents and later to check that they are intact.
 */
#include "cast_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <complex>
#include <sstream>

#include "ZarnIo/error/element_types.h"
#include "tests/error/support/convert_reference.h"

namespace zarn_cast_test {

namespace {

using namespace zarn_test;

template <class E>
struct PartType {
    using type = E;
    static constexpr bool complex = false;
};
template <class R>
struct PartType<std::complex<R>> {
    using type = R;
    static constexpr bool complex = true;
};

template <class R>
R part_from(long double x)
{
    R r;
    from_long_double(ZarnDtCode<R>::value, x, &r);
    return r;
}

template <class R>
long double part_value(const R& r)
{
    return as_long_double(ZarnDtCode<R>::value, &r);
}

// The inverse of parts_of, except that a real E drops the imaginary part. The branch must be if
// constexpr, since a real type has no constructor from two parts.
template <class E>
E value_from(Parts p)
{
    using R = typename PartType<E>::type;
    if constexpr (PartType<E>::complex)
        return E(part_from<R>(p.re), part_from<R>(p.im));
    else
        return part_from<R>(p.re);
}

template <class E>
Parts parts_of(const E& v)
{
    if constexpr (PartType<E>::complex)
        return {part_value(v.real()), part_value(v.imag())};
    else
        return {part_value(v), 0.0L};
}

// ZProp has no constructor for complex bool, so the choice has to be made at compile time; a plain
// if would not build.
template <class E>
ZProp hold(const E& value)
{
    if constexpr (std::is_same<E, std::complex<bool>>::value ||
                  std::is_same<E, ZProparray<std::complex<bool>>>::value)
        return held_by_test_holder(value, ZarnDtCode<E>::value);
    else
        return ZProp(value);
}

template <class E>
Adapter adapter()
{
    using R = typename PartType<E>::type;
    Adapter a;
    a.code = ZarnDtCode<E>::value;
    a.complex = PartType<E>::complex;
    a.part = ZarnDtCode<R>::value;
    a.name = zarn_dt_get_name(a.code);
    a.scalar = [](Parts v) { return hold(value_from<E>(v)); };
    a.array = [](const std::vector<Parts>& values) {
        ZProparray<E> array;
        for (const Parts& v : values)
            array.push_back(value_from<E>(v));
        return hold(array);
    };
    // The shared_ptr<void> remembers the deleter of the concrete array, so the right destructor
    // runs although the type is gone.
    a.new_array = []() -> std::shared_ptr<void> { return std::make_shared<ZProparray<E>>(); };
    // The pointer must be the address of the ZProparray<E> itself: the cast restores that type
    // first, and only then converts to the base.
    a.base = [](void* array) -> ZProparrayBase& { return *static_cast<ZProparray<E>*>(array); };
    a.element = [](const void* array, size_t i) {
        return parts_of<E>(static_cast<const ZProparray<E>*>(array)->at(i));
    };
    a.value = [](const void* at) { return parts_of<E>(*static_cast<const E*>(at)); };
    a.push = [](void* array, Parts v) {
        static_cast<ZProparray<E>*>(array)->push_back(value_from<E>(v));
    };
    a.size = sizeof(E);
    a.edge_values = [] {
        const int part = ZarnDtCode<R>::value;
        const std::vector<unsigned char> bytes = zarn_test::edge_values(part);
        const size_t n = bytes.size() / sizeof(R);
        auto at = [&](size_t i) { return as_long_double(part, bytes.data() + i * sizeof(R)); };
        std::vector<Parts> out;
        // With four edge values the pairs are 0 and 3, 1 and 2, 2 and 1, 3 and 0.
        for (size_t i = 0; i < n; ++i) {
            // Complex values pair each edge value with another one, so both
            // parts meet every edge value.
            out.push_back({at(i), PartType<E>::complex ? at(n - 1 - i) : 0.0L});
        }
        return out;
    };
    return a;
}

template <class... Ts>
std::vector<Adapter> adapters_of(Zarn::type_list<Ts...>)
{
    return {adapter<Ts>()..., adapter<std::complex<Ts>>()...};
}

// The value is first stored as the source type, so x should be one that type can represent.
long double part_expected(int src, int dst, long double x)
{
    alignas(16) unsigned char in[16], out[16];
    from_long_double(src, x, in);
    reference(src, in, dst, out);
    return as_long_double(dst, out);
}

}  // namespace

const std::vector<Adapter>& adapters()
{
    // Built once on first use and kept until the program ends, so pointers from adapter_for stay
    // valid.
    static const std::vector<Adapter> all =
        adapters_of(Zarn::join_t<Zarn::real_element_types, Zarn::type_list<bool>>{});
    return all;
}

const Adapter* adapter_for(int code)
{
    for (const Adapter& a : adapters()) {
        if (a.code == code)
            return &a;
    }
    return nullptr;
}

Parts expected(int src, int dst, Parts value)
{
    // Neither lookup is checked: both codes must name elements, without the array flag.
    const Adapter& s = *adapter_for(src);
    const Adapter& t = *adapter_for(dst);
    const long double re = part_expected(s.part, t.part, value.re);
    const long double im = s.complex ? part_expected(s.part, t.part, value.im) : 0.0L;
    return {re, im};
}

Destination::Destination(int dst_code)
{
    std::memset(bytes, 0xA5, sizeof bytes);
    // Stays null for scalar codes and for arrays of other kinds, such as cells; those use the byte
    // buffer.
    if (dst_code & ZARN_DT_ARRAY)
        array_of = adapter_for(dst_code & ~ZARN_DT_ARRAY);
    if (array_of) {
        array = array_of->new_array();
        for (long double v : {1.0L, 0.0L, 1.0L})
            array_of->push(array.get(), {v, v});
        // Changes the shape without touching the three elements.
        base().set_size({3, 1}, ZProparrayBase::keep_count);
        base().userbits = 0x5A5A;
    }
}

bool Destination::untouched()
{
    if (!array)
        return std::all_of(bytes, bytes + sizeof bytes, [](unsigned char b) { return b == 0xA5; });
    // Real elements dropped the imaginary 1 when pushed and read back as zero.
    const long double im = array_of->complex ? 1.0L : 0.0L;
    return base().get_count() == 3 && base().get_size(false) == std::vector<unsigned>{3, 1} &&
           base().userbits == 0x5A5A && same(array_of->element(array.get(), 0), {1, im}) &&
           same(array_of->element(array.get(), 1), {0, 0}) &&
           same(array_of->element(array.get(), 2), {1, im});
}

// NaN compares unequal to itself and -0.0 equals 0.0, so both need a test beyond ==.
bool same(Parts a, Parts b)
{
    auto one = [](long double x, long double y) {
        if (std::isnan(x) || std::isnan(y))
            return std::isnan(x) && std::isnan(y);
        return x == y && std::signbit(x) == std::signbit(y);
    };
    return one(a.re, b.re) && one(a.im, b.im);
}

std::string text(Parts p)
{
    std::ostringstream out;
    // 21 significant digits tell apart any two values with a 64-bit mantissa.
    out.precision(21);
    out << "(" << p.re << ", " << p.im << ")";
    return out.str();
}

}  // namespace zarn_cast_test
