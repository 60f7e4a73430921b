#ifndef KORPY_BINDING_TYPES_H
#define KORPY_BINDING_TYPES_H

// The module's five types and the filling of the module.
//
// korpy.Stack, korpy.Configuration, korpy.Measurement and korpy.Korvel
// hold a heap boost::shared_ptr to their interface; korpy.File holds its
// Remote::File itself, with the mutex that serialises its calls. Only
// Stack, File and Korvel may be created from Python.

#include <Python.h>

#include "ZarnIo/RemoteStack.h"
#include "_korpy/binding/runtime.h"
#include "_korpy/client/Remote.h"

namespace KorPy {

extern WrappedType stack_type;
extern WrappedType file_type;
extern WrappedType configuration_type;
extern WrappedType measurement_type;
extern WrappedType korvel_type;

template <>
struct Wrapped<Remote::Stack> {
    static WrappedType& get() { return stack_type; }
    static constexpr bool shared = true;
};

template <>
struct Wrapped<Remote::Configuration> {
    static WrappedType& get() { return configuration_type; }
    static constexpr bool shared = true;
};

template <>
struct Wrapped<Remote::Measurement> {
    static WrappedType& get() { return measurement_type; }
    static constexpr bool shared = true;
};

template <>
struct Wrapped<Remote::Korvel> {
    static WrappedType& get() { return korvel_type; }
    static constexpr bool shared = true;
};

// Fills a new module as _korpy: the runtime's function, numpy's array
// interface (ImportError "numpy.core.multiarray failed to import" when it
// cannot be imported; no type is readied then), "SHARED_PTR_DISOWN", the
// five types in the order Stack, File, Configuration, Measurement, Korvel,
// and __all__ naming them. Returns -1 with a Python exception on failure.
int fill_module(PyObject* module);

}  // namespace KorPy

#endif
