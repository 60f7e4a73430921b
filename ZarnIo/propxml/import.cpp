// Property XML documents read back into property trees, in place: the
// document's dialect, then its value element.
#include "ZarnIo/ZarnError.h"
#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/ZarnPropXml.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/propxml/import_reader.h"
#include "ZarnIo/propxml/prescan.h"
#include "ZarnIo/propxml/xml_node.h"

namespace Zarn {
namespace propxml {

namespace {

// The value element of the document, after the dialect checks.
const TiXmlElement& value_element(const TiXmlDocument& document, int format)
{
    const TiXmlElement* element = &first_child_element(document);
    int version = -1;
    read_attribute(*element, "zprop_version", version);
    if (version > 1)
        raise_error("Xml input of newer version than library!");
    int detected = 0;
    // Only version 1 settles the dialect here; any lower value falls through to the other marks.
    if (version == 1) {
        detected = zarn_xml_own;
    } else {
        const std::string* tb_version = find_attribute(*element, "xml_tb_version");
        if (tb_version != nullptr && !tb_version->empty()) {
            detected = zarn_xml_own;
        } else if (element->ValueStr() == "LVData") {
            const TiXmlElement& first = first_child_element(*element);
            // The first child replaces the root as the value element even when it is not
            // "Version". In that case detected stays 0, so the document is accepted only if the
            // caller named a format.
            element = &first;
            if (first.ValueStr() == "Version") {
                text_of(first);
                element = &next_sibling_element(first);
                detected = zarn_xml_lvdata;
            }
        }
        if (detected == 0 && format == zarn_xml_detect)
            raise_error("Could not determine xml format!");
    }
    // A document without marks (detected 0) passes under a format named by the caller; only two
    // known dialects that differ are refused.
    if (detected != 0 && format != zarn_xml_detect && format != detected)
        raise_error("Specified format does not match the xml string!");
    return *element;
}

}  // namespace

}  // namespace propxml
}  // namespace Zarn

void zarn_import_xml(const std::string& xml, ZProp& out, int flags)
{
    using namespace Zarn::propxml;
    const int format = flags & 0xffff;
    // Declared outside the try blocks because element points into this tree, and the reader walks
    // it again for location().
    TiXmlDocument document;
    const TiXmlElement* element = nullptr;
    std::size_t length = 0;
    try {
        const PreparedXml prepared = prepare_xml(xml, int(ZARN_MAX_NESTING_DEPTH));
        length = prepared.length;
        keep_white_space();
        parse_document(document, prepared.text);
        element = &value_element(document, format);
    } catch (const ZarnError&) {
        // Errors up to this point go out without a location, and out has not been touched yet.
        throw;
    } catch (const std::exception& e) {
        Zarn::raise_error("Error parsing XML properties:\n%s", e.what());
    }
    // Constructed before the try so that both handlers can still ask it for the location.
    ZPropXmlImport reader(length);
    try {
        // Fills out directly: after an error part way, out keeps what was read until then.
        reader.read_element(*element, out);
    } catch (const ZarnError& e) {
        // what() records the error as the last one; the message is wrapped.
        (void)e.what();
        // The path comes from the element that read_element entered last, joined with its parents,
        // such as "root.s.x" for member x of struct s.
        Zarn::raise_error("%s\nLocation:\n%s", e.get_msg().c_str(), reader.location().c_str());
    } catch (const std::exception& e) {
        Zarn::raise_error("%s\nLocation:\n%s", e.what(), reader.location().c_str());
    }
}
