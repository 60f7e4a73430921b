#ifndef KORPY_BINDING_CALLBACKS_H
#define KORPY_BINDING_CALLBACKS_H

// Python callables as host callbacks, the slot that wakes Korvel.run, and
// the report of the connection's failures.
//
// The host (its client's notifier thread out of process, its own threads
// in process) calls slots on threads that do not hold the interpreter lock:
// PythonSlot and report_client_error take it for their whole run, through
// the interpreter gate. Once the gate has closed at exit, they and the
// release of a slot's weak references no longer touch Python: a late
// callback does nothing, a late report is dropped and a slot released later
// leaks its two weak references.

#include <Python.h>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <string>

#include "_korpy/client/Slot.h"

namespace KorPy {

// Calls a Python callable: the function alone, or the function with the
// object a method was bound to. Holds both weakly; once either has died,
// a call does nothing.
class PythonSlot : public Zarn::Slot<void()> {
public:
    // Throws std::invalid_argument "Object not referenceable" when function
    // or self (may be null) cannot be referenced weakly. Interpreter lock
    // held.
    PythonSlot(PyObject* function, PyObject* self);
    ~PythonSlot() override;

    // Runs the callable on any thread. An exception it raises is printed
    // (SystemExit too, without exiting) and cleared.
    void operator()() override;

    PyObject* function() const { return function_; }
    PyObject* self() const { return self_; }

private:
    PyObject* function_;  // addresses only: registry keys
    PyObject* self_;
    PyObject* function_reference_;
    PyObject* self_reference_;
};

// The slot of one Korvel.run: a call sets fired under the mutex and wakes
// the waiter, which holds the mutex from before it registers the slot, so
// an early call waits for the wait and is not lost. Never touches Python.
class ConditionSlot : public Zarn::Slot<void()>, public boost::condition_variable {
public:
    void operator()() override;

    boost::mutex mutex;
    bool fired = false;  // guarded by mutex
};

// The slot of a callable: the same slot for the same callable, or for the
// same function bound to the same object, while both live (so disconnecting
// names what connecting registered). Throws std::invalid_argument "Object
// not callable" and "Object not referenceable". Interpreter lock held.
Zarn::Slot<void()>::Shared make_python_slot(PyObject* callable);

// Prints message as a RuntimeError on the interpreter's standard error.
// Any thread; never throws.
void report_client_error(const std::string& message);

// Wakes every waiting Korvel.run without firing its slot, as a spurious
// wake-up would: for tests (such a wake-up must not end a run).
// Interpreter lock held.
void wake_waiting_runs();

// Whether this thread is running a Python callback now.
bool in_python_callback();

// Empties the registry: a step of the exit hook, after the interpreter
// gate has closed. Interpreter lock held.
void drop_callbacks();

}  // namespace KorPy

#endif
