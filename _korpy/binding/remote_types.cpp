// korpy.Measurement and korpy.Configuration: a measurement of the host
// application and one of its configurations.
#include <iterator>

#include "_korpy/binding/methods.h"
#include "_korpy/binding/numpy_types.h"
#include "_korpy/binding/types.h"

namespace KorPy {
namespace {

using Remote::Configuration;
using Remote::Measurement;

// The by-index and by-name forms of the overloaded operations.
constexpr Configuration::Shared (Measurement::*configuration_at)(int) const = &Measurement::configuration;
// The declared type picks the overload: &Measurement::configuration alone names both, and a
// template argument needs one. If a signature changes in the interface, the initialisation stops
// compiling instead of quietly taking the other form.
constexpr Configuration::Shared (Measurement::*configuration_named)(const std::string&) const =
    &Measurement::configuration;
// Stacks are indexed by std::size_t, configurations by int. That is why the tables below pair this
// pointer with accepts_size and configuration_at with accepts_int.
constexpr Remote::Stack::Shared (Measurement::*measurement_stack_at)(std::size_t) const = &Measurement::stack;
constexpr Remote::Stack::Shared (Measurement::*measurement_stack_named)(const std::string&) const =
    &Measurement::stack;
// Configuration needs constants of its own, since the class is part of a member pointer's type and
// the Measurement ones would not fit.
constexpr Remote::Stack::Shared (Configuration::*configuration_stack_at)(std::size_t) const =
    &Configuration::stack;
constexpr Remote::Stack::Shared (Configuration::*configuration_stack_named)(const std::string&) const =
    &Configuration::stack;

// save_as(path): compressed.
void save_compressed(Measurement& measurement, const std::string& path) { measurement.save_as(path, true); }

// Each entry ties one C++ overload to its signature text and to one check for each Python
// argument, in parameter order. The check has to suit the parameter type: the int form has
// accepts_int, the std::string form accepts_text.
const Overload measurement_configuration[] = {
    overload<configuration_at>("Remote::Measurement::configuration(int) const", accepts_int),
    overload<configuration_named>("Remote::Measurement::configuration(std::string const &) const", accepts_text),
};

// Same pairing as for configurations, but the index check is accepts_size because the parameter is
// unsigned.
const Overload measurement_stack[] = {
    overload<measurement_stack_at>("Remote::Measurement::stack(std::size_t) const", accepts_size),
    overload<measurement_stack_named>("Remote::Measurement::stack(std::string const &) const", accepts_text),
};

// The two forms differ in argument count, so one lists two checks and the other one. A member
// pointer carries no default arguments, so the short form goes through save_compressed:
// save_as("a") becomes save_as("a", true). Its text still names the interface's method, not the
// helper.
const Overload measurement_save_as[] = {
    overload<&Measurement::save_as>("Remote::Measurement::save_as(std::string const &,bool)", accepts_text,
                                    accepts_bool),
    overload<&save_compressed>("Remote::Measurement::save_as(std::string const &)", accepts_text),
};

// Must stay separate from measurement_stack even though texts and checks look alike: these entries
// call through Configuration pointers.
const Overload configuration_stack[] = {
    overload<configuration_stack_at>("Remote::Configuration::stack(std::size_t) const", accepts_size),
    overload<configuration_stack_named>("Remote::Configuration::stack(std::string const &) const", accepts_text),
};

// Operations with one signature give their member pointer directly to method; those with several
// go through overloaded and a table above. The signature texts are plain strings, so a changed
// parameter has to be changed in them by hand, and an overload added to a table needs its own line
// in the text here. The list has no closing null entry: its length travels separately, through
// std::size below.
const Method measurement_methods[] = {
    method<&Measurement::name>("name", "name() -> std::string"),
    method<&Measurement::number_of_configurations>("number_of_configurations", "number_of_configurations() -> int"),
    method<&Measurement::configuration_names>("configuration_names",
                                              "configuration_names() -> std::vector< std::string >"),
    method<&Measurement::active_configuration>("active_configuration",
                                               "active_configuration() -> Remote::Configuration::Shared"),
    overloaded<Measurement>("configuration",
                            "\nconfiguration(int index) -> Remote::Configuration::Shared\n"
                            "configuration(std::string const & name) -> Remote::Configuration::Shared\n",
                            measurement_configuration),
    method<&Measurement::activate>("activate", "activate(Remote::Configuration::Shared that)"),
    method<&Measurement::clone>("clone", "clone(Remote::Configuration::Shared that) -> Remote::Configuration::Shared"),
    method<&Measurement::remove>("remove", "remove(Remote::Configuration::Shared that)"),
    method<&Measurement::parameter>("parameter", "parameter(std::string const & at) -> Json::Value"),
    method<&Measurement::set_parameter>("set_parameter",
                                        "set_parameter(std::string const & at, Json::Value const & arg3)"),
    method<&Measurement::parameters>("parameters", "parameters() -> Json::Object"),
    method<&Measurement::set_parameters>("set_parameters", "set_parameters(Json::Object const & arg2)"),
    method<&Measurement::number_of_stacks>("number_of_stacks", "number_of_stacks() -> std::size_t"),
    method<&Measurement::stack_names>("stack_names", "stack_names() -> std::vector< std::string >"),
    overloaded<Measurement>("stack",
                            "\nstack(std::size_t index) -> Remote::Stack::Shared\n"
                            "stack(std::string const & name) -> Remote::Stack::Shared\n",
                            measurement_stack),
    method<&Measurement::create_stack>(
        "create_stack",
        "create_stack(Remote::Type type, std::vector< std::size_t > const & sizes) -> Remote::Stack::Shared"),
    method<&Measurement::update>("update", "update()"),
    overloaded<Measurement>("save_as",
                            "\nsave_as(std::string const & path, bool compression=True)\n"
                            "save_as(std::string const & path)\n",
                            measurement_save_as, 1u),
};

// A configuration offers only its name, parameters and existing stacks. Activating, cloning and
// removing one are methods of Measurement, which take the configuration as an argument, and
// create_stack is found only there too.
const Method configuration_methods[] = {
    method<&Configuration::name>("name", "name() -> std::string"),
    method<&Configuration::parameter>("parameter", "parameter(std::string const & at) -> Json::Value"),
    method<&Configuration::set_parameter>("set_parameter",
                                          "set_parameter(std::string const & at, Json::Value const & arg3)"),
    method<&Configuration::parameters>("parameters", "parameters() -> Json::Object"),
    method<&Configuration::set_parameters>("set_parameters", "set_parameters(Json::Object const & arg2)"),
    method<&Configuration::number_of_stacks>("number_of_stacks", "number_of_stacks() -> std::size_t"),
    method<&Configuration::stack_names>("stack_names", "stack_names() -> std::vector< std::string >"),
    overloaded<Configuration>("stack",
                              "\nstack(std::size_t index) -> Remote::Stack::Shared\n"
                              "stack(std::string const & name) -> Remote::Stack::Shared\n",
                              configuration_stack),
};

}  // namespace

// The null initialiser makes ready_type install refuse_construction, so calling
// korpy.Configuration() from Python raises TypeError; wrap_shared is the way to a record that
// holds one. The getsets and fill_dict arguments are left out, so the type has no attributes
// beyond the common ones and its methods.
WrappedType configuration_type("korpy.Configuration", "Configuration", "Remote::Configuration",
                               "Remote::Configuration", "Remote::Configuration::Shared",
                               {"boost::shared_ptr< Remote::Configuration > *", release_shared<Configuration>},
                               nullptr, method_defs<configuration_methods, std::size(configuration_methods)>());

// The class given to release_shared must be the one the record holds: the value is kept as a void
// pointer and cast back unchecked, so a different class here would still compile and then delete
// through the wrong type.
WrappedType measurement_type("korpy.Measurement", "Measurement", "Remote::Measurement", "Remote::Measurement",
                             "Remote::Measurement::Shared",
                             {"boost::shared_ptr< Remote::Measurement > *", release_shared<Measurement>}, nullptr,
                             method_defs<measurement_methods, std::size(measurement_methods)>());

}  // namespace KorPy
