// Python exceptions from the wrappers' failures.
#include "_korpy/binding/errors.h"

#include <cxxabi.h>

#include <exception>

namespace KorPy {

// Turns wrapper failures into pending Python exceptions. A catch block calls raise_current, which
// rethrows to sort the failure: a refused argument goes through raise_argument, where exception_of
// picks the class, and a library error goes through raise_text. The raise functions that return a
// value give null, so a wrapper can return their result directly. interrupted and report_once deal
// with an exception that is already pending.
PyObject* exception_of(int code)
{
    switch (code) {
    case error_io:
        return PyExc_IOError;
    case error_runtime:
        return PyExc_RuntimeError;
    case error_index:
        return PyExc_IndexError;
    case error_any:
    case error_type:
        return PyExc_TypeError;
    case error_division:
        return PyExc_ZeroDivisionError;
    case error_overflow:
        return PyExc_OverflowError;
    case error_syntax:
        return PyExc_SyntaxError;
    case error_value:
        return PyExc_ValueError;
    case error_system:
        return PyExc_SystemError;
    case error_attribute:
        return PyExc_AttributeError;
    case error_memory:
        return PyExc_MemoryError;
    default:
        return PyExc_RuntimeError;
    }
}

std::string argument_text(const std::string& wrapper, int argument, const char* type_text)
{
    return "in method '" + wrapper + "', argument " + std::to_string(argument) + " of type '" +
           type_text + "'";
}

void raise_text(PyObject* type, const std::string& text)
{
    // A strict decode would put a UnicodeDecodeError in place of the intended exception on a byte
    // such as 0xFF.
    PyObject* value = PyUnicode_DecodeUTF8(text.data(), Py_ssize_t(text.size()), "replace");
    if (!value)
        return;  // the decoder's own failure (memory) stays pending
    // PyErr_SetObject takes its own reference, so the one made here is dropped afterwards.
    PyErr_SetObject(type, value);
    Py_DECREF(value);
}

PyObject* raise_argument(const std::string& wrapper, int argument, const char* type_text, int code)
{
    PyErr_SetString(exception_of(code), argument_text(wrapper, argument, type_text).c_str());
    return nullptr;
}

PyObject* raise_no_arguments(const std::string& wrapper)
{
    PyErr_SetString(PyExc_TypeError, (wrapper + " takes no arguments").c_str());
    return nullptr;
}

bool interrupted()
{
    // PyErr_ExceptionMatches needs a pending exception, so that test comes first.
    // KeyboardInterrupt gives true, ValueError false.
    return PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_Exception);
}

void report_once(bool& reported, const char* what)
{
    if (reported) {
        PyErr_Clear();
        return;
    }
    // Set before the hook runs, since the hook may be Python code that leads back here.
    reported = true;
    PyObject* context = PyUnicode_FromString(what);
    PyErr_WriteUnraisable(context);
    Py_XDECREF(context);
}

PyObject* raise_current(const std::string& wrapper)
{
    try {
        // Rethrows the exception in flight; with none, this would call std::terminate.
        throw;
    } catch (const ArgumentFailure& failure) {
        return raise_argument(wrapper, failure.argument, failure.type_text, failure.code);
    } catch (const PythonError&) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_SystemError, "error return without exception set");
    } catch (const std::exception& e) {
        raise_text(PyExc_RuntimeError, e.what());
    } catch (abi::__forced_unwind&) {
        // A cancelled thread must go on unwinding.
        throw;
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "Unknown exception");
    }
    return nullptr;
}

}  // namespace KorPy
