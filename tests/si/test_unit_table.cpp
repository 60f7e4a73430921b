// The table holds the forty named units in their fixed order with their
// dimensions, factors and prefix ranges, built once even under concurrent
// first use.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "ZarnIo/si.h"
#include "ZarnIo/si/unit_table.h"

namespace {

using si::dimension;
using si::value;

struct Row {
    const char* name;
    value quantity;
    int min_prefix;
    int max_prefix;
};

// Position matters here: row i is compared with table entry i, and the lookup test below counts
// its indexes from this order, so "Hz" is 10 and "Ci" is 39. Inserting or moving a row means
// renumbering those lookups too.
const Row rows[] = {
    {"m", value(dimension::length, 1.0), -24, 3},
    {"kg", value(dimension::mass, 1.0), 0, 0},
    {"s", value(dimension::time, 1.0), -24, 0},
    {"A", value(dimension::current, 1.0), -24, 24},
    {"K", value(dimension::temperature, 1.0), -24, 0},
    {"mol", value(dimension::amount, 1.0), -24, 0},
    {"cd", value(dimension::luminous_intensity, 1.0), -24, 24},
    {"rad", value(dimension::plane_angle, 1.0), -3, 0},
    {"sr", value(dimension::solid_angle, 1.0), 0, 0},
    {"", value(1.0), -24, 24},
    {"Hz", value(dimension::frequency, 1.0), -24, 24},
    {"N", value(dimension::force, 1.0), -24, 24},
    {"Pa", value(dimension::pressure, 1.0), -24, 24},
    {"J", value(dimension::energy, 1.0), -24, 24},
    {"W", value(dimension::power, 1.0), -24, 24},
    {"C", value(dimension::charge, 1.0), -24, 24},
    {"V", value(dimension::voltage, 1.0), -24, 24},
    {"F", value(dimension::capacitance, 1.0), -24, 24},
    {"ohm", value(dimension::resistance, 1.0), -24, 24},
    {"S", value(dimension::conductance, 1.0), -24, 24},
    {"Wb", value(dimension::magnetic_flux, 1.0), -24, 24},
    {"T", value(dimension::flux_density, 1.0), -24, 24},
    {"H", value(dimension::inductance, 1.0), -24, 24},
    {"lm", value(dimension::luminous_flux, 1.0), -24, 24},
    {"lux", value(dimension::illuminance, 1.0), -24, 24},
    {"Bq", value(dimension::frequency, 1.0), -24, 24},
    {"Gy", value(dimension::absorbed_dose, 1.0), -24, 24},
    {"g", value(dimension::mass, 0.001), -24, 3},
    {"t", value(dimension::mass, 1000.0), 0, 24},
    {"deg", value(dimension::plane_angle, 0.017453292519943295), 0, 0},
    {"pc", value(dimension::length, 3.0856775807e16), -24, 24},
    {"angstrom", value(dimension::length, 1e-10), 0, 0},
    {"fermi", value(dimension::length, 1e-15), 0, 0},
    {"barn", value(dimension::area, 1e-28), 0, 0},
    {"h", value(dimension::time, 3600.0), 0, 0},
    {"e", value(dimension::charge, 1.60217733e-19), 0, 0},
    {"eV", value(dimension::energy, 1.60217733e-19), -24, 24},
    {"bar", value(dimension::pressure, 100000.0), -24, 24},
    {"G", value(dimension::flux_density, 0.0001), -24, 24},
    {"Ci", value(dimension::frequency, 3.7e10), -24, 24},
};

// Must stay the first test to touch the table. Once another test has called build_unit_table, the
// threads find it ready and the race on first use is no longer exercised.
TEST(UnitTable, IsBuiltOnceUnderConcurrentFirstUse)
{
    // The first test of this program: the threads race to build the table.
    std::vector<const std::vector<si::unit>*> seen(8);
    std::vector<std::thread> threads;
    // The vector already has its eight slots, so it does not reallocate while threads run, and
    // each thread writes only its own slot. That is why no lock is needed.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &si::build_unit_table(); });
    // Joining makes the threads' writes to seen visible here; reading the slots earlier would
    // itself be a data race.
    for (std::thread& t : threads)
        t.join();
    for (const auto* table : seen) {
        // Comparing addresses, not contents, is what shows a single build: a second table with
        // equal entries would still fail.
        EXPECT_EQ(table, &si::build_unit_table());
        EXPECT_EQ(table->size(), 40u);
    }
}

TEST(UnitTable, HoldsTheFortyUnitsInOrder)
{
    const std::vector<si::unit>& table = si::build_unit_table();
    // An assertion rather than an expectation, because the loop indexes rows by the table's size
    // and would run past the array if the table were longer.
    ASSERT_EQ(table.size(), std::size(rows));
    for (size_t i = 0; i < table.size(); ++i) {
        const si::unit& u = table[i];
        const Row& r = rows[i];
        EXPECT_EQ(u.name, r.name) << "row " << i;
        EXPECT_TRUE(u.is_compatible(r.quantity)) << "row " << i;
        // Bit for bit: the factors are the doubles nearest the decimal numbers.
        EXPECT_EQ(u.factor, r.quantity.factor) << "row " << i;
        EXPECT_EQ(u.min_prefix, r.min_prefix) << "row " << i;
        EXPECT_EQ(u.max_prefix, r.max_prefix) << "row " << i;
    }
    // Row 29 is "deg". The quotient pi / 180 is compared exactly, so it has to round to the same
    // double as the table's factor.
    EXPECT_EQ(table[29].factor, 3.14159265358979323846 / 180.0);
}

TEST(UnitTable, FindsTheFirstEntryOfAName)
{
    const std::vector<si::unit>& table = si::build_unit_table();
    const struct {
        const char* name;
        int row;
    } lookups[] = {{"m", 0}, {"kg", 1}, {"Hz", 10}, {"Bq", 25}, {"g", 27}, {"t", 28}, {"h", 34}, {"Ci", 39}};
    // The result must point into the table itself; a pointer to an equal copy fails.
    for (const auto& l : lookups)
        EXPECT_EQ(si::find_unit(l.name), &table[l.row]) << l.name;
    // Near misses show that names match whole and with case: "kgs" is not "kg", and "Ohm" is not
    // "ohm".
    for (const char* unknown : {"", "M", "kgs", "min", "ohms", "Ohm", "u", "\xB5"})
        EXPECT_EQ(si::find_unit(unknown), nullptr) << unknown;
}

}  // namespace
