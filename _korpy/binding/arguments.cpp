// The argument rules and the result conversions that are not templates.
#include "_korpy/binding/arguments.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "_korpy/binding/ref.h"

namespace KorPy {

namespace {

// The value of an int; beyond 64 bits overflow gives its sign. Anything but
// an int itself (numpy's integer scalars too) is a type failure.
long long integer_of(PyObject* value, int& overflow)
{
    if (!PyLong_Check(value))
        throw ArgumentFailure{error_type};
    overflow = 0;
    long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (number == -1 && !overflow)
        throw_if_python_error();
    return number;
}

}  // namespace

int int_rule(PyObject* value)
{
    int overflow;
    long long number = integer_of(value, overflow);
    if (overflow || number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
        throw ArgumentFailure{error_overflow};
    return int(number);
}

std::size_t size_rule(PyObject* value)
{
    int overflow;
    long long number = integer_of(value, overflow);
    if (overflow < 0 || (!overflow && number < 0))
        throw ArgumentFailure{error_overflow};
    if (overflow > 0 || number > 0xFFFFFFFFll)
        throw ArgumentFailure{error_type};
    return std::size_t(number);
}

double double_rule(PyObject* value)
{
    if (PyFloat_Check(value))
        return PyFloat_AS_DOUBLE(value);
    if (!PyLong_Check(value))
        throw ArgumentFailure{error_type};
    double number = PyLong_AsDouble(value);
    if (number == -1.0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError))
            throw PythonError();
        PyErr_Clear();
        throw ArgumentFailure{error_overflow};
    }
    return number;
}

bool bool_rule(PyObject* value)
{
    if (value == Py_True)
        return true;
    if (value == Py_False)
        return false;
    throw ArgumentFailure{error_any};
}

namespace {

// Whether a str or bytes object holds a zero character.
bool holds_zero(PyObject* value)
{
    if (PyBytes_Check(value))
        return std::memchr(PyBytes_AS_STRING(value), 0, size_t(PyBytes_GET_SIZE(value))) != nullptr;
    if (PyUnicode_Check(value)) {
        Py_ssize_t at = PyUnicode_FindChar(value, 0, 0, PyUnicode_GET_LENGTH(value), 1);
        if (at == -2)
            throw PythonError();
        return at >= 0;
    }
    return false;
}

}  // namespace

std::string text_rule(PyObject* value, bool path)
{
    // Cutting a path at its zero byte would name another file.
    if (path && holds_zero(value))
        throw std::invalid_argument("Path contains a zero byte");
    Json::Value converted = value_from_python(value);
    if (std::string* text = converted.if_string())
        return std::move(*text);
    if (converted.is_null())
        return std::string();
    Json::throw_bad_cast();
}

Instance* record_argument(PyObject* value, PyTypeObject* type)
{
    if (PyWeakref_CheckProxy(value)) {
        value = PyWeakref_GET_OBJECT(value);
        if (value == Py_None)
            return nullptr;
    }
    if (!PyObject_TypeCheck(value, type))
        return nullptr;
    return reinterpret_cast<Instance*>(value);
}

PyObject* Result<std::size_t>::to_python(std::size_t value)
{
    // Sizes are 32-bit in Python: a larger one is refused, never cut.
    if (value > 0xFFFFFFFFu)
        Json::throw_bad_cast();
    return PyLong_FromSize_t(value);
}

namespace {

// A new list of the converted elements.
template <class E, class Convert>
PyObject* list_of(const std::vector<E>& elements, Convert convert)
{
    Ref list = checked(PyList_New(Py_ssize_t(elements.size())));
    for (std::size_t i = 0; i < elements.size(); ++i) {
        PyObject* item = convert(elements[i]);
        if (!item)
            throw PythonError();
        PyList_SET_ITEM(list.get(), Py_ssize_t(i), item);
    }
    return list.release();
}

}  // namespace

PyObject* Result<std::vector<std::string>>::to_python(const std::vector<std::string>& value)
{
    return list_of(value, text_to_python);
}

PyObject* Result<std::vector<double>>::to_python(const std::vector<double>& value)
{
    return list_of(value, PyFloat_FromDouble);
}

PyObject* Result<std::vector<std::size_t>>::to_python(const std::vector<std::size_t>& value)
{
    // As JSON integers: at most 2147483647.
    return list_of(value, [](std::size_t size) {
        if (size > std::size_t(std::numeric_limits<std::int32_t>::max()))
            Json::throw_bad_cast();
        return PyLong_FromSize_t(size);
    });
}

PyObject* Result<Json::Object>::to_python(const Json::Object& value)
{
    Ref dict = checked(PyDict_New());
    object_to_python(value, dict.get());
    return dict.release();
}

}  // namespace KorPy
