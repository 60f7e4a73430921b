// Arbitrary bytes in arbitrary pieces through the XML reader: a syntax error
// or complete elements, never a crash. Every document read completely must
// survive the XML writer and the reader unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonXml.h"

namespace {

// The reader types texts ("1.50" becomes 1.5, " x" keeps its blank), so the
// check is that the written form reads back to the same tree.
void check_round_trip(const Json::Value& document)
{
    std::ostringstream os;
    Json::write_xml(document, os);
    std::string text = os.str();
    Json::Value again;
    Json::XmlReader reader(again);
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin != end)
        reader.read(begin, end);
    Json::Value twice;
    Json::XmlReader reader2(twice);
    std::ostringstream os2;
    Json::write_xml(again, os2);
    std::string text2 = os2.str();
    begin = text2.data();
    end = begin + text2.size();
    while (begin != end)
        reader2.read(begin, end);
    if (again != twice)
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
    Json::Value document;
    Json::XmlReader reader(document);
    bool closed = false;
    try {
        while (next != end) {
            std::size_t n = std::size_t(end - next) < piece ? std::size_t(end - next) : piece;
            // Each piece in its own buffer, so a read past its end is caught.
            std::string copy(next, next + n);
            const char* begin = copy.data();
            const char* copy_end = begin + copy.size();
            while (begin != copy_end)
                closed = reader.read(begin, copy_end);
            next += n;
        }
    } catch (const Json::XmlReader::Unexpected&) {
        return 0;
    } catch (const std::bad_cast&) {
        return 0;
    }
    if (closed)
        check_round_trip(document);
    return 0;
}
