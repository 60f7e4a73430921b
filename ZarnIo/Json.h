#ifndef ZARNIO_JSON_H
#define ZARNIO_JSON_H

// The JSON value tree: a tagged value of seven kinds with deep-copy value
// semantics, the key-ordered object map, typed access that may change a
// value's kind in place, and the kind checks. Every failed check or access
// throws Json::BadCast (a std::bad_cast whose text is "bad cast") and leaves
// the value as it was.

#include <cstdint>
#include <list>
#include <map>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "ZarnIo/ZarnExport.h"

class QUuid;

namespace Json {

// The refusal of a value of the wrong kind or outside its range.
//
// Thread safety: fixed once made; may be read from several threads at once.
class ZARN_API BadCast : public std::bad_cast {
public:
    const char* what() const noexcept override;
};

// Throws BadCast.
[[noreturn]] ZARN_API void throw_bad_cast();

// The content of a null value.
//
// Thread safety: a value; const members may run on several threads at once,
// the others need exclusive access.
struct ZARN_API Null {
    bool operator==(const Null&) const { return true; }
    bool operator!=(const Null&) const { return false; }
};

// A deleter for boost::shared_ptr that releases nothing: for pointers to
// objects that someone else owns.
struct NonDeleter {
    template <class T>
    void operator()(T*) const
    {
    }
};

// A key-ordered map with one entry per key. String keys compare as byte
// strings (bytes unsigned, a prefix sorts first), so iteration visits the
// empty key first and "B" before "a". operator[] finds or inserts a null
// member; at() refuses a missing key with std::out_of_range
// "Invalid Object key".
//
// Thread safety: as std::map; const members may run on several threads at
// once, the others need exclusive access.
template <class K, class V>
class ZARN_API Map : public std::map<K, V> {
public:
    using std::map<K, V>::map;

    V& at(const K& key)
    {
        auto it = this->find(key);
        if (it == this->end())
            throw std::out_of_range("Invalid Object key");
        return it->second;
    }
    const V& at(const K& key) const
    {
        auto it = this->find(key);
        if (it == this->end())
            throw std::out_of_range("Invalid Object key");
        return it->second;
    }
};

class Value;
using Object = Map<std::string, Value>;
using List = std::list<Value>;

// The rule of a kind tag (see JsonReference.h): Kind<K>::test(v) answers
// whether v holds a value of K (some kinds convert v in place), and
// Kind<K>::check(v) lets null and such values pass and throws BadCast for
// anything else. Specialised here for the plain kinds and by the OME
// headers for theirs.
template <class K>
struct Kind;

// Thread safety: a value; const members may run on several threads at once,
// the others need exclusive access. Copies share nothing.
class ZARN_API Value {
public:
    // The kind word. Its numbers are part of the value's definition: both
    // deliverables build, copy and destroy each other's values.
    enum Kind : std::uint32_t {
        null_kind = 0,
        bool_kind = 1,
        int_kind = 2,
        double_kind = 3,
        string_kind = 4,
        array_kind = 5,
        object_kind = 6,
    };

    // Null.
    Value() noexcept : kind_(null_kind) {}
    Value(bool b) noexcept : kind_(bool_kind) { content_.boolean = b; }
    // Integers become the 32-bit integer kind; a value outside
    // -2147483648..2147483647 throws BadCast and constructs nothing.
    Value(signed char i) noexcept : Value(int(i)) {}
    Value(unsigned char i) noexcept : Value(int(i)) {}
    Value(short i) noexcept : Value(int(i)) {}
    Value(unsigned short i) noexcept : Value(int(i)) {}
    Value(int i) noexcept : kind_(int_kind) { content_.integer = i; }
    Value(unsigned int i);
    Value(long i);
    Value(unsigned long i);
    Value(long long i);
    Value(unsigned long long i);
    Value(float d) noexcept : Value(double(d)) {}
    Value(double d) noexcept : kind_(double_kind) { content_.number = d; }
    // A string of the bytes up to the first zero byte.
    Value(const char* text);
    Value(const std::string& text);
    Value(std::string&& text) noexcept;
    Value(const List& list);
    Value(List&& list) noexcept;
    Value(const Object& object);
    Value(Object&& object) noexcept;
    // A string: "urn:uuid:" and the 36-character text of the UUID (the
    // form of OME UUID attributes; defined with the OME code).
    Value(const QUuid& uuid);

