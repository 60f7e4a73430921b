/*
 * Builds random JSON trees by recursion: random_object fills its members through random_value,
 * which may call random_object again with one level less. The choices are drawn from the caller's
 * generator, whose state therefore decides the tree.
 */
#include "random_tree.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace zarn_test {

namespace {

std::string random_string(std::mt19937& rng, TreeBytes bytes)
{
    // Each piece is a complete character of one to four bytes, so joining them in any order stays
    // valid UTF-8. The length counts pieces, not bytes.
    static const char* const plain[] = {"a", "Z", " ", "\"", "\\", "/", "\xc3\xa9", "\xe2\x82\xac",
                                        "\xf0\x9f\x98\x80", "0", "{", "]"};
    std::size_t length = rng() % 12;
    std::string s;
    for (std::size_t i = 0; i < length; ++i) {
        if (bytes == TreeBytes::any)
            s.push_back(static_cast<char>(rng() & 0xff));
        else
            s += plain[rng() % std::size(plain)];
    }
    return s;
}

double random_double(std::mt19937& rng)
{
    switch (rng() % 3) {
    // Eighths are exact in binary, so these are short fractions or whole numbers.
    case 0: return double(std::int32_t(rng())) / 8.0;
    // The exponent runs from -60 to 19.
    case 1: return std::ldexp(double(rng()), int(rng() % 80) - 60);
    default:
        for (;;) {
            std::uint64_t bits = (std::uint64_t(rng()) << 32) | rng();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            // Infinities and NaNs are drawn again.
            if (std::isfinite(d))
                return d;
        }
    }
}

Json::Value random_value(std::mt19937& rng, int depth, TreeBytes bytes)
{
    // At depth 0 the list and object kinds are left out, which ends the recursion.
    int kind = int(rng() % (depth > 0 ? 7 : 5));
    switch (kind) {
    case 0: return Json::Value();
    case 1: return Json::Value(rng() % 2 == 0);
    case 2: return Json::Value(std::int32_t(rng()));
    case 3: return Json::Value(random_double(rng));
    case 4: return Json::Value(random_string(rng, bytes));
    case 5: {
        Json::List list;
        for (std::size_t n = rng() % 5; n > 0; --n)
            list.push_back(random_value(rng, depth - 1, bytes));
        return Json::Value(std::move(list));
    }
    default: return random_object(rng, depth - 1, bytes);
    }
}

}  // namespace

Json::Value random_object(std::mt19937& rng, int depth, TreeBytes bytes)
{
    Json::Value object(Json::Object{});
    for (std::size_t n = rng() % 5; n > 0; --n)
        object[random_string(rng, bytes)] = random_value(rng, depth, bytes);
    return object;
}

}  // namespace zarn_test
