// JSON trees of the XML convention written as XML text.
#include <stdexcept>

#include "ZarnIo/JsonXml.h"
#include "ZarnIo/json/char_classes.h"
#include "ZarnIo/json/sink.h"

namespace Json {

namespace {

bool is_name_start(char c)
{
    return is_letter(c) || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

bool is_name_char(char c) { return is_name_start(c) || is_digit(c) || c == '-' || c == '.'; }

// A key that is no XML name would write ill-formed XML, or inject markup,
// into the file.
void write_name(Sink& sink, const std::string& name)
{
    bool valid = !name.empty() && is_name_start(name[0]);
    for (std::size_t i = 1; valid && i < name.size(); ++i)
        valid = is_name_char(name[i]);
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

void write_escaped(Sink& sink, const std::string& text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end) {
        const char* run = p;
        while (p != end && entity_of(*p) == nullptr)
            ++p;
        sink.append(run, std::size_t(p - run));
        if (p != end) {
            const char* entity = entity_of(*p++);
            sink.append(entity, std::char_traits<char>::length(entity));
        }
    }
}

// The text of a scalar; false for an array or object.
bool write_scalar(Sink& sink, const Value& value)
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
    case Value::string_kind: write_escaped(sink, *value.if_string()); return true;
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
        write_scalar(sink, member.second);
        sink.put('"');
    }
}

void write_content(Sink& sink, const Value& content)
{
    if (const Object* children = content.if_object()) {
        for (const auto& child : *children)
            write_elements(sink, child.first, child.second);
    } else if (!write_scalar(sink, content)) {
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
