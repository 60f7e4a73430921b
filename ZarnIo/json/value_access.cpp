// Typed access to Json::Value: the accessors that may change a value's kind
// in place, member and element access, and the list conversions.
#include "ZarnIo/Json.h"

#include <iterator>
#include <new>
#include <utility>

namespace Json {

// Turns a null value into an empty object, which lets v["a"]["b"] build its levels on the way. The
// kind is set after the construction, so a constructor that throws leaves a null value.
Object& Value::as_object()
{
    if (kind_ == null_kind) {
        new (&content_.object) Object();
        kind_ = object_kind;
    }
    if (kind_ != object_kind)
        throw_bad_cast();
    return content_.object;
}

std::string& Value::as_string()
{
    if (kind_ == null_kind) {
        new (&content_.string) std::string();
        kind_ = string_kind;
    }
    if (kind_ != string_kind)
        throw_bad_cast();
    return content_.string;
}

// An integer becomes a double for good, not just for this call: 3 is then written as "3.0". The
// conversion loses nothing, as a double holds every 32-bit integer.
double& Value::as_double()
{
    if (kind_ == int_kind) {
        content_.number = content_.integer;
        kind_ = double_kind;
    }
    if (kind_ != double_kind)
        throw_bad_cast();
    return content_.number;
}

std::int32_t& Value::as_int()
{
    if (kind_ == double_kind) {
        // The conversion is done before the kind changes, so if exact_int throws, the value is
        // still the double it was.
        content_.integer = exact_int(content_.number);
        kind_ = int_kind;
    }
    if (kind_ != int_kind)
        throw_bad_cast();
    return content_.integer;
}

// Null becomes an empty list, and any other kind is wrapped as the single element: 5 turns into
// [5].
List& Value::as_list()
{
    if (kind_ == array_kind)
        return content_.list;
    if (kind_ == null_kind) {
        new (&content_.list) List();
    } else {
        // The old content is moved into a separate list first, since the new list takes its place
        // in content_. The emptied string or object must still be destroyed before that.
        List single;
        single.emplace_back(std::move(*this));
        destroy_content();
        new (&content_.list) List(std::move(single));
    }
    kind_ = array_kind;
    return content_.list;
}

Value& Value::operator[](const std::string& key) { return as_object()[key]; }

// Reads that change nothing: what the accessors above would return, taken
// from a value that stays as it is.

const Object& read_object(const Value& v)
{
    // Null reads as an empty object. The static one outlives the call, so a reference to it can be
    // returned.
    static const Object empty;
    if (const Object* o = v.if_object())
        return *o;
    if (!v.is_null())
        throw_bad_cast();
    return empty;
}

const std::string& read_string(const Value& v)
{
    static const std::string empty;
    if (const std::string* s = v.if_string())
        return *s;
    if (!v.is_null())
        throw_bad_cast();
    return empty;
}

// Unlike the object and string reads, null has no default here and throws.
std::int32_t read_int(const Value& v)
{
    if (const std::int32_t* i = v.if_int())
        return *i;
    if (const double* d = v.if_double())
        return exact_int(*d);
    throw_bad_cast();
}

double read_double(const Value& v)
{
    if (const double* d = v.if_double())
        return *d;
    if (const std::int32_t* i = v.if_int())
        return *i;
    throw_bad_cast();
}

// A missing key and a null v both give the shared null value, so lookups can be chained without
// creating members.
const Value& read_member(const Value& v, const std::string& key)
{
    static const Value null;
    const Object& object = read_object(v);
    auto it = object.find(key);
    return it == object.end() ? null : it->second;
}

// Reading past the end grows the list: v[2] on a null value leaves three null elements and returns
// the last. A scalar is wrapped first, so v[0] is its former value.
Value& Value::operator[](unsigned int index)
{
    List& list = as_list();
    // Widened before the addition, so the largest index does not wrap to 0 where size_t has 64
    // bits.
    std::size_t wanted = std::size_t(index) + 1;
    if (list.size() < wanted) {
        list.resize(wanted);
        return list.back();
    }
    return *std::next(list.begin(), index);
}

// The conversion works on the value itself: a single string becomes a list and null elements
// become "". A number throws, and the changes made up to then remain.
Value::operator std::vector<std::string>()
{
    List& list = as_list();
    std::vector<std::string> out;
    out.reserve(list.size());
    for (Value& element : list)
        out.push_back(element.as_string());
    return out;
}

// Integer elements are turned into doubles in place, while null and text throw.
Value::operator std::vector<double>()
{
    List& list = as_list();
    std::vector<double> out;
    out.reserve(list.size());
    for (Value& element : list)
        out.push_back(element.as_double());
    return out;
}

Value::operator std::vector<std::size_t>()
{
    List& list = as_list();
    std::vector<std::size_t> out;
    out.reserve(list.size());
    // The elements are only read here. For a double the range test must come first, because
    // casting a value outside it to uint32 is undefined; it is written negated so that NaN fails
    // too. Then 2.0 passes, while 2.5 is cut to 2, differs and throws.
    for (const Value& element : list) {
        if (const std::int32_t* i = element.if_int()) {
            if (*i < 0)
                throw_bad_cast();
            out.push_back(std::size_t(*i));
        } else if (const double* d = element.if_double()) {
            // Sizes are 32-bit counts in files and on the wire.
            if (!(*d >= 0.0 && *d <= 4294967295.0) || *d != double(std::uint32_t(*d)))
                throw_bad_cast();
            out.push_back(std::size_t(*d));
        } else {
            throw_bad_cast();
        }
    }
    return out;
}

}  // namespace Json
