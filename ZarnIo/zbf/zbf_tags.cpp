// ZBFStackImp: string tags, and typed tags stored as property XML.
#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZProp.h"
#include "ZarnIo/ZarnPropXml.h"
#include "ZarnIo/error/element_types.h"
#include "ZarnIo/error/raise.h"

namespace {

// The types a typed tag may have besides a whole property (0x4000) and the
// packed RGB word (0x800, an unsigned int).
using tag_types = Zarn::join_t<Zarn::numeric_element_types, Zarn::type_list<bool, _s_zarn_RGB>>;

[[noreturn]] void unsupported()
{
    Zarn::raise_error("Tag type not supported!");
}

void check_key(const std::string& key)
{
    // An empty key ends a stored map: it and every tag behind it would be
    // lost on reading.
    if (key.empty())
        Zarn::raise_error("Empty tag key!");
}

}  // namespace

std::vector<std::string> ZBFStackImp::tag_keys() const
{
    std::vector<std::string> keys;
    keys.reserve(tags_.size());
    for (const auto& entry : tags_)
        keys.push_back(entry.first);
    return keys;
}

void ZBFStackImp::set_tag_string(const std::string& key, const std::string& value)
{
    require_own_process();
    check_key(key);
    tags_[key] = value;
}

std::string ZBFStackImp::tag_string(const std::string& key) const
{
    const auto found = tags_.find(key);
    if (found == tags_.end())
        Zarn::raise_error("Tag with key '%s' not found!", key.c_str());
    return found->second;
}

void ZBFStackImp::set_tag(const std::string& key, int type, const void* value)
{
    require_own_process();
    check_key(key);
    std::string text;
    if (type == ZARN_DT_CELL) {
        zarn_export_xml(text, *static_cast<const ZProp*>(value), 2);
    } else if (type == ZARN_DT_RGB_PACKED) {
        zarn_export_xml(text, ZProp(*static_cast<const rgb_packed*>(value)), 2);
    } else if (!Zarn::visit_code(tag_types{}, type, [&](auto tag) {
                   using T = typename decltype(tag)::type;
                   zarn_export_xml(text, ZProp(*static_cast<const T*>(value)), 2);
               })) {
        unsupported();
    }
    set_tag_string(key, text);
}

void ZBFStackImp::get_tag(const std::string& key, int type, void* value) const
{
    const bool supported = type == ZARN_DT_CELL || type == ZARN_DT_RGB_PACKED ||
                           Zarn::has_code(tag_types{}, type);
    const std::string text = tag_string(key);
    if (!supported)
        unsupported();
    if (type == ZARN_DT_CELL) {
        zarn_import_xml(text, *static_cast<ZProp*>(value), 0);
        return;
    }
    ZProp property;
    zarn_import_xml(text, property, 0);
    if (type == ZARN_DT_RGB_PACKED)
        property.get_to(*static_cast<rgb_packed*>(value));
    else
        Zarn::visit_code(tag_types{}, type, [&](auto tag) {
            using T = typename decltype(tag)::type;
            property.get_to(*static_cast<T*>(value));
        });
}
