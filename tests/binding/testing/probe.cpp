// korpy_testing.Probe: the argument rules and result conversions at work.
#include "tests/binding/testing/probe.h"

#include <iterator>
#include <sstream>
#include <stdexcept>

#include "ZarnIo/JsonReader.h"
#include "ZarnIo/JsonWriter.h"
#include "ZarnIo/ZarnError.h"
#include "_korpy/binding/methods.h"
#include "_korpy/binding/types.h"

namespace Testing {

// Gives Python a test type that hands its arguments back as text, values or errors. A call arrives
// through probe_methods, whose entries tie a Python name to a member function; the three pick
// functions share one name through pick_overloads. new_Probe stores a fresh probe in the Python
// object, and probe_type joins constructor, release function and method table. The count in live
// follows construction and destruction, so a test can see whether a probe is still held.
int Probe::live = 0;

Probe::Probe() { ++live; }
Probe::~Probe() { --live; }

// Returning Bytes instead of std::string makes the binding build a bytes object, so the writer's
// text reaches the test without being decoded.
Bytes Probe::value_text(const Json::Value& value) const
{
    std::ostringstream text;
    text << value;
    return {text.str()};
}

Bytes Probe::object_text(const Json::Object& value) const
{
    std::ostringstream text;
    text << value;
    return {text.str()};
}

Json::Value Probe::from_text(const std::string& text) const
{
    // The reader reads objects: the value stands as the one member of one.
    std::string object = "{\"v\":" + text + "}";
    Json::Reader reader;
    const char* begin = object.data();
    const char* end = begin + object.size();
    // read() moves begin past what it consumed, so the second condition refuses text left over
    // after the object. The text 1 becomes {"v":1} and is used up; 1} x becomes {"v":1} x} and
    // stops short of end.
    if (!reader.read(begin, end) || begin != end)
        throw std::invalid_argument("Not one JSON value");
    Json::Object members = reader.take_object();
    return members.at("v");
}

Bytes Probe::text_then_int(const std::string& text, int number) const
{
    return {text + " " + std::to_string(number)};
}

Bytes Probe::int_then_double(int number, double value) const
{
    std::ostringstream text;
    // The stream's default format keeps six significant digits: 3 and 0.5 give "3 0.5", while
    // 1234567.0 is written as 1.23457e+06.
    text << number << " " << value;
    return {text.str()};
}

void Probe::fail(const std::string& text) const { throw std::runtime_error(text); }

void Probe::fail_zarn(const std::string& text) const
{
    ZarnError error;
    // The text is passed as an argument, not as the format, so a percent sign in it stays as it
    // is.
    error("%s", text.c_str());
    throw ZarnError(error);
}

std::string Probe::pick_stack(Remote::Stack::Shared value, bool flag) const
{
    return std::string("stack ") + (value ? "held " : "empty ") + (flag ? "true" : "false");
}

namespace {

using KorPy::method;
using KorPy::overload;

int new_Probe(PyObject* self, PyObject* args, PyObject*)
{
    if (!PyArg_ParseTuple(args, ":new_Probe"))
        return -1;
    // What is stored is a heap-allocated boost::shared_ptr, not the bare probe. This must agree
    // with release_shared<Probe> in probe_type and with shared = true in Wrapped<Probe>.
    return KorPy::store_constructed(self, probe_type, new boost::shared_ptr<Probe>(new Probe()));
}

// Each entry needs one acceptance rule for each parameter of its function, in the same order:
// pick_stack takes two arguments and so names two.
const KorPy::Overload pick_overloads[] = {
    overload<&Probe::pick_int>("Testing::Probe::pick(int) const", KorPy::accepts_int),
    overload<&Probe::pick_text>("Testing::Probe::pick(std::string const &) const", KorPy::accepts_text),
    overload<&Probe::pick_stack>("Testing::Probe::pick(Remote::Stack::Shared,bool) const",
                                 KorPy::accepts_shared<Remote::Stack>, KorPy::accepts_bool),
};

// The table is a template argument of method_defs below, so it must keep static storage. Its
// length comes from std::size, so a new entry needs no count changed.
const KorPy::Method probe_methods[] = {
    method<&Probe::nothing>("nothing", "nothing()"),
    method<&Probe::int_arg>("int_arg", "int_arg(int value) -> int"),
    method<&Probe::size_arg>("size_arg", "size_arg(std::size_t value) -> std::size_t"),
    method<&Probe::double_arg>("double_arg", "double_arg(double value) -> double"),
    method<&Probe::bool_arg>("bool_arg", "bool_arg(bool value) -> Json::Value"),
    method<&Probe::text_arg>("text_arg", "text_arg(std::string const & value) -> bytes"),
    method<&Probe::path_arg>("path_arg", "path_arg(std::string const & path) -> bytes", 1u),
    method<&Probe::text_round>("text_round", "text_round(std::string const & value) -> std::string"),
    method<&Probe::strings_arg>("strings_arg", "strings_arg(std::vector< std::string > const & value)"),
    method<&Probe::doubles_arg>("doubles_arg", "doubles_arg(std::vector< double > const & value)"),
    method<&Probe::sizes_arg>("sizes_arg", "sizes_arg(std::vector< std::size_t > const & value)"),
    method<&Probe::stack_arg>("stack_arg", "stack_arg(Remote::Stack::Shared value)"),
    method<&Probe::value_text>("value_text", "value_text(Json::Value const & value) -> bytes"),
    method<&Probe::object_text>("object_text", "object_text(Json::Object const & value) -> bytes"),
    method<&Probe::object_round>("object_round", "object_round(Json::Object const & value) -> Json::Object"),
    method<&Probe::from_text>("from_text", "from_text(std::string const & text) -> Json::Value"),
    method<&Probe::text_then_int>("text_then_int", "text_then_int(std::string const & text, int number)"),
    method<&Probe::int_then_double>("int_then_double", "int_then_double(int number, double value)"),
    method<&Probe::size_result>("size_result", "size_result(double value) -> std::size_t"),
    method<&Probe::fail>("fail", "fail(std::string const & text)"),
    method<&Probe::fail_zarn>("fail_zarn", "fail_zarn(std::string const & text)"),
    KorPy::overloaded<Probe>("pick", "pick(...)", pick_overloads),
};

}  // namespace

// Stands outside the unnamed namespace because the header declares it extern for
// Wrapped<Probe>::get(). The module's init function passes it to ready_type() after filling the
// module.
KorPy::WrappedType probe_type("korpy_testing.Probe", "Probe", "Testing::Probe", "Testing::Probe",
                              "Testing::Probe::Shared",
                              {"boost::shared_ptr< Testing::Probe > *", KorPy::release_shared<Probe>}, new_Probe,
                              KorPy::method_defs<probe_methods, std::size(probe_methods)>());

}  // namespace Testing
