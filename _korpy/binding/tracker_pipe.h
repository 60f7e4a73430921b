#ifndef KORPY_BINDING_TRACKER_PIPE_H
#define KORPY_BINDING_TRACKER_PIPE_H

// Python's resource tracker (multiprocessing.resource_tracker) seen as its
// pipe. The tracker is a process that reads lines from a pipe whose write
// end every process of the program holds, and removes the names registered
// there and not unregistered once the last write end closes: when the
// program has ended, however it ended. korpy writes the tracker's own lines
// to the pipe itself instead of calling register and unregister, which take
// a Python lock that a thread of a forking parent may hold for good in the
// child. A line of under 512 bytes goes down a pipe whole, so korpy's lines
// never mix with Python's own on the same pipe.

#include <Python.h>
#include <sys/types.h>

#include <string>

namespace KorPy {

// Whether blocks are registered at all in this process: 0 inside the
// host's own Python (the "bridge" module loaded), and where the tracker
// would start a program that is no Python interpreter (multiprocessing's
// executable, sys.executable unless changed, by its name); else 1. -1 with
// a Python exception when that cannot be told now (multiprocessing failed
// to import, for want of a free descriptor say, or an interruption).
// Interpreter lock held.
int tracker_wanted();

// The tracker's pipe as korpy holds it: a descriptor of this process's own
// (close-on-exec; a forked child inherits it), the pipe it was taken for,
// and the process id that Python then gave its tracker (0: none).
struct TrackerPipe {
    int descriptor = -1;
    dev_t device = 0;
    ino_t inode = 0;
    long tracker = 0;
};

// Takes the tracker's pipe, the tracker started when it does not run, into
// `pipe`, which holds the pipe taken last (or none). Python's getfd is not
// called while its own descriptor was closed and its number taken again
// for something else: Python would probe the tracker by writing to it (and
// close it when that fails) and hand it out. False with a Python exception
// on failure. Interpreter lock held.
bool open_tracker_pipe(TrackerPipe& pipe);

// Whether the descriptor still is the pipe it was taken for: a script may
// close it (a daemon closes every descriptor it inherited) and get its
// number for a file of its own, which must then be neither written nor
// closed. One system call. Any thread, without the interpreter lock.
bool is_tracker_pipe(const TrackerPipe& pipe);

// Writes the line that registers or unregisters the block `name` as
// "/<name>" of type "shared_memory". False when the tracker is gone (or
// the descriptor failed); a SIGPIPE that the write raised is taken back, so
// a script that restored the signal's default action does not die of it.
// Any thread, without the interpreter lock.
bool tell_tracker(int pipe, bool registering, const std::string& name);

}  // namespace KorPy

#endif
