#ifndef ZARN_TESTS_JSON_RANDOM_TREE_H
#define ZARN_TESTS_JSON_RANDOM_TREE_H

#include <random>

#include "ZarnIo/Json.h"

namespace zarn_test {

// What the strings of a random tree may hold.
enum class TreeBytes {
    any,        // every byte value, NUL and control characters included
    plain_utf8  // valid UTF-8 without control characters
};

// A random object tree of at most the given depth: every kind, doubles from
// random bit patterns (finite only), integers over the whole 32-bit range.
Json::Value random_object(std::mt19937& rng, int depth, TreeBytes bytes);

}  // namespace zarn_test

#endif
