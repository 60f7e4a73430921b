// Every named unit, and random quantities with finite non-zero factors, come
// back from the texts that format writes at full precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "ZarnIo/si.h"
#include "ZarnIo/si/unit_table.h"
#include "tests/si/support/round_trip.h"

namespace {

using si::fraction;
using si::value;

TEST(RoundTrip, NamedUnits)
{
    for (const si::unit& u : si::build_unit_table()) {
        // The scales cover a negative sign and sizes on both sides of 1, so that the choice of
        // prefix varies.
        for (double scale : {1.0, -3.0, 0.25, 1234.5, 7e-5}) {
            // The cast selects the quantity inside the table entry, so that the product is a plain
            // value.
            const value v = static_cast<const value&>(u) * scale;
            std::string texts;
            EXPECT_TRUE(si_test::round_trips(v, &texts)) << "\"" << u.name << "\" times " << scale << ": " << texts;
        }
    }
}

// A finite non-zero double from random bits: every binade, subnormals
// included.
double random_factor(std::mt19937_64& random)
{
    // Infinities and NaN are drawn again because they equal nothing and could not pass. They take
    // 1 of the 2048 exponent patterns, so the loop rarely repeats.
    for (;;) {
        const uint64_t bits = random();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        if (std::isfinite(x) && x != 0.0)
            return x;
    }
}

value random_quantity(std::mt19937_64& random)
{
    value v(random_factor(random));
    std::uniform_int_distribution<int> numerator(-6, 6);
    std::uniform_int_distribution<int> denominator(1, 4);
    for (fraction& e : v.exponents) {
        // About half of the exponents stay zero. The constructor reduces the others, so that they
        // can match by fields what is read back.
        if (random() % 2)
            e = fraction(numerator(random), denominator(random) * (random() % 4 == 0 ? -1 : 1));
    }
    return v;
}

TEST(RoundTrip, RandomQuantities)
{
    std::mt19937_64 random(20261217);
    int failures = 0;
    // Stops at ten failures to keep the report short.
    for (int i = 0; i < 20000 && failures < 10; ++i) {
        const value v = random_quantity(random);
        std::string texts;
        if (!si_test::round_trips(v, &texts)) {
            ++failures;
            ADD_FAILURE() << "factor " << v.factor << ": " << texts;
        }
    }
}

}  // namespace
