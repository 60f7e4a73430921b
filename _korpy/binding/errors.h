#ifndef KORPY_BINDING_ERRORS_H
#define KORPY_BINDING_ERRORS_H

// How the wrappers fail. Three kinds of failure travel as C++ exceptions
// inside a wrapper and become a Python exception at its edge:
//   - ArgumentFailure: an argument rule refused a value with an error code;
//     the wrapper raises the code's exception with the text "in method
//     '<wrapper>', argument <n> of type '<type>'";
//   - PythonError: the interpreter already holds an exception (a str that
//     cannot be encoded, a sequence whose item cannot be fetched); it passes
//     through unchanged;
//   - any std::exception of the libraries: RuntimeError with its what().
//
// Everything here runs with the interpreter lock held.

#include <Python.h>

#include <string>

namespace KorPy {

// The error codes of the argument rules.
enum ErrorCode {
    error_any = -1,  // any failure; raised as a type error
    error_io = -2,
    error_runtime = -3,
    error_index = -4,
    error_type = -5,
    error_division = -6,
    error_overflow = -7,
    error_syntax = -8,
    error_value = -9,
    error_system = -10,
    error_attribute = -11,
    error_memory = -12,
};

// The Python exception of a code (-1 counts as -5; unknown codes give
// RuntimeError).
PyObject* exception_of(int code);

// A rule refused its argument. The wrapper fills in the argument's number
// and type text before it raises.
struct ArgumentFailure {
    int code;
    int argument = 0;
    const char* type_text = "";
};

// The interpreter holds the exception already.
struct PythonError {};

// Throws PythonError when the interpreter holds an exception.
inline void throw_if_python_error()
{
    if (PyErr_Occurred())
        throw PythonError();
}

// "in method 'wrapper', argument n of type 'type'".
std::string argument_text(const std::string& wrapper, int argument, const char* type_text);

// Raises the code's exception with the argument text. Returns null.
PyObject* raise_argument(const std::string& wrapper, int argument, const char* type_text, int code);

// Raises type with text, which need not be UTF-8: a library's error may
// quote a host's or a file's bytes, and those become U+FFFD rather than
// cost the whole text.
void raise_text(PyObject* type, const std::string& text);

// Raises "<wrapper> takes no arguments" (TypeError). Returns null.
PyObject* raise_no_arguments(const std::string& wrapper);

// Whether the interpreter holds an exception that is no Exception
// (KeyboardInterrupt, SystemExit): it belongs to the caller, even where
// korpy's own work fails quietly.
bool interrupted();

// For korpy's own work, which has no caller to fail to (registering blocks,
// a worker's exit step): reports the interpreter's exception through
// sys.unraisablehook in the context `what` when `reported` is not yet set,
// and sets it; later ones are dropped.
void report_once(bool& reported, const char* what);

// Turns the exception being handled (call only inside a catch block) into
// the Python exception of the rules above; an ArgumentFailure is described
// with the wrapper's name. Returns null.
PyObject* raise_current(const std::string& wrapper);

}  // namespace KorPy

#endif
