#ifndef ZARNIO_JSON_SINK_H
#define ZARNIO_JSON_SINK_H

#include <cstddef>
#include <cstring>
#include <cstdint>
#include <ostream>

#include "ZarnIo/json/number_text.h"

namespace Json {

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

// The number texts shared by the JSON and the XML writer.
inline void write_number(Sink& sink, std::int32_t i)
{
    sink.commit(write_int_text(sink.reserve(number_text_capacity), i));
}
inline void write_number(Sink& sink, double d)
{
    sink.commit(write_double_text(sink.reserve(number_text_capacity), d));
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

}  // namespace Json

#endif
