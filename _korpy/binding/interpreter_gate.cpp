// The gate in front of the interpreter lock, closed when the interpreter
// exits.
#include "_korpy/binding/interpreter_gate.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace KorPy {
namespace {

class Gate {
public:
    bool enter(bool closer_passes)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_ && own_ == 0 && !(closer_passes && closer_))
            return false;
        ++inside_;
        ++own_;
        return true;
    }

    void leave()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --inside_;
        --own_;
        idle_.notify_all();
    }

    // Passes of this very thread (a callback that ends the interpreter) are
    // not waited for. The lock is given up without the gate: this thread
    // passes anyway.
    void close_and_wait()
    {
        const int own = own_;
        closer_ = true;
        PyThreadState* state = PyEval_SaveThread();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            closed_ = true;
            idle_.wait(lock, [&] { return inside_ == own; });
        }
        PyEval_RestoreThread(state);
    }

    // Around fork: the child gets the gate in a settled state, and in it
    // the passes of threads that the child does not have are gone; the
    // forking thread's own passes stay (it may fork inside a callback).
    void before_fork() { mutex_.lock(); }
    void after_fork_in_parent() { mutex_.unlock(); }
    void after_fork_in_child()
    {
        inside_ = own_;
        mutex_.unlock();
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    bool closed_ = false;
    int inside_ = 0;
    static thread_local int own_;
    static thread_local bool closer_;
};

thread_local int Gate::own_ = 0;
thread_local bool Gate::closer_ = false;

// Never destroyed: threads still inside a library call when the process
// exits pass it later, and a condition variable's destruction would wait
// for them.
Gate& gate = *new Gate;

// The end of a thread that may not take the lock any more. Its signals go
// to the threads that still run.
[[noreturn]] void stop_for_good()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;)
        ::pause();
}

}  // namespace

bool enter_python() { return gate.enter(false); }

void leave_python() { gate.leave(); }

void take_back(PyThreadState* state)
{
    if (!gate.enter(true))
        stop_for_good();
    PyEval_RestoreThread(state);
    gate.leave();
}

void close_python_gate() { gate.close_and_wait(); }

int install_python_gate()
{
    static const bool fork_handled =
        pthread_atfork([] { gate.before_fork(); }, [] { gate.after_fork_in_parent(); },
                       [] { gate.after_fork_in_child(); }) == 0;
    if (!fork_handled) {
        PyErr_SetString(PyExc_RuntimeError, "Cannot watch for fork");
        return -1;
    }
    return 0;
}

}  // namespace KorPy
