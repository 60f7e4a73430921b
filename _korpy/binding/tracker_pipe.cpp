// The resource tracker's pipe: whether to register at all, a descriptor of
// korpy's own, and the lines written to it.
#include "_korpy/binding/tracker_pipe.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>

#include "_korpy/binding/errors.h"
#include "_korpy/binding/ref.h"

namespace KorPy {
namespace {

// 1 when the program that the tracker would start (multiprocessing's
// executable: sys.executable unless changed) is a Python interpreter, by
// its name; 0 when not, or when it is no path; -1 with a Python exception
// when multiprocessing cannot be asked.
int tracker_runs_python()
{
    Ref spawn(PyImport_ImportModule("multiprocessing.spawn"));
    Ref executable(spawn ? PyObject_CallMethod(spawn.get(), "get_executable", nullptr) : nullptr);
    if (!executable)
        return -1;
    PyObject* bytes = nullptr;
    if (!PyUnicode_FSConverter(executable.get(), &bytes)) {
        if (interrupted())
            return -1;
        PyErr_Clear();
        return 0;
    }
    const std::string path(PyBytes_AS_STRING(bytes), std::size_t(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return path.compare(path.rfind('/') + 1, 6, "python") == 0 ? 1 : 0;
}

// Python's tracker object, or null (with no exception but an
// interruption) where this Python keeps none under that name.
PyObject* python_tracker(PyObject* module)
{
    PyObject* tracker = PyObject_GetAttrString(module, "_resource_tracker");
    if (!tracker && !interrupted())
        PyErr_Clear();
    return tracker;
}

// The process id of Python's tracker, 0 when Python knows none (it did not
// start one, or another process did).
long python_tracker_id(PyObject* tracker)
{
    Ref id(tracker ? PyObject_GetAttrString(tracker, "_pid") : nullptr);
    const long value = id && PyLong_Check(id.get()) ? PyLong_AsLong(id.get()) : 0;
    if (!interrupted())
        PyErr_Clear();
    return value;
}

// Whether the descriptor that Python keeps for the tracker, if any, still
// is the tracker's pipe as far as can be told: a pipe, and the one taken
// last unless Python started another tracker since. A script that closed
// it (a daemon closes every descriptor it inherited) may have its number
// for a file or a pipe of its own. False with a Python exception when not.
bool python_holds_pipe(PyObject* tracker, const TrackerPipe& last)
{
    Ref number(tracker ? PyObject_GetAttrString(tracker, "_fd") : nullptr);
    if (!number || !PyLong_Check(number.get())) {
        // None: getfd starts a tracker; another Python may keep other
        // names: getfd decides alone.
        PyErr_Clear();
        return true;
    }
    const long fd = PyLong_AsLong(number.get());
    struct stat held;
    if (fd < 0 || fd > INT_MAX || ::fstat(int(fd), &held) != 0 || !S_ISFIFO(held.st_mode)) {
        PyErr_Clear();
        PyErr_Format(PyExc_RuntimeError, "The resource tracker's descriptor %ld was closed or names another file",
                     fd);
        return false;
    }
    const bool same_pipe = held.st_dev == last.device && held.st_ino == last.inode;
    if (last.inode != 0 && !same_pipe && python_tracker_id(tracker) == last.tracker) {
        PyErr_Format(PyExc_RuntimeError, "The resource tracker's descriptor %ld names another pipe", fd);
        return false;
    }
    return true;
}

// Writes the whole line (a pipe takes a line this short in one piece or
// not at all); errno tells why not.
bool write_line(int pipe, const char* line, std::size_t size)
{
    ssize_t written;
    do
        written = ::write(pipe, line, size);
    while (written < 0 && errno == EINTR);
    return written == ssize_t(size);
}

}  // namespace

int tracker_wanted()
{
    if (PyDict_GetItemString(PyImport_GetModuleDict(), "bridge"))
        return 0;
    return tracker_runs_python();
}

bool open_tracker_pipe(TrackerPipe& pipe)
{
    Ref module(PyImport_ImportModule("multiprocessing.resource_tracker"));
    Ref tracker(module ? python_tracker(module.get()) : nullptr);
    if (interrupted() || (module && !python_holds_pipe(tracker.get(), pipe)))
        return false;
    Ref number(module ? PyObject_CallMethod(module.get(), "getfd", nullptr) : nullptr);
    const long fd = number ? PyLong_AsLong(number.get()) : -1;
    if (fd < 0 || fd > INT_MAX) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_RuntimeError, "The resource tracker has no pipe");
        return false;
    }
    // A copy of korpy's own: Python closes its descriptor when it finds the
    // tracker dead, and the number may then name another file.
    const int own = ::fcntl(int(fd), F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        PyErr_SetFromErrno(PyExc_OSError);
        return false;
    }
    // Whatever was checked before: no tracker lines go anywhere but a pipe.
    struct stat taken;
    if (::fstat(own, &taken) != 0 || !S_ISFIFO(taken.st_mode)) {
        ::close(own);
        PyErr_SetString(PyExc_RuntimeError, "The resource tracker's descriptor is no pipe");
        return false;
    }
    const long id = python_tracker_id(tracker.get());
    if (PyErr_Occurred()) {
        ::close(own);
        return false;
    }
    pipe = TrackerPipe{own, taken.st_dev, taken.st_ino, id};
    return true;
}

bool is_tracker_pipe(const TrackerPipe& pipe)
{
    struct stat now;
    return ::fstat(pipe.descriptor, &now) == 0 && now.st_dev == pipe.device && now.st_ino == pipe.inode;
}

bool tell_tracker(int pipe, bool registering, const std::string& name)
{
    char line[128];
    const int size = std::snprintf(line, sizeof line, "%s:/%s:shared_memory\n",
                                   registering ? "REGISTER" : "UNREGISTER", name.c_str());
    if (size <= 0 || std::size_t(size) >= sizeof line)
        return false;
    // A write to a pipe whose reader is gone raises SIGPIPE at this thread:
    // blocked meanwhile, and taken back when it was not blocked before (a
    // pending one of the thread's own is left as it was).
    sigset_t pipe_signal;
    sigset_t old;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
    const bool written = write_line(pipe, line, std::size_t(size));
    if (!written && errno == EPIPE && !sigismember(&old, SIGPIPE)) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return written;
}

}  // namespace KorPy
