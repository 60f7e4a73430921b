// Filling the module: the runtime, numpy's array interface and the types.
#define KORPY_IMPORTS_NUMPY
#include "_korpy/binding/numpy_api.h"
#include "_korpy/binding/callbacks.h"
#include "_korpy/binding/stack_data.h"
#include "_korpy/binding/types.h"

namespace KorPy {
namespace {

// Fills numpy's function table; raises ImportError when numpy cannot be
// imported, after printing what went wrong.
int import_numpy()
{
    if (_import_array() < 0) {
        PyErr_Print();
        PyErr_SetString(PyExc_ImportError, "numpy.core.multiarray failed to import");
        return -1;
    }
    return 0;
}

int append_name(PyObject* all, const char* name)
{
    PyObject* text = PyUnicode_FromString(name);
    if (!text)
        return -1;
    int result = PyList_Append(all, text);
    Py_DECREF(text);
    return result;
}

}  // namespace

int fill_module(PyObject* module)
{
    if (ready_runtime() < 0 || PyModule_AddFunctions(module, runtime_functions) < 0)
        return -1;
    PyObject* all = PyList_New(0);
    if (!all)
        return -1;
    if (PyModule_AddObject(module, "__all__", all) < 0) {
        Py_DECREF(all);
        return -1;
    }
    // The module holds the list now.
    if (append_name(all, runtime_functions[0].ml_name) < 0 || import_numpy() < 0)
        return -1;
    if (PyModule_AddIntConstant(module, "SHARED_PTR_DISOWN", 0) < 0 || append_name(all, "SHARED_PTR_DISOWN") < 0)
        return -1;
    for (WrappedType* type : {&stack_type, &file_type, &configuration_type, &measurement_type, &korvel_type})
        if (ready_type(*type, module) < 0 || append_name(all, type->word) < 0)
            return -1;
    return install_exit_hook() < 0 ? -1 : install_block_removal();
}

}  // namespace KorPy
