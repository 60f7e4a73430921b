// The record of every korpy object: its deallocation, comparison,
// ownership and chain, its part in cyclic collection, and the
// pointer-object base type.
#include <cstring>

#include "_korpy/binding/runtime.h"

namespace KorPy {
namespace {

Instance* record(PyObject* object) { return reinterpret_cast<Instance*>(object); }

// Every record type may be subclassed and takes part in cyclic garbage
// collection.
constexpr unsigned long record_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC;

// Releases the chain behind a record, one record after the other rather
// than one deallocation inside the other, so a long chain cannot exhaust
// the stack.
void release_chain(PyObject* next)
{
    while (next) {
        PyObject* after = nullptr;
        if (Py_REFCNT(next) == 1 && is_pointer_object(next)) {
            after = record(next)->next;
            record(next)->next = nullptr;
        }
        Py_DECREF(next);
        next = after;
    }
}

// A record's references to Python objects, for the cyclic collector: an
// attribute may refer back to the record (s.me = s), and so may a chain.
int record_traverse(PyObject* self, visitproc visit, void* arg)
{
    Py_VISIT(record(self)->dict);
    Py_VISIT(record(self)->next);
    return 0;
}

// Breaks a cycle: drops the references, keeps the held value (the record's
// deallocation releases it).
int record_clear(PyObject* self)
{
    Py_CLEAR(record(self)->dict);
    PyObject* next = record(self)->next;
    record(self)->next = nullptr;
    release_chain(next);
    return 0;
}

void record_dealloc(PyObject* self)
{
    PyObject_GC_UnTrack(self);
    Instance* r = record(self);
    // A record may go while an exception is being raised.
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    Py_CLEAR(r->dict);
    if (r->own && r->held && r->tag && r->tag->release) {
        void* held = r->held;
        r->held = nullptr;
        r->tag->release(held);
    }
    PyObject* next = r->next;
    r->next = nullptr;
    release_chain(next);
    PyErr_Restore(type, value, traceback);
    Py_TYPE(self)->tp_free(self);
}

PyObject* record_repr(PyObject* self)
{
    Instance* r = record(self);
    if (!r->held)
        return PyUnicode_FromFormat("<%s object holding nothing at %p>", Py_TYPE(self)->tp_name, self);
    return PyUnicode_FromFormat("<%s object of type '%s' at %p>", Py_TYPE(self)->tp_name, r->tag->name,
                                r->held);
}

// Equal when both hold the same value: each record holds its own copy, so
// a record equals itself and nothing else. Records that hold nothing are
// equal only to themselves.
PyObject* record_compare(PyObject* a, PyObject* b, int op)
{
    if ((op != Py_EQ && op != Py_NE) || !is_pointer_object(a) || !is_pointer_object(b))
        Py_RETURN_NOTIMPLEMENTED;
    void* held_a = record(a)->held;
    void* held_b = record(b)->held;
    bool equal = held_a || held_b ? held_a == held_b : a == b;
    return PyBool_FromLong(equal == (op == Py_EQ));
}

// Consistent with the comparison.
Py_hash_t record_hash(PyObject* self)
{
    void* held = record(self)->held;
    return _Py_HashPointer(held ? held : self);
}

PyObject* record_disown(PyObject* self, PyObject*)
{
    record(self)->own = 0;
    Py_RETURN_NONE;
}

PyObject* record_acquire(PyObject* self, PyObject*)
{
    record(self)->own = 1;
    Py_RETURN_NONE;
}

// own() gives the flag; own(value) sets it from value's truth and gives the
// former flag.
PyObject* record_own(PyObject* self, PyObject* args)
{
    PyObject* value = nullptr;
    if (!PyArg_UnpackTuple(args, "own", 0, 1, &value))
        return nullptr;
    int former = record(self)->own;
    if (value) {
        int truth = PyObject_IsTrue(value);
        if (truth < 0)
            return nullptr;
        record(self)->own = truth;
    }
    return PyBool_FromLong(former);
}

PyObject* record_append(PyObject* self, PyObject* other)
{
    if (!is_pointer_object(other)) {
        PyErr_SetString(PyExc_TypeError, "Attempt to append a non-pointer object");
        return nullptr;
    }
    PyObject* tail = self;
    while (record(tail)->next)
        tail = record(tail)->next;
    // A chain that led back into itself would make every walk endless.
    for (PyObject* at = other; at; at = record(at)->next)
        if (at == tail) {
            PyErr_SetString(PyExc_ValueError, "Attempt to append an object of the same chain");
            return nullptr;
        }
    Py_INCREF(other);
    record(tail)->next = other;
    Py_RETURN_NONE;
}

PyObject* record_next(PyObject* self, PyObject*)
{
    PyObject* next = record(self)->next;
    if (!next)
        Py_RETURN_NONE;
    Py_INCREF(next);
    return next;
}

PyMethodDef record_methods[] = {
    {"disown", record_disown, METH_NOARGS, "releases ownership of the pointer"},
    {"acquire", record_acquire, METH_NOARGS, "acquires ownership of the pointer"},
    {"own", record_own, METH_VARARGS, "returns/sets ownership of the pointer"},
    {"append", record_append, METH_O, "appends another 'this' object"},
    {"next", record_next, METH_NOARGS, "returns the next 'this' object"},
    {nullptr, nullptr, 0, nullptr},
};

// "this": the record itself, which is the runtime's object for the held
// pointer (a separate object would outlive the value it shows).
PyObject* get_this(PyObject* self, void*)
{
    Py_INCREF(self);
    return self;
}

PyObject* get_thisown(PyObject* self, void*) { return PyBool_FromLong(record(self)->own); }

int set_thisown(PyObject* self, PyObject* value, void*)
{
    if (!value) {
        PyErr_SetString(PyExc_AttributeError, "can't delete attribute");
        return -1;
    }
    int truth = PyObject_IsTrue(value);
    if (truth < 0)
        return -1;
    record(self)->own = truth;
    return 0;
}

}  // namespace

void blank_record_type(PyTypeObject& t, const char* name, const char* doc)
{
    std::memset(&t, 0, sizeof t);
    Py_SET_REFCNT(&t, 1);
    t.tp_name = name;
    t.tp_basicsize = sizeof(Instance);
    t.tp_flags = record_flags;
    t.tp_doc = doc;
    t.tp_alloc = PyType_GenericAlloc;
    t.tp_dealloc = record_dealloc;
    t.tp_traverse = record_traverse;
    t.tp_clear = record_clear;
    t.tp_free = PyObject_GC_Del;
}

void add_record_getsets(std::vector<PyGetSetDef>& getsets)
{
    getsets.push_back({"this", get_this, nullptr, nullptr, nullptr});
    getsets.push_back({"thisown", get_thisown, set_thisown, nullptr, nullptr});
}

PyTypeObject& pointer_type()
{
    static PyTypeObject type = [] {
        PyTypeObject t;
        blank_record_type(t, "korpy.PointerObject", "A pointer held by a korpy object");
        t.tp_repr = record_repr;
        t.tp_hash = record_hash;
        t.tp_richcompare = record_compare;
        t.tp_methods = record_methods;
        return t;
    }();
    return type;
}

PyObject* new_record(PyTypeObject* type, void* held, const TypeTag* tag)
{
    PyObject* object = type->tp_alloc(type, 0);
    if (!object) {
        if (tag->release)
            tag->release(held);
        return nullptr;
    }
    Instance* r = record(object);
    r->held = held;
    r->tag = tag;
    r->own = 1;
    return object;
}

int store_constructed(PyObject* self, WrappedType& type, void* held)
{
    Instance* r = record(self);
    if (!r->held) {
        r->held = held;
        r->tag = &type.tag;
        r->own = 1;
        return 0;
    }
    PyObject* link = new_record(&type.type, held, &type.tag);
    if (!link)
        return -1;
    PyObject* tail = self;
    while (record(tail)->next)
        tail = record(tail)->next;
    record(tail)->next = link;
    return 0;
}

}  // namespace KorPy
