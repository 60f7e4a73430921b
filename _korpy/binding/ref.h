#ifndef KORPY_BINDING_REF_H
#define KORPY_BINDING_REF_H

// An owned reference to a Python object, released when it goes: partly
// built results never outlive a failure.

#include <Python.h>

#include "_korpy/binding/errors.h"

namespace KorPy {

class Ref {
public:
    Ref() = default;
    // Takes over a new reference (null allowed).
    explicit Ref(PyObject* object) noexcept : object_(object) {}
    Ref(Ref&& other) noexcept : object_(other.release()) {}
    Ref& operator=(Ref&& other) noexcept
    {
        Ref old(object_);
        object_ = other.release();
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { Py_XDECREF(object_); }

    // A new reference to a borrowed object.
    static Ref borrow(PyObject* object) noexcept
    {
        Py_XINCREF(object);
        return Ref(object);
    }

    PyObject* get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // Hands the reference to the caller.
    PyObject* release() noexcept
    {
        PyObject* object = object_;
        object_ = nullptr;
        return object;
    }

private:
    PyObject* object_ = nullptr;
};

// Takes over the result of an interpreter call that returns a new
// reference, or throws PythonError when it failed (null).
inline Ref checked(PyObject* result)
{
    if (!result)
        throw PythonError();
    return Ref(result);
}

}  // namespace KorPy

#endif
