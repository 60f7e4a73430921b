// One property value to its value text and back.
#include "ZarnIo/ZarnPropXml.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/propxml/value_text.h"

namespace Zarn {
namespace propxml {

namespace {

// The 22 element types with a value text: the 21 and text.
using text_types = join_t<value_text_types, type_list<ZPropstring>>;

template <class T>
void val2string(std::string& out, const ZProp& value, bool is_array)
{
    const ValueTextSettings settings;
    if (is_array)
        out = settings.list_text(value.get_as<ZProparray<T>>());
    else
        out = settings.value_text(value.get_as<T>());
}

// Text that does not read leaves the type's zero.
template <class T>
void string2val(ZProp& out, const std::string& text)
{
    T value{};
    const ValueTextSettings settings;
    settings.parse_value(text, value);
    out = ZProp(value);
}

}  // namespace

}  // namespace propxml
}  // namespace Zarn

std::string zarn_val2string(const ZProp& value)
{
    using namespace Zarn::propxml;
    const int code = value.get_id();
    const bool is_array = (code & ZARN_DT_ARRAY) != 0;
    std::string text;
    const bool known = visit_code(text_types{}, code & ~ZARN_DT_ARRAY, [&](auto tag) {
        val2string<typename decltype(tag)::type>(text, value, is_array);
    });
    if (!known)
        Zarn::raise_error("Conversion of unknown type to string!");
    return text;
}

ZProp zarn_string2val(const std::string& text, int type)
{
    using namespace Zarn::propxml;
    ZProp value;
    const bool known = visit_code(text_types{}, type, [&](auto tag) {
        string2val<typename decltype(tag)::type>(value, text);
    });
    if (!known)
        Zarn::raise_error("Conversion of string to invalid type!");
    return value;
}
