// Python callbacks: the slot registry, the slots and the error report.
#include "_korpy/binding/callbacks.h"

#include <boost/make_shared.hpp>
#include <map>
#include <stdexcept>
#include <utility>

#include "_korpy/binding/errors.h"
#include "_korpy/binding/interpreter_gate.h"
#include "_korpy/binding/runtime.h"

namespace KorPy {
namespace {

// Set while this thread empties the registry at exit: the gate is closed
// then, but the interpreter still runs and this thread holds its lock.
thread_local bool emptying_registry = false;
thread_local int callbacks_running = 0;

// The registry: the slots by (function, self). The interpreter lock is its
// lock.
using Key = std::pair<PyObject*, PyObject*>;
std::map<Key, boost::shared_ptr<PythonSlot>> registry;

// Removes the entries whose function (or self) is object. The slots die
// outside the loop: a slot's release may drop the last reference to
// something whose weak-reference callback erases more entries.
void erase_entries(PyObject* object, bool by_self)
{
    std::vector<boost::shared_ptr<PythonSlot>> dropped;
    for (auto it = registry.begin(); it != registry.end();) {
        if ((by_self ? it->first.second : it->first.first) == object) {
            dropped.push_back(std::move(it->second));
            it = registry.erase(it);
        } else {
            ++it;
        }
    }
}

PyObject* erase_callable(PyObject* capsule, PyObject*)
{
    erase_entries(static_cast<PyObject*>(PyCapsule_GetPointer(capsule, nullptr)), false);
    Py_RETURN_NONE;
}

PyObject* erase_self(PyObject* capsule, PyObject*)
{
    erase_entries(static_cast<PyObject*>(PyCapsule_GetPointer(capsule, nullptr)), true);
    Py_RETURN_NONE;
}

PyMethodDef erase_callable_def = {"erase_callable", erase_callable, METH_O, nullptr};
PyMethodDef erase_self_def = {"erase_self", erase_self, METH_O, nullptr};

// A weak reference to object whose death callback is definition bound to a
// capsule of object's address; null for a null object.
PyObject* make_weak_reference(PyObject* object, PyMethodDef* definition)
{
    if (!object)
        return nullptr;
    PyObject* capsule = PyCapsule_New(object, nullptr, nullptr);
    PyObject* callback = capsule ? PyCFunction_New(definition, capsule) : nullptr;
    Py_XDECREF(capsule);
    PyObject* reference = callback ? PyWeakref_NewRef(object, callback) : nullptr;
    Py_XDECREF(callback);
    if (!reference) {
        PyErr_Clear();
        throw std::invalid_argument("Object not referenceable");
    }
    return reference;
}

// The referent of a weak reference as a new reference (None once dead).
PyObject* referent(PyObject* reference)
{
    PyObject* object = PyWeakref_GetObject(reference);
    Py_INCREF(object);
    return object;
}

// Prints the pending exception and clears it. SystemExit goes through
// sys.excepthook as any other exception would: the interpreter's printer
// would end the process from a client thread.
void print_pending()
{
    if (!PyErr_ExceptionMatches(PyExc_SystemExit)) {
        PyErr_Print();
        return;
    }
    PyObject* type;
    PyObject* value;
    PyObject* traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback)
        PyException_SetTraceback(value, traceback);
    PyObject* hook = PySys_GetObject("excepthook");
    PyObject* result = hook ? PyObject_CallFunctionObjArgs(hook, type, value, traceback ? traceback : Py_None,
                                                           nullptr)
                            : nullptr;
    if (!result) {
        PyErr_Clear();
        PyErr_Display(type, value, traceback);
    }
    Py_XDECREF(result);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
}

// Runs body with the interpreter lock, on any thread, unless the gate is
// closed. An exception already pending on this thread is kept for its
// owner.
template <class Body>
void with_python(Body body)
{
    if (!enter_python())
        return;
    PyGILState_STATE state = PyGILState_Ensure();
    PyObject* type;
    PyObject* value;
    PyObject* traceback;
    PyErr_Fetch(&type, &value, &traceback);
    body();
    PyErr_Restore(type, value, traceback);
    PyGILState_Release(state);
    leave_python();
}

}  // namespace

PythonSlot::PythonSlot(PyObject* function, PyObject* self)
    : function_(function), self_(self), function_reference_(make_weak_reference(function, &erase_callable_def)),
      self_reference_(nullptr)
{
    try {
        self_reference_ = make_weak_reference(self, &erase_self_def);
    } catch (...) {
        Py_DECREF(function_reference_);
        throw;
    }
}

PythonSlot::~PythonSlot()
{
    auto release = [this] {
        Py_XDECREF(function_reference_);
        Py_XDECREF(self_reference_);
    };
    if (emptying_registry)
        release();
    else
        with_python(release);
}

void PythonSlot::operator()()
{
    with_python([this] {
        ++callbacks_running;
        PyObject* function = referent(function_reference_);
        PyObject* self = self_reference_ ? referent(self_reference_) : nullptr;
        if (function != Py_None && self != Py_None) {
            PyObject* result = self ? PyObject_CallOneArg(function, self) : PyObject_CallNoArgs(function);
            Py_XDECREF(result);
        }
        Py_XDECREF(self);
        Py_DECREF(function);
        if (PyErr_Occurred())
            print_pending();
        --callbacks_running;
    });
}

void ConditionSlot::operator()()
{
    boost::lock_guard<boost::mutex> lock(mutex);
    fired = true;
    notify_one();
}

Zarn::Slot<void()>::Shared make_python_slot(PyObject* callable)
{
    if (!PyCallable_Check(callable))
        throw std::invalid_argument("Object not callable");
    PyObject* function = callable;
    PyObject* self = nullptr;
    if (Py_TYPE(callable) == &PyMethod_Type) {
        function = PyMethod_GET_FUNCTION(callable);
        self = PyMethod_GET_SELF(callable);
    }
    Key key(function, self);
    auto found = registry.find(key);
    if (found != registry.end())
        return found->second;
    auto slot = boost::make_shared<PythonSlot>(function, self);
    registry.emplace(key, slot);
    return slot;
}

void report_client_error(const std::string& message)
{
    with_python([&message] {
        raise_text(PyExc_RuntimeError, message);
        PyErr_Print();
    });
}

bool in_python_callback() { return callbacks_running > 0; }

void drop_callbacks()
{
    emptying_registry = true;
    std::map<Key, boost::shared_ptr<PythonSlot>> slots;
    slots.swap(registry);
    slots.clear();
    emptying_registry = false;
}

}  // namespace KorPy
