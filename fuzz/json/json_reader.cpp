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
#include "fuzz/json/pieces.h"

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
    Json::Reader reader;
    feed_in_pieces(data, size, [&reader](const char*& begin, const char* end) {
        try {
            while (begin != end) {
                if (reader.read(begin, end)) {
                    check_round_trip(reader.object());
                    reader.clear();
                }
            }
        } catch (const Json::Reader::Unexpected&) {
            reader.clear();
        }
    });
    return 0;
}
