// The extension module _korpy.
#include <Python.h>

#include "_korpy/binding/types.h"

namespace {

// Creates the _korpy module and has fill_module populate it; if filling fails, the half-built
// module is released and the import fails.
PyModuleDef korpy_module = {
    PyModuleDef_HEAD_INIT, "_korpy", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__korpy()
{
    PyObject* module = PyModule_Create(&korpy_module);
    if (!module)
        return nullptr;
    if (KorPy::fill_module(module) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
