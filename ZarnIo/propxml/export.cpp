// Property trees as property XML: one element per value, built by a tree
// walk and printed by the XML library.
#include <algorithm>
#include <memory>
#include <vector>

#include "ZarnIo/ZPropVisitor.h"
#include "ZarnIo/ZarnError.h"
#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/ZarnPropXml.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/prop/unicode.h"
#include "ZarnIo/propxml/number_text.h"
#include "ZarnIo/propxml/value_text.h"
#include "ZarnIo/propxml/xml_node.h"

namespace Zarn {
namespace propxml {

namespace {

std::string decimal(uint64_t value)
{
    std::string text;
    write_number(value, text);
    return text;
}

}  // namespace

// Builds the element of each value as the walk reaches it and links it into
// its parent's when the walk leaves the value; the top-level value's element
// is left on element_stack. Used for one walk.
class ZPropXmlExport : public ZPropVisitor {
public:
    // levels_above: elements the document puts above the value's ("LVData").
    explicit ZPropXmlExport(int levels_above) : levels_above_(levels_above) {}

    // The elements opened and not yet linked, the top-level value's first.
    std::vector<ElementPtr> element_stack;

protected:
    int visit(const ZProp& value) override;
    bool visit_exit(const ZProp& value) override;
    bool visit(const ZPropstring& text) override;
    int visit(const ZPropstruct& members) override;

private:
    // The document nests no deeper than the readers accept.
    void check_depth(std::size_t element_level) const;
    void name_element(TiXmlElement& element) const;
    template <class T>
    void write_value(TiXmlElement& element, const ZProp& value, bool is_array,
                     std::vector<unsigned>& shape) const;
    void write_string(TiXmlElement& element, const ZPropstring& text,
                      std::vector<unsigned>& shape);
    // The import keeps one member of a name: a struct with two cannot
    // come back as it was.
    void check_names(const ZPropstruct& members);
    // The property path of the value being written ("s(1).t{2}"); a
    // string of a string array adds its position.
    std::string location();
    // Structs, cells, texts, string arrays and the empty value: the code
    // becomes the one the element shows.
    void write_container(TiXmlElement& element, const ZProp& value, bool is_array, int& code,
                         std::vector<unsigned>& shape, uint64_t& userbits);

