// Arbitrary text as a unit expression and as an exponent: never a crash, and
// every quantity read comes back from the texts that format writes for it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ZarnIo/si.h"
#include "ZarnIo/si/unit_parser.h"
#include "tests/si/support/round_trip.h"

namespace {

// The round trip holds within the tolerance of operator== where the number
// and the unit's factor multiply back without leaving the normal range:
// subnormal factors lose relative precision in that product, and a factor
// next to the largest double may round past it.
bool round_trip_applies(const si::value& v)
{
    if (!v.valid || !std::isnormal(v.factor) || std::fabs(v.factor) > 1e307)
        return false;
    // The magnitude of the most negative exponent, 2^31, is no 32-bit
    // exponent text.
    for (const si::fraction& e : v.exponents) {
        if (e.numerator == INT32_MIN)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    si::fraction f;
    if (f.parse(text) && f.denominator == 0)
        std::abort();

    si::value v;
    if (!si::parse_unit_expression(text, v)) {
        v = si::value();
        v.valid = false;
    }
    const int precision = static_cast<int>(size % 24) - 2;
    for (int flags = 0; flags < 8; ++flags)
        v.format(precision, flags);
    (void)v.in(text);

    std::string texts;
    if (round_trip_applies(v) && !si_test::round_trips(v, &texts)) {
        std::fprintf(stderr, "no round trip: factor %.17g, texts %s\n", v.factor, texts.c_str());
        std::abort();
    }
    return 0;
}
