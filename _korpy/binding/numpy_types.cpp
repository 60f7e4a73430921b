// numpy's array interface, and stack element types to numpy type numbers
// and back.
#define KORPY_DEFINES_NUMPY_TABLE
#include "_korpy/binding/numpy_types.h"

#include <stdexcept>

namespace KorPy {

int import_numpy()
{
    // The plain function is called rather than the import_array macro, which hides a return
    // statement of its own.
    if (_import_array() < 0) {
        PyErr_Print();
        PyErr_SetString(PyExc_ImportError, "numpy.core.multiarray failed to import");
        return -1;
    }
    return 0;
}

namespace {

static_assert(sizeof(npy_int) == 4 && sizeof(npy_uint) == 4, "NPY_INT and NPY_UINT are the 32-bit integers");

struct ElementNumber {
    Remote::Type code;
    int number;
};

// Searched linearly in both directions, so each code and each number may stand here only once; a
// repeated one would break the round trip.
constexpr ElementNumber element_numbers[] = {
    {Remote::type_uint8, NPY_UBYTE},
    {Remote::type_int8, NPY_BYTE},
    {Remote::type_uint16, NPY_USHORT},
    {Remote::type_int16, NPY_SHORT},
    {Remote::type_uint32, NPY_UINT},
    {Remote::type_int32, NPY_INT},
    {Remote::type_single, NPY_FLOAT},
    {Remote::type_double, NPY_DOUBLE},
    {Remote::type_complex_single, NPY_CFLOAT},
    {Remote::type_complex_double, NPY_CDOUBLE},
};

[[noreturn]] void refuse() { throw std::invalid_argument("Unsupported stack type"); }

}  // namespace

Remote::Type stack_type_from_python(PyObject* value)
{
    PyArray_Descr* descriptor = nullptr;
    // None passes as numpy's default type, float64, and so gives type_double.
    if (!PyArray_DescrConverter(value, &descriptor)) {
        PyErr_Clear();
        refuse();
    }
    // Read before the reference is dropped, which may free the descriptor.
    int number = descriptor->type_num;
    Py_DECREF(descriptor);
    for (const ElementNumber& entry : element_numbers)
        if (entry.number == number)
            return entry.code;
    // Reached for int64, say: its number on 64-bit Linux, 7, matches no entry.
    refuse();
}

int numpy_type_of(Remote::Type code)
{
    for (const ElementNumber& entry : element_numbers)
        if (entry.code == code)
            return entry.number;
    refuse();
}

PyObject* Result<Remote::Type>::to_python(Remote::Type code)
{
    // An unlisted code throws before numpy is called; invoke in methods.h catches that and raises
    // it in Python.
    return PyArray_TypeObjectFromType(numpy_type_of(code));
}

}  // namespace KorPy
