// Arbitrary bytes in arbitrary pieces through the XML reader: a syntax error
// or complete elements, never a crash. Every document read completely must
// go through the XML writer and read back without an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonXml.h"
#include "fuzz/json/pieces.h"

namespace {

std::string xml_text(const Json::Value& document)
{
    std::ostringstream os;
    Json::write_xml(document, os);
    return os.str();
}

// The writer's text of a document the reader built must read back without
// an error. It need not give the same tree (empty elements vanish, "1.50"
// comes back as 1.5), but it never grows.
void check_round_trip(const Json::Value& document)
{
    const std::string text = xml_text(document);
    Json::Value again;
    Json::XmlReader reader(again);
    const char* begin = text.data();
    const char* end = begin + text.size();
    try {
        while (begin != end)
            reader.read(begin, end);
    } catch (const Json::XmlReader::Unexpected&) {
        std::abort();
    }
    if (xml_text(again).size() > text.size())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Json::Value document;
    Json::XmlReader reader(document);
    bool closed = false;
    try {
        feed_in_pieces(data, size, [&](const char*& begin, const char* end) {
            while (begin != end)
                closed = reader.read(begin, end);
        });
    } catch (const Json::XmlReader::Unexpected&) {
        return 0;
    } catch (const std::bad_cast&) {
        return 0;
    }
    if (closed)
        check_round_trip(document);
    return 0;
}
