// Arbitrary text as a property path: zarn_prop_is_valid_path answers true or
// false, and the creating and finding lookups succeed or throw ZarnError,
// never crash. Inputs whose numbers could ask for more than about a million
// elements are skipped: a legitimately huge index asks for a huge array.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ZarnIo/ZProp.h"
#include "ZarnIo/ZarnError.h"

namespace {

// The product of (n + 1) over every run of digits bounds the elements that
// all the arrays of the path can get.
bool has_large_numbers(const std::string& text)
{
    unsigned long long product = 1;
    unsigned long long run = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool digit = i < text.size() && text[i] >= '0' && text[i] <= '9';
        if (digit) {
            run = run * 10 + unsigned(text[i] - '0');
            if (run > 1000)
                return true;
        } else if (run > 0) {
            product *= run + 1;
            if (product > 1000000)
                return true;
            run = 0;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path(reinterpret_cast<const char*>(data), size);
    if (has_large_numbers(path))
        return 0;
    const bool valid = zarn_prop_is_valid_path(path);
    ZProp root;
    bool built = true;
    try {
        root[path] = 1;
    } catch (const ZarnError&) {
        built = false;
    }
    if (built != valid)
        std::abort();
    try {
        const ZProp& found = static_cast<const ZProp&>(root)[path];
        if (valid && found.get_as<int>() != 1)
            std::abort();
    } catch (const ZarnError&) {
        if (valid)
            std::abort();
    }
    ZProp copy(root);
    if (!(copy == root))
        std::abort();
    return 0;
}
