#ifndef KORPY_BINDING_NUMPY_TYPES_H
#define KORPY_BINDING_NUMPY_TYPES_H

// Stack element types as numpy sees them. The ten pixel codes map one to
// one to numpy type numbers (on 64-bit Linux numpy's 32-bit integers are
// its numbers 5 and 6; its "long" numbers 7 and 8 are 64 bits wide):
//
//   0x1 uint8 2, 0x2 int8 1, 0x4 uint16 4, 0x8 int16 3, 0x10 uint32 6,
//   0x20 int32 5, 0x40 single 11, 0x80 double 12, 0x40000040 complex
//   single 14, 0x40000080 complex double 15.
//
// Every other number and code is refused with std::invalid_argument
// "Unsupported stack type".

#include <Python.h>

// numpy's array interface for every source of the module: its table of
// functions is defined in numpy_types.cpp and filled by import_numpy.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL KorPy_ARRAY_API
#ifndef KORPY_DEFINES_NUMPY_TABLE
#define NO_IMPORT_ARRAY
#endif
#include <numpy/arrayobject.h>

#include "ZarnIo/RemoteStack.h"
#include "_korpy/binding/arguments.h"

namespace KorPy {

// Fills numpy's function table, once, when the module initialises; raises
// ImportError "numpy.core.multiarray failed to import" when numpy cannot be
// imported, after printing what went wrong, and returns -1.
int import_numpy();

// The code of what numpy's data-type conversion makes of value; only the
// type number counts (byte order and the rest are ignored). A value numpy
// cannot convert is refused like a number outside the table, its error
// dropped.
Remote::Type stack_type_from_python(PyObject* value);

// The numpy type number of a code.
int numpy_type_of(Remote::Type code);

// An element type argument (of a stack to be made).
template <>
struct Arg<Remote::Type> {
    using Value = Remote::Type;
    static const char* text() { return "Remote::Type"; }
    static Remote::Type convert(PyObject* value, const ArgContext&) { return stack_type_from_python(value); }
};

// An element type result: numpy's scalar type of the code (numpy.uint16).
template <>
struct Result<Remote::Type> {
    static PyObject* to_python(Remote::Type code);
};

}  // namespace KorPy

#endif
