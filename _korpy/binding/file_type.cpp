// korpy.File: a ZBF stack file opened by this process. The object owns its
// Remote::File alone; the file closes when the object goes.
//
// Opening, reading, writing and closing can take seconds on large stacks:
// they run with the interpreter lock released, so other Python threads go
// on meanwhile. Each object has its own mutex, so the calls on one file
// still run one at a time, whichever threads make them; arguments and
// results are converted with the lock held.
//
// A forked child inherits the object but not the file: its calls fail
// before they wait for the mutex (which a thread of the parent may have
// held at the fork, for good in the child), and its release closes nothing.
#include <exception>
#include <iterator>
#include <mutex>
#include <string>

#include "ZarnIo/ZProcessToken.h"
#include "ZarnIo/ZarnError.h"
#include "_korpy/binding/methods.h"
#include "_korpy/binding/own_blocks.h"
#include "_korpy/binding/stack_data.h"
#include "_korpy/binding/types.h"

namespace KorPy {
namespace {

using Remote::File;
using Remote::Stack;

// What a korpy.File holds.
struct FileHolder {
    FileHolder(const std::string& path, File::Mode mode) : file(path, mode) {}

    bool own_process() const { return owner.is_current(); }

    File file;
    mutable std::mutex mutex;  // one call at a time
    const ZProcessToken owner = ZProcessToken::current();
};

// Refuses, with the library's own error, a call from a process other than
// the one that opened the file.
struct OwnProcess {
    explicit OwnProcess(const FileHolder& holder)
    {
        if (!holder.own_process())
            throw ZarnError(std::string("The file belongs to the process that opened it!"));
    }
};

// For the length of a call on the file: the process checked, the
// interpreter lock released, then the file's mutex taken (in this order: a
// thread waiting for the mutex must not hold the interpreter lock that the
// mutex's holder may need next).
class FileCall : OwnProcess {
public:
    explicit FileCall(const FileHolder& holder) : OwnProcess(holder), lock_(holder.mutex) {}

private:
    Released released_;
    std::lock_guard<std::mutex> lock_;
};

}  // namespace

template <>
struct Wrapped<FileHolder> {
    static WrappedType& get() { return file_type; }
    static constexpr bool shared = false;
};

namespace {

// In a forked child: the file goes without being closed (the library lets
// go of the child's descriptor and writes nothing). A file that a thread of
// the parent was using at the fork is left as the fork found it, mid-call
// and locked: nothing of it is touched, its memory and descriptor go when
// the child ends.
void release_in_child(FileHolder* holder)
{
    if (!holder->mutex.try_lock())
        return;
    holder->mutex.unlock();
    delete holder;
}

// Closes the file, which completes what was written (pending samples, the
// file-level metadata), then deletes it. The closing has no caller to fail
// to: its error goes to the interpreter's unraisable hook, so a script
// still learns that its file is incomplete.
void delete_File(void* held)
{
    auto* holder = static_cast<FileHolder*>(held);
    if (!holder->own_process()) {
        release_in_child(holder);
        return;
    }
    std::string failure;
    try {
        FileCall call(*holder);
        holder->file.close();
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error while closing the file";
    }
    {
        Released released;
        delete holder;
    }
    if (failure.empty())
        return;
    raise_text(PyExc_RuntimeError, failure);
    PyObject* context = PyUnicode_FromString("delete_File");
    PyErr_WriteUnraisable(context);
    Py_XDECREF(context);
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
        FileHolder* holder;
        {
            Released released;
            holder = new FileHolder(path, File::Mode(mode));
        }
        return store_constructed(self, file_type, holder);
    } catch (...) {
        raise_current("new_File");
        return -1;
    }
}

// The operations that Remote::File declares const take the holder as const,
// which gives their self texts " const *".
std::string description(const FileHolder& holder)
{
    FileCall call(holder);
    return holder.file.description();
}

void set_description(FileHolder& holder, const std::string& to)
{
    FileCall call(holder);
    holder.file.set_description(to);
}

std::size_t number_of_stacks(const FileHolder& holder)
{
    FileCall call(holder);
    return holder.file.number_of_stacks();
}

Stack::Shared read(const FileHolder& holder, std::size_t position)
{
    const OwnProcess checked(holder);
    ready_own_blocks();
    // The samples are read into a block of this process's own.
    FileCall call(holder);
    OwnBlocks own;
    return holder.file.read(position);
}

void write_as(FileHolder& holder, Stack::Shared stack, bool compression)
{
    // A stack of this process moves its samples into a block first (the
    // write reads them from there); not for a file that cannot take it.
    const OwnProcess checked(holder);
    if (stack)
        share_if_own(*stack);
    {
        FileCall call(holder);
        holder.file.write(stack, compression);
    }
}

void write_compressed(FileHolder& holder, Stack::Shared stack) { write_as(holder, std::move(stack), true); }

const Overload write_overloads[] = {
    overload<&write_as>("Remote::File::write(Remote::Stack::Shared,bool const)", accepts_shared<Stack>,
                        accepts_bool),
    overload<&write_compressed>("Remote::File::write(Remote::Stack::Shared)", accepts_shared<Stack>),
};

const Method file_methods[] = {
    method<&description>("description", "description() -> std::string"),
    method<&set_description>("set_description", "set_description(std::string const & to)"),
    method<&number_of_stacks>("number_of_stacks", "number_of_stacks() -> std::size_t"),
    method<&read>("read", "read(std::size_t position) -> Remote::Stack::Shared"),
    overloaded<FileHolder>("write",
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