    // Deep copy. Assignment leaves the target a deep copy of the source, also
    // when either lies inside the other.
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept
    {
        // Between scalars there is nothing to release and nothing to nest.
        if (kind_ < string_kind && other.kind_ < string_kind) {
            kind_ = other.kind_;
            content_.scalar = other.content_.scalar;
            return *this;
        }
        return move_assign(other);
    }
    ~Value()
    {
        if (kind_ >= string_kind)
            destroy_content();
    }

    std::uint32_t kind() const noexcept { return kind_; }
    bool is_null() const noexcept { return kind_ == null_kind; }

    // Typed access; each returns the content and may change the kind in
    // place:
    //   as_object: an object; null becomes an empty object.
    //   as_string: a string; null becomes the empty string.
    //   as_double: a double; an integer becomes the double of its value.
    //   as_int:    an integer; a double becomes an integer when exact_int
    //              accepts it.
    //   as_list:   an array; null becomes an empty array, any other kind a
    //              one-element array holding the former value. Never fails.
    // Other kinds throw BadCast and change nothing.
    Object& as_object();
    std::string& as_string();
    double& as_double();
    std::int32_t& as_int();
    List& as_list();

    // as_object, then find or insert the member (null when new).
    Value& operator[](const std::string& key);
    // as_list, then the element at index, growing the array with nulls to
    // index + 1 elements when it is shorter. Walks the list from the front.
    Value& operator[](unsigned int index);

    // Probes: the content when the value has that kind, else null. They never
    // change the value and never throw.
    const Object* if_object() const noexcept { return kind_ == object_kind ? &content_.object : nullptr; }
    Object* if_object() noexcept { return kind_ == object_kind ? &content_.object : nullptr; }
    const List* if_list() const noexcept { return kind_ == array_kind ? &content_.list : nullptr; }
    List* if_list() noexcept { return kind_ == array_kind ? &content_.list : nullptr; }
    const std::string* if_string() const noexcept { return kind_ == string_kind ? &content_.string : nullptr; }
    std::string* if_string() noexcept { return kind_ == string_kind ? &content_.string : nullptr; }
    const bool* if_bool() const noexcept { return kind_ == bool_kind ? &content_.boolean : nullptr; }
    bool* if_bool() noexcept { return kind_ == bool_kind ? &content_.boolean : nullptr; }
    const std::int32_t* if_int() const noexcept { return kind_ == int_kind ? &content_.integer : nullptr; }
    std::int32_t* if_int() noexcept { return kind_ == int_kind ? &content_.integer : nullptr; }
    const double* if_double() const noexcept { return kind_ == double_kind ? &content_.number : nullptr; }
    double* if_double() noexcept { return kind_ == double_kind ? &content_.number : nullptr; }

    // Element conversions, each through as_list (so they change the value
    // in place as as_list does):
    //   strings: a string element gives its text, a null element becomes
    //            (and gives) the empty string;
    //   doubles: a double gives its value, an integer becomes (and gives)
    //            the double of its value;
    //   sizes:   an integer of at least 0, or a whole double from 0 to
    //            4294967295.
    // Any other element throws BadCast; elements converted before it stay
    // converted.
    operator std::vector<std::string>();
    operator std::vector<double>();
    operator std::vector<std::size_t>();

    // Whether this value passes the rule of kind tag K (Kind<K>::test).
    template <class K>
    bool is()
    {
        return ::Json::Kind<K>::test(*this);
    }

private:
    union Content {
        Content() noexcept : scalar(0) {}
        ~Content() {}
        Null null;
        std::uint64_t scalar;  // the bytes of the scalar kinds, for moves
        bool boolean;
        std::int32_t integer;
        double number;
        std::string string;
        List list;
        Object object;
    };

