// korpy.File: a stack file opened by this process.
#include "_korpy/binding/types.h"

namespace KorPy {
namespace {

PyMethodDef no_methods[] = {{nullptr, nullptr, 0, nullptr}};

// The file modes, as Remote::File::Mode numbers them.
int fill_file_dict(PyObject* dict)
{
    const struct {
        const char* name;
        long value;
    } modes[] = {{"Read", 0}, {"Write", 1}, {"Append", 2}};
    for (const auto& mode : modes) {
        PyObject* value = PyLong_FromLong(mode.value);
        if (!value || PyDict_SetItemString(dict, mode.name, value) < 0) {
            Py_XDECREF(value);
            return -1;
        }
        Py_DECREF(value);
    }
    return 0;
}

}  // namespace

WrappedType file_type("korpy.File", "File", "Remote::File", "Remote::File", "Remote::File *",
                      {"Remote::File *", nullptr}, nullptr, no_methods, nullptr, fill_file_dict);

}  // namespace KorPy
