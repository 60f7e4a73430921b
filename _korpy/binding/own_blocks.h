#ifndef KORPY_BINDING_OWN_BLOCKS_H
#define KORPY_BINDING_OWN_BLOCKS_H

// The shared-memory blocks that korpy makes for the stacks of this process
// (a new stack, a stack read from a file, a stack of this process shared).
// Their names go when the interpreter exits, whatever keeps the stacks
// alive then (a reference cycle through an array, a daemon thread, a
// global). Each is registered with Python's resource tracker
// (multiprocessing.resource_tracker), which removes the names of a process
// that died without removing them (SIGKILL, the OOM killer), and
// unregistered when this process removes it. Blocks of the host's stacks
// are never noted, and a forked child leaves its parent's blocks alone.
//
// Nothing is registered where the tracker's program, sys.executable, is no
// Python interpreter, or where the host's "bridge" module is loaded (korpy
// inside the host's own Python): the tracker would start that program.
//
// Thread safety: note_own_block on any thread, with or without the
// interpreter lock; the others with the lock held.

#include <string>

#include "ZarnIo/RemoteStack.h"

namespace KorPy {

// Notes the block of a stack of this process whose samples are in one;
// nothing for other stacks. Called inside the released region that made
// the block, so that a block whose thread never takes the interpreter lock
// back (it stops there at exit) is still removed at exit: once the exit's
// removal has run, a block noted later loses its name at once.
void note_own_block(const Remote::Stack& stack);
// The same for a block known by name.
void note_own_block(const std::string& name);

// Registers the blocks noted since with the resource tracker and
// unregisters those this process removed since. A failure of the tracker
// is reported once (sys.unraisablehook) and ends the registering; an
// exception that is no Exception (KeyboardInterrupt) raised meanwhile
// throws PythonError, leaving the rest for the next call.
void track_own_blocks();

// A step of the exit hook, after the interpreter gate closed: removes the
// names of the noted blocks that still exist and unregisters every name
// this process registered.
void remove_own_blocks();

// Starts observing the library's removals and watching for fork. -1 with a
// Python exception on failure.
int install_own_blocks();

}  // namespace KorPy

#endif
