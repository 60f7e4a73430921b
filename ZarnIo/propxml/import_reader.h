#ifndef ZARNIO_PROPXML_IMPORT_READER_H
#define ZARNIO_PROPXML_IMPORT_READER_H

// Reading one value element of a property XML document, and everything
// below it, into a property tree in place.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ZarnIo/ZProp.h"
#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/propxml/value_text.h"
#include "ZarnIo/propxml/xml_node.h"

namespace Zarn {
namespace propxml {

// The state of one import: the value-text settings, the element read last
// (for the location of an error) and what is left of the size budget.
// Thread safety: none; one import on one thread.
class ZPropXmlImport {
public:
    explicit ZPropXmlImport(std::size_t document_length) : budget_(ZARN_XML_SIZE_ALLOWANCE + document_length) {}

    // Reads one value element of any type into target.
    void read_element(const TiXmlElement& element, ZProp& target);
    // "root.a.b": the names from the document's root element down to the
    // element read last.
    std::string location() const;

private:
    std::vector<unsigned> read_size(const TiXmlElement& element) const;
    template <class T>
    void read_typed(const TiXmlElement& element, const std::vector<unsigned>& shape,
                    ZProp& target, bool is_array);
    template <class T>
    void read_scalar(const TiXmlElement& element, T& value);
    template <class T>
    void read_array(const TiXmlElement& element, const std::vector<unsigned>& shape,
                    ZProparray<T>& array);
    void read_string(const TiXmlElement& element, const std::vector<unsigned>& shape,
                     ZPropstring& text);
    void read_string_array(const TiXmlElement& element, const std::vector<unsigned>& shape,
                           ZProparray<ZPropstring>& array);
    void read_cell_array(const TiXmlElement& element, const std::vector<unsigned>& shape,
                         ZProparray<ZProp>& array);
    void read_struct(const TiXmlElement& element, ZPropstruct& value);
    void read_struct_array(const TiXmlElement& element, const std::vector<unsigned>& shape,
                           ZProparray<ZPropstruct>& array);
    void read_complex(const TiXmlElement& element, ZProp& target);
    // Takes count from the budget for what "size" alone asks to create.
    void draw(uint64_t count);

    const ValueTextSettings settings_;
    const TiXmlElement* current_ = nullptr;
    uint64_t budget_;
};

}  // namespace propxml
}  // namespace Zarn

#endif
