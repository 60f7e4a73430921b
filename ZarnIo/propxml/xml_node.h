#ifndef ZARNIO_PROPXML_XML_NODE_H
#define ZARNIO_PROPXML_XML_NODE_H

// The few document operations property XML needs, over TinyXML: elements
// that are owned until they are linked, text that is always a node, and
// required children, attributes and texts that throw when they are missing.

#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace Zarn {
namespace propxml {

// The XML layer's own failures: a parse error, a missing element,
// attribute or text, an attribute that does not read as a number.
class XmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An element not yet linked into a document belongs to its pointer; linking
// hands it to the parent.
using ElementPtr = std::unique_ptr<TiXmlElement>;

// The name of an element made without one; the LVData dialect shows it.
extern const char default_element_name[];

ElementPtr new_element(const char* name = default_element_name);
void link_child(TiXmlNode& parent, ElementPtr child);

// Gives the element a text node as its first child holding text; the empty
// text too, so that the element prints as "<x></x>", not "<x />".
void set_text(TiXmlElement& element, const std::string& text);

// The element's text: its first child when that is a text or CDATA node,
// whole (NUL characters included). find_text gives null without one;
// text_of throws XmlError.
const std::string* find_text(const TiXmlElement& element);
const std::string& text_of(const TiXmlElement& element);

// The first child element, and the next sibling element; XmlError when
// there is none.
const TiXmlElement& first_child_element(const TiXmlNode& node);
const TiXmlElement& next_sibling_element(const TiXmlElement& element);

// Attributes. Numbers read as classic-locale stream extraction reads them
// (white space skipped, what follows the number ignored). The optional
// forms return false when the attribute is absent; every form throws
// XmlError for a value that does not read, the required one also for a
// missing attribute.
const std::string* find_attribute(const TiXmlElement& element, const char* name);
bool read_attribute(const TiXmlElement& element, const char* name, int& value);
bool read_attribute(const TiXmlElement& element, const char* name, bool& value);
// A decimal integer in -2^63 .. 2^64 - 1, modulo 2^64.
bool read_bits_attribute(const TiXmlElement& element, const char* name, uint64_t& value);
int required_int_attribute(const TiXmlElement& element, const char* name);

// Parses text (which the caller has padded, see prepare_xml) as UTF-8;
// XmlError with the parser's description and position on failure.
void parse_document(TiXmlDocument& document, const std::string& text);

// The parser keeps white space in element text. The switch is process-wide
// and set once: switching it per call would race with parses on other
// threads.
void keep_white_space();

// The printed document: four blanks per level, line feeds.
std::string print_document(const TiXmlDocument& document);

}  // namespace propxml
}  // namespace Zarn

#endif
