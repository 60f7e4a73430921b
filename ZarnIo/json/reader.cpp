// The incremental JSON reader: a character-driven state machine that builds
// the tree in place as the text arrives.
#include "ZarnIo/JsonReader.h"

#include "ZarnIo/json/char_classes.h"
#include "ZarnIo/json/number_text.h"

namespace Json {

namespace {

bool ends_string_run(char c) { return c == '"' || c == '\\'; }

}  // namespace

Reader::Unexpected::Unexpected(char c, const std::string& context)
    : std::runtime_error("Unexpected '" + std::string(1, c) + "' character in " + context + " value")
{
}

Reader::Unexpected::Unexpected(const std::string& text, const std::string& context)
    : std::runtime_error("Unexpected '" + text + "' string in " + context + " value")
{
}

Reader::Reader() : root_(Object()) {}

Reader::~Reader() = default;

const Object& Reader::object() const
{
    const Object* members = root_.if_object();
    if (members == nullptr)
        throw_bad_cast();
    return *members;
}

// Swapping takes the tree without copying it. The clear that follows also drops any half-read
// state, whose pointers would otherwise lead into members the caller now owns.
Object Reader::take_object()
{
    Object members;
    if (Object* parsed = root_.if_object())
        members.swap(*parsed);
    clear();
    return members;
}

// The target pointers lead into the old tree or to key_, so they must be reset together with the
// root. This is also the way to start again after an exception, which leaves the state where it
// stopped.
void Reader::clear()
{
    root_ = Value(Object());
    open_.clear();
    key_.clear();
    number_.clear();
    string_target_ = nullptr;
    value_target_ = nullptr;
    array_ = nullptr;
    object_ = nullptr;
    literal_rest_ = nullptr;
    literal_context_ = nullptr;
    in_number_ = false;
    escape_ = false;
    expect_key_ = false;
    expect_colon_ = false;
}

// Returns true once a top-level object is closed, with begin just behind its brace, so the rest of
// the buffer can be read by another call. False means that the input is used up; the state is
// kept, and a string, number or literal may continue in the next buffer.
bool Reader::read(const char*& begin, const char* const& end)
{
    while (begin != end) {
        const char* p = begin;
        // Moved on before the character is handled, so begin is already behind it when handle
        // returns true or throws.
        begin = p + 1;
        // Runs of plain string bytes and of number characters are taken in
        // one step; the result is the same as one character at a time.
        if (string_target_ != nullptr && !escape_ && !ends_string_run(*p)) {
            const char* q = begin;
            while (q != end && !ends_string_run(*q))
                ++q;
            string_target_->append(p, std::size_t(q - p));
            begin = q;
            continue;
        }
        if (in_number_ && is_number_char(*p)) {
            const char* q = begin;
            while (q != end && is_number_char(*q))
                ++q;
            number_.append(p, std::size_t(q - p));
            begin = q;
            continue;
        }
        if (handle(*p))
            return true;
    }
    return false;
}

// The order of the tests matters: inside a string, braces, commas and blanks are plain text, so
// that state comes first. A number or literal in progress comes before the tests for keys, colons
// and new values.
bool Reader::handle(char c)
{
    if (string_target_ != nullptr) {
        if (escape_)
            handle_escape(c);
        else if (c == '\\')
            escape_ = true;
        else if (c == '"')
            close_string();
        else
            string_target_->push_back(c);
        return false;
    }
    // A number has no closing character of its own. In "[12]" the bracket first stores 12 and must
    // then still close the array, so it is passed on.
    if (in_number_) {
        // Any character that is not part of a number ends it.
        close_number();
        return handle_separator(c);
    }
    // The pointer walks over the letters still due: after 'n' it stands at "ull", and reaching the
    // terminating zero completes the literal.
    if (literal_rest_ != nullptr) {
        if (c != *literal_rest_)
            throw Unexpected(c, literal_context_);
        if (*++literal_rest_ == '\0')
            literal_rest_ = nullptr;
        return false;
    }
    if (expect_key_) {
        if (c == '"') {
            expect_key_ = false;
            string_target_ = &key_;
            return false;
        }
        // A closing brace in place of a key is accepted only while the object has no members, so
        // the comma in {"a":1,} leads to an exception.
        if (c == '}' && object_->empty()) {
            expect_key_ = false;
            return handle_separator(c);
        }
        if (is_space(c))
            return false;
        throw Unexpected(c, "object");
    }
    if (expect_colon_) {
        if (c == ':') {
            expect_colon_ = false;
            return false;
        }
        if (is_space(c))
            return false;
        throw Unexpected(c, "object");
    }
    // No target means that the last value is complete, or that none has been opened yet: only
    // separators and blanks may follow.
    if (value_target_ == nullptr)
        return handle_separator(c);
    // A target is still waiting here, so a size of 1 means that nothing was read since the
    // bracket. In "[1,]" the size is 2 and the bracket is refused as the start of a value.
    if (c == ']' && array_ != nullptr && array_->size() == 1) {
        // "[]": the element that the opening bracket made is not a value.
        array_->clear();
        // The target was the element just removed.
        value_target_ = nullptr;
        return handle_separator(c);
    }
    if (is_space(c))
        return false;
    handle_value_start(c);
    return false;
}

// Sets the kind of the waiting slot and the state that reads the rest. Strings, literals and
// objects release value_target_ at once, an array moves it to its first element, and a number
// keeps it because close_number writes there.
void Reader::handle_value_start(char c)
{
    Value& target = *value_target_;
    switch (c) {
    case '"':
        target = Value(std::string());
        string_target_ = target.if_string();
        value_target_ = nullptr;
        return;
    case 'n':
        target = Value();
        literal_rest_ = "ull";
        literal_context_ = "'null'";
        value_target_ = nullptr;
        return;
    case 't':
        target = Value(true);
        literal_rest_ = "rue";
        literal_context_ = "'true'";
        value_target_ = nullptr;
        return;
    case 'f':
        target = Value(false);
        literal_rest_ = "alse";
        literal_context_ = "'false'";
        value_target_ = nullptr;
        return;
    case '{':
        // The depth is checked before the slot is changed. The slot's address stays valid on the
        // stack: its parent gains no element while this container is open.
        open_container(c, target);
        target = Value(Object());
        object_ = target.if_object();
        array_ = nullptr;
        value_target_ = nullptr;
        expect_key_ = true;
        return;
    case '[':
        open_container(c, target);
        // The list starts with one null element as the slot for the first value.
        target = Value(List(1));
        array_ = target.if_list();
        object_ = nullptr;
        value_target_ = &array_->front();
        return;
    default:
        if (c == '-' || is_digit(c)) {
            number_.assign(1, c);
            in_number_ = true;
            return;
        }
        throw Unexpected(c, "value");
    }
}

// The root object takes a stack entry too, so it counts towards max_depth.
void Reader::open_container(char c, Value& container)
{
    if (open_.size() >= max_depth)
        throw Unexpected(c, "value");
    open_.push_back(&container);
}

void Reader::handle_escape(char c)
{
    escape_ = false;
    char byte;
    switch (c) {
    case '"': case '\\': case '/': byte = c; break;
    case 'b': byte = '\b'; break;
    case 'f': byte = '\f'; break;
    case 'n': byte = '\n'; break;
    case 'r': byte = '\r'; break;
    case 't': byte = '\t'; break;
    // A 'u' ends here as well: Unicode escapes are refused.
    default: throw Unexpected(std::string(1, '\\') + c, "string");
    }
    string_target_->push_back(byte);
}

// Keys and string values share the same reading state; the address of key_ tells them apart. A
// repeated key yields the existing member, whose value the later one then replaces.
void Reader::close_string()
{
    if (string_target_ == &key_) {
        expect_colon_ = true;
        // Members usually arrive in key order (the writer's order): the end
        // is then the right place and the insertion takes constant time.
        value_target_ = &object_->try_emplace(object_->end(), std::move(key_))->second;
        // The string may keep characters after the move, and the next key is appended to it.
        key_.clear();
    }
    string_target_ = nullptr;
}

// Fails for a lone "-" and for 2147483648, which is beyond the 32-bit range, while 2147483648.0 is
// read as a double.
void Reader::close_number()
{
    in_number_ = false;
    if (!read_number_text(number_, *value_target_))
        throw Unexpected(number_, "number");
    number_.clear();
    value_target_ = nullptr;
}

// At most one of array_ and object_ is set, and it names the innermost open container. With both
// null the reader is between top-level objects, where only an opening brace or a blank is
// accepted, so a top-level array is refused.
bool Reader::handle_separator(char c)
{
    if (array_ != nullptr) {
        if (c == ',') {
            array_->emplace_back();
            value_target_ = &array_->back();
        } else if (c == ']') {
            pop_container();
        } else if (!is_space(c)) {
            throw Unexpected(c, "array");
        }
        return false;
    }
    if (object_ == nullptr) {
        // Between top-level objects.
        if (c == '{') {
            object_ = root_.if_object();
            open_.push_back(&root_);
            expect_key_ = true;
        } else if (!is_space(c)) {
            throw Unexpected(c, "object");
        }
        return false;
    }
    if (c == ',') {
        expect_key_ = true;
    } else if (c == '}') {
        pop_container();
        // Only the brace that closes the root empties the stack and reports a finished object.
        return open_.empty();
    } else if (!is_space(c)) {
        throw Unexpected(c, "object");
    }
    return false;
}

void Reader::pop_container()
{
    open_.pop_back();
    array_ = nullptr;
    object_ = nullptr;
    if (open_.empty())
        return;
    Value& top = *open_.back();
    // Each call gives null for the other kind, so just one of the two pointers is set again.
    array_ = top.if_list();
    object_ = top.if_object();
}

}  // namespace Json
