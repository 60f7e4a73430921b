// The blocks of this process's stacks: their removal at exit and Python's
// resource tracker.
#include "_korpy/binding/own_blocks.h"

#include <pthread.h>
#include <unistd.h>

#include <boost/interprocess/shared_memory_object.hpp>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "ZarnIo/ZStackInterface.h"
#include "ZarnIo/ZarnSharedMemory.h"
#include "_korpy/binding/errors.h"
#include "_korpy/binding/interpreter_gate.h"
#include "_korpy/binding/ref.h"

namespace KorPy {
namespace {

using Names = std::vector<std::string>;

struct Entry {
    pid_t maker;      // a forked child leaves its parent's blocks alone
    bool registered;  // with the resource tracker
};

// The noted blocks by name, and the work they leave for the tracker.
struct Table {
    std::mutex mutex;  // guards everything here
    std::unordered_map<std::string, Entry> blocks;
    Names fresh;               // noted: to register
    Names gone;                // registered, then removed: to unregister
    bool tracking = false;     // a thread is talking to the tracker
    bool removed_all = false;  // the exit's removal has run
};

// Never destroyed: a thread still inside a library call when the process
// exits may note a block, or remove one, after the static destructors ran.
Table& table = *new Table;

Zarn::SharedMemory::RemovalObserver previous_observer = nullptr;

// The library removed a block of this process: when the tracker knows it,
// it is told at the next turn (not here: this may run inside the tracker's
// own code, under its lock, or on a thread without the interpreter lock).
void observe_removal(const char* name) noexcept
{
    try {
        std::lock_guard<std::mutex> lock(table.mutex);
        auto found = table.blocks.find(name);
        if (found != table.blocks.end()) {
            if (found->second.registered)
                table.gone.push_back(found->first);
            table.blocks.erase(found);
        }
    } catch (...) {
        // Out of memory: the tracker keeps the name, and warns at the end.
    }
    if (previous_observer)
        previous_observer(name);
}

// The child's work for the tracker was its parent's, and a thread talking
// to the tracker is not in the child.
void before_fork() { table.mutex.lock(); }
void after_fork_in_parent() { table.mutex.unlock(); }
void after_fork_in_child()
{
    table.fresh.clear();
    table.gone.clear();
    table.tracking = false;
    table.mutex.unlock();
}

// A failure that is no Exception (KeyboardInterrupt) belongs to the caller.
bool interrupted() { return PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_Exception); }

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

// The resource tracker's register and unregister. Interpreter lock held.
class Tracker {
public:
    // Whether new blocks are registered now. Throws PythonError when
    // interrupted while looking the tracker up.
    bool may_register()
    {
        if (broken_ || PyDict_GetItemString(PyImport_GetModuleDict(), "bridge"))
            return false;
        if (!looked_up_) {
            if (tracker_runs_python()) {
                Ref module(PyImport_ImportModule("multiprocessing.resource_tracker"));
                register_ = module ? PyObject_GetAttrString(module.get(), "register") : nullptr;
                unregister_ = register_ ? PyObject_GetAttrString(module.get(), "unregister") : nullptr;
            }
            if (interrupted()) {
                Py_CLEAR(register_);
                Py_CLEAR(unregister_);
                throw PythonError();
            }
            PyErr_Clear();
            looked_up_ = true;
            if (!unregister_)
                Py_CLEAR(register_);
        }
        return register_ != nullptr;
    }

    // Tells the tracker of a block; false when that failed. The first
    // failure that is an Exception is reported and ends the registering,
    // later ones are dropped; an interruption stays set.
    bool tell(bool registering, const std::string& name)
    {
        PyObject* function = registering ? register_ : unregister_;
        if (!function)
            return false;
        const std::string path = "/" + name;
        Ref result(PyObject_CallFunction(function, "ss", path.c_str(), "shared_memory"));
        if (result)
            return true;
        if (interrupted())
            return false;
        if (broken_) {
            PyErr_Clear();
        } else {
            broken_ = true;
            PyErr_WriteUnraisable(function);
        }
        return false;
    }

private:
    PyObject* register_ = nullptr;
    PyObject* unregister_ = nullptr;
    bool looked_up_ = false;
    bool broken_ = false;
};

Tracker tracker;

// A turn at the tracker is one thread's, which holds a pass of the gate
// for it (the exit hook waits for the turn to end).
bool begin_turn()
{
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        if (table.tracking || (table.fresh.empty() && table.gone.empty()))
            return false;
        table.tracking = true;
    }
    if (enter_python())
        return true;
    std::lock_guard<std::mutex> lock(table.mutex);
    table.tracking = false;
    return false;
}

