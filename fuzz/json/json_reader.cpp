// Arbitrary bytes in arbitrary pieces through the JSON reader: a syntax error
// or a complete object, never a crash. Each complete object must survive
// writer then reader unchanged; after an error the reader is cleared and fed
// the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonReader.h"
#include "ZarnIo/JsonWriter.h"

namespace {

void check_round_trip(const Json::Object& object)
{
    std::ostringstream os;
    try {
        os << object;
    } catch (const std::invalid_argument&) {
        return;  // cannot happen: the reader never makes NaN or infinity
    }
    std::string text = os.str();
    Json::Reader again;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (!again.read(begin, end) || begin != end || again.object() != object)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the piece size (1 to 256 bytes).
    std::size_t piece = std::size_t(data[0]) + 1;
    const char* next = reinterpret_cast<const char*>(data + 1);
    const char* const end = reinterpret_cast<const char*>(data + size);
    Json::Reader reader;
    while (next != end) {
        const char* piece_end = next + (std::size_t(end - next) < piece ? std::size_t(end - next) : piece);
        // Each piece in its own buffer, so a read past its end is caught.
        std::string copy(next, piece_end);
        const char* begin = copy.data();
        const char* copy_end = begin + copy.size();
        try {
            while (begin != copy_end) {
                if (reader.read(begin, copy_end)) {
                    check_round_trip(reader.object());
                    reader.clear();
                }
            }
        } catch (const Json::Reader::Unexpected&) {
            reader.clear();
        }
        next += begin - copy.data();
    }
    return 0;
}
