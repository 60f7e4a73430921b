/*
 * Two cursors over memory the caller owns, one writing and one reading. Each call moves its cursor
 * past the field it handled, so the order of calls is the layout, and a reader must repeat the
 * writer's order. Neither knows where the block ends: the caller makes sure there is room.
 */
#ifndef ZARNIO_ZBF_ZBF_FIELDS_H
#define ZARNIO_ZBF_ZBF_FIELDS_H

// Little-endian fields put into and taken out of a byte block one after
// the other, whatever the host's own order.

#include <cstdint>
#include <cstring>

#include "ZarnIo/zbf/zbf_format.h"

namespace Zarn::zbf {

class Put {
public:
    explicit Put(unsigned char* at) : at_(at) {}
    void u32(uint32_t v)
    {
        // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            *at_++ = static_cast<unsigned char>(v >> (8 * i));
    }
    void u64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            *at_++ = static_cast<unsigned char>(v >> (8 * i));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f64(double v)
    {
        // Copies the bit pattern; a cast would convert the value, turning 1.5 into 1.
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u64(bits);
    }
    void bytes(const unsigned char* p, unsigned n)
    {
        std::memcpy(at_, p, n);
        at_ += n;
    }
    void unit(const UnitRecord& r)
    {
        // Numerator and denominator alternate, 8 bytes per dimension; Take::unit relies on this
        // order.
        for (int k = 0; k < si::base_dimension_count; ++k) {
            i32(r.numerators[k]);
            i32(r.denominators[k]);
        }
        f64(r.factor);
    }

private:
    unsigned char* at_;
};

class Take {
public:
    explicit Take(const unsigned char* at) : at_(at) {}
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(*at_++) << (8 * i);
        return v;
    }
    uint64_t u64()
    {
        uint64_t v = 0;
        // Widened before the shift, since shifting a promoted int by 32 or more is undefined.
        for (int i = 0; i < 8; ++i)
            v |= uint64_t(*at_++) << (8 * i);
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    double f64()
    {
        const uint64_t bits = u64();
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    void unit(UnitRecord& r)
    {
        for (int k = 0; k < si::base_dimension_count; ++k) {
            r.numerators[k] = i32();
            r.denominators[k] = i32();
        }
        r.factor = f64();
    }
    void skip(unsigned n) { at_ += n; }

private:
    const unsigned char* at_;
};

}  // namespace Zarn::zbf

#endif
