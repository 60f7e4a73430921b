#ifndef KORPY_BINDING_STACK_DATA_H
#define KORPY_BINDING_STACK_DATA_H

// Stack samples as numpy arrays: Remote::Stack::data maps the stack's
// shared-memory block, and the array lies over the mapped view without a
// copy. Each array's base object holds the korpy.Stack and the mapping it
// views, so neither a later data() call, an assignment to shared_data_ nor
// the end of the korpy.Stack unmaps what an array still sees.
//
// Thread safety: with the interpreter lock held, like every wrapper.

#include <Python.h>

#include <boost/interprocess/exceptions.hpp>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZarnIo/RemoteStack.h"
#include "_korpy/binding/methods.h"

namespace Proxy {

// What Remote::Stack::data gives: the element type, the sizes in the
// stack's dimension order and the first sample in this process's view.
struct Data {
    Remote::Type type;
    std::vector<std::size_t> sizes;
    void* data;
};

}  // namespace Proxy

namespace KorPy {

// A new numpy array over data for the korpy.Stack stack (whose current
// shared_data_ is the mapping data points into): shape the sizes reversed,
// row-major, aligned, writeable, not owning its samples. Refuses a code
// outside the element table ("Unsupported stack type") and sizes whose
// bytes exceed the mapped block ("Shared memory block is smaller than the
// stack!") with a C++ exception; numpy's own failures return null with its
// exception set.
PyObject* stack_data_array(PyObject* stack, const Proxy::Data& data);

// The wrapper Stack_data: Remote::Stack::data, then stack_data_array. The
// first call on a stack of this process moves its samples into a new block
// with the interpreter lock released.
PyObject* invoke_stack_data(PyObject* self, PyObject* args, const Method& method);

// Stack.share(): share() of a host's stack (a remote call, lock held), or of
// a stack of this process, whose first call copies the samples into a new
// block with the interpreter lock released (the block is one of this
// process's own, see own_blocks.h); a block that cannot be made fails with
// a text that names /dev/shm.
std::string share_stack(const Remote::Stack& stack);

// What share_stack does for a stack of this process; nothing for a host's
// stack (no remote call: whoever needs its block asks the host then).
void share_if_own(const Remote::Stack& stack);

// What a refused block of a stack of this process is reported as.
std::runtime_error block_refused(const boost::interprocess::interprocess_exception& e);

}  // namespace KorPy

#endif
