#ifndef KORPY_BINDING_ARGUMENTS_H
#define KORPY_BINDING_ARGUMENTS_H

// The fixed conversions of the wrappers: Arg<P> turns a Python argument
// into a parameter of type P, Result<R> a result of type R into a new
// Python object.
//
// Argument rules (the text is the type named in the argument's error):
//   int          "int": an int (bool included) from -2^31 to 2^31-1; another
//                type raises TypeError, a value outside OverflowError.
//   std::size_t  "std::size_t": an int from 0 to 4294967295; another type or
//                a larger value raises TypeError, a negative OverflowError.
//   double       "double": a float, or any int as float(x) gives it
//                (OverflowError beyond the double range); else TypeError.
//   bool         "bool": exactly True or False; else TypeError.
//   std::string  no text: value_from_python, then a string gives its bytes,
//                null the empty text, another kind throws "bad cast". A path
//                (ArgContext::path) holding a zero byte throws "Path contains
//                a zero byte" instead of naming another file.
//   the vectors  value_from_python read as a list (Json::Value's vector
//                conversions): "bad cast" for an element that does not fit.
//   Json::Value  value_from_python; Json::Object object_from_python.
//   boost::shared_ptr<I>  the interface's ::Shared text: a record of I's
//                type (or a weak proxy of one), whose value it copies; None
//                or a record holding nothing gives an empty reference;
//                anything else TypeError.
// Only ints themselves pass the number rules: numpy's integer scalars are
// refused (Python's own conversions would take them through __index__).
//
// Results: int an int; std::size_t an int up to 4294967295 (beyond:
// "bad cast", never cut); double a float; texts and vectors through their
// JSON form (a size above 2147483647 in a vector: "bad cast"); Json::Value
// value_to_python; Json::Object a new dict; an interface a new owning
// record, or None for an empty reference.

#include <Python.h>

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <string>
#include <vector>

#include "ZarnIo/Json.h"
#include "_korpy/binding/errors.h"
#include "_korpy/binding/runtime.h"
#include "_korpy/binding/values.h"

namespace KorPy {

struct ArgContext {
    bool path = false;
};

int int_rule(PyObject* value);
std::size_t size_rule(PyObject* value);
double double_rule(PyObject* value);
bool bool_rule(PyObject* value);
std::string text_rule(PyObject* value, bool path);

// The record a shared-pointer argument names: object itself or the
// referent of a weak proxy, when it is a record of type; else null.
Instance* record_argument(PyObject* value, PyTypeObject* type);

template <class P>
struct Arg;

template <>
struct Arg<int> {
    using Value = int;
    static const char* text() { return "int"; }
    static int convert(PyObject* value, const ArgContext&) { return int_rule(value); }
};

template <>
struct Arg<std::size_t> {
    using Value = std::size_t;
    static const char* text() { return "std::size_t"; }
    static std::size_t convert(PyObject* value, const ArgContext&) { return size_rule(value); }
};

template <>
struct Arg<double> {
    using Value = double;
    static const char* text() { return "double"; }
    static double convert(PyObject* value, const ArgContext&) { return double_rule(value); }
};

template <>
struct Arg<bool> {
    using Value = bool;
    static const char* text() { return "bool"; }
    static bool convert(PyObject* value, const ArgContext&) { return bool_rule(value); }
};

template <>
struct Arg<std::string> {
    using Value = std::string;
    static const char* text() { return ""; }
    static std::string convert(PyObject* value, const ArgContext& context) { return text_rule(value, context.path); }
};

// The three vectors: the value read as a list by Json::Value's conversion.
template <class E>
struct Arg<std::vector<E>> {
    using Value = std::vector<E>;
    static const char* text() { return ""; }
    static Value convert(PyObject* value, const ArgContext&)
    {
        Json::Value converted = value_from_python(value);
        return static_cast<Value>(converted);
    }
};

template <>
struct Arg<Json::Value> {
    using Value = Json::Value;
    static const char* text() { return ""; }
    static Json::Value convert(PyObject* value, const ArgContext&) { return value_from_python(value); }
};

template <>
struct Arg<Json::Object> {
    using Value = Json::Object;
    static const char* text() { return ""; }
    static Json::Object convert(PyObject* value, const ArgContext&) { return object_from_python(value); }
};

template <class I>
struct Arg<boost::shared_ptr<I>> {
    using Value = boost::shared_ptr<I>;
    static const char* text() { return Wrapped<I>::get().shared_text; }
    static bool test(PyObject* value)
    {
        return value == Py_None || record_argument(value, &Wrapped<I>::get().type);
    }
    static Value convert(PyObject* value, const ArgContext&)
    {
        if (value == Py_None)
            return Value();
        Instance* record = record_argument(value, &Wrapped<I>::get().type);
        if (!record)
            throw ArgumentFailure{error_any};
        if (!record->held)
            return Value();
        return *static_cast<Value*>(record->held);
    }
};

template <class R>
struct Result;

template <>
struct Result<int> {
    static PyObject* to_python(int value) { return PyLong_FromLong(value); }
};

template <>
struct Result<std::size_t> {
    static PyObject* to_python(std::size_t value);
};

template <>
struct Result<double> {
    static PyObject* to_python(double value) { return PyFloat_FromDouble(value); }
};

template <>
struct Result<std::string> {
    static PyObject* to_python(const std::string& value) { return text_to_python(value); }
};

template <>
struct Result<std::vector<std::string>> {
    static PyObject* to_python(const std::vector<std::string>& value);
};

template <>
struct Result<std::vector<double>> {
    static PyObject* to_python(const std::vector<double>& value);
};

template <>
struct Result<std::vector<std::size_t>> {
    static PyObject* to_python(const std::vector<std::size_t>& value);
};

template <>
struct Result<Json::Value> {
    static PyObject* to_python(const Json::Value& value) { return value_to_python(value); }
};

template <>
struct Result<Json::Object> {
    static PyObject* to_python(const Json::Object& value);
};

template <class I>
struct Result<boost::shared_ptr<I>> {
    static PyObject* to_python(const boost::shared_ptr<I>& value) { return wrap_shared(value); }
};

}  // namespace KorPy

#endif
