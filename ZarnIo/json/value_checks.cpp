// Equality of Json::Value, the kind checks and the checked integer
// conversions, all refusing with Json::BadCast.
#include "ZarnIo/Json.h"
#include "ZarnIo/json/number_text.h"

namespace Json {

const char* BadCast::what() const noexcept { return "bad cast"; }

void throw_bad_cast() { throw BadCast(); }

// Kinds are compared before contents, so int 1 and double 1.0 are unequal, while two nulls are
// equal.
bool operator==(const Value& a, const Value& b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case Value::null_kind: return true;
    case Value::bool_kind: return *a.if_bool() == *b.if_bool();
    case Value::int_kind: return *a.if_int() == *b.if_int();
    // NaN differs from itself, so a value holding NaN is unequal even to its own copy.
    case Value::double_kind: return *a.if_double() == *b.if_double();
    case Value::string_kind: return *a.if_string() == *b.if_string();
    case Value::array_kind: return *a.if_list() == *b.if_list();
    case Value::object_kind: return *a.if_object() == *b.if_object();
    default: throw_bad_cast();
    }
}

namespace {

// Null passes whichever kind is asked for, so a caller that needs a value to be present has to
// test for null itself.
void check_kind(const Value& v, std::uint32_t kind)
{
    if (v.kind() != Value::null_kind && v.kind() != kind)
        throw_bad_cast();
}

}  // namespace

void check_object(const Value& v) { check_kind(v, Value::object_kind); }

void check_string(const Value& v) { check_kind(v, Value::string_kind); }

void check_int(const Value& v) { check_kind(v, Value::int_kind); }

void check_bool(const Value& v) { check_kind(v, Value::bool_kind); }

void check_number(const Value& v)
{
    // A double is let through here and the rest is left to check_kind, so null, int and double
    // pass and the string "5" throws.
    if (v.kind() != Value::double_kind)
        check_kind(v, Value::int_kind);
}

void number_as_text(Value& v)
{
    // Built apart from v, which keeps its old value when scalar_text returns false.
    std::string text;
    if (scalar_text(v, text))
        v = std::move(text);
}

void text_as_number(Value& v)
{
    if (const std::string* text = v.if_string())
        read_whole_number_text(*text, v);
}

std::int32_t exact_int(double d)
{
    // The range test also refuses NaN, and keeps the cast defined.
    if (!(d >= -2147483648.0 && d <= 2147483647.0))
        throw_bad_cast();
    std::int32_t i = static_cast<std::int32_t>(d);
    // The cast drops the fraction, and converting back shows the loss: 2.5 becomes 2, and 2.0
    // differs from 2.5, so it throws.
    if (double(i) != d)
        throw_bad_cast();
    return i;
}

std::int32_t int_from_unsigned(std::uint32_t u)
{
    if (u > 2147483647u)
        throw_bad_cast();
    return static_cast<std::int32_t>(u);
}

}  // namespace Json

namespace Json {

const std::string& StringContent::content(const Value& v)
{
    // Static, because the caller gets a reference that has to stay valid after the return.
    static const std::string empty;
    const std::string* s = v.if_string();
    return s != nullptr ? *s : empty;
}

const Object& Kind<Object>::content(const Value& v)
{
    static const Object empty;
    const Object* o = v.if_object();
    return o != nullptr ? *o : empty;
}

}  // namespace Json
