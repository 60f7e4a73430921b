#ifndef ZARNIO_JSONREADER_H
#define ZARNIO_JSONREADER_H

// The incremental JSON reader: reads a stream of top-level JSON objects that
// arrives in pieces of any size (the host's replies, back to back, with or
// without whitespace between them). The state of a half-read object
// survives between calls, so the text may be cut at any byte.
//
// The reader accepts what the JSON writer produces: strings are taken byte
// for byte (raw control characters included), with the escapes \" \\ \/ \b
// \f \n \r \t; a number with a decimal point or an exponent becomes a
// double, any other a 32-bit integer. Values are built in place in the
// parsed object, never copied.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZarnIo/Json.h"
#include "ZarnIo/ZarnExport.h"
#include "ZarnIo/ZarnLimits.h"

namespace Json {

// Thread safety: none; one reader on one thread at a time (separate readers
// are independent).
class ZARN_API Reader {
public:
    // A syntax error, with the text
    //   "Unexpected '<c>' character in <context> value"   or
    //   "Unexpected '<text>' string in <context> value",
    // the context being what was read: "object", "value", "array",
    // "'true'", "'false'", "'null'", "number" (the text form, with the whole
    // number text) or "string" (the text form, a backslash and the escape
    // letter).
    //
    // Thread safety: fixed once made; may be read from several threads at
    // once.
    class ZARN_API Unexpected : public std::runtime_error {
    public:
        Unexpected(char c, const std::string& context);
        Unexpected(const std::string& text, const std::string& context);
    };

    // Containers nested deeper than this (the top-level object counts) are
    // refused: the bracket or brace that would open the next one raises
    // Unexpected in the character form with the context "value". Copying,
    // comparing, writing and destroying values recurse.
    static constexpr std::size_t max_depth = ZARN_MAX_NESTING_DEPTH;

    Reader();
    ~Reader();
    // The parse state points into the parsed object: a reader is not copied.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Consumes characters from begin towards end, advancing begin past each
    // one. Returns true right after the closing brace of a top-level object,
    // with begin on the first character not consumed; returns false when
    // begin reaches end first (at once when they are equal). A syntax error
    // throws Unexpected with begin just behind the offending character; the
    // reader must then be cleared before it is fed again.
    bool read(const char*& begin, const char* const& end);

    // The members of the parsed object. Reading on without clear() adds the
    // next object's members to these (a repeated key keeps the last value).
    const Object& object() const;

    // Moves the parsed members out and clears the reader, as clear() does:
    // the way to keep a large object without copying it.
    Object take_object();

    // Removes the parsed members and resets the parse state: the next read
    // starts a new object, also after a syntax error.
    void clear();

private:
    bool handle(char c);
    bool handle_separator(char c);
    void handle_value_start(char c);
    void handle_escape(char c);
    void close_string();
    void close_number();
    void open_container(char c, Value& container);
    void pop_container();

    Value root_;
    std::vector<Value*> open_;          // open containers, innermost last
    std::string key_;                   // name of the member being read
    std::string number_;                // text of the number being read
    std::string* string_target_ = nullptr;
    Value* value_target_ = nullptr;     // receives the next value
    List* array_ = nullptr;             // innermost container, when an array
    Object* object_ = nullptr;          // innermost container, when an object
    const char* literal_rest_ = nullptr;  // letters of true/false/null still due
    const char* literal_context_ = nullptr;
    bool in_number_ = false;
    bool escape_ = false;
    bool expect_key_ = false;
    bool expect_colon_ = false;
};

}  // namespace Json

#endif
