#ifndef KORPY_TESTS_BINDING_PROBE_H
#define KORPY_TESTS_BINDING_PROBE_H

// A wrapped test type whose operations hand their arguments back, so the
// tests see what each argument rule and result conversion makes of a value:
// korpy_testing.Probe, built from a method table like the module's types.

#include <cstddef>
#include <string>
#include <vector>

#include "ZarnIo/Json.h"
#include "ZarnIo/RemoteStack.h"
#include "_korpy/binding/arguments.h"
#include "_korpy/binding/runtime.h"

namespace Testing {

// A result given to Python as a bytes object.
struct Bytes {
    std::string bytes;
};

class Probe {
public:
    Probe();
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // How many probes exist.
    static int live;

    void nothing() const {}
    int int_arg(int value) const { return value; }
    std::size_t size_arg(std::size_t value) const { return value; }
    double double_arg(double value) const { return value; }
    Json::Value bool_arg(bool value) const { return Json::Value(value); }
    Bytes text_arg(const std::string& value) const { return {value}; }
    Bytes path_arg(const std::string& value) const { return {value}; }
    std::string text_round(const std::string& value) const { return value; }
    std::vector<std::string> strings_arg(const std::vector<std::string>& value) const { return value; }
    std::vector<double> doubles_arg(const std::vector<double>& value) const { return value; }
    std::vector<std::size_t> sizes_arg(const std::vector<std::size_t>& value) const { return value; }
    Remote::Stack::Shared stack_arg(Remote::Stack::Shared value) const { return value; }
    // The JSON writer's text of the converted value.
    Bytes value_text(const Json::Value& value) const;
    Bytes object_text(const Json::Object& value) const;
    Json::Object object_round(const Json::Object& value) const { return value; }
    // The value of a JSON text (any value, not only an object).
    Json::Value from_text(const std::string& text) const;
    // Two parameters, to see the order and numbering of their conversions.
    Bytes text_then_int(const std::string& text, int number) const;
    Bytes int_then_double(int number, double value) const;
    // The size result of a whole double (beyond 32 bits it is refused).
    std::size_t size_result(double value) const { return std::size_t(value); }
    void fail(const std::string& text) const;
    void fail_zarn(const std::string& text) const;
    // The overloads of pick: each names itself.
    std::string pick_int(int value) const { return "int " + std::to_string(value); }
    std::string pick_text(const std::string& value) const { return "text " + value; }
    std::string pick_stack(Remote::Stack::Shared value, bool flag) const;
};

extern KorPy::WrappedType probe_type;

}  // namespace Testing

namespace KorPy {

template <>
struct Wrapped<Testing::Probe> {
    static WrappedType& get() { return Testing::probe_type; }
    static constexpr bool shared = true;
};

template <>
struct Result<Testing::Bytes> {
    static PyObject* to_python(const Testing::Bytes& value)
    {
        return PyBytes_FromStringAndSize(value.bytes.data(), Py_ssize_t(value.bytes.size()));
    }
};

}  // namespace KorPy

#endif
