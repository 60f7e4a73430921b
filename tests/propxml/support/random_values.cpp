/*
 * Builds pseudo-random property values for tests, drawing only on the generator the caller passes
 * in, so the same seed and the same order of calls give the same values. A caller takes an element
 * code, for instance from value_text_codes, and random_scalar turns raw 64-bit draws into a value
 * of that type, handing text over to random_text.
 */
#include "tests/propxml/support/random_values.h"

#include <complex>
#include <cstring>

// Complex logical is left out: random_scalar has no case for it and would return a complex int64.
const std::vector<int> value_text_codes = {
    ZARN_DT_UINT8,  ZARN_DT_INT8,   ZARN_DT_UINT16, ZARN_DT_INT16, ZARN_DT_UINT32,  ZARN_DT_INT32,
    ZARN_DT_SINGLE, ZARN_DT_DOUBLE, ZARN_DT_UINT64, ZARN_DT_INT64, ZARN_DT_LOGICAL, ZARN_DT_CHAR,
    ZARN_DT_COMPLEX | ZARN_DT_UINT8,  ZARN_DT_COMPLEX | ZARN_DT_INT8,
    ZARN_DT_COMPLEX | ZARN_DT_UINT16, ZARN_DT_COMPLEX | ZARN_DT_INT16,
    ZARN_DT_COMPLEX | ZARN_DT_UINT32, ZARN_DT_COMPLEX | ZARN_DT_INT32,
    ZARN_DT_COMPLEX | ZARN_DT_SINGLE, ZARN_DT_COMPLEX | ZARN_DT_DOUBLE,
    ZARN_DT_COMPLEX | ZARN_DT_UINT64, ZARN_DT_COMPLEX | ZARN_DT_INT64,
};

namespace {

// Reinterprets raw bits instead of converting a number, so NaNs, infinities and subnormals turn up
// as well.
template <class F>
F from_bits(uint64_t bits)
{
    F value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

ZPropstring random_text(std::mt19937_64& rng, unsigned max_units)
{
    // The NUL is built by count, because a plain literal would end at it and give an empty string.
    static const std::u16string pieces[] = {u" ", u"a", std::u16string(1, u'\0'), u"\u00e9", u"\U0001F600",
                                            u"<", u"&", u"\t", u"\n", u"\r", u"\uFEFF", u"]]>"};
    ZPropstring text;
    // The remainder can be 0, so empty text occurs too.
    for (uint64_t n = rng() % (max_units + 1); n > 0; --n)
        text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    return text;
}

ZProp random_scalar(int code, std::mt19937_64& rng)
{
    // Both numbers are drawn whatever the code, so real and complex numeric types advance the
    // generator equally.
    const uint64_t a = rng();
    const uint64_t b = rng();
    switch (code) {
    case ZARN_DT_UINT8: return static_cast<unsigned char>(a);
    case ZARN_DT_INT8: return static_cast<char>(a);
    case ZARN_DT_UINT16: return static_cast<unsigned short>(a);
    case ZARN_DT_INT16: return static_cast<short>(a);
    case ZARN_DT_UINT32: return static_cast<unsigned int>(a);
    case ZARN_DT_INT32: return static_cast<int>(a);
    case ZARN_DT_SINGLE: return from_bits<float>(a & 0xFFFFFFFFu);
    case ZARN_DT_DOUBLE: return from_bits<double>(a);
    case ZARN_DT_UINT64: return a;
    case ZARN_DT_INT64: return static_cast<int64_t>(a);
    case ZARN_DT_LOGICAL: return (a & 1) != 0;
    case ZARN_DT_CHAR: return random_text(rng);
    case ZARN_DT_COMPLEX | ZARN_DT_UINT8: return std::complex<unsigned char>(a, b);
    case ZARN_DT_COMPLEX | ZARN_DT_INT8: return std::complex<char>(a, b);
    case ZARN_DT_COMPLEX | ZARN_DT_UINT16: return std::complex<unsigned short>(a, b);
    case ZARN_DT_COMPLEX | ZARN_DT_INT16: return std::complex<short>(a, b);
    case ZARN_DT_COMPLEX | ZARN_DT_UINT32: return std::complex<unsigned int>(a, b);
    case ZARN_DT_COMPLEX | ZARN_DT_INT32: return std::complex<int>(a, b);
    case ZARN_DT_COMPLEX | ZARN_DT_SINGLE:
        return std::complex<float>(from_bits<float>(a & 0xFFFFFFFFu), from_bits<float>(b & 0xFFFFFFFFu));
    case ZARN_DT_COMPLEX | ZARN_DT_DOUBLE: return std::complex<double>(from_bits<double>(a), from_bits<double>(b));
    case ZARN_DT_COMPLEX | ZARN_DT_UINT64: return std::complex<uint64_t>(a, b);
    default: return std::complex<int64_t>(a, b);
    }
}
