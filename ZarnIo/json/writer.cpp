// The compact JSON text writer.
#include "ZarnIo/JsonWriter.h"

#include <iterator>

#include "ZarnIo/json/sink.h"

namespace Json {

namespace {

void write_string(Sink& sink, const std::string& text)
{
    sink.put('"');
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end) {
        const char* run = p;
        // Characters up to the next quote or backslash go out in one append. For a"b that is the
        // run a, then the escaped quote, then the run b; a text that starts with a quote gives an
        // empty first run.
        while (p != end && *p != '"' && *p != '\\')
            ++p;
        sink.append(run, std::size_t(p - run));
        if (p != end) {
            sink.put('\\');
            // Steps past the escaped character, so the next run does not stop at it again.
            sink.put(*p++);
        }
    }
    sink.put('"');
}

// Declared ahead because objects and lists write their members through it, and it calls them in
// turn for nested values.
void write_value(Sink& sink, const Value& value);

void write_object(Sink& sink, const Object& object)
{
    sink.put('{');
    const auto end = object.end();
    for (auto it = object.begin(); it != end;) {
        // Walking a large tree waits on memory: find the next member and
        // ask for it while this one is written.
        auto next = std::next(it);
        // The end iterator refers to no member, so it must not be dereferenced even to form an
        // address.
        if (next != end)
            __builtin_prefetch(&*next);
        if (it != object.begin())
            sink.put(',');
        write_string(sink, it->first);
        sink.put(':');
        write_value(sink, it->second);
        it = next;
    }
    sink.put('}');
}

void write_list(Sink& sink, const List& list)
{
    sink.put('[');
    bool first = true;
    for (const Value& element : list) {
        if (!first)
            sink.put(',');
        first = false;
        write_value(sink, element);
    }
    sink.put(']');
}

void write_value(Sink& sink, const Value& value)
{
    // The kind picks the accessor, which is why the pointers are dereferenced without a test. The
    // lengths passed with the literals must match their spelling.
    switch (value.kind()) {
    case Value::null_kind: sink.append("null", 4); break;
    case Value::bool_kind:
        if (*value.if_bool())
            sink.append("true", 4);
        else
            sink.append("false", 5);
        break;
    case Value::int_kind:
        write_number(sink, *value.if_int());
        break;
    case Value::double_kind:
        write_number(sink, *value.if_double());
        break;
    case Value::string_kind: write_string(sink, *value.if_string()); break;
    case Value::array_kind: write_list(sink, *value.if_list()); break;
    case Value::object_kind: write_object(sink, *value.if_object()); break;
    default: throw_bad_cast();
    }
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Value& value)
{
    return write_through_sink(os, [&](Sink& sink) { write_value(sink, value); });
}

std::ostream& operator<<(std::ostream& os, const Object& object)
{
    // Starts at write_object directly, so an Object can be written without first being wrapped in
    // a Value.
    return write_through_sink(os, [&](Sink& sink) { write_object(sink, object); });
}

}  // namespace Json