    // Releases the content by kind and leaves the value null.
    void destroy_content() noexcept;
    // Copy-constructs the content of source, whose kind this value already
    // carries.
    void copy_content(const Value& source);
    Value& move_assign(Value& other) noexcept;
    // Move-constructs the content of source (same kind); source stays valid
    // with an empty content of its kind.
    void move_content(Value& source) noexcept;

    std::uint32_t kind_;
    Content content_;
};

// Equal kinds and equal contents: doubles by ==, strings byte for byte,
// arrays element by element in order, objects member by member in key order.
// The integer 1 and the double 1.0 differ.
ZARN_API bool operator==(const Value& a, const Value& b);
inline bool operator!=(const Value& a, const Value& b) { return !(a == b); }

// Reads that never change the value (for const holders): the content that
// as_object, as_string, as_int and as_double would give, with a null value
// read as an empty object or string; read_member finds a key (a missing key
// or a null value reads as null). Other kinds throw BadCast.
ZARN_API const Object& read_object(const Value& v);
ZARN_API const std::string& read_string(const Value& v);
ZARN_API std::int32_t read_int(const Value& v);
ZARN_API double read_double(const Value& v);
ZARN_API const Value& read_member(const Value& v, const std::string& key);

// Kind checks: each accepts null and its kind(s), else throws BadCast.
ZARN_API void check_object(const Value& v);
ZARN_API void check_string(const Value& v);
ZARN_API void check_int(const Value& v);
ZARN_API void check_number(const Value& v);  // integer or double
ZARN_API void check_bool(const Value& v);

// XML carries no kinds, so what a member read from XML holds is the
// reader's reading of its text (JsonXml.h). The kinds settle it, each
// converting the member in place before its check:
//   number_as_text: a bool, an integer or a finite double becomes the string
//                   of the text the writers give it ("true", "2024", "1.5");
//                   the string kinds take members this way.
//   text_as_number: a string that reads wholly as a number ("007", "1.50",
//                   "6.5e-007") becomes that number; the number kinds take
//                   members this way.
// Any other value is left as it is.
ZARN_API void number_as_text(Value& v);
ZARN_API void text_as_number(Value& v);

// d as a 32-bit integer when it is whole, finite and in range, else BadCast.
ZARN_API std::int32_t exact_int(double d);
// u as a signed 32-bit integer when it is at most 2147483647, else BadCast.
ZARN_API std::int32_t int_from_unsigned(std::uint32_t u);

// Content handed to change listeners (see JsonReference.h): the member
// itself, or its string or its object, empty when the member holds none.
struct ValueContent {
    using Content = Value;
    static const Value& content(const Value& v) { return v; }
};
struct StringContent {
    using Content = std::string;
    ZARN_API static const std::string& content(const Value& v);
};

template <>
struct Kind<Object> {
    using Content = Object;
    ZARN_API static const Object& content(const Value& v);
    static bool test(Value& v) { return v.kind() == Value::object_kind; }
    static void check(Value& v) { check_object(v); }
};
template <>
struct Kind<std::string> : StringContent {
    static bool test(Value& v) { return number_as_text(v), v.kind() == Value::string_kind; }
    static void check(Value& v) { number_as_text(v), check_string(v); }
};
template <>
struct Kind<bool> : ValueContent {
    static bool test(Value& v) { return v.kind() == Value::bool_kind; }
    static void check(Value& v) { check_bool(v); }
};
template <>
struct Kind<int> : ValueContent {
    static bool test(Value& v) { return text_as_number(v), v.kind() == Value::int_kind; }
    static void check(Value& v) { text_as_number(v), check_int(v); }
};
template <>
struct Kind<double> : ValueContent {
    static bool test(Value& v)
    {
        text_as_number(v);
        return v.kind() == Value::int_kind || v.kind() == Value::double_kind;
    }
    static void check(Value& v) { text_as_number(v), check_number(v); }
};

}  // namespace Json

#endif
