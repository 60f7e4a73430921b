#ifndef KORPY_BINDING_METHODS_H
#define KORPY_BINDING_METHODS_H

// Method tables. A type's methods are one table of entries, each naming
// the operation it wraps:
//
//   const Method stack_methods[] = {
//       method<&Remote::Stack::name>("name", "name() -> std::string"),
//       method<&Remote::Stack::set_label>("set_label", "set_label(int dimension, std::string const & to)"),
//   };
//   PyMethodDef* defs = method_defs<stack_methods, std::size(stack_methods)>();
//
// The operation's signature decides everything else: its class (a member
// function, or a plain function whose first parameter is the object), the
// self text ("Remote::Stack const *" for a const operation, else
// "Remote::Stack *"), the rule of each parameter (Arg) and the conversion
// of the result (Result). A wrapper, named "<class word>_<method>":
//   1. without parameters refuses any argument ("Stack_name takes no
//      arguments"); with parameters a wrong count gets the interpreter's
//      own text for the format "O...:<wrapper>";
//   2. takes self: a record of the class's type that holds a value, else
//      TypeError "in method '<wrapper>', argument 1 of type '<self text>'";
//   3. converts the arguments left to right (argument 2 first) and stops at
//      the first failure;
//   4. calls the operation and converts its result;
// and raises every failure as errors.h tells.
//
// An overloaded method runs the first of its overloads whose parameter
// count and argument tests fit, else raises NotImplementedError "Wrong
// number or type of arguments for overloaded function '<wrapper>'." and the
// prototypes.

#include <Python.h>

#include <cstddef>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "_korpy/binding/arguments.h"
#include "_korpy/binding/errors.h"
#include "_korpy/binding/runtime.h"

