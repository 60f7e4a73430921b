// The resource tracker's pipe: whether to register at all, a descriptor of
// korpy's own, and the lines written to it.
#include "_korpy/binding/tracker_pipe.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>

#include "_korpy/binding/errors.h"
#include "_korpy/binding/ref.h"

namespace KorPy {
namespace {

// Whether the program that the tracker would start (multiprocessing's
// executable: sys.executable unless changed) is a Python interpreter, by
// its name.
bool tracker_runs_python()
{
    Ref spawn(PyImport_ImportModule("multiprocessing.spawn"));
    Ref executable(spawn ? PyObject_CallMethod(spawn.get(), "get_executable", nullptr) : nullptr);
    PyObject* bytes = nullptr;
    if (!executable || !PyUnicode_FSConverter(executable.get(), &bytes))
        return false;
    const std::string path(PyBytes_AS_STRING(bytes), std::size_t(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return path.compare(path.rfind('/') + 1, 6, "python") == 0;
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

bool tracker_wanted()
{
    if (PyDict_GetItemString(PyImport_GetModuleDict(), "bridge"))
        return false;
    const bool python = tracker_runs_python();
    if (interrupted())
        throw PythonError();
    PyErr_Clear();
    return python;
}

int open_tracker_pipe()
{
    Ref module(PyImport_ImportModule("multiprocessing.resource_tracker"));
    Ref number(module ? PyObject_CallMethod(module.get(), "getfd", nullptr) : nullptr);
    const long fd = number ? PyLong_AsLong(number.get()) : -1;
    if (fd < 0 || fd > INT_MAX) {
        if (!PyErr_Occurred())
            PyErr_SetString(PyExc_RuntimeError, "The resource tracker has no pipe");
        return -1;
    }
    // A copy of korpy's own: Python closes its descriptor when it finds the
    // tracker dead, and the number may then name another file.
    const int own = ::fcntl(int(fd), F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        PyErr_SetFromErrno(PyExc_OSError);
    return own;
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
