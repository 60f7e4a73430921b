// korpy.File: a ZBF stack file opened by this process. The object owns its
// Remote::File alone; the file closes when the object goes.
#include <exception>
#include <iterator>
#include <string>

#include "_korpy/binding/methods.h"
#include "_korpy/binding/types.h"

namespace KorPy {

template <>
struct Wrapped<Remote::File> {
    static WrappedType& get() { return file_type; }
    static constexpr bool shared = false;
};

namespace {

using Remote::File;
using Remote::Stack;

// Closes the file, which completes what was written (pending samples, the
// file-level metadata), then deletes it. The closing has no caller to fail
// to: its error goes to the interpreter's unraisable hook, so a script
// still learns that its file is incomplete.
void delete_File(void* held)
{
    auto* file = static_cast<File*>(held);
    try {
        file->close();
    } catch (const std::exception& error) {
        raise_text(PyExc_RuntimeError, error.what());
        PyObject* context = PyUnicode_FromString("delete_File");
        PyErr_WriteUnraisable(context);
        Py_XDECREF(context);
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown error while closing the file");
        PyErr_WriteUnraisable(nullptr);
    }
    delete file;
}

// korpy.File(path, mode).
int new_File(PyObject* self, PyObject* args, PyObject*)
{
    PyObject* path_argument;
    PyObject* mode_argument;
    if (!PyArg_ParseTuple(args, "OO:new_File", &path_argument, &mode_argument))
        return -1;
    try {
        std::string path = text_rule(path_argument, true);
        int mode;
        try {
            mode = int_rule(mode_argument);
        } catch (ArgumentFailure& failure) {
            failure.argument = 2;
            failure.type_text = "Remote::File::Mode";
            throw;
        }
        return store_constructed(self, file_type, new File(path, File::Mode(mode)));
    } catch (...) {
        raise_current("new_File");
        return -1;
    }
}

void write_compressed(File& file, Stack::Shared stack) { file.write(stack, true); }
void write_as(File& file, Stack::Shared stack, bool compression) { file.write(stack, compression); }

const Overload write_overloads[] = {
    overload<&write_as>("Remote::File::write(Remote::Stack::Shared,bool const)", accepts_shared<Stack>,
                        accepts_bool),
    overload<&write_compressed>("Remote::File::write(Remote::Stack::Shared)", accepts_shared<Stack>),
};

const Method file_methods[] = {
    method<&File::description>("description", "description() -> std::string"),
    method<&File::set_description>("set_description", "set_description(std::string const & to)"),
    method<&File::number_of_stacks>("number_of_stacks", "number_of_stacks() -> std::size_t"),
    method<&File::read>("read", "read(std::size_t position) -> Remote::Stack::Shared"),
    overloaded<File>("write",
                     "\nwrite(Remote::Stack::Shared stack, bool const compression=True)\n"
                     "write(Remote::Stack::Shared stack)\n",
                     write_overloads),
};

// The file modes, as Remote::File::Mode numbers them.
int fill_file_dict(PyObject* dict)
{
    const struct {
        const char* name;
        long value;
    } modes[] = {{"Read", File::Read}, {"Write", File::Write}, {"Append", File::Append}};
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
                      {"Remote::File *", delete_File}, new_File,
                      method_defs<file_methods, std::size(file_methods)>(), nullptr, fill_file_dict);

}  // namespace KorPy
