#include "ZarnIo/propxml/import_reader.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "ZarnIo/error/raise.h"
#include "ZarnIo/prop/shape_count.h"

namespace Zarn {
namespace propxml {

namespace {

// The members of one struct by name, so that reading a struct of many
// children does not search its member list once per child (small structs
// are searched directly). Lookups act on the first member of a name, as the
// struct's own do; names that are paths ("a.b") go through the struct's
// path rules.
class MemberIndex {
public:
    explicit MemberIndex(ZPropstruct& members) : members_(members) {}

    ZProp& operator[](const std::string& name)
    {
        const std::size_t found = find(name);
        if (found != none)
            return members_[found].second;
        if (name.find('.') != std::string::npos || !zarn_prop_is_valid_name(name))
            return members_[name];
        members_.emplace_back(name, ZProp());
        return members_.back().second;
    }

private:
    static constexpr std::size_t none = std::size_t(-1);
    static constexpr std::size_t hashed_from = 16;

    std::size_t find(const std::string& name)
    {
        if (members_.size() < hashed_from) {
            const auto it = members_.find(name);
            return it == members_.end() ? none : std::size_t(it - members_.begin());
        }
        // Members appended since the last lookup (a path may add one).
        for (; indexed_ < members_.size(); ++indexed_)
            index_.emplace(members_[indexed_].first, indexed_);
        const auto it = index_.find(name);
        return it == index_.end() ? none : it->second;
    }

    ZPropstruct& members_;
    std::unordered_map<std::string, std::size_t> index_;
    std::size_t indexed_ = 0;
};

template <class T>
void combine_complex(const ZProp& re, const ZProp& im, ZProp& target, bool is_array)
{
    if (!is_array) {
        target = std::complex<T>(re.get_as<T>(), im.get_as<T>());
        return;
    }
    target = ZProparray<std::complex<T>>();
    const ZProparray<T>& re_array = re.get_as<ZProparray<T>>();
    const ZProparray<T>& im_array = im.get_as<ZProparray<T>>();
    if (re_array.get_count() != im_array.get_count())
        raise_error("Malformed 'complex' element!");
    ZProparray<std::complex<T>>& pairs = target.get_as<ZProparray<std::complex<T>>>();
    pairs.reserve(re_array.size());
    for (std::size_t k = 0; k < re_array.size(); ++k)
        pairs.emplace_back(re_array[k], im_array[k]);
    pairs.set_size(re_array.get_size(true), ZProparrayBase::keep_count);
}

}  // namespace

void ZPropXmlImport::draw(uint64_t count)
{
    if (count > budget_)
        raise_error("Size too large for the xml input!");
    budget_ -= count;
}

std::vector<unsigned> ZPropXmlImport::read_size(const TiXmlElement& element) const
{
    const std::string* text = find_attribute(element, "size");
    if (text == nullptr || text->empty())
        return {1, 1};
    // The extents before the first that does not read are the shape.
    std::vector<unsigned> shape;
    settings_.parse_list(*text, shape);
    return shape;
}

void ZPropXmlImport::read_element(const TiXmlElement& element, ZProp& target)
{
    current_ = &element;
    const std::string* type_text = find_attribute(element, "type");
    const std::string type = type_text != nullptr ? *type_text : std::string();
    const std::vector<unsigned> shape = read_size(element);
    if (type == "complex") {
        read_complex(element, target);
        return;
    }
    uint64_t userbits = 0;
    read_bits_attribute(element, "userbits", userbits);
    // Looked up whole: a NUL inside the text does not end the name.
    int code = type.find('\0') == std::string::npos ? zarn_dt_from_name(type.c_str()) : 0;
    // "cplx_logical" has a name but no value type.
    if (code == 0 || code == (ZARN_DT_LOGICAL | ZARN_DT_COMPLEX))
        raise_error("Unknown type '%s' in xml string!", type.c_str());
    // A one-element shape of two extents is an array only when marked.
    bool is_array = shape.size() != 2 || prop::shape_count(shape) != 1 ||
                    find_attribute(element, "isarr") != nullptr;
    switch (code) {
    case ZARN_DT_CHAR:
        is_array = false;
        read_string(element, shape, target.make_as<ZPropstring>());
        break;
    case ZARN_DT_CELL: {
        is_array = true;
        bool empty = false;
        if (read_attribute(element, "isempty", empty) && empty) {
            target = ZProp();
            return;
        }
        int ischar = 0;
        if (read_attribute(element, "ischar", ischar) && ischar != 0)
            userbits = 1;
        if ((userbits & 1) != 0)
            read_string_array(element, shape, target.make_as<ZProparray<ZPropstring>>(0));
        else
            read_cell_array(element, shape, target.make_as<ZProparray<ZProp>>(0));
        break;
    }
    case ZARN_DT_STRUCT:
        if (is_array)
            read_struct_array(element, shape, target.make_as<ZProparray<ZPropstruct>>(0));
        else
            read_struct(element, target.make_as<ZPropstruct>());
        break;
    default:
        visit_code(value_text_types{}, code, [&](auto tag) {
            read_typed<typename decltype(tag)::type>(element, shape, target, is_array);
        });
        break;
    }
    if (is_array)
        target.get_arr(true)->userbits = userbits;
}

template <class T>
void ZPropXmlImport::read_typed(const TiXmlElement& element, const std::vector<unsigned>& shape,
                                ZProp& target, bool is_array)
{
    if (is_array)
        read_array(element, shape, target.make_as<ZProparray<T>>(0));
    else
        read_scalar(element, target.make_as<T>());
}

// A text that does not read leaves the value as it was.
template <class T>
void ZPropXmlImport::read_scalar(const TiXmlElement& element, T& value)
{
    settings_.parse_value(text_of(element), value);
}

// The values that read are appended; the shape must then fit them.
template <class T>
void ZPropXmlImport::read_array(const TiXmlElement& element, const std::vector<unsigned>& shape,
                                ZProparray<T>& array)
{
    if (const std::string* text = find_text(element)) {
        // Room for the values the shape promises, as far as the text can
        // hold them (each takes at least two characters but the last).
        array.reserve(array.size() + std::min<uint64_t>(prop::shape_count(shape), text->size() / 2 + 1));
        settings_.parse_list(*text, array);
    }
    array.set_size(shape, ZProparrayBase::keep_count);
}

// The shape asks for a length: NUL characters pad a shorter text.
void ZPropXmlImport::read_string(const TiXmlElement& element, const std::vector<unsigned>& shape,
                                 ZPropstring& text)
{
    const std::string* content = find_text(element);
    text.from(content != nullptr ? *content : std::string(), ZPropstring::utf8);
    const uint64_t length = prop::shape_count(shape);
    if (length > text.size()) {
        draw(length - text.size());
        text.resize(std::size_t(length), u'\0');
    }
}

// Every child is one string, whatever its name and type.
void ZPropXmlImport::read_string_array(const TiXmlElement& element,
                                       const std::vector<unsigned>& shape,
                                       ZProparray<ZPropstring>& array)
{
    for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        array.emplace_back();
        read_string(*child, read_size(*child), array.back());
    }
    array.set_size(shape, ZProparrayBase::keep_count);
}

void ZPropXmlImport::read_cell_array(const TiXmlElement& element, const std::vector<unsigned>& shape,
                                     ZProparray<ZProp>& array)
{
    for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        array.emplace_back();
        read_element(*child, array.back());
    }
    array.set_size(shape, ZProparrayBase::keep_count);
}

