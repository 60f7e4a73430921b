// Python values to JSON values and back.
#include "_korpy/binding/values.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "ZarnIo/ZarnLimits.h"
#include "_korpy/binding/ref.h"

namespace KorPy {
namespace {

// Counts one more level of containers; the outermost is level 1.
void enter_level(unsigned level)
{
    // A level equal to the limit still passes. Callers check before they convert any item, which
    // bounds the recursion.
    if (level > ZARN_MAX_NESTING_DEPTH)
        throw std::runtime_error("Value nested too deeply");
}

// The bytes of data up to the first zero byte.
std::string up_to_zero(const char* data, Py_ssize_t size)
{
    const void* zero = std::memchr(data, 0, size_t(size));
    // For the five bytes "ab", zero, "cd" the zero is at offset 2, so the text is "ab". Without a
    // zero the whole size is taken.
    return std::string(data, zero ? static_cast<const char*>(zero) - data : size);
}

// The macros check nothing, so callers must have made sure that the object is a bytes object.
std::string bytes_text(PyObject* bytes)
{
    return up_to_zero(PyBytes_AS_STRING(bytes), PyBytes_GET_SIZE(bytes));
}

// The UTF-8 encoding of a str, the lone surrogates that text_to_python
// made of bytes that were not UTF-8 turned back into those bytes; a str
// with any other lone surrogate leaves UnicodeEncodeError pending.
std::string str_text(PyObject* str)
{
    Py_ssize_t size = 0;
    // The buffer belongs to the str and is not freed here; the text is copied out of it.
    const char* data = PyUnicode_AsUTF8AndSize(str, &size);
    if (data)
        return up_to_zero(data, size);
    // Only an encoding failure earns a second try. Others, such as a lack of memory, stay pending
    // and are thrown.
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError))
        throw PythonError();
    PyErr_Clear();
    // This handler turns U+DCE9 back into the byte 0xE9, while U+D800 stands for no byte and fails
    // again.
    Ref bytes = checked(PyUnicode_AsEncodedString(str, "utf-8", "surrogateescape"));
    return bytes_text(bytes.get());
}

// Declared ahead because containers and their items convert each other recursively.
Json::Value from_python(PyObject* value, unsigned level);

Json::List list_from(PyObject* sequence, unsigned level)
{
    enter_level(level);
    // This also refuses an object that is no sequence when list_from_python is called with one:
    // the size is -1 and a TypeError is pending.
    Py_ssize_t size = PySequence_Size(sequence);
    if (size < 0)
        throw PythonError();
    Json::List list;
    if (std::size_t(size) > list.max_size())
        throw std::length_error("list<T> too long");
    // The size is read once. If fetching an item shortens the sequence, a later fetch fails and
    // its exception is thrown; items added meanwhile are not read.
    for (Py_ssize_t i = 0; i < size; ++i) {
        Ref item = checked(PySequence_GetItem(sequence, i));
        list.push_back(from_python(item.get(), level + 1));
    }
    return list;
}

Json::Object object_from(PyObject* dict, unsigned level)
{
    // from_python comes here last, so this test refuses every value that matched no earlier kind.
    if (!PyDict_Check(dict))
        throw std::invalid_argument("Unsupported value type");
    enter_level(level);
    Json::Object object;
    Py_ssize_t position = 0;
    PyObject* borrowed_key;
    PyObject* borrowed_value;
    while (PyDict_Next(dict, &position, &borrowed_key, &borrowed_value)) {
        // Converting a value may run Python code that changes the dict:
        // keep both alive while they are used.
        Ref key = Ref::borrow(borrowed_key);
        Ref value = Ref::borrow(borrowed_value);
        std::string name;
        if (PyBytes_Check(key.get()))
            name = bytes_text(key.get());
        else if (PyUnicode_Check(key.get()))
            name = str_text(key.get());
        else
            throw std::runtime_error("Unsupported key type");
        // The keys b"a" and "a" give the same name, and the one met later replaces the value of
        // the earlier.
        object[name] = from_python(value.get(), level + 1);
    }
    return object;
}

