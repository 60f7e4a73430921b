// The wrapped types: the metatype, the readying of a type from its
// description, and the module-level plumbing every type shares.
#include "_korpy/binding/runtime.h"

#include <cstddef>
#include <cstring>

namespace KorPy {
namespace {

// Assignment to an attribute of a wrapped type goes to a data descriptor
// of that name when the type has one; everything else is the built-in
// type's business (which refuses changes to the static types themselves).
int metatype_setattro(PyObject* type, PyObject* name, PyObject* value)
{
    // Names that are not strings skip the lookup and go to the built-in setter, which rejects
    // them.
    if (PyUnicode_Check(name)) {
        PyObject* descriptor = _PyType_Lookup(reinterpret_cast<PyTypeObject*>(type), name);
        if (descriptor) {
            descrsetfunc set = Py_TYPE(descriptor)->tp_descr_set;
            if (set) {
                // The lookup returns a borrowed reference, and the setter may run code that
                // removes the descriptor from the type, so it is kept alive across the call.
                Py_INCREF(descriptor);
                int result = set(descriptor, type, value);
                Py_DECREF(descriptor);
                return result;
            }
        }
    }
    return PyType_Type.tp_setattro(type, name, value);
}

PyTypeObject& metatype()
{
    // Built on the first call, then shared. Slots left at zero are inherited from type when
    // PyType_Ready runs.
    static PyTypeObject type = [] {
        PyTypeObject t;
        std::memset(&t, 0, sizeof t);
        Py_SET_REFCNT(&t, 1);
        t.tp_name = "korpy.WrapperType";
        t.tp_basicsize = PyType_Type.tp_basicsize;
        t.tp_flags = Py_TPFLAGS_DEFAULT;
        t.tp_doc = "The type of the korpy types";
        t.tp_setattro = metatype_setattro;
        t.tp_base = &PyType_Type;
        return t;
    }();
    return type;
}

PyObject* instance_method(PyObject*, PyObject* callable)
{
    if (!PyCallable_Check(callable)) {
        PyErr_SetString(PyExc_TypeError, "First argument must be callable");
        return nullptr;
    }
    // A built-in function stored in a class does not bind to the instance on attribute access;
    // this wrapper makes it receive self.
    return PyInstanceMethod_New(callable);
}

}  // namespace

PyMethodDef runtime_functions[] = {
    {"instance_method", instance_method, METH_O, "Wraps a callable as an instance method"},
    {nullptr, nullptr, 0, nullptr},
};

int ready_runtime()
{
    PyTypeObject& meta = metatype();
    // The ready flag makes repeated calls harmless. The metatype comes first because the base type
    // is an instance of it.
    if (!(meta.tp_flags & Py_TPFLAGS_READY) && PyType_Ready(&meta) < 0)
        return -1;
    PyTypeObject& base = pointer_type();
    if (!(base.tp_flags & Py_TPFLAGS_READY)) {
        Py_SET_TYPE(&base, &meta);
        if (PyType_Ready(&base) < 0)
            return -1;
    }
    return 0;
}

int ready_type(WrappedType& wrapped, PyObject* module)
{
    PyTypeObject& type = wrapped.type;
    if (!(type.tp_flags & Py_TPFLAGS_READY)) {
        // The getset entry keeps only the character pointer, so the text lives in wrapped, which
        // must outlast the type.
        wrapped.dict_doc = std::string(wrapped.self_name) + ".__dict__";
        // An earlier attempt that failed may have left entries behind.
        wrapped.all_getsets.clear();
        add_record_getsets(wrapped.all_getsets);
        wrapped.all_getsets.push_back(
            {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, wrapped.dict_doc.c_str(), nullptr});
        for (PyGetSetDef* extra = wrapped.getsets; extra && extra->name; ++extra)
            wrapped.all_getsets.push_back(*extra);
        // The closing entry goes in before data() is taken below; a later push_back could move the
        // array and leave tp_getset dangling.
        wrapped.all_getsets.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});

        blank_record_type(type, wrapped.name, wrapped.doc);
        Py_SET_TYPE(&type, &metatype());
        type.tp_dictoffset = offsetof(Instance, dict);
        type.tp_base = &pointer_type();
        type.tp_methods = wrapped.methods;
        type.tp_getset = wrapped.all_getsets.data();
        type.tp_init = wrapped.init ? wrapped.init : refuse_construction;
        type.tp_new = PyType_GenericNew;
        // Made before PyType_Ready so that fill_dict can add its constants first.
        type.tp_dict = PyDict_New();
        bool ready = type.tp_dict && (!wrapped.fill_dict || wrapped.fill_dict(type.tp_dict) == 0) &&
                     PyType_Ready(&type) == 0;
        if (!ready) {
            Py_CLEAR(type.tp_dict);
            // Replaces whatever exception the failed step raised.
            PyErr_Format(PyExc_TypeError, "Could not create type '%s'.", wrapped.word);
            return -1;
        }
    }
    // PyModule_AddObject takes over a reference only when it succeeds, so the failure path gives
    // this one back.
    Py_INCREF(&type);
    if (PyModule_AddObject(module, wrapped.word, reinterpret_cast<PyObject*>(&type)) < 0) {
        Py_DECREF(&type);
        return -1;
    }
    return 0;
}

int call_at_exit(PyMethodDef& hook)
{
    PyObject* atexit = PyImport_ImportModule("atexit");
    if (!atexit)
        return -1;
    // The function object keeps a pointer to hook, so hook must live until the interpreter exits.
    PyObject* function = PyCFunction_New(&hook, nullptr);
    PyObject* result = function ? PyObject_CallMethod(atexit, "register", "O", function) : nullptr;
    Py_XDECREF(function);
    Py_DECREF(atexit);
    if (!result)
        return -1;
    Py_DECREF(result);
    return 0;
}

int refuse_construction(PyObject* self, PyObject*, PyObject*)
{
    // By now PyType_GenericNew has already made the object; failing here makes the constructor
    // call drop it.
    PyErr_Format(PyExc_TypeError, "Cannot create new instances of type '%.300s'", Py_TYPE(self)->tp_name);
    return -1;
}

}  // namespace KorPy