// Each child names a member (created when missing); a name met twice is
// read into the same member again.
void ZPropXmlImport::read_struct(const TiXmlElement& element, ZPropstruct& value)
{
    MemberIndex members(value);
    for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
        read_element(*child, members[child->ValueStr()]);
}

// The children, in groups of equal size, are the fields of the structs in
// storage order; "idx" gives each child's struct (from 1), and a later
// group may only use names of the first.
void ZPropXmlImport::read_struct_array(const TiXmlElement& element,
                                       const std::vector<unsigned>& shape,
                                       ZProparray<ZPropstruct>& array)
{
    const uint64_t count = prop::shape_count(shape);
    uint64_t children = 0;
    for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement())
        ++children;
    if (count == 0) {
        if (children != 0)
            raise_error("Invalid struct array!");
    } else if (children % count != 0) {
        raise_error("Invalid struct array!");
    } else if (children == 0) {
        // Structs without fields come from "size" alone.
        if (count > ZARN_MAX_COUNT)
            raise_error("Invalid size set!");
        draw(count);
    }
    const uint64_t fields = count == 0 ? 0 : children / count;
    const std::size_t first = array.size();
    std::unordered_set<std::string> first_names;
    const TiXmlElement* child = element.FirstChildElement();
    for (uint64_t i = 0; i < count; ++i) {
        array.emplace_back();
        MemberIndex members(array.back());
        for (uint64_t f = 0; f < fields; ++f, child = child->NextSiblingElement()) {
            if (uint64_t(int64_t(required_int_attribute(*child, "idx"))) != i + 1)
                raise_error("Invalid struct array!");
            if (i > 0 && first_names.count(child->ValueStr()) == 0)
                raise_error("Invalid struct array!");
            read_element(*child, members[child->ValueStr()]);
        }
        if (i == 0) {
            for (const auto& member : array[first])
                first_names.insert(member.first);
        }
    }
    array.set_size(shape, ZProparrayBase::keep_count);
}

// Two child elements, the real and the imaginary part, each a whole value
// element of one of the ten real numeric types (scalars or arrays).
void ZPropXmlImport::read_complex(const TiXmlElement& element, ZProp& target)
{
    const TiXmlElement* re_element = element.FirstChildElement();
    const TiXmlElement* im_element = re_element != nullptr ? re_element->NextSiblingElement() : nullptr;
    if (im_element == nullptr)
        raise_error("Malformed 'complex' element!");
    ZProp re;
    ZProp im;
    read_element(*re_element, re);
    read_element(*im_element, im);
    const int code = re.get_id();
    if (code != im.get_id())
        raise_error("Real and imaginary part have different types in 'complex' element!");
    const bool is_array = (code & ZARN_DT_ARRAY) != 0;
    const bool known = visit_code(real_element_types{}, code & ~ZARN_DT_ARRAY, [&](auto tag) {
        combine_complex<typename decltype(tag)::type>(re, im, target, is_array);
    });
    if (!known)
        raise_error("Invalid type in 'complex' element!");
}

std::string ZPropXmlImport::location() const
{
    if (current_ == nullptr)
        return "<unknown-location>";
    std::string path = current_->ValueStr();
    for (const TiXmlNode* up = current_->Parent(); up != nullptr && up->ToElement() != nullptr;
         up = up->Parent()) {
        if (!up->ValueStr().empty())
            path = up->ValueStr() + "." + path;
    }
    return path;
}

}  // namespace propxml
}  // namespace Zarn
