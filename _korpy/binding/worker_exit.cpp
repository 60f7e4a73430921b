// korpy's exit step among the finalizers of multiprocessing workers.
#include "_korpy/binding/worker_exit.h"

#include <Python.h>

#include "_korpy/binding/errors.h"
#include "_korpy/binding/own_blocks.h"
#include "_korpy/binding/ref.h"

namespace KorPy {
namespace {

// Whether this process is readied; whether the exit step is among its
// finalizers; whether the workers it starts get it (the hook is inherited
// by forked children); whether a failure was reported.
bool readied = false;
bool finalized = false;
bool workers_hooked = false;
bool reported = false;

PyObject* exit_step(PyObject*, PyObject*)
{
    remove_own_blocks();
    Py_RETURN_NONE;
}

PyMethodDef exit_step_def = {"korpy_remove_blocks", exit_step, METH_NOARGS, nullptr};

// The exit step as a Python callable, kept for good: the finalizers'
// callback and the after-fork hook's anchor. Null with a Python exception
// on failure.
PyObject* exit_step_function()
{
    static PyObject* function = nullptr;
    if (!function)
        function = PyCFunction_New(&exit_step_def, nullptr);
    return function;
}

void report_failure()
{
    report_once(reported, "korpy: removing shared memory when a worker process ends");
}

// Puts the exit step among the finalizers that this worker runs before its
// os._exit. False with a Python exception on failure.
bool add_finalizer(PyObject* util)
{
    PyObject* step = exit_step_function();
    Ref finalize(step ? PyObject_GetAttrString(util, "Finalize") : nullptr);
    Ref arguments(finalize ? Py_BuildValue("(OO)", Py_None, step) : nullptr);
    Ref keywords(arguments ? Py_BuildValue("{s:i}", "exitpriority", 0) : nullptr);
    Ref done(keywords ? PyObject_Call(finalize.get(), arguments.get(), keywords.get()) : nullptr);
    finalized = bool(done);
    return finalized;
}

// The after-fork hook: runs in each new worker once the finalizers it
// inherited, or made while it imported the main module, are cleared, before
// its task.
PyObject* in_new_worker(PyObject*, PyObject*)
{
    Ref util(finalized ? nullptr : PyImport_ImportModule("multiprocessing.util"));
    if (!finalized && !(util && add_finalizer(util.get())))
        report_failure();
    Py_RETURN_NONE;
}

PyMethodDef in_new_worker_def = {"korpy_in_new_worker", in_new_worker, METH_O, nullptr};

bool hook_workers(PyObject* util)
{
    PyObject* anchor = exit_step_function();
    Ref hook(anchor ? PyCFunction_New(&in_new_worker_def, nullptr) : nullptr);
    Ref hooked(hook ? PyObject_CallMethod(util, "register_after_fork", "OO", anchor, hook.get()) : nullptr);
    workers_hooked = bool(hooked);
    return workers_hooked;
}

}  // namespace

void prepare_worker_exit()
{
    if (readied)
        return;
    Ref util(PyImport_ImportModule("multiprocessing.util"));
    Ref process(util ? PyImport_ImportModule("multiprocessing.process") : nullptr);
    Ref parent(process ? PyObject_CallMethod(process.get(), "parent_process", nullptr) : nullptr);
    bool done = bool(parent);
    if (done && parent.get() != Py_None && !finalized)
        done = add_finalizer(util.get());
    if (done && !workers_hooked)
        done = hook_workers(util.get());
    if (!done) {
        if (interrupted())
            throw PythonError();
        report_failure();
    }
    readied = true;
}

void forget_worker_exit()
{
    readied = false;
    finalized = false;
}

}  // namespace KorPy
