// korpy.Stack: a stack of this process or of the host application.
#include <iterator>
#include <memory>

#include "_korpy/binding/methods.h"
#include "_korpy/binding/numpy_types.h"
#include "_korpy/binding/own_blocks.h"
#include "_korpy/binding/stack_data.h"
#include "_korpy/binding/types.h"

namespace Zarn {
// Defines the Python type korpy.Stack, whose instances own a heap-allocated boost::shared_ptr to a
// stack. Construction converts the Python arguments, makes the stack while other threads may run,
// and hands the pointer to the instance; the release function named in stack_type later drops it.
// The method table binds Python names to C++ functions. The attribute shared_data_ passes counted
// references to the stack's memory in and out, and the address of one tag object tells such
// references from other pointer objects.
class SharedMemory;
}

namespace KorPy {
namespace {

using Remote::Stack;
using SharedMemory = boost::shared_ptr<Zarn::SharedMemory>;

// korpy.Stack(type, sizes): a new local stack of numpy's element type
// `type` with these sizes, its zero samples in a shared-memory block of its
// own from the start.
int new_Stack(PyObject* self, PyObject* args, PyObject*)
{
    PyObject* type_argument;
    PyObject* sizes_argument;
    // The format takes exactly two positional arguments. Both pointers are borrowed from args, so
    // nothing is released here.
    if (!PyArg_ParseTuple(args, "OO:new_Stack", &type_argument, &sizes_argument))
        return -1;
    try {
        // Both conversions read Python objects, so they come before the scope that lets other
        // threads run.
        Remote::Type type = stack_type_from_python(type_argument);
        std::vector<std::size_t> sizes = Arg<std::vector<std::size_t>>::convert(sizes_argument, ArgContext());
        // The size rule keeps every size within 32 bits.
        std::vector<unsigned> extents(sizes.begin(), sizes.end());
        Stack::Shared stack;
        ready_own_blocks();
        {
            // Making a large block takes a while: other threads run meanwhile.
            // Its samples start in a block of this process's own.
            Released released;
            // Declared after released, so it is destroyed first, while other threads may still
            // run.
            OwnBlocks own;
            try {
                stack.reset(Remote::get_stack(type, extents));
            } catch (const boost::interprocess::interprocess_exception& e) {
                // The new exception leaves the inner scope, which ends Released, before the outer
                // handler sets the Python exception.
                throw block_refused(e);
            }
        }
        // The move passes the only reference on without a second count, leaving the local pointer
        // empty.
        return store_constructed(self, stack_type, new Stack::Shared(std::move(stack)));
    } catch (...) {
        raise_current("new_Stack");
        return -1;
    }
}

// The signature texts are written by hand and must change together with the functions they
// describe. The row count is taken from the array where stack_type is defined, so a new row needs
// no other edit.
const Method stack_methods[] = {
    method<&Stack::name>("name", "name() -> std::string"),
    method<&Stack::set_name>("set_name", "set_name(std::string const & to)"),
    method<&Stack::description>("description", "description() -> std::string"),
    method<&Stack::set_description>("set_description", "set_description(std::string const & to)"),
    method<&Stack::type>("type", "type() -> Remote::Type"),
    method<&Stack::number_of_elements>("number_of_elements", "number_of_elements() -> std::size_t"),
    method<&Stack::number_of_dimensions>("number_of_dimensions", "number_of_dimensions() -> std::size_t"),
    method<&Stack::size>("size", "size(int dimension) -> std::size_t"),
    method<&Stack::sizes>("sizes", "sizes() -> std::vector< std::size_t >"),
    method<&Stack::label>("label", "label(int dimension) -> std::string"),
    method<&Stack::set_label>("set_label", "set_label(int dimension, std::string const & to)"),
    method<&Stack::labels>("labels", "labels() -> std::vector< std::string >"),
    method<&Stack::set_labels>("set_labels", "set_labels(std::vector< std::string > const & to)"),
    method<&Stack::length>("length", "length(int dimension) -> double"),
    method<&Stack::set_length>("set_length", "set_length(int dimension, double to)"),
    method<&Stack::lengths>("lengths", "lengths() -> std::vector< double >"),
    method<&Stack::set_lengths>("set_lengths", "set_lengths(std::vector< double > const & to)"),
    method<&Stack::offset>("offset", "offset(int dimension) -> double"),
    method<&Stack::set_offset>("set_offset", "set_offset(int dimension, double to)"),
    method<&Stack::offsets>("offsets", "offsets() -> std::vector< double >"),
    method<&Stack::set_offsets>("set_offsets", "set_offsets(std::vector< double > const & to)"),
    method<&Stack::meta_data>("meta_data", "meta_data() -> Json::Object"),
    method<&share_stack>("share", "share() -> std::string"),
    Method{"data", "data() -> Proxy::Data", &invoke_stack_data, &Wrapped<Stack>::get, 0, nullptr, 0},
};

// The opaque object of shared_data_: its own reference to the mapping.
TypeTag shared_memory_tag = {"boost::shared_ptr< Zarn::SharedMemory > *", release_plain<SharedMemory>};

// Gives a borrowed pointer, valid while the instance holds its stack. When it holds none, the
// result is null with a TypeError that names the accessor and argument 1, and callers return at
// once.
Stack* stack_of(PyObject* self, const char* wrapper)
{
    // The cast relies on Python's attribute descriptors, which check the type of self before they
    // call an accessor.
    Stack* stack = held_object<Stack>(reinterpret_cast<Instance*>(self));
    if (!stack)
        PyErr_SetString(PyExc_TypeError, argument_text(wrapper, 1, "Remote::Stack *").c_str());
    return stack;
}

// The result holds a copy of the shared pointer, so the memory stays mapped after the stack goes
// or its member is set to None.
PyObject* get_shared_data(PyObject* self, void*)
{
    Stack* stack = stack_of(self, "Stack_shared_data__get");
    if (!stack)
        return nullptr;
    try {
        return new_record(&pointer_type(), new SharedMemory(stack->shared_data_), &shared_memory_tag);
    } catch (...) {
        return raise_current("Stack_shared_data__get");
    }
}

// None empties the member; an object read from shared_data_ makes it a
// copy of its reference; anything else (deletion too) is refused.
int set_shared_data(PyObject* self, PyObject* value, void*)
{
    Stack* stack = stack_of(self, "Stack_shared_data__set");
    if (!stack)
        return -1;
    if (value == Py_None) {
        stack->shared_data_.reset();
        return 0;
    }
    // Python passes a null value for a deletion, so null is ruled out before the object is looked
    // at.
    if (value && is_pointer_object(value)) {
        Instance* r = reinterpret_cast<Instance*>(value);
        // The tag must match before the cast below, since held is an untyped pointer and another
        // tag means another type behind it.
        if (r->tag == &shared_memory_tag && r->held) {
            // Copy assignment leaves the Python object its own reference, so the same object can
            // be assigned to several stacks.
            stack->shared_data_ = *static_cast<SharedMemory*>(r->held);
            return 0;
        }
    }
    raise_argument("Stack_shared_data__set", 2, "boost::shared_ptr< Zarn::SharedMemory > *", error_type);
    return -1;
}

// The all-null row ends the table for Python.
PyGetSetDef stack_getsets[] = {
    {"shared_data_", get_shared_data, set_shared_data, "Remote::Stack.shared_data_", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// The release function paired with the type's pointer name undoes the allocation in new_Stack:
// destroying an instance gives up one reference, and the stack lives on while others hold it.
WrappedType stack_type("korpy.Stack", "Stack", "Remote::Stack", "Remote::Stack", "Remote::Stack::Shared",
                       {"boost::shared_ptr< Remote::Stack > *", release_shared<Stack>}, new_Stack,
                       method_defs<stack_methods, std::size(stack_methods)>(), stack_getsets);

}  // namespace KorPy
