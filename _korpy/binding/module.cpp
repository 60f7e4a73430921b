// The extension module _korpy and its filling: the runtime, numpy's array
// interface, the types and the exit hook.
#include <Python.h>

#include "_korpy/binding/callbacks.h"
#include "_korpy/binding/interpreter_gate.h"
#include "_korpy/binding/numpy_types.h"
#include "_korpy/binding/own_blocks.h"
#include "_korpy/binding/types.h"

namespace KorPy {
namespace {

// The interpreter exits, still whole: first no thread but this one enters
// Python for korpy any more (callbacks under way end first; threads coming
// back from a released region stop for good), then the callbacks go, and
// the blocks of this process's stacks.
PyObject* exit_hook(PyObject*, PyObject*)
{
    close_python_gate();
    drop_callbacks();
    try {
        remove_own_blocks();
    } catch (...) {
        // Out of memory: the resource tracker removes what is left.
    }
    Py_RETURN_NONE;
}

PyMethodDef exit_hook_def = {"korpy_exit", exit_hook, METH_NOARGS, nullptr};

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
    if (install_python_gate() < 0 || install_own_blocks() < 0)
        return -1;
    return call_at_exit(exit_hook_def);
}

}  // namespace KorPy

namespace {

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
