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
// tracker_pipe.h) before its name exists, by the thread that makes it, and
// unregistered as soon as the library removes it (or the system refuses to
// make it), by the thread that removes it. So a process killed at any
// moment leaves the tracker every block it still had, and nothing it had
// given up (at worst a name that never came to be or is gone already, which
// the tracker's removal passes over). Neither takes a Python lock: the
// tracker's pipe is taken by the calls that make blocks, with the
// interpreter lock, whenever korpy holds none (the first call, or the first
// fork, so that forked children share their parent's tracker instead of
// each starting one; after the tracker died, the script took korpy's
// descriptor for a file of its own, or taking it failed), and a forked
// child inherits it.
//
// Thread safety: OwnBlocks and remove_own_blocks on any thread, with or
// without the interpreter lock; the others with the lock held.

namespace KorPy {

// Readies this process for making blocks: takes the tracker's pipe when
// registering is wanted (tracker_pipe.h) and korpy holds none, registering
// the blocks that the tracker does not know, and readies the exit step of
// multiprocessing workers (worker_exit.h). Throws PythonError when
// interrupted; a failure to take the pipe is reported once per process
// (sys.unraisablehook) and leaves the blocks unregistered until a later
// call takes it.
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
