#ifndef KORPY_BINDING_VALUES_H
#define KORPY_BINDING_VALUES_H

// Python values to JSON values and back: the road of every parameter, name,
// path, list and metadata value between a script and the interfaces.
//
// Python to JSON (the first match decides): None null; True and False
// bools; an int the 32-bit integer ("Value conversion overflow" beyond 64
// bits, "bad cast" beyond 32); a float a double; bytes their bytes and a
// str its UTF-8 encoding, both up to the first zero byte; any other
// sequence an array; a dict an object whose member names are its keys
// (bytes as they are, str as UTF-8, up to the first zero byte; any other
// key "Unsupported key type"); anything else "Unsupported value type".
//
// JSON to Python: null None, bools, ints, floats; strings decoded as UTF-8
// up to the first zero byte; arrays lists; objects dicts with bytes keys,
// where a member name gives the part after its first ':' and the members of
// an object under the empty name are entered in its place.
//
// Both directions refuse values nested deeper than ZARN_MAX_NESTING_DEPTH
// (the outermost container is level 1) with std::runtime_error "Value
// nested too deeply", a list that contains itself included. Library
// failures are thrown as the library's exceptions; failures of the
// interpreter (UnicodeEncodeError, UnicodeDecodeError, a sequence whose
// length or item cannot be fetched) as PythonError with the Python
// exception pending. Nothing partly built survives a failure.
//
// All of it runs with the interpreter lock held and keeps no state.

#include <Python.h>

#include <string>

#include "ZarnIo/Json.h"

namespace KorPy {

Json::Value value_from_python(PyObject* value);
// The items of a sequence, converted in index order.
Json::List list_from_python(PyObject* sequence);
// A dict's members; anything else throws std::invalid_argument
// "Unsupported value type".
Json::Object object_from_python(PyObject* dict);

// New references.
PyObject* value_to_python(const Json::Value& value);
// Enters the members of object into dict.
void object_to_python(const Json::Object& object, PyObject* dict);

// A text as Python sees it: the bytes up to the first zero byte, decoded as
// UTF-8 (UnicodeDecodeError otherwise). A new reference.
PyObject* text_to_python(const std::string& text);

}  // namespace KorPy

#endif