namespace KorPy {

struct Method;
using Invoke = PyObject* (*)(PyObject* self, PyObject* args, const Method& method);

// Looks at an argument without converting it.
using ArgTest = bool (*)(PyObject* value);

constexpr std::size_t max_parameters = 4;

struct Overload {
    const char* prototype;  // "Remote::Measurement::configuration(int) const"
    Invoke invoke;
    std::size_t count;
    ArgTest tests[max_parameters];
};

struct Method {
    const char* name;
    const char* doc;
    Invoke invoke;
    WrappedType& (*owner)();
    unsigned paths;  // bit i set: parameter i is a path
    const Overload* overloads;
    std::size_t overload_count;
};

// "<class word>_<name>".
std::string wrapper_name(const Method& method);

// Step 1: whether args has count items; raises when not.
bool check_count(PyObject* args, std::size_t count, const Method& method);

// Raises the self error of step 2. Returns null.
PyObject* raise_self(const Method& method, bool is_const);

// The dispatch of an overloaded method.
PyObject* dispatch(PyObject* self, PyObject* args, const Method& method);

// The argument tests of the dispatchers.
bool accepts_int(PyObject* value);   // an int in the 32-bit range
bool accepts_size(PyObject* value);  // an int from 0 to 4294967295
bool accepts_text(PyObject* value);  // a str or None
bool accepts_bool(PyObject* value);  // True or False
template <class I>
bool accepts_shared(PyObject* value)  // what Arg<I::Shared> takes
{
    return Arg<boost::shared_ptr<I>>::test(value);
}

template <class F>
struct OpTraits;

template <class C, class R, class... P>
struct OpTraits<R (C::*)(P...)> {
    using Class = C;
    using Result = R;
    using Params = std::tuple<std::decay_t<P>...>;
    static constexpr bool is_const = false;
};

template <class C, class R, class... P>
struct OpTraits<R (C::*)(P...) const> : OpTraits<R (C::*)(P...)> {
    static constexpr bool is_const = true;
};

template <class C, class R, class... P>
struct OpTraits<R (*)(C&, P...)> {
    using Class = std::remove_const_t<C>;
    using Result = R;
    using Params = std::tuple<std::decay_t<P>...>;
    static constexpr bool is_const = std::is_const_v<C>;
};

template <class Op, std::size_t I>
using ParamOf = std::tuple_element_t<I, typename OpTraits<Op>::Params>;

template <class P>
typename Arg<P>::Value convert_argument(PyObject* value, std::size_t index, const Method& method)
{
    try {
        return Arg<P>::convert(value, ArgContext{((method.paths >> index) & 1u) != 0});
    } catch (ArgumentFailure& failure) {
        failure.argument = int(index) + 2;
        failure.type_text = Arg<P>::text();
        throw;
    }
}

template <auto Op, class C, std::size_t... I>
PyObject* call_operation(C& object, PyObject* args, const Method& method, std::index_sequence<I...>)
{
    using Traits = OpTraits<decltype(Op)>;
    // A braced list converts its elements in order, left to right.
    std::tuple<typename Arg<ParamOf<decltype(Op), I>>::Value...> values{
        convert_argument<ParamOf<decltype(Op), I>>(PyTuple_GET_ITEM(args, I), I, method)...};
    (void)values;
    (void)args;  // unused by operations without parameters
    using R = typename Traits::Result;
    if constexpr (std::is_void_v<R>) {
        std::invoke(Op, object, std::get<I>(values)...);
        Py_RETURN_NONE;
    } else {
        return Result<std::decay_t<R>>::to_python(std::invoke(Op, object, std::get<I>(values)...));
    }
}

template <auto Op>
PyObject* invoke(PyObject* self, PyObject* args, const Method& method)
{
    using Traits = OpTraits<decltype(Op)>;
    using C = typename Traits::Class;
    constexpr std::size_t count = std::tuple_size_v<typename Traits::Params>;
    static_assert(count <= max_parameters);
    if (!check_count(args, count, method))
        return nullptr;
    C* object = nullptr;
    if (PyObject_TypeCheck(self, &Wrapped<C>::get().type))
        object = held_object<C>(reinterpret_cast<Instance*>(self));
    if (!object)
        return raise_self(method, Traits::is_const);
    try {
        return call_operation<Op>(*object, args, method, std::make_index_sequence<count>());
    } catch (...) {
        return raise_current(wrapper_name(method));
    }
}

// A table entry for the operation Op.
template <auto Op>
constexpr Method method(const char* name, const char* doc, unsigned paths = 0)
{
    using C = typename OpTraits<decltype(Op)>::Class;
    return Method{name, doc, &invoke<Op>, &Wrapped<C>::get, paths, nullptr, 0};
}

// A table entry for a method of class C with several overloads.
template <class C, std::size_t N>
constexpr Method overloaded(const char* name, const char* doc, const Overload (&overloads)[N], unsigned paths = 0)
{
    return Method{name, doc, &dispatch, &Wrapped<C>::get, paths, overloads, N};
}

// An overload that runs Op when its arguments pass the tests, one test per
// parameter.
template <auto Op>
constexpr Overload overload(const char* prototype, ArgTest a = nullptr, ArgTest b = nullptr, ArgTest c = nullptr,
                            ArgTest d = nullptr)
{
    constexpr std::size_t count = std::tuple_size_v<typename OpTraits<decltype(Op)>::Params>;
    return Overload{prototype, &invoke<Op>, count, {a, b, c, d}};
}

template <const Method* Table, std::size_t I>
PyObject* trampoline(PyObject* self, PyObject* args)
{
    return Table[I].invoke(self, args, Table[I]);
}

template <const Method* Table, std::size_t... I>
PyMethodDef* method_defs_of(std::index_sequence<I...>)
{
    static PyMethodDef defs[] = {
        {Table[I].name, &trampoline<Table, I>, METH_VARARGS, Table[I].doc}...,
        {nullptr, nullptr, 0, nullptr},
    };
    return defs;
}

// The interpreter's method list of a table.
template <const Method* Table, std::size_t N>
PyMethodDef* method_defs()
{
    return method_defs_of<Table>(std::make_index_sequence<N>());
}

}  // namespace KorPy

#endif
