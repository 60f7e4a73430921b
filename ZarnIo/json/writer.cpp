// The compact JSON text writer.
#include "ZarnIo/JsonWriter.h"

#include <cstring>
#include <iterator>

#include "ZarnIo/json/number_text.h"

namespace Json {

namespace {

// Collects the text in a block and hands it to the stream in large writes:
// a character at a time through the stream costs more than the tree walk.
class Sink {
public:
    explicit Sink(std::ostream& os) : os_(os) {}

    void flush()
    {
        if (used_ != 0)
            os_.write(buffer_, std::streamsize(used_));
        used_ = 0;
    }
    void put(char c)
    {
        if (used_ == capacity)
            flush();
        buffer_[used_++] = c;
    }
    void append(const char* text, std::size_t n)
    {
        if (n > capacity - used_) {
            flush();
            if (n > capacity) {
                os_.write(text, std::streamsize(n));
                return;
            }
        }
        std::memcpy(buffer_ + used_, text, n);
        used_ += n;
    }
    // Room for n characters at the returned place; commit(end) keeps them.
    char* reserve(std::size_t n)
    {
        if (n > capacity - used_)
            flush();
        return buffer_ + used_;
    }
    void commit(const char* end) { used_ = std::size_t(end - buffer_); }

private:
    static constexpr std::size_t capacity = 16384;
    std::ostream& os_;
    std::size_t used_ = 0;
    char buffer_[capacity];
};

void write_string(Sink& sink, const std::string& text)
{
    sink.put('"');
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end) {
        const char* run = p;
        while (p != end && *p != '"' && *p != '\\')
            ++p;
        sink.append(run, std::size_t(p - run));
        if (p != end) {
            sink.put('\\');
            sink.put(*p++);
        }
    }
    sink.put('"');
}

void write_value(Sink& sink, const Value& value);

void write_object(Sink& sink, const Object& object)
{
    sink.put('{');
    const auto end = object.end();
    for (auto it = object.begin(); it != end;) {
        // Walking a large tree waits on memory: find the next member and
        // ask for it while this one is written.
        auto next = std::next(it);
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
    switch (value.kind()) {
    case Value::null_kind: sink.append("null", 4); break;
    case Value::bool_kind:
        if (*value.if_bool())
            sink.append("true", 4);
        else
            sink.append("false", 5);
        break;
    case Value::int_kind:
        sink.commit(write_int_text(sink.reserve(number_text_capacity), *value.if_int()));
        break;
    case Value::double_kind:
        sink.commit(write_double_text(sink.reserve(number_text_capacity), *value.if_double()));
        break;
    case Value::string_kind: write_string(sink, *value.if_string()); break;
    case Value::array_kind: write_list(sink, *value.if_list()); break;
    case Value::object_kind: write_object(sink, *value.if_object()); break;
    default: throw_bad_cast();
    }
}

// Runs one write; the text produced before a failure stays on the stream.
template <class Write>
std::ostream& write_through_sink(std::ostream& os, Write write)
{
    Sink sink(os);
    try {
        write(sink);
    } catch (...) {
        sink.flush();
        throw;
    }
    sink.flush();
    return os;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Value& value)
{
    return write_through_sink(os, [&](Sink& sink) { write_value(sink, value); });
}

std::ostream& operator<<(std::ostream& os, const Object& object)
{
    return write_through_sink(os, [&](Sink& sink) { write_object(sink, object); });
}

}  // namespace Json
