// The test-only extension _korpy_testing: the module's own sources filled
// as _korpy is, plus the Probe type and stack doubles.
#include <Python.h>

#include <unistd.h>

#include <boost/make_shared.hpp>
#include <cerrno>
#include <stdexcept>

#include "_korpy/binding/arguments.h"
#include "_korpy/binding/callbacks.h"
#include "_korpy/binding/types.h"
#include "tests/binding/testing/probe.h"
#include "tests/binding/testing/stack_double.h"

namespace Testing {

void StackDouble::check() const
{
    if (!failure_.empty())
        throw std::runtime_error(failure_);
}

void StackDouble::pass_gate() const
{
    if (entered_ == -1)
        return;
    char byte = 's';
    while (::write(entered_, &byte, 1) < 0 && errno == EINTR) {
    }
    while (::read(release_, &byte, 1) < 0 && errno == EINTR) {
    }
}

namespace {

// stack_double(type_code, sizes, elements, name, meta_data, failure[, share
// [, entered, release]]): a korpy.Stack of this module over a StackDouble.
// sizes is a list of ints of up to 64 bits, name bytes as they are,
// meta_data a dict as the Json::Object argument rule takes it, share the
// block name share() gives, entered and release the gate's descriptors.
PyObject* stack_double(PyObject*, PyObject* args)
{
    long long code;
    PyObject* sizes;
    unsigned long long elements;
    const char* name;
    Py_ssize_t name_size;
    PyObject* meta_data;
    const char* failure;
    const char* share = "";
    int entered = -1;
    int release = -1;
    if (!PyArg_ParseTuple(args, "LOKy#Os|sii:stack_double", &code, &sizes, &elements, &name, &name_size, &meta_data,
                          &failure, &share, &entered, &release))
        return nullptr;
    try {
        auto stack = boost::make_shared<StackDouble>();
        stack->type_ = Remote::Type(code);
        PyObject* items = PySequence_Fast(sizes, "sizes must be a sequence");
        if (!items)
            return nullptr;
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items) && !PyErr_Occurred(); ++i)
            stack->sizes_.push_back(PyLong_AsUnsignedLongLong(PySequence_Fast_GET_ITEM(items, i)));
        Py_DECREF(items);
        if (PyErr_Occurred())
            return nullptr;
        std::size_t rank = stack->sizes_.size();
        stack->elements_ = elements;
        stack->name_.assign(name, std::size_t(name_size));
        stack->labels_.assign(rank, std::string());
        stack->lengths_.assign(rank, 1.0);
        stack->offsets_.assign(rank, 0.0);
        stack->meta_data_ = KorPy::object_from_python(meta_data);
        stack->failure_ = failure;
        stack->share_ = share;
        stack->entered_ = entered;
        stack->release_ = release;
        return KorPy::wrap_shared<Remote::Stack>(stack);
    } catch (...) {
        return KorPy::raise_current("stack_double");
    }
}

PyObject* live_probes(PyObject*, PyObject*) { return PyLong_FromLong(Probe::live); }

PyObject* wake_runs(PyObject*, PyObject*)
{
    KorPy::wake_waiting_runs();
    Py_RETURN_NONE;
}

PyMethodDef testing_functions[] = {
    {"stack_double", stack_double, METH_VARARGS, "A korpy.Stack over a stack double"},
    {"live_probes", live_probes, METH_NOARGS, "How many probes exist"},
    {"wake_runs", wake_runs, METH_NOARGS, "Wakes every waiting Korvel.run of this module without a slot call"},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef testing_module = {
    PyModuleDef_HEAD_INIT, "_korpy_testing", nullptr, -1, testing_functions, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace Testing

PyMODINIT_FUNC PyInit__korpy_testing()
{
    PyObject* module = PyModule_Create(&Testing::testing_module);
    if (!module)
        return nullptr;
    if (KorPy::fill_module(module) < 0 || KorPy::ready_type(Testing::probe_type, module) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
