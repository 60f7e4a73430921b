#ifndef KORPY_BINDING_RUNTIME_H
#define KORPY_BINDING_RUNTIME_H

// The wrapper runtime: the one record layout of every korpy object, the
// pointer-object base type that gives each of them its ownership methods,
// and the readying of a wrapped type from its description.
//
// A record holds one value ("this") of the C++ type its tag names: for the
// interface types a heap boost::shared_ptr that belongs to this record
// alone. When the ownership flag is set, the record's deallocation releases
// the value through the tag. A constructor that runs again on a record that
// holds a value appends a new record holding the new value to the record's
// chain; methods use the first value, and the chain's records are released
// with the first one (each by its own flag). Records take part in cyclic
// garbage collection through their instance dictionary and chain.
//
// Thread safety: every function here runs with the interpreter lock held.
// A record's value is set once and not changed while the record lives, so a
// method may use it while the record is referenced.

#include <Python.h>

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "_korpy/binding/interpreter_gate.h"

namespace KorPy {

// The C++ type a record holds, named as the runtime's texts name it, and
// how an owning record releases it (null: nothing to release).
struct TypeTag {
    const char* name;
    void (*release)(void* held);
};

struct Instance {
    PyObject_HEAD
    void* held;          // "this"; null in a record that holds nothing
    const TypeTag* tag;  // null in a record that holds nothing
    int own;             // the ownership flag
    PyObject* next;      // the chain: a further record, or null
    PyObject* dict;      // the instance dictionary, made on demand
};

// A wrapped type: its description, then what readying makes of it.
struct WrappedType {
    WrappedType(const char* name, const char* word, const char* doc, const char* self_name,
                const char* shared_text, TypeTag tag, initproc init, PyMethodDef* methods,
                PyGetSetDef* getsets = nullptr, int (*fill_dict)(PyObject*) = nullptr)
        : name(name), word(word), doc(doc), self_name(self_name), shared_text(shared_text), tag(tag),
          init(init), methods(methods), getsets(getsets), fill_dict(fill_dict)
    {
    }
    WrappedType(const WrappedType&) = delete;
    WrappedType& operator=(const WrappedType&) = delete;

    const char* name;         // the qualified name, "korpy.Stack"
    const char* word;         // the class word: "Stack" (wrapper names, module entry)
    const char* doc;          // the docstring, "Remote::Stack"
    const char* self_name;    // the held interface in texts, "Remote::Stack"
    const char* shared_text;  // an argument of this type in texts, "Remote::Stack::Shared"
    TypeTag tag;
    // The constructor wrapper; null for types that Python may not create.
    initproc init;
    PyMethodDef* methods;
    // Attributes beyond "this", "thisown" and "__dict__"; may be null.
    PyGetSetDef* getsets;
    // Fills the new type dictionary (File's mode constants); may be null.
    int (*fill_dict)(PyObject* dict);

    PyTypeObject type{};
    std::vector<PyGetSetDef> all_getsets;
    std::string dict_doc;
};

// A static record type with its name and docstring, the record's size and
// flags (subclassable, cyclic collection) and its allocation, deallocation
// and collection slots; everything else empty.
void blank_record_type(PyTypeObject& type, const char* name, const char* doc);

// Appends the "this" and "thisown" attributes of records.
void add_record_getsets(std::vector<PyGetSetDef>& getsets);

// Readies the metatype and the pointer-object base type (once).
int ready_runtime();

// Readies a wrapped type (once) and adds it to the module under its class
// word; on failure raises TypeError "Could not create type '<word>'." and
// returns -1.
int ready_type(WrappedType& type, PyObject* module);

// Registers hook (a function without arguments) with the interpreter's
// atexit. Returns -1 with a Python exception on failure.
int call_at_exit(PyMethodDef& hook);

// The runtime's one module function (it wraps a callable as an instance
// method), in a list for PyModule_AddFunctions.
extern PyMethodDef runtime_functions[];

PyTypeObject& pointer_type();
inline bool is_pointer_object(PyObject* object) { return PyObject_TypeCheck(object, &pointer_type()); }

// A new owning record of type (a wrapped type or the base type). Takes over
// held even when it fails (raises and returns null).
PyObject* new_record(PyTypeObject* type, void* held, const TypeTag* tag);

// Stores the value a constructor made into self, or at the end of self's
// chain when self holds a value already. Takes over held; returns -1 with a
// Python exception when it fails.
int store_constructed(PyObject* self, WrappedType& type, void* held);

// The initialiser of types that Python may not create: raises TypeError
// "Cannot create new instances of type '<qualified name>'".
int refuse_construction(PyObject* self, PyObject* args, PyObject* keywords);

// How a wrapped type reaches its interface: specialised per type with
//   static WrappedType& get();
//   static constexpr bool shared;  // held as a heap boost::shared_ptr<I>
template <class I>
struct Wrapped;

// The interface object of a record of I's type (null when it holds none).
template <class I>
I* held_object(Instance* record)
{
    if (!record->held)
        return nullptr;
    if constexpr (Wrapped<I>::shared)
        return static_cast<boost::shared_ptr<I>*>(record->held)->get();
    else
        return static_cast<I*>(record->held);
}

// Deletes a value of type T: the release of plain pointer records.
template <class T>
void release_plain(void* held)
{
    delete static_cast<T*>(held);
}

// For its lifetime, the interpreter lock released by this thread (which
// holds it before and after): around library calls that take long or wait
// for threads that may need the lock. A thread other than the one ending
// the interpreter never comes back from the destructor once the exit hook
// has run (see interpreter_gate.h): whatever it still holds then stays
// held, so locks are given up before a Released ends.
class Released {
public:
    Released() : state_(PyEval_SaveThread()) {}
    ~Released() { take_back(state_); }
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;

private:
    PyThreadState* state_;
};

// Deletes a heap boost::shared_ptr with the interpreter lock released: the
// last reference to a remote proxy joins the client's notifier thread,
// which may be waiting for the lock to run a callback.
template <class I>
void release_shared(void* held)
{
    auto* shared = static_cast<boost::shared_ptr<I>*>(held);
    Released released;
    delete shared;
}

// A new owning record of I's type over a copy of value; None for an empty
// value.
template <class I>
PyObject* wrap_shared(const boost::shared_ptr<I>& value)
{
    if (!value)
        Py_RETURN_NONE;
    WrappedType& type = Wrapped<I>::get();
    return new_record(&type.type, new boost::shared_ptr<I>(value), &type.tag);
}

}  // namespace KorPy

#endif
