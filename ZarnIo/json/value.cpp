// Construction, copy, assignment and destruction of Json::Value.
#include "ZarnIo/Json.h"

#include <new>
#include <utility>

namespace Json {

namespace {

bool holds_container(std::uint32_t kind)
{
    return kind == Value::array_kind || kind == Value::object_kind;
}

}  // namespace

Value::Value(unsigned int i) : kind_(int_kind) { content_.integer = int_from_unsigned(i); }

Value::Value(long i) : Value(static_cast<long long>(i)) {}

Value::Value(unsigned long i) : Value(static_cast<unsigned long long>(i)) {}

Value::Value(long long i) : kind_(int_kind)
{
    if (i < INT32_MIN || i > INT32_MAX)
        throw_bad_cast();
    content_.integer = static_cast<std::int32_t>(i);
}

Value::Value(unsigned long long i) : kind_(int_kind)
{
    if (i > static_cast<unsigned long long>(INT32_MAX))
        throw_bad_cast();
    content_.integer = static_cast<std::int32_t>(i);
}

Value::Value(const char* text) : kind_(string_kind) { new (&content_.string) std::string(text); }

Value::Value(const std::string& text) : kind_(string_kind) { new (&content_.string) std::string(text); }

Value::Value(std::string&& text) noexcept : kind_(string_kind)
{
    new (&content_.string) std::string(std::move(text));
}

Value::Value(const List& list) : kind_(array_kind) { new (&content_.list) List(list); }

Value::Value(List&& list) noexcept : kind_(array_kind) { new (&content_.list) List(std::move(list)); }

Value::Value(const Object& object) : kind_(object_kind) { new (&content_.object) Object(object); }

Value::Value(Object&& object) noexcept : kind_(object_kind)
{
    new (&content_.object) Object(std::move(object));
}

Value::Value(const Value& other) : kind_(other.kind_) { copy_content(other); }

Value::Value(Value&& other) noexcept : kind_(other.kind_) { move_content(other); }

Value& Value::operator=(const Value& other)
{
    if (this == &other)
        return *this;
    if (kind_ == other.kind_ && !holds_container(kind_)) {
        if (kind_ == string_kind)
            content_.string = other.content_.string;
        else
            copy_content(other);
        return *this;
    }
    // A container on either side may hold the other one (v["a"] = v, or
    // v = v["a"]): copy the source completely before the target changes. A
    // failing copy leaves the target as it was.
    Value copy(other);
    return *this = std::move(copy);
}

Value& Value::move_assign(Value& other) noexcept
{
    if (this == &other)
        return *this;
    // The source may lie inside this value: take it out before releasing.
    Value taken(std::move(other));
    destroy_content();
    kind_ = taken.kind_;
    move_content(taken);
    return *this;
}

void Value::destroy_content() noexcept
{
    switch (kind_) {
    case string_kind: content_.string.~basic_string(); break;
    case array_kind:
        // Last element first, as a map releases its members: the allocator
        // then hands the memory out again in the order it was first taken,
        // which keeps the next tree of the same shape compact in memory.
        while (!content_.list.empty())
            content_.list.pop_back();
        content_.list.~List();
        break;
    case object_kind: content_.object.~Object(); break;
    default: break;
    }
    kind_ = null_kind;
}

void Value::copy_content(const Value& source)
{
    switch (kind_) {
    case null_kind: break;
    case bool_kind: content_.boolean = source.content_.boolean; break;
    case int_kind: content_.integer = source.content_.integer; break;
    case double_kind: content_.number = source.content_.number; break;
    case string_kind: new (&content_.string) std::string(source.content_.string); break;
    case array_kind: new (&content_.list) List(source.content_.list); break;
    case object_kind: new (&content_.object) Object(source.content_.object); break;
    default: kind_ = null_kind; throw_bad_cast();
    }
}

void Value::move_content(Value& source) noexcept
{
    switch (kind_) {
    case bool_kind: content_.boolean = source.content_.boolean; break;
    case int_kind: content_.integer = source.content_.integer; break;
    case double_kind: content_.number = source.content_.number; break;
    case string_kind: new (&content_.string) std::string(std::move(source.content_.string)); break;
    case array_kind: new (&content_.list) List(std::move(source.content_.list)); break;
    case object_kind: new (&content_.object) Object(std::move(source.content_.object)); break;
    default: kind_ = null_kind; break;
    }
}

}  // namespace Json
