/*
 * Builds, reads, parses and prints TinyXML trees, turning what is missing or malformed into null,
 * false or an XmlError. New elements are held by a unique_ptr until link_child passes them to a
 * parent, which then owns them. The throwing readers text_of and required_int_attribute rest on
 * the lenient find_text and read_attribute, and the number readers share one template. Pointers
 * and references handed back point into the tree and last only as long as the node does.
 * keep_white_space must run before parse_document, which does not call it.
 */
#include "ZarnIo/propxml/xml_node.h"

#include "ZarnIo/propxml/number_text.h"

namespace Zarn {
namespace propxml {

namespace {

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

[[noreturn]] void unreadable(const TiXmlElement& element, const char* name, const std::string& value)
{
    throw XmlError("Attribute '" + std::string(name) + "' of xml element " +
                   quoted(element.ValueStr()) + " does not read as a number: " + quoted(value));
}

// Reads a whole attribute value with one of the number readers.
template <class T, class Reader>
bool read_number_attribute(const TiXmlElement& element, const char* name, T& value, Reader reader)
{
    // An absent attribute leaves value alone, so a default set by the caller survives.
    const std::string* text = find_attribute(element, name);
    if (text == nullptr)
        return false;
    const char* p = text->data();
    T read{};
    // Where the reader stops is not checked: "12px" gives 12. Only a failed read throws, and value
    // is assigned after that point, so it never holds a half-read number.
    if (!reader(p, p + text->size(), read))
        unreadable(element, name, *text);
    value = read;
    return true;
}

}  // namespace

// A const at namespace scope is local to its source by default; the extern declaration in the
// header is what lets others link to it.
const char default_element_name[] = "DefaultValueCausedByCreatingAnElementWithNoParameters";

ElementPtr new_element(const char* name)
{
    return ElementPtr(new TiXmlElement(name));
}

void link_child(TiXmlNode& parent, ElementPtr child)
{
    // LinkEndChild takes over the raw pointer, so the unique_ptr must release it or the node would
    // be deleted twice.
    parent.LinkEndChild(child.release());
}

void set_text(TiXmlElement& element, const std::string& text)
{
    // A leading text node is overwritten, so repeated calls replace the text instead of adding to
    // it. Before any other first child, InsertBeforeChild stores a copy, so a temporary will do;
    // LinkEndChild keeps the pointer itself and needs a heap node.
    TiXmlNode* first = element.FirstChild();
    if (first != nullptr && first->ToText() != nullptr)
        first->SetValue(text);
    else if (first != nullptr)
        element.InsertBeforeChild(first, TiXmlText(text));
    else
        element.LinkEndChild(new TiXmlText(text));
}

const std::string* find_text(const TiXmlElement& element)
{
    // Only the first child counts: <a><b/>x</a> has no text here, nor has an element that opens
    // with a comment.
    const TiXmlNode* first = element.FirstChild();
    if (first == nullptr || first->ToText() == nullptr)
        return nullptr;
    return &first->ValueStr();
}

const std::string& text_of(const TiXmlElement& element)
{
    const std::string* text = find_text(element);
    if (text == nullptr)
        throw XmlError("Xml element " + quoted(element.ValueStr()) + " has no text");
    return *text;
}

const TiXmlElement& first_child_element(const TiXmlNode& node)
{
    const TiXmlElement* child = node.FirstChildElement();
    if (child == nullptr) {
        throw XmlError(node.ToDocument() != nullptr
                           ? std::string("Xml document has no element")
                           : "Xml element " + quoted(node.ValueStr()) + " has no child element");
    }
    return *child;
}

const TiXmlElement& next_sibling_element(const TiXmlElement& element)
{
    const TiXmlElement* next = element.NextSiblingElement();
    if (next == nullptr)
        throw XmlError("Xml element " + quoted(element.ValueStr()) + " has no next sibling element");
    return *next;
}

const std::string* find_attribute(const TiXmlElement& element, const char* name)
{
    // The std::string overload returns the stored string with its length; the const char* one
    // would return a bare C string.
    return element.Attribute(std::string(name));
}

bool read_attribute(const TiXmlElement& element, const char* name, int& value)
{
    // The lambda picks the int form of read_number, whose name alone does not say which form is
    // meant.
    return read_number_attribute(element, name, value,
                                 [](const char*& p, const char* end, int& v) { return read_number(p, end, v); });
}

bool read_attribute(const TiXmlElement& element, const char* name, bool& value)
{
    return read_number_attribute(element, name, value,
                                 [](const char*& p, const char* end, bool& v) { return read_number(p, end, v); });
}

bool read_bits_attribute(const TiXmlElement& element, const char* name, uint64_t& value)
{
    return read_number_attribute(element, name, value, read_bits64);
}

int required_int_attribute(const TiXmlElement& element, const char* name)
{
    int value = 0;
    // False can only mean absent here, since an unreadable value has already thrown inside
    // read_attribute.
    if (!read_attribute(element, name, value))
        throw XmlError("Xml element " + quoted(element.ValueStr()) + " has no attribute " + quoted(name));
    return value;
}

void parse_document(TiXmlDocument& document, const std::string& text)
{
    // Naming UTF-8 keeps the parser from working out the encoding from the document itself.
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (!document.Error())
        return;
    std::string message = document.ErrorDesc();
    // Row 0: the parser knows no position.
    if (document.ErrorRow() > 0) {
        message += " (line " + std::to_string(document.ErrorRow()) + ", column " +
                   std::to_string(document.ErrorCol()) + ")";
    }
    throw XmlError(message);
}

void keep_white_space()
{
    // A local static is initialised once, and other threads arriving meanwhile wait for it, so the
    // switch is set before any caller returns.
    static const bool switched = [] {
        TiXmlBase::SetCondenseWhiteSpace(false);
        return true;
    }();
    (void)switched;
}

std::string print_document(const TiXmlDocument& document)
{
    TiXmlPrinter printer;
    // Accept walks the tree and the printer gathers the text in its own buffer; the return by
    // value copies it out before the printer is destroyed.
    document.Accept(&printer);
    return printer.Str();
}

}  // namespace propxml
}  // namespace Zarn
