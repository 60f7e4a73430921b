#ifndef KORPY_BINDING_INTERPRETER_GATE_H
#define KORPY_BINDING_INTERPRETER_GATE_H

// The gate in front of the interpreter lock for korpy's threads.
//
// Once the interpreter is finalizing, Python ends any thread but the
// finalizing one that takes the lock with pthread_exit, and the unwinding
// aborts the process as soon as it meets a C++ frame that may not throw (a
// destructor that takes the lock back). So korpy's own code takes the lock
// through this gate: the exit hook closes it while the interpreter is still
// whole and waits, with the lock released, until every other thread that
// holds a pass has left. From then on:
//   - a thread that comes back from a released region (Released) stops for
//     good instead of taking the lock; it holds none of korpy's locks then
//     and never touches Python again, and the process's exit ends it;
//   - Python work that korpy starts on its own (a callback, a word to the
//     resource tracker) is left undone;
//   - the thread that closed the gate, the one ending the interpreter, and
//     threads that still hold a pass go on as before.
//
// Thread safety: every function may run on any thread at once;
// close_python_gate runs with the interpreter lock held.

#include <Python.h>

namespace KorPy {

// Takes a pass for Python work of korpy's own: false once the gate is
// closed, unless this thread holds a pass already (the hook waits for it).
// Each true is matched by one leave_python.
bool enter_python();
void leave_python();

// Takes the interpreter lock back for a thread that gave it up (state from
// PyEval_SaveThread). After the gate closed, only the closing thread and
// threads that hold a pass come back; any other thread never returns.
void take_back(PyThreadState* state);

// Closes the gate and waits, lock released, until no other thread holds a
// pass. Interpreter lock held.
void close_python_gate();

// Makes the gate of a forked child count only the forking thread's passes
// (the child has no other thread). -1 with a Python exception on failure.
int install_python_gate();

}  // namespace KorPy

#endif