Json::Value from_python(PyObject* value, unsigned level)
{
    if (value == Py_None)
        return Json::Value();
    // True and False are ints to Python too, so they must be matched before PyLong_Check or they
    // would become 1 and 0.
    if (value == Py_True)
        return Json::Value(true);
    if (value == Py_False)
        return Json::Value(false);
    if (PyLong_Check(value)) {
        int overflow = 0;
        long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
        if (overflow)
            throw std::invalid_argument("Value conversion overflow");
        // -1 is both a valid number and the error result, so only then is a pending exception
        // looked for.
        if (number == -1)
            throw_if_python_error();
        return Json::Value(number);  // beyond 32 bits: Json::BadCast
    }
    if (PyFloat_Check(value))
        return Json::Value(PyFloat_AS_DOUBLE(value));
    if (PyBytes_Check(value))
        return Json::Value(bytes_text(value));
    if (PyUnicode_Check(value))
        return Json::Value(str_text(value));
    // bytes and str are sequences as well and must be handled above. A dict does not pass this
    // check and goes on to object_from.
    if (PySequence_Check(value))
        return Json::Value(list_from(value, level));
    return Json::Value(object_from(value, level));
}

PyObject* to_python(const Json::Value& value, unsigned level);

void object_into(const Json::Object& object, PyObject* dict, unsigned level)
{
    // Checked here and not in to_python, so that objects entered through an empty name count as
    // levels too.
    enter_level(level);
    for (const auto& member : object) {
        const std::string& name = member.first;
        if (name.empty()) {
            // The members of an object under the empty name stand in its
            // place; null adds nothing.
            if (member.second.is_null())
                continue;
            const Json::Object* inner = member.second.if_object();
            if (!inner)
                Json::throw_bad_cast();
            // The same dict is passed on: {"": {"a": 1}} gives {b"a": 1}, though the inner object
            // uses up level 2.
            object_into(*inner, dict, level + 1);
            continue;
        }
        // For "x:y:z" the colon is at 1 and the key starts at 2, giving "y:z"; a name without a
        // colon is kept whole.
        std::size_t colon = name.find(':');
        std::size_t start = colon == std::string::npos ? 0 : colon + 1;
        Ref key = checked(PyBytes_FromStringAndSize(name.data() + start, Py_ssize_t(name.size() - start)));
        Ref item(to_python(member.second, level + 1));
        // The dict takes its own references to key and item. Names such as "a:x" and "b:x" share
        // the key x, and the later one wins.
        if (PyDict_SetItem(dict, key.get(), item.get()) < 0)
            throw PythonError();
    }
}

// Returns a new reference or throws, never null, so callers use the result without a check.
PyObject* to_python(const Json::Value& value, unsigned level)
{
    switch (value.kind()) {
    case Json::Value::null_kind:
        Py_RETURN_NONE;
    case Json::Value::bool_kind:
        return PyBool_FromLong(*value.if_bool());
    case Json::Value::int_kind:
        return checked(PyLong_FromLong(*value.if_int())).release();
    case Json::Value::double_kind:
        return checked(PyFloat_FromDouble(*value.if_double())).release();
    case Json::Value::string_kind:
        return text_to_python(*value.if_string());
    case Json::Value::array_kind: {
        enter_level(level);
        const Json::List& items = *value.if_list();
        Ref list = checked(PyList_New(Py_ssize_t(items.size())));
        Py_ssize_t index = 0;
        for (const Json::Value& item : items) {
            PyObject* converted = to_python(item, level + 1);
            // The macro takes over the reference, so converted needs no Ref. If a later item
            // throws, the list is released with its remaining slots still null, which Python
            // allows.
            PyList_SET_ITEM(list.get(), index, converted);
            ++index;
        }
        return list.release();
    }
    case Json::Value::object_kind: {
        Ref dict = checked(PyDict_New());
        // object_into makes the level check for this dict; a second one here would be redundant.
        object_into(*value.if_object(), dict.get(), level);
        return dict.release();
    }
    default:
        Json::throw_bad_cast();
    }
}

}  // namespace

// This and the four functions below start at level 1, so the nesting limit is the same through
// each of them.
Json::Value value_from_python(PyObject* value) { return from_python(value, 1); }

Json::List list_from_python(PyObject* sequence) { return list_from(sequence, 1); }

Json::Object object_from_python(PyObject* dict) { return object_from(dict, 1); }

PyObject* value_to_python(const Json::Value& value) { return to_python(value, 1); }

void object_to_python(const Json::Object& object, PyObject* dict) { object_into(object, dict, 1); }

// Cuts at the first zero byte just as up_to_zero does, so both directions agree on where a text
// ends. An empty text gives an empty str.
PyObject* text_to_python(const std::string& text)
{
    std::size_t length = text.find('\0');
    if (length == std::string::npos)
        length = text.size();
    // Stacks, files and hosts hold bytes: one that is not UTF-8 becomes a
    // lone surrogate, which str_text turns back into the same byte.
    return checked(PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(length), "surrogateescape")).release();
}

}  // namespace KorPy
