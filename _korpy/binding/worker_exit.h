#ifndef KORPY_BINDING_WORKER_EXIT_H
#define KORPY_BINDING_WORKER_EXIT_H

// korpy's exit step in multiprocessing workers. A worker (of a Pool, a
// ProcessPoolExecutor or a Process, under every start method) ends with
// os._exit, which runs no atexit hook, after the finalizers of
// multiprocessing.util.Finalize; and each new worker starts with none of
// them. So the exit step goes among the finalizers of each worker that
// makes blocks, and of each worker that a process making blocks starts (an
// after-fork hook of multiprocessing's, which a forked worker inherits and
// runs before its task, after its inherited finalizers are cleared).
//
// Thread safety: the interpreter lock held.

namespace KorPy {

// Readies the end of this process and of the workers it starts, once per
// process. Throws PythonError when interrupted; another failure is reported
// once (sys.unraisablehook) and the worker's blocks are left to the
// resource tracker.
void prepare_worker_exit();

// In a forked child: what the parent readied is the parent's.
void forget_worker_exit();

}  // namespace KorPy

#endif
