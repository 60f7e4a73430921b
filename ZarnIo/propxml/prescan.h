#ifndef ZARNIO_PROPXML_PRESCAN_H
#define ZARNIO_PROPXML_PRESCAN_H

// A linear pass over a document before the XML parser sees it. The parser
// recurses once per element level while it parses, prints and destroys, and
// checks the names of an element's attributes against each other one by
// one; this pass follows the parser's own tokenisation (text stepped one
// UTF-8 sequence at a time, character references, quoted and unquoted
// attribute values, comments, CDATA, declarations and other "<!", "<?"
// nodes) so that it never counts less than the parser will nest.

#include <cstddef>
#include <string>

namespace Zarn {
namespace propxml {

struct PreparedXml {
    // The text to parse: cut at the first NUL character (the parser reads a
    // C string) and followed by NULs, so that no multi-byte step of the
    // parser can run past the end. Element content that is all white space
    // without markup (the parser would drop it) is handed over as CDATA
    // holding the characters the parser would have read.
    std::string text;
    // The length of the document as the parser reads it (before the cut).
    std::size_t length = 0;
    // The deepest nesting the parser reaches, each element counted as one
    // level plus one per '.' in its name (a property path segment each).
    int depth = 0;
};

// Throws ZarnError "Xml input nested too deeply!" when the nesting exceeds
// max_depth, and "Xml input has too many attributes in one element!" for an
// element with more than ZARN_MAX_XML_ATTRIBUTES attributes.
PreparedXml prepare_xml(const std::string& xml, int max_depth);

}  // namespace propxml
}  // namespace Zarn

#endif
