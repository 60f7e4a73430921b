// JSON trees of the XML convention written as XML text.
#include <stdexcept>
#include <string>

#include "ZarnIo/JsonXml.h"
#include "ZarnIo/json/char_classes.h"
#include "ZarnIo/json/sink.h"
#include "ZarnIo/prop/unicode.h"

namespace Json {

namespace {

// The places a value's text goes to; they differ in the whitespace a reader
// would change.
enum class Place { text, attribute };

bool is_ascii_name_start(char c) { return is_letter(c) || c == '_' || c == ':'; }

bool is_ascii_name_char(char c) { return is_ascii_name_start(c) || is_digit(c) || c == '-' || c == '.'; }

// The characters beyond ASCII that may start (first) or continue an XML name.
bool is_name_code_point(char32_t c, bool first)
{
    static const char32_t start_ranges[][2] = {
        {0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0x2FF},    {0x370, 0x37D},
        {0x37F, 0x1FFF},  {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF},
        {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF},
    };
    for (const auto& range : start_ranges) {
        if (c >= range[0] && c <= range[1])
            return true;
    }
    return !first && (c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040));
}

// A key that is no XML name would write ill-formed XML, or inject markup,
// into the file.
void write_name(Sink& sink, const std::string& name)
{
    const char* p = name.data();
    const char* const end = p + name.size();
    bool valid = p != end;
    for (bool first = true; valid && p != end; first = false) {
        if (static_cast<unsigned char>(*p) < 0x80) {
            valid = first ? is_ascii_name_start(*p) : is_ascii_name_char(*p);
            ++p;
        } else {
            const Zarn::Decoded d = Zarn::decode_utf8(p, end);
            valid = d.valid && is_name_code_point(d.code_point, first);
            p += d.length;
        }
    }
    if (!valid)
        throw std::invalid_argument("No xml name");
    sink.append(name.data(), name.size());
}

const char* entity_of(char c)
{
    switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '\'': return "&apos;";
    case '"': return "&quot;";
    default: return nullptr;
    }
}

bool is_plain_ascii(char c) { return c >= 0x20 && c < 0x7F && c != ' ' && entity_of(c) == nullptr; }

// U+FFFD, the stand-in for what XML cannot hold.
const char replacement_character[] = "\xEF\xBF\xBD";

// A value's text as XML. The markup characters become entity references.
// What no XML document may hold (C0 controls other than tab, line feed and
// carriage return; ill-formed UTF-8, encoded surrogates, U+FFFE and U+FFFF)
// becomes U+FFFD, one for each control byte and each ill-formed unit, so the
// document is always well-formed. Whitespace that a reader would change is
// written as a character reference: tab, line feed and carriage return in
// attribute values (normalised to blanks), a carriage return in text (line
// ends are normalised), and the whitespace that starts an element's text
// (skipped by the reader).
void write_escaped(Sink& sink, const std::string& text, Place place)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    bool leading = place == Place::text;
    while (p != end) {
        const char* run = p;
        while (p != end && is_plain_ascii(*p))
            ++p;
        if (p != run) {
            sink.append(run, std::size_t(p - run));
            leading = false;
            if (p == end)
                break;
        }
        const char c = *p;
        if (const char* entity = entity_of(c)) {
            sink.append(entity, std::char_traits<char>::length(entity));
            leading = false;
            ++p;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (leading || c == '\r' || (place == Place::attribute && c != ' ')) {
                const std::string reference = "&#" + std::to_string(int(c)) + ";";
                sink.append(reference.data(), reference.size());
            } else {
                sink.put(c);
            }
            ++p;
        } else if (c == 0x7F) {
            sink.put(c);
            leading = false;
            ++p;
        } else {
            const Zarn::Decoded d = static_cast<unsigned char>(c) < 0x80 ? Zarn::Decoded{0, 1, false}
                                                                          : Zarn::decode_utf8(p, end);
            if (d.valid && is_xml_char(d.code_point))
                sink.append(p, d.length);
            else
                sink.append(replacement_character, 3);
            leading = false;
            p += d.length;
        }
    }
}

// The text of a scalar; false for an array or object.
bool write_scalar(Sink& sink, const Value& value, Place place)
{
    switch (value.kind()) {
    case Value::null_kind: return true;
    case Value::bool_kind:
        if (*value.if_bool())
            sink.append("true", 4);
        else
            sink.append("false", 5);
        return true;
    case Value::int_kind: write_number(sink, *value.if_int()); return true;
    case Value::double_kind: write_number(sink, *value.if_double()); return true;
    case Value::string_kind: write_escaped(sink, *value.if_string(), place); return true;
    case Value::array_kind:
    case Value::object_kind: return false;
    default: throw_bad_cast();
    }
}

void write_elements(Sink& sink, const std::string& name, const Value& value);

void write_attributes(Sink& sink, const Object& members)
{
    for (const auto& member : members) {
        if (member.first.empty() || member.second.is_null())
            continue;
        sink.put(' ');
        write_name(sink, member.first);
        sink.put('=');
        if (member.second.if_list() != nullptr || member.second.if_object() != nullptr)
            throw std::invalid_argument("No xml attribute");
        sink.put('"');
        write_scalar(sink, member.second, Place::attribute);
        sink.put('"');
    }
}

void write_content(Sink& sink, const Value& content)
{
    if (const Object* children = content.if_object()) {
        for (const auto& child : *children)
            write_elements(sink, child.first, child.second);
    } else if (!write_scalar(sink, content, Place::text)) {
        throw std::invalid_argument("No xml content");
    }
}

// One element; an array here is content, never repeated elements.
void write_element(Sink& sink, const std::string& name, const Value& value)
{
    const std::string* text = value.if_string();
    if (value.is_null() || (text != nullptr && text->empty()))
        return;
    sink.put('<');
    write_name(sink, name);
    const Value* content = &value;
    if (const Object* members = value.if_object()) {
        write_attributes(sink, *members);
        auto it = members->find(std::string());
        content = it == members->end() ? nullptr : &it->second;
    }
    if (content == nullptr || content->is_null()) {
        sink.append("/>", 2);
        return;
    }
    sink.put('>');
    write_content(sink, *content);
    sink.append("</", 2);
    sink.append(name.data(), name.size());
    sink.put('>');
}

void write_elements(Sink& sink, const std::string& name, const Value& value)
{
    if (const List* entries = value.if_list()) {
        for (const Value& entry : *entries)
            write_element(sink, name, entry);
    } else {
        write_element(sink, name, value);
    }
}

}  // namespace

void write_xml(const Value& document, std::ostream& out)
{
    write_through_sink(out, [&](Sink& sink) {
        static const char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        sink.append(declaration, sizeof declaration - 1);
        if (document.is_null())
            return;
        const Object* members = document.if_object();
        if (members == nullptr)
            throw_bad_cast();
        for (const auto& member : *members)
            write_elements(sink, member.first, member.second);
    });
}

}  // namespace Json