    const ValueTextSettings settings_;
    const int levels_above_;
};

void ZPropXmlExport::check_depth(std::size_t element_level) const
{
    if (element_level + std::size_t(levels_above_) > ZARN_MAX_NESTING_DEPTH)
        raise_error("Property tree nested too deeply for xml export!");
}

// A struct member's element is named after it ("idx" 1; in a struct array
// the struct's position + 1); a cell is "item" with its position + 1.
void ZPropXmlExport::name_element(TiXmlElement& element) const
{
    unsigned idx = get_cur_idx();
    element.SetAttribute("idx", decimal(uint64_t(idx == no_index ? 0 : idx) + 1));
    const bool member = (prop_stack.back()->get_id() & ~ZARN_DT_ARRAY) == ZARN_DT_STRUCT;
    const std::string key = get_cur_key();
    // A name added through the vector interface could be anything; as an
    // element name it would write markup.
    if (member && !zarn_prop_is_valid_name(key))
        raise_error("Invalid member name '%s' for xml export!", key.c_str());
    element.SetValue(member ? key : std::string("item"));
}

template <class T>
void ZPropXmlExport::write_value(TiXmlElement& element, const ZProp& value, bool is_array,
                                 std::vector<unsigned>& shape) const
{
    if (is_array) {
        const ZProparray<T>& array = value.get_as<ZProparray<T>>();
        set_text(element, settings_.list_text(array));
        shape = array.get_size(true);
        if (array.get_count() == 1)
            element.SetAttribute("isarr", "1");
    } else {
        set_text(element, settings_.value_text(value.get_as<T>()));
    }
}

// "size" counts UTF-16 units and the import pads the text to that length:
// a lone surrogate, which UTF-8 cannot hold, would come back as a NUL.
void ZPropXmlExport::write_string(TiXmlElement& element, const ZPropstring& text,
                                  std::vector<unsigned>& shape)
{
    std::string utf8;
    if (!utf16_to_utf8(text.data(), text.data() + text.size(), utf8))
        raise_error("Lone UTF-16 surrogate in a text for xml export!\nLocation:\n%s", location().c_str());
    set_text(element, utf8);
    shape = ZProparrayBase::val2size(unsigned(text.size()));
}

void ZPropXmlExport::check_names(const ZPropstruct& members)
{
    std::vector<const std::string*> names;
    names.reserve(members.size());
    for (const auto& member : members)
        names.push_back(&member.first);
    const auto less = [](const std::string* a, const std::string* b) { return *a < *b; };
    std::sort(names.begin(), names.end(), less);
    const auto twice = std::adjacent_find(names.begin(), names.end(),
                                          [](const std::string* a, const std::string* b) { return *a == *b; });
    if (twice != names.end())
        raise_error("Repeated member name '%s' for xml export!\nLocation:\n%s", (*twice)->c_str(),
                    location().c_str());
}

std::string ZPropXmlExport::location()
{
    const bool in_strings = cur_str_idx != no_index;
    if (in_strings)
        decend(cur_str_idx);
    std::string path = get_cur_path();
    if (in_strings)
        ascend();
    return path.empty() ? "<top-level value>" : path;
}

void ZPropXmlExport::write_container(TiXmlElement& element, const ZProp& value, bool is_array,
                                     int& code, std::vector<unsigned>& shape, uint64_t& userbits)
{
    if (code == ZARN_DT_STRUCT || code == ZARN_DT_CELL) {
        if (is_array)
            shape = value.get_arr(true)->get_size(true);
        else if (code == ZARN_DT_STRUCT)
            check_names(value.get_as<ZPropstruct>());
        // Bit 0 of a cell's user bits would read back as a string array.
        if (code == ZARN_DT_CELL)
            userbits &= ~uint64_t(1);
    } else if (code == ZARN_DT_CHAR) {
        if (is_array) {
            code = ZARN_DT_CELL;
            shape = value.get_arr(true)->get_size(true);
            userbits |= 1;
        } else {
            write_string(element, value.get_as<ZPropstring>(), shape);
        }
    } else if (code == 0 && value.empty()) {
        shape = {0, 0};
        element.SetAttribute("isempty", "1");
        code = ZARN_DT_CELL;
    } else {
        raise_error("Type unknown or incompatible with xml export!");
    }
}

int ZPropXmlExport::visit(const ZProp& value)
{
    check_depth(element_stack.size() + 1);
    ElementPtr element = new_element();
    if (prop_stack.empty())
        element->SetAttribute("idx", "1");
    else
        name_element(*element);

    int code = value.get_id();
    const bool is_array = (code & ZARN_DT_ARRAY) != 0;
    code &= ~ZARN_DT_ARRAY;
    std::vector<unsigned> shape{1, 1};
    uint64_t userbits = is_array ? value.get_arr(true)->userbits : 0;
    const bool typed = visit_code(value_text_types{}, code, [&](auto tag) {
        write_value<typename decltype(tag)::type>(*element, value, is_array, shape);
    });
    if (!typed)
        write_container(*element, value, is_array, code, shape, userbits);
    if (is_array)
        element->SetAttribute("userbits", decimal(userbits));
    element->SetAttribute("type", zarn_dt_get_name(code));
    element->SetAttribute("size", settings_.list_text(shape));
    element_stack.push_back(std::move(element));
    return 1;
}

// Each string of a string array: "item" with its 0-based position.
bool ZPropXmlExport::visit(const ZPropstring& text)
{
    check_depth(element_stack.size() + 1);
    ElementPtr element = new_element("item");
    std::vector<unsigned> shape;
    write_string(*element, text, shape);
    element->SetAttribute("idx", decimal(cur_str_idx));
    element->SetAttribute("type", "char");
    element->SetAttribute("size", settings_.list_text(shape));
    link_child(*element_stack.back(), std::move(element));
    return true;
}

// Each struct of a struct array, before its members.
int ZPropXmlExport::visit(const ZPropstruct& members)
{
    check_names(members);
    return 1;
}

bool ZPropXmlExport::visit_exit(const ZProp&)
{
    if (element_stack.size() > 1) {
        ElementPtr done = std::move(element_stack.back());
        element_stack.pop_back();
        link_child(*element_stack.back(), std::move(done));
    }
    return true;
}

namespace {

std::string export_document(const ZProp& value, int format, bool header)
{
    ZPropXmlExport exporter(format == zarn_xml_lvdata && header ? 1 : 0);
    exporter.process(value);
    if (exporter.element_stack.size() != 1)
        raise_error("Internal error!");
    ElementPtr element = std::move(exporter.element_stack.front());
    if (format == zarn_xml_element_text)
        return text_of(*element);
    TiXmlDocument document;
    if (format == zarn_xml_own) {
        element->SetValue("root");
        if (header)
            element->SetAttribute("zprop_version", "1");
        link_child(document, std::move(element));
    } else if (format == zarn_xml_lvdata) {
        if (!header) {
            link_child(document, std::move(element));
        } else {
            document.LinkEndChild(new TiXmlDeclaration("1.0", "", "yes"));
            ElementPtr lvdata = new_element("LVData");
            ElementPtr version = new_element("Version");
            set_text(*version, "8.2.1");
            link_child(*lvdata, std::move(version));
            link_child(*lvdata, std::move(element));
            link_child(document, std::move(lvdata));
        }
    }
    return print_document(document);
}

}  // namespace

}  // namespace propxml
}  // namespace Zarn

void zarn_export_xml(std::string& out, const ZProp& value, int flags)
{
    const bool header = (flags & zarn_xml_flag_no_header) == 0;
    const int format = flags & 0xffff & ~zarn_xml_flag_no_header;
    std::string text;
    try {
        text = Zarn::propxml::export_document(value, format, header);
    } catch (const ZarnError&) {
        throw;
    } catch (const std::exception& e) {
        Zarn::raise_error("Error writing XML properties to string:\n%s", e.what());
    }
    out.swap(text);
}
