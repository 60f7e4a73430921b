// The blocks of this process's stacks: the record of them, their word to
// the resource tracker, and their removal when the process ends normally.
#include "_korpy/binding/own_blocks.h"

#include <Python.h>
#include <pthread.h>
#include <unistd.h>

#include <boost/interprocess/shared_memory_object.hpp>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

#include "ZarnIo/ZarnSharedMemory.h"
#include "_korpy/binding/errors.h"
#include "_korpy/binding/ref.h"
#include "_korpy/binding/tracker_pipe.h"
#include "_korpy/binding/worker_exit.h"

namespace KorPy {
namespace {

using Zarn::SharedMemory;

// The blocks this process made and has not removed, each with whether the
// tracker knows it, and the tracker's pipe.
struct Table {
    std::mutex mutex;  // guards everything here; never held while Python runs
    std::unordered_map<std::string, bool> blocks;
    int pipe = -1;
    bool removed_all = false;  // the exit step has run
};

// Never destroyed: a thread still inside a library call when the process
// exits may make or remove a block after the static destructors ran.
Table& table = *new Table;

// Set once the pipe is open (or registering is off) in this process; a
// forked child keeps the pipe, a lost tracker clears it. Written with the
// table locked.
std::atomic<bool> ready{false};

// Whether blocks are registered at all (decided once, inherited by forked
// children); whether a failure was reported. Interpreter lock held.
enum class Registering { undecided, yes, no } registering = Registering::undecided;
bool reported = false;

// Library calls on this thread make blocks of this process's own.
thread_local int making = 0;

SharedMemory::BlockObserver previous_observer = nullptr;

// The tracker is gone (killed): the blocks count as unknown to it, and the
// next call that makes blocks opens the pipe of the tracker Python starts
// again. Table locked.
void lose_tracker()
{
    ::close(table.pipe);
    table.pipe = -1;
    for (auto& block : table.blocks)
        block.second = false;
    ready = false;
}

// Tells the tracker of a block; false when it was not told. Table locked.
bool tell(bool registering_block, const std::string& name)
{
    if (table.pipe < 0)
        return false;
    if (tell_tracker(table.pipe, registering_block, name))
        return true;
    lose_tracker();
    return false;
}

void on_created(const char* name)
{
    std::unique_lock<std::mutex> lock(table.mutex);
    if (table.removed_all) {
        lock.unlock();
        boost::interprocess::shared_memory_object::remove(name);
        return;
    }
    const std::string key(name);
    const bool registered = tell(true, key);
    try {
        table.blocks.emplace(key, registered);
    } catch (...) {
        // Out of memory: a block left out of the record must not stay with
        // the tracker, which would warn of it at the end.
        if (registered)
            tell(false, key);
        throw;
    }
}

void on_removed(const char* name)
{
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.blocks.find(name);
    if (found == table.blocks.end())
        return;
    if (found->second)
        tell(false, found->first);
    table.blocks.erase(found);
}

void observe(SharedMemory::BlockEvent event, const char* name) noexcept
{
    try {
        if (event == SharedMemory::BlockEvent::removed)
            on_removed(name);
        else if (making > 0)
            on_created(name);
    } catch (...) {
        // Out of memory: the block is left to whoever removes it.
    }
    if (previous_observer)
        previous_observer(event, name);
}

// A forked child keeps the pipe (its blocks go to the same tracker) and
// none of the parent's blocks; it readies itself again on its first call.
void before_fork() { table.mutex.lock(); }
void after_fork_in_parent() { table.mutex.unlock(); }
void after_fork_in_child()
{
    table.blocks.clear();
    table.removed_all = false;
    ready = false;
    forget_worker_exit();
    table.mutex.unlock();
}

// Opens the tracker's pipe when registering is wanted and it is not open,
// and registers the blocks made before. Throws PythonError when
// interrupted; another failure is reported and ends the registering.
void open_pipe()
{
    if (registering == Registering::undecided)
        registering = tracker_wanted() ? Registering::yes : Registering::no;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        if (registering == Registering::no || table.pipe >= 0) {
            ready = true;
            return;
        }
    }
    // Python's tracker lock is taken here, once per process tree: the
    // tracker's getfd (starting it when it does not run).
    const int pipe = open_tracker_pipe();
    if (pipe < 0) {
        if (interrupted())
            throw PythonError();
        report_once(reported, "korpy: registering shared memory with the resource tracker");
        registering = Registering::no;
    }
    std::lock_guard<std::mutex> lock(table.mutex);
    if (pipe >= 0 && table.pipe >= 0) {
        ::close(pipe);  // another thread opened it meanwhile
    } else if (pipe >= 0) {
        table.pipe = pipe;
        for (auto& block : table.blocks)
            if (!block.second)
                block.second = tell(true, block.first);
    }
    ready = registering == Registering::no || table.pipe >= 0;
}

// os.register_at_fork's before hook: the tracker runs before the fork, so
// that every child shares it. Leaves an interruption for the next check.
PyObject* before_python_fork(PyObject*, PyObject*)
{
    try {
        open_pipe();
    } catch (const PythonError&) {
        const bool keyboard = PyErr_ExceptionMatches(PyExc_KeyboardInterrupt);
        PyErr_Clear();
        if (keyboard)
            PyErr_SetInterrupt();
    } catch (...) {
        PyErr_Clear();
    }
    Py_RETURN_NONE;
}

PyMethodDef before_fork_def = {"korpy_before_fork", before_python_fork, METH_NOARGS, nullptr};

}  // namespace

OwnBlocks::OwnBlocks() { ++making; }

OwnBlocks::~OwnBlocks() { --making; }

void ready_own_blocks()
{
    if (!ready.load(std::memory_order_acquire))
        open_pipe();
    prepare_worker_exit();
}

void remove_own_blocks()
{
    std::lock_guard<std::mutex> lock(table.mutex);
    table.removed_all = true;
    // The name goes first: a process that dies between the two leaves the
    // tracker a name that is gone, not a block nobody removes.
    for (const auto& block : table.blocks) {
        boost::interprocess::shared_memory_object::remove(block.first.c_str());
        if (block.second)
            tell(false, block.first);
    }
    table.blocks.clear();
}

int install_own_blocks()
{
    static const bool installed = [] {
        if (pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) != 0)
            return false;
        previous_observer = SharedMemory::observe_blocks(observe);
        return true;
    }();
    if (!installed) {
        PyErr_SetString(PyExc_RuntimeError, "Cannot watch for fork");
        return -1;
    }
    Ref os(PyImport_ImportModule("os"));
    Ref hook(os ? PyCFunction_New(&before_fork_def, nullptr) : nullptr);
    Ref at_fork(hook ? PyObject_GetAttrString(os.get(), "register_at_fork") : nullptr);
    Ref arguments(at_fork ? PyTuple_New(0) : nullptr);
    Ref keywords(arguments ? Py_BuildValue("{s:O}", "before", hook.get()) : nullptr);
    Ref done(keywords ? PyObject_Call(at_fork.get(), arguments.get(), keywords.get()) : nullptr);
    return done ? 0 : -1;
}

}  // namespace KorPy
