#ifndef KORPY_BINDING_NUMPY_API_H
#define KORPY_BINDING_NUMPY_API_H

// numpy's array interface, shared by every source of the module: the table
// of numpy's functions is filled once, when the module initialises
// (import_numpy in module.cpp), which defines KORPY_IMPORTS_NUMPY.

#include <Python.h>

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL KorPy_ARRAY_API
#ifndef KORPY_IMPORTS_NUMPY
#define NO_IMPORT_ARRAY
#endif
#include <numpy/arrayobject.h>

#endif
