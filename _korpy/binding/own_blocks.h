#ifndef KORPY_BINDING_OWN_BLOCKS_H
#define KORPY_BINDING_OWN_BLOCKS_H

// The shared-memory blocks that korpy makes for the stacks of this process
// (a new stack, a stack read from a file, a stack of this process shared).
// Their names go when the process ends normally, whatever keeps the stacks
// alive then (a reference cycle through an array, a daemon thread, a
// global): at the interpreter's exit, and in a multiprocessing worker among
// the finalizers it runs before its os._exit. A forked child leaves its
// parent's blocks alone.
//
// Each block is registered with Python's resource tracker (see
// tracker_pipe.h) as soon as its name exists, before it is sized or filled,
// by the thread that makes it; and unregistered as soon as the library
// removes it, by the thread that removes it. So a process killed at any
// moment leaves the tracker every block it still had, and nothing it had
// given up. Neither takes a Python lock: the tracker's pipe is opened once,
// by the first call that makes blocks (or the first fork, so that forked
// children share their parent's tracker instead of each starting one), and
// a forked child inherits it.
//
// Thread safety: OwnBlocks and remove_own_blocks on any thread, with or
// without the interpreter lock; the others with the lock held.

namespace KorPy {

// Readies this process for making blocks: opens the tracker's pipe when
// registering is wanted (tracker_pipe.h) and not done yet, and readies the
// exit step of multiprocessing workers (worker_exit.h). Nothing once done
// in this process. Throws PythonError when interrupted; any other
// failure is reported once (sys.unraisablehook) and blocks go unregistered.
void ready_own_blocks();

// For its lifetime, the blocks that the library creates on this thread are
// this process's own. After the exit step, a block made here loses its
// name at once.
class OwnBlocks {
public:
    OwnBlocks();
    ~OwnBlocks();
    OwnBlocks(const OwnBlocks&) = delete;
    OwnBlocks& operator=(const OwnBlocks&) = delete;
};

// The exit step: removes the names of this process's blocks that still
// exist and unregisters them.
void remove_own_blocks();

// Starts observing the library's blocks and watching for fork. -1 with a
// Python exception on failure.
int install_own_blocks();

}  // namespace KorPy

#endif
