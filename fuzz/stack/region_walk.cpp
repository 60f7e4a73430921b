// Regions from arbitrary bytes over a small stack: validation, a walk over
// the raw region and the region copy through the element copy loops must
// give clear errors or stay within both stacks' buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ZarnIo/ZarnError.h"
#include "ZarnIo/stack/element_copy.h"
#include "ZarnIo/stack/typed_iterators.h"
// The stand-in stack over a vector that the stack tests use.
#include "tests/stack/support/vector_stack.cpp"

namespace {

constexpr int codes[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x1000, 0x2000};
constexpr size_t max_copy = 4096;

struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t next() { return n ? (--n, *p++) : 0; }
    // Small indices mostly, with the extremes reachable.
    int index()
    {
        const uint8_t b = next();
        if (b == 0x80)
            return INT32_MIN;
        if (b == 0x7f)
            return ZStackRegion::open_end;
        return int(int8_t(b)) % 8;
    }
    int code()
    {
        const uint8_t b = next();
        return codes[b % 10] | (b & 0x10 ? ZARN_DT_COMPLEX : 0);
    }
};

void walk_raw(const VectorStack& stack, const ZStackRegion& region)
{
    Zarn::stack::iterator_ptr it = Zarn::stack::create_typed_iterator(&stack, region);
    double sink = 0;
    for (size_t n = 0; !it->at_end() && n <= stack.get_number_of_elements(); ++n, ++*it) {
        double v = 0;
        it->get(v);
        sink += v;
    }
    (void)sink;
}

void copy_region(const VectorStack& src, const ZStackRegion& region, int dst_code)
{
    ZStackRegion source;
    ZStackRegion destination;
    bool inside = false;
    const std::vector<unsigned> sizes = region.validate(&src, inside, source, destination);
    uint64_t count = 1;
    for (unsigned s : sizes)
        count *= s;
    if (count > max_copy || source.is_empty() || destination.is_empty())
        return;
    VectorStack dst(dst_code, sizes);
    bool own_order = true;
    for (size_t k = 0; k < region.order.size() && k < src.get_rank(); ++k)
        own_order = own_order && region.order[k] == k;
    Zarn::stack::iterator_ptr it = Zarn::stack::create_typed_iterator(&src, source);
    Zarn::stack::visit_element_type(dst_code, [&](auto tag) {
        using T = typename decltype(tag)::type;
        if (inside && own_order)
            Zarn::stack::read_elements(reinterpret_cast<T*>(dst.get_data_ptr()), it.get());
        else
            Zarn::stack::copy_elements<T>(&dst, destination, it.get());
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in{data, size};
    std::vector<unsigned> sizes(in.next() % 4);
    for (unsigned& s : sizes)
        s = in.next() % 5;
    VectorStack stack(in.code(), sizes);
    for (size_t i = 0; i < stack.bytes().size(); ++i)
        stack.bytes()[i] = static_cast<unsigned char>(i * 37);
    ZStackRegion region;
    region.start.resize(in.next() % 6);
    for (int& s : region.start)
        s = in.index();
    region.end.resize(region.start.size() + (in.next() % 8 == 0 ? 1 : 0));
    for (int& e : region.end)
        e = in.index();
    region.order.resize(in.next() % 6);
    for (unsigned& a : region.order)
        a = in.next() % 7;
    const int dst_code = in.code();
    try {
        walk_raw(stack, region);
    } catch (const ZarnError&) {
    }
    try {
        copy_region(stack, region, dst_code);
    } catch (const ZarnError&) {
    }
    return 0;
}
