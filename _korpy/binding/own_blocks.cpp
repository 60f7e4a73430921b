// The blocks of this process's stacks: the record of them, their word to
// the resource tracker, and their removal when the process ends normally.
#include "_korpy/binding/own_blocks.h"

#include <Python.h>
#include <pthread.h>
#include <unistd.h>

#include <boost/interprocess/shared_memory_object.hpp>
#include <mutex>
#include <new>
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

using Blocks = std::unordered_map<std::string, bool>;

// The blocks this process made and has not removed (or is making), each
// with whether the tracker knows it, and the tracker's pipe.
struct Table {
    std::mutex mutex;  // guards everything here; never held while Python runs
    Blocks* blocks = new Blocks;
    // An empty record made before a fork, which the child takes in place of
    // the parent's: the child frees nothing, as a free there may wait for
    // good on an allocator's lock that another thread of the parent held.
    Blocks* spare = nullptr;
    TrackerPipe pipe;  // none while its descriptor is -1
    bool removed_all = false;  // the exit step has run
};

// Never destroyed: a thread still inside a library call when the process
// exits may make or remove a block after the static destructors ran.
Table& table = *new Table;

// Whether blocks are registered at all (decided once, inherited by forked
// children); whether a failure to take the pipe was reported. Interpreter
// lock held.
enum class Registering { undecided, yes, no } registering = Registering::undecided;
bool reported = false;

// Library calls on this thread make blocks of this process's own.
thread_local int making = 0;

SharedMemory::BlockObserver previous_observer = nullptr;

// korpy's descriptor is no longer the tracker's pipe: the number is the
// script's now, neither written nor closed. The blocks count as unknown to
// the tracker until the next call that makes blocks takes the pipe again.
// Table locked.
void forget_pipe()
{
    table.pipe.descriptor = -1;
    for (auto& block : *table.blocks)
        block.second = false;
}

// The tracker is gone (killed): the next call that makes blocks takes the
// pipe of the tracker that Python starts again. Table locked.
void lose_tracker()
{
    ::close(table.pipe.descriptor);
    forget_pipe();
}

// Whether korpy holds the tracker's pipe; forgets a descriptor that no
// longer is the pipe. Table locked.
bool holds_pipe()
{
    if (table.pipe.descriptor < 0)
        return false;
    if (is_tracker_pipe(table.pipe))
        return true;
    forget_pipe();
    return false;
}

// Tells the tracker of a block; false when it was not told. Table locked.
bool tell(bool registering_block, const std::string& name)
{
    if (!holds_pipe())
        return false;
    if (tell_tracker(table.pipe.descriptor, registering_block, name))
        return true;
    lose_tracker();
    return false;
}

// The name is about to exist: it is recorded and registered first, so a
// process killed right after the block came to be leaves it to the tracker.
void on_creating(const char* name)
{
    std::lock_guard<std::mutex> lock(table.mutex);
    if (table.removed_all)
        return;  // it goes as soon as it exists
    const std::string key(name);
    const bool registered = tell(true, key);
    try {
        table.blocks->emplace(key, registered);
    } catch (...) {
        // Out of memory: a block left out of the record must not stay with
        // the tracker, which would warn of it at the end.
        if (registered)
            tell(false, key);
        throw;
    }
}

// After the exit step, a block loses its name as soon as it has one.
void on_created(const char* name)
{
    std::unique_lock<std::mutex> lock(table.mutex);
    if (!table.removed_all)
        return;
    lock.unlock();
    boost::interprocess::shared_memory_object::remove(name);
}

// The name is gone, or the system refused to make it.
void on_removed(const char* name)
{
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.blocks->find(name);
    if (found == table.blocks->end())
        return;
    if (found->second)
        tell(false, found->first);
    table.blocks->erase(found);
}

void observe(SharedMemory::BlockEvent event, const char* name) noexcept
{
    try {
        if (event == SharedMemory::BlockEvent::removed)
            on_removed(name);
        else if (making > 0 && event == SharedMemory::BlockEvent::creating)
            on_creating(name);
        else if (making > 0 && event == SharedMemory::BlockEvent::created)
            on_created(name);
    } catch (...) {
        // Out of memory: the block is left to whoever removes it.
    }
    if (previous_observer)
        previous_observer(event, name);
}

// A forked child keeps the pipe (its blocks go to the same tracker) and
// none of the parent's blocks; it readies its exit step again on its first
// call.
void before_fork()
{
    table.mutex.lock();
    if (!table.spare)
        table.spare = new (std::nothrow) Blocks;
}
void after_fork_in_parent() { table.mutex.unlock(); }
void after_fork_in_child()
{
    // The parent's record stays where it is, never freed.
    if (table.spare) {
        table.blocks = table.spare;
        table.spare = nullptr;
    } else {
        table.blocks->clear();
    }
    table.removed_all = false;
    forget_worker_exit();
    table.mutex.unlock();
}

// The interpreter's exception of a failure to register: an interruption
// is the caller's; anything else is reported once, and the next call that
// makes blocks tries again. Throws PythonError when interrupted.
void fail_to_register()
{
    if (interrupted())
        throw PythonError();
    report_once(reported, "korpy: registering shared memory with the resource tracker");
}

// Takes the tracker's pipe when registering is wanted and korpy holds none,
// and registers the blocks that the tracker does not know. Throws
// PythonError when interrupted; another failure is reported once and
// leaves the blocks unregistered until a later call takes the pipe.
void open_pipe()
{
    if (registering == Registering::undecided) {
        const int wanted = tracker_wanted();
        if (wanted < 0) {
            fail_to_register();
            return;
        }
        registering = wanted ? Registering::yes : Registering::no;
    }
    if (registering == Registering::no)
        return;
    TrackerPipe pipe;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        if (holds_pipe())
            return;
        pipe = table.pipe;  // the one taken last, if any
    }
    // Python's tracker lock is taken here: the tracker's getfd (starting it
    // when it does not run), once per process tree while all goes well.
    if (!open_tracker_pipe(pipe)) {
        fail_to_register();
        return;
    }
    std::lock_guard<std::mutex> lock(table.mutex);
    if (holds_pipe()) {
        ::close(pipe.descriptor);  // another thread took it meanwhile
        return;
    }
    table.pipe = pipe;
    for (auto& block : *table.blocks)
        if (!block.second)
            block.second = tell(true, block.first);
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
    open_pipe();
    prepare_worker_exit();
}

void remove_own_blocks()
{
    std::lock_guard<std::mutex> lock(table.mutex);
    table.removed_all = true;
    // The name goes first: a process that dies between the two leaves the
    // tracker a name that is gone, not a block nobody removes.
    for (const auto& block : *table.blocks) {
        boost::interprocess::shared_memory_object::remove(block.first.c_str());
        if (block.second)
            tell(false, block.first);
    }
    table.blocks->clear();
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
