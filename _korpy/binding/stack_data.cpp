// Stack samples as numpy arrays over mapped shared memory.
#include "_korpy/binding/stack_data.h"

#include <boost/interprocess/exceptions.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "ZarnIo/ZarnError.h"
#include "ZarnIo/ZarnSharedMemory.h"
#include "_korpy/binding/numpy_types.h"
#include "_korpy/binding/own_blocks.h"
#include "_korpy/binding/types.h"

Proxy::Data Remote::Stack::data()
{
    Proxy::Data result;
    result.type = type();
    result.sizes = sizes();
    std::string name = share();
    // A stack of this process lends its own mapping, whose pages are in the
    // page table already; another block is mapped by name. A block that
    // cannot be opened leaves the previous mapping in place.
    boost::shared_ptr<Zarn::SharedMemory> mapping;
    if (const auto* object = dynamic_cast<const StackObject*>(this))
        mapping = object->mapped_block(name);
    if (!mapping)
        mapping.reset(new Zarn::SharedMemory(name));
    shared_data_ = mapping;
    result.data = mapping->data();
    return result;
}

namespace KorPy {
namespace {

using Mapping = boost::shared_ptr<Zarn::SharedMemory>;

// The array's base object: the korpy.Stack and the mapping of the view.
struct ArrayHolder {
    PyObject* stack;
    Mapping mapping;
};

const char* const holder_name = "korpy.StackData";

void release_holder(PyObject* capsule)
{
    auto* holder = static_cast<ArrayHolder*>(PyCapsule_GetPointer(capsule, holder_name));
    Py_XDECREF(holder->stack);
    delete holder;
}

// The bytes the samples take, or none when the product overflows 64 bits
// (which no block can hold either).
bool sample_bytes(const std::vector<std::size_t>& sizes, std::uint64_t item_size, std::uint64_t& bytes)
{
    bytes = item_size;
    for (std::size_t size : sizes)
        if (__builtin_mul_overflow(bytes, std::uint64_t(size), &bytes))
            return false;
    return true;
}

// share() of a stack of this process with the interpreter lock released:
// the block it makes is this process's own.
std::string share_own(const Remote::StackObject& object)
{
    ready_own_blocks();
    try {
        Released released;
        OwnBlocks own;
        return object.share();
    } catch (const boost::interprocess::interprocess_exception& e) {
        throw block_refused(e);
    }
}

}  // namespace

std::string share_stack(const Remote::Stack& stack)
{
    const auto* object = dynamic_cast<const Remote::StackObject*>(&stack);
    return object ? share_own(*object) : stack.share();
}

void share_if_own(const Remote::Stack& stack)
{
    if (const auto* object = dynamic_cast<const Remote::StackObject*>(&stack))
        share_own(*object);
}

std::runtime_error block_refused(const boost::interprocess::interprocess_exception& e)
{
    // The system's text alone ("No space left on device") would not say
    // which space: /dev/shm is small in many containers.
    return std::runtime_error(std::string("Cannot make the stack's shared memory block in /dev/shm: ") + e.what());
}

PyObject* stack_data_array(PyObject* stack, const Proxy::Data& data)
{
    Remote::Stack* object = held_object<Remote::Stack>(reinterpret_cast<Instance*>(stack));
    std::vector<npy_intp> dims(data.sizes.rbegin(), data.sizes.rend());
    int number = numpy_type_of(data.type);
    PyArray_Descr* descr = PyArray_DescrFromType(number);
    if (!descr)
        return nullptr;
    std::uint64_t item_size = std::uint64_t(descr->elsize);
    Py_DECREF(descr);
    // A faulty host, or a block replaced between the calls, may describe
    // more samples than its block holds: an array over them would reach
    // past the mapping.
    std::uint64_t bytes;
    const Mapping& mapping = object->shared_data_;
    if (!mapping || !sample_bytes(data.sizes, item_size, bytes) || bytes > mapping->size())
        throw ZarnError(std::string("Shared memory block is smaller than the stack!"));
    PyObject* array = PyArray_New(&PyArray_Type, int(dims.size()), dims.empty() ? nullptr : dims.data(), number,
                                  nullptr, data.data, 0, NPY_ARRAY_CARRAY, nullptr);
    if (!array)
        return nullptr;
    auto* holder = new ArrayHolder{stack, mapping};
    Py_INCREF(stack);
    PyObject* base = PyCapsule_New(holder, holder_name, release_holder);
    if (!base) {
        Py_DECREF(stack);
        delete holder;
        Py_DECREF(array);
        return nullptr;
    }
    // Takes the holder over, failing or not.
    if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(array), base) < 0) {
        Py_DECREF(array);
        return nullptr;
    }
    return array;
}

PyObject* invoke_stack_data(PyObject* self, PyObject* args, const Method& method)
{
    if (!check_count(args, 0, method))
        return nullptr;
    Remote::Stack* stack = nullptr;
    if (PyObject_TypeCheck(self, &stack_type.type))
        stack = held_object<Remote::Stack>(reinterpret_cast<Instance*>(self));
    if (!stack)
        return raise_self(method, false);
    try {
        // Shares a stack of this process first, without the lock; data()
        // then finds it shared. A host's stack is shared by data() alone.
        share_if_own(*stack);
        return stack_data_array(self, stack->data());
    } catch (...) {
        return raise_current(wrapper_name(method));
    }
}

}  // namespace KorPy
