// Regions from arbitrary bytes over a small stack: validation, a walk over
// the raw region, and a stack's region copy (converting, and into itself)
// must give clear errors or stay within the stacks' buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "ZarnIo/ZStack.h"
#include "ZarnIo/ZarnError.h"
#include "ZarnIo/stack/element_copy.h"
#include "ZarnIo/stack/typed_iterators.h"
// The stand-in stack over a vector that the stack tests use.
#include "tests/stack/support/vector_stack.cpp"

namespace {

// The element types a stack can be created with.
constexpr int codes[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x40, 0x80};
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
        const int code = codes[b % 10];
        return code | (b & 0x10 && (code == 0x40 || code == 0x80) ? ZARN_DT_COMPLEX : 0);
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

// The stack's own region copy, from a stack of the same shape and bytes.
void copy_region(const VectorStack& src, const ZStackRegion& region, int dst_code)
{
    bool inside = false;
    uint64_t count = 1;
    for (unsigned s : region.validate(&src, inside))
        count *= s;
    if (count > max_copy)
        return;
    ZStackImp source(0);
    source.create(src.get_sizes(), src.get_dt());
    if (source.get_data_ptr() != nullptr)
        std::memcpy(source.get_data_ptr(), src.get_data_ptr(), source.get_size(0));
    ZStackRegion converting = region;
    converting.type = dst_code;
    ZStackImp dst(0);
    dst.copy(&source, converting);
    dst.copy(&dst, region);  // and into itself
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
    } catch (const std::invalid_argument&) {  // more than five axes for the OME sizes
    }
    return 0;
}
