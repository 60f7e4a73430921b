// Arbitrary bytes as a property XML document (format detected): a
// ZarnError or a value, never a crash, a hang or another exception. An
// accepted document's parsed tree is at most 512 elements deep, and the
// value read writes as a document that reads back equal, except where the
// format itself changes it (a 1x1 struct array reads as its struct; structs
// of one array whose member names differ do not fit the format's groups).
#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ZarnIo/ZarnError.h"
#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/ZarnPropXml.h"
#include "ZarnIo/propxml/prescan.h"
#include "tests/propxml/support/xml_tree_depth.h"

namespace {

std::vector<std::string> member_names(const ZPropstruct& s)
{
    std::vector<std::string> names;
    for (const auto& member : s)
        names.push_back(member.first);
    return names;
}

// What the value reads back as after a round trip, or false when a struct
// array's structs differ in their member names.
bool expected_back(const ZProp& value, ZProp& expected)
{
    const int code = value.get_id();
    if (code == ZARN_DT_STRUCT || code == (ZARN_DT_ARRAY | ZARN_DT_STRUCT)) {
        const bool array = code != ZARN_DT_STRUCT;
        const ZPropstruct single = array ? ZPropstruct() : value.get_as<ZPropstruct>();
        const auto& structs = array ? value.get_as<ZProparray<ZPropstruct>>() : ZProparray<ZPropstruct>();
        ZProparray<ZPropstruct> back;
        for (size_t i = 0; i < (array ? structs.size() : 1); ++i) {
            const ZPropstruct& s = array ? structs[i] : single;
            if (array && member_names(s) != member_names(structs[0]))
                return false;
            ZPropstruct copy;
            for (const auto& member : s) {
                ZProp m;
                if (!expected_back(member.second, m))
                    return false;
                copy.push_back({member.first, m});
            }
            back.push_back(copy);
        }
        if (!array || value.get_arr(true)->get_size(true) == std::vector<unsigned>{1, 1})
            expected = ZProp(back[0]);
        else
            expected = ZProp(back);
        return true;
    }
    if (code == (ZARN_DT_ARRAY | ZARN_DT_CELL)) {
        ZProparray<ZProp> back;
        for (const ZProp& cell : value.get_as<ZProparray<ZProp>>()) {
            back.emplace_back();
            if (!expected_back(cell, back.back()))
                return false;
        }
        expected = ZProp(back);
        return true;
    }
    expected = value;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string xml(reinterpret_cast<const char*>(data), size);
    ZProp value;
    try {
        zarn_import_xml(xml, value, zarn_xml_detect);
    } catch (const ZarnError&) {
        return 0;
    }

    const Zarn::propxml::PreparedXml prepared = Zarn::propxml::prepare_xml(xml, 1 << 30);
    TiXmlDocument document;
    document.Parse(prepared.text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (xml_tree_depth(document) > int(ZARN_MAX_NESTING_DEPTH))
        std::abort();

    ZProp expected;
    if (!expected_back(value, expected))
        return 0;
    std::string written;
    zarn_export_xml(written, value, zarn_xml_own);
    ZProp back;
    zarn_import_xml(written, back, zarn_xml_detect);
    if (!(back == expected))
        std::abort();
    return 0;
}