// Takes the waiting work; when there is none, ends the turn in the same
// step, so that work noted meanwhile is never left for nobody.
bool take_work(Names& fresh, Names& gone)
{
    std::lock_guard<std::mutex> lock(table.mutex);
    fresh.swap(table.fresh);
    gone.swap(table.gone);
    table.tracking = !fresh.empty() || !gone.empty();
    return table.tracking;
}

// Ends a turn cut short, putting back the work not done.
void give_back(const Names& fresh, const Names& gone)
{
    std::lock_guard<std::mutex> lock(table.mutex);
    table.fresh.insert(table.fresh.end(), fresh.begin(), fresh.end());
    table.gone.insert(table.gone.end(), gone.begin(), gone.end());
    table.tracking = false;
}

bool noted_unregistered(const std::string& name)
{
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.blocks.find(name);
    return found != table.blocks.end() && found->second.maker == ::getpid() && !found->second.registered;
}

// After the tracker took the name: a block removed meanwhile is
// unregistered in this turn.
void mark_registered(const std::string& name, Names& gone)
{
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.blocks.find(name);
    if (found != table.blocks.end())
        found->second.registered = true;
    else
        gone.push_back(name);
}

// Does the work, taking from the lists what is done. Throws PythonError on
// an interruption.
void do_work(Names& fresh, Names& gone)
{
    if (!fresh.empty() && tracker.may_register()) {
        while (!fresh.empty()) {
            const std::string name = fresh.back();
            if (!noted_unregistered(name)) {
                fresh.pop_back();
                continue;
            }
            if (!tracker.tell(true, name)) {
                if (PyErr_Occurred())
                    throw PythonError();
                break;
            }
            fresh.pop_back();
            mark_registered(name, gone);
        }
    }
    fresh.clear();
    while (!gone.empty()) {
        const std::string name = gone.back();
        gone.pop_back();
        if (!tracker.tell(false, name) && PyErr_Occurred())
            throw PythonError();
    }
}

}  // namespace

void note_own_block(const std::string& name)
{
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        if (!table.removed_all) {
            if (table.blocks.emplace(name, Entry{::getpid(), false}).second)
                table.fresh.push_back(name);
            return;
        }
    }
    boost::interprocess::shared_memory_object::remove(name.c_str());
}

void note_own_block(const Remote::Stack& stack)
{
    const auto* object = dynamic_cast<const Remote::StackObject*>(&stack);
    if (object && object->stack()->is_shared())
        note_own_block(object->share());
}

void track_own_blocks()
{
    if (!begin_turn())
        return;
    Names fresh;
    Names gone;
    try {
        while (take_work(fresh, gone))
            do_work(fresh, gone);
    } catch (...) {
        give_back(fresh, gone);
        leave_python();
        throw;
    }
    leave_python();
}

void remove_own_blocks()
{
    Names doomed;
    Names told;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        table.removed_all = true;
        const pid_t self = ::getpid();
        for (const auto& entry : table.blocks) {
            if (entry.second.maker != self)
                continue;
            doomed.push_back(entry.first);
            if (entry.second.registered)
                told.push_back(entry.first);
        }
        told.insert(told.end(), table.gone.begin(), table.gone.end());
        table.blocks.clear();
        table.fresh.clear();
        table.gone.clear();
    }
    for (const std::string& name : doomed)
        boost::interprocess::shared_memory_object::remove(name.c_str());
    for (const std::string& name : told)
        if (!tracker.tell(false, name))
            PyErr_Clear();
}

int install_own_blocks()
{
    static const bool installed = [] {
        if (pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) != 0)
            return false;
        previous_observer = Zarn::SharedMemory::observe_removals(observe_removal);
        return true;
    }();
    if (!installed) {
        PyErr_SetString(PyExc_RuntimeError, "Cannot watch for fork");
        return -1;
    }
    return 0;
}

}  // namespace KorPy
