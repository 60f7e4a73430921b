// What every method wrapper shares: its name, its count and self checks,
// and the dispatch of overloaded methods.
#include "_korpy/binding/methods.h"

#include <cstdint>
#include <limits>

namespace KorPy {

// Checks argument counts, picks overloads and words the errors for calls that do not fit.
// check_count compares the count for a single signature, while dispatch runs each candidate's
// tests, such as the accepts functions below, before invoking it. wrapper_name builds the name
// that all these error texts share.
std::string wrapper_name(const Method& method) { return std::string(method.owner().word) + "_" + method.name; }

bool check_count(PyObject* args, std::size_t count, const Method& method)
{
    std::size_t given = std::size_t(PyTuple_GET_SIZE(args));
    if (given == count)
        return true;
    std::string wrapper = wrapper_name(method);
    if (count == 0) {
        raise_no_arguments(wrapper);
        return false;
    }
    // The interpreter's own text for the wrapper's format.
    std::string format = std::string(count, 'O') + ":" + wrapper;
    // A count of 2 gives the format "OO:" plus the name, which fills two slots; the surplus
    // pointers are ignored.
    PyObject* unused[max_parameters];
    // The counts differ, so parsing is expected to fail and set the TypeError itself.
    if (PyArg_ParseTuple(args, format.c_str(), &unused[0], &unused[1], &unused[2], &unused[3]) &&
        !PyErr_Occurred())
        PyErr_SetString(PyExc_TypeError, (wrapper + ": wrong number of arguments").c_str());
    return false;
}

PyObject* raise_self(const Method& method, bool is_const)
{
    std::string self_text = std::string(method.owner().self_name) + (is_const ? " const *" : " *");
    PyErr_SetString(PyExc_TypeError, argument_text(wrapper_name(method), 1, self_text.c_str()).c_str());
    return nullptr;
}

PyObject* dispatch(PyObject* self, PyObject* args, const Method& method)
{
    if (PyTuple_Check(args)) {
        std::size_t given = std::size_t(PyTuple_GET_SIZE(args));
        // Table order decides: the first overload that fits is invoked, and its failure is
        // returned without trying later ones.
        for (std::size_t i = 0; i < method.overload_count; ++i) {
            const Overload& overload = method.overloads[i];
            if (overload.count != given)
                continue;
            bool fits = true;
            // A null test counts as a refusal.
            for (std::size_t a = 0; a < given && fits; ++a)
                fits = overload.tests[a] && overload.tests[a](PyTuple_GET_ITEM(args, a));
            if (fits)
                return overload.invoke(self, args, method);
        }
    }
    std::string text = "Wrong number or type of arguments for overloaded function '" + wrapper_name(method) +
                       "'.\n  Possible C/C++ prototypes are:\n";
    for (std::size_t i = 0; i < method.overload_count; ++i)
        text += std::string("    ") + method.overloads[i].prototype + "\n";
    PyErr_SetString(PyExc_NotImplementedError, text.c_str());
    return nullptr;
}

namespace {

// The value of an int, or false when it is none or outside [low, high].
bool int_within(PyObject* value, long long low, long long high)
{
    // bool is a subclass of int, so True passes as 1, while a float is refused.
    if (!PyLong_Check(value))
        return false;
    int overflow = 0;
    // An int such as 2**70 yields -1 with overflow set and no exception; without the flag it would
    // pass as a 32-bit int.
    long long number = PyLong_AsLongLongAndOverflow(value, &overflow);
    return !overflow && number >= low && number <= high;
}

}  // namespace

bool accepts_int(PyObject* value)
{
    return int_within(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

// 4294967295 is accepted; 4294967296 and -1 are not.
bool accepts_size(PyObject* value) { return int_within(value, 0, 0xFFFFFFFFll); }

bool accepts_text(PyObject* value) { return value == Py_None || PyUnicode_Check(value); }

// Compares identity, so the int 1 is refused and write(stack, 1) ends in NotImplementedError.
bool accepts_bool(PyObject* value) { return value == Py_True || value == Py_False; }

}  // namespace KorPy
