/*
 * Turns calls on a remote interface into calls on stored function objects. An operation packs its
 * arguments into a std::tuple and passes that to its member, whose return value goes straight back
 * to the caller. The members must be filled first, and for_each_member() names each one for that
 * purpose; an operation whose member is still empty throws boost::bad_function_call. MirrorOf
 * leads from an interface type to its mirror, so generic code need name only the interface.
 */
#ifndef KORPY_CLIENT_MIRRORS_H
#define KORPY_CLIENT_MIRRORS_H

// The mirrors: each implements one remote interface by handing the
// arguments of every operation, gathered into one record, to a replaceable
// function object of its own (a member per operation, empty until an
// adapter fills it). Each mirror is generated from one list of its
// operations, which also drives the adapter's bind table.
//
// A list entry is OP(member, operation, result, const-or-nothing,
// (parameters), (argument names)). Where an operation is overloaded, the
// index form's member stands before the name form's; both forms are sent
// under the operation's one name.
//
// Thread safety: after the adapter's constructor nothing changes; the
// operations may be called from any number of threads.

#include <boost/core/noncopyable.hpp>
#include <boost/function.hpp>
#include <tuple>

#include "ZarnIo/Json.h"
#include "_korpy/client/Remote.h"

namespace Proxy {

// The argument record of an operation declared as void(parameters): the
// parameters as declared, so arguments taken by reference stay references
// (the call is synchronous) and those taken by value are copied once.
template <class F>
struct RecordOf;
// Matches only a function type that returns void; the primary template has no definition, so any
// other type fails to compile. The function type merely carries the parameter list: void put
// before (const std::string& path, const Json::Value& value) drops the parameter names and gives
// std::tuple<const std::string&, const Json::Value&>. Such a record must not be kept after the
// call, since its references may dangle once the caller's arguments are gone.
template <class... A>
struct RecordOf<void(A...)> {
    typedef std::tuple<A...> type;
};
// For an operation without parameters this is Record<void()>, an empty std::tuple<>, so a member
// takes exactly one argument however many parameters its operation has.
template <class F>
using Record = typename RecordOf<F>::type;

}  // namespace Proxy

// The second field is both the method overridden and the name sent, so changing it changes both;
// the member's name stays local. An empty fourth field makes the operation non-const, and it must
// agree with the interface or the override fails to compile. A result type with a comma outside
// parentheses, such as std::map<K, V>, would split into two macro arguments and needs a typedef
// first. Measurement::Shared and the slots are taken by value, so the record holds its own copy
// during the call.
#define KORPY_KORVEL_OPERATIONS(OP)                                                                        \
    OP(version_, version, std::string, const, (), ())                                                      \
    OP(device_drivers_, device_drivers, Json::Object, const, (), ())                                       \
    OP(parameter_, parameter, Json::Value, const, (const std::string& path), (path))                       \
    OP(set_parameter_, set_parameter, void, , (const std::string& path, const Json::Value& value),         \
       (path, value))                                                                                      \
    OP(parameters_, parameters, Json::Object, const, (), ())                                               \
    OP(set_parameters_, set_parameters, void, , (const Json::Object& parameters), (parameters))            \
    OP(measurement_names_, measurement_names, std::vector<std::string>, const, (), ())                     \
    OP(active_measurement_, active_measurement, Measurement::Shared, const, (), ())                        \
    OP(measurement_, measurement, Measurement::Shared, const, (const std::string& name), (name))           \
    OP(create_measurement_, create_measurement, Measurement::Shared, , (), ())                             \
    OP(open_, open, Measurement::Shared, , (const std::string& path), (path))                              \
    OP(activate_, activate, void, , (Measurement::Shared that), (that))                                    \
    OP(start_, start, void, , (Measurement::Shared that), (that))                                          \
    OP(pause_, pause, void, , (Measurement::Shared that), (that))                                          \
    OP(stop_, stop, void, , (Measurement::Shared that), (that))                                            \
    OP(close_, close, void, , (Measurement::Shared that), (that))                                          \
    OP(active_stack_, active_stack, Stack::Shared, const, (), ())                                          \
    OP(connect_begin_, connect_begin, void, , (Zarn::Slot<void()>::Shared to, int flag), (to, flag))       \
    OP(disconnect_begin_, disconnect_begin, void, , (Zarn::Slot<void()>::Shared to, int flag), (to, flag)) \
    OP(connect_end_, connect_end, void, , (Zarn::Slot<void()>::Shared to, int flag), (to, flag))           \
    OP(disconnect_end_, disconnect_end, void, , (Zarn::Slot<void()>::Shared to, int flag), (to, flag))

// The parameter and stack operations that measurements and configurations
// share, in the order both lists hold them.
#define KORPY_PARAMETER_OPERATIONS(OP)                                                                  \
    OP(parameter_, parameter, Json::Value, const, (const std::string& at), (at))                        \
    OP(set_parameter_, set_parameter, void, , (const std::string& at, const Json::Value& value),        \
       (at, value))                                                                                     \
    OP(parameters_, parameters, Json::Object, const, (), ())                                            \
    OP(set_parameters_, set_parameters, void, , (const Json::Object& parameters), (parameters))
// The two forms of stack differ in their records: std::tuple<std::size_t> by index,
// std::tuple<const std::string&> by name. Each needs a member name of its own, since data members
// cannot be overloaded as methods can. An entry added here lands in both the measurement and the
// configuration mirror, so both interfaces must declare it.
#define KORPY_STACK_LIST_OPERATIONS(OP)                                                                 \
    OP(number_of_stacks_, number_of_stacks, std::size_t, const, (), ())                                 \
    OP(stack_names_, stack_names, std::vector<std::string>, const, (), ())                              \
    OP(stack_by_index_, stack, Stack::Shared, const, (std::size_t index), (index))                      \
    OP(stack_by_name_, stack, Stack::Shared, const, (const std::string& name), (name))

// The shared lists expand in place with the same OP, so for_each_member() visits parameter_ right
// after remove_, and create_stack_ right after stack_by_name_. A configuration's index is an int
// while a stack's is a std::size_t, and the records keep that difference. create_stack mixes both
// kinds of argument: its record is std::tuple<Type, const std::vector<std::size_t>&>, with the
// type copied and the sizes referenced.
#define KORPY_MEASUREMENT_OPERATIONS(OP)                                                                   \
    OP(name_, name, std::string, const, (), ())                                                            \
    OP(number_of_configurations_, number_of_configurations, int, const, (), ())                            \
    OP(configuration_names_, configuration_names, std::vector<std::string>, const, (), ())                 \
    OP(active_configuration_, active_configuration, Configuration::Shared, const, (), ())                  \
    OP(configuration_by_index_, configuration, Configuration::Shared, const, (int index), (index))         \
    OP(configuration_by_name_, configuration, Configuration::Shared, const, (const std::string& name),     \
       (name))                                                                                             \
    OP(activate_, activate, void, , (Configuration::Shared that), (that))                                  \
    OP(clone_, clone, Configuration::Shared, , (Configuration::Shared that), (that))                       \
    OP(remove_, remove, void, , (Configuration::Shared that), (that))                                      \
    KORPY_PARAMETER_OPERATIONS(OP)                                                                         \
    KORPY_STACK_LIST_OPERATIONS(OP)                                                                        \
    OP(create_stack_, create_stack, Stack::Shared, , (Type type, const std::vector<std::size_t>& sizes),   \
       (type, sizes))                                                                                      \
    OP(update_, update, void, , (), ())                                                                    \
    OP(save_as_, save_as, void, , (const std::string& path, bool compression), (path, compression))

// One entry and the eight shared ones make nine members. An operation that Configuration does not
// declare must stay out of the shared lists, since its override would fail to compile here.
#define KORPY_CONFIGURATION_OPERATIONS(OP)                                                                 \
    OP(name_, name, std::string, const, (), ())                                                            \
    KORPY_PARAMETER_OPERATIONS(OP)                                                                         \
    KORPY_STACK_LIST_OPERATIONS(OP)

// The forms for one dimension and for all of them are separate operations, not overloads:
// set_label passes a std::tuple<int, const std::string&>, set_labels a std::tuple<const
// std::vector<std::string>&>. The dimension goes on exactly as given, negative values included;
// the mirror does no range check.
#define KORPY_STACK_OPERATIONS(OP)                                                                         \
    OP(name_, name, std::string, const, (), ())                                                            \
    OP(set_name_, set_name, void, , (const std::string& to), (to))                                         \
    OP(description_, description, std::string, const, (), ())                                              \
    OP(set_description_, set_description, void, , (const std::string& to), (to))                           \
    OP(type_, type, Type, const, (), ())                                                                   \
    OP(number_of_elements_, number_of_elements, std::size_t, const, (), ())                                \
    OP(number_of_dimensions_, number_of_dimensions, std::size_t, const, (), ())                            \
    OP(size_, size, std::size_t, const, (int dimension), (dimension))                                      \
    OP(sizes_, sizes, std::vector<std::size_t>, const, (), ())                                             \
    OP(label_, label, std::string, const, (int dimension), (dimension))                                    \
    OP(set_label_, set_label, void, , (int dimension, const std::string& to), (dimension, to))             \
    OP(labels_, labels, std::vector<std::string>, const, (), ())                                           \
    OP(set_labels_, set_labels, void, , (const std::vector<std::string>& to), (to))                        \
    OP(length_, length, double, const, (int dimension), (dimension))                                       \
    OP(set_length_, set_length, void, , (int dimension, double to), (dimension, to))                       \
    OP(lengths_, lengths, std::vector<double>, const, (), ())                                              \
    OP(set_lengths_, set_lengths, void, , (const std::vector<double>& to), (to))                           \
    OP(offset_, offset, double, const, (int dimension), (dimension))                                       \
    OP(set_offset_, set_offset, void, , (int dimension, double to), (dimension, to))                       \
    OP(offsets_, offsets, std::vector<double>, const, (), ())                                              \
    OP(set_offsets_, set_offsets, void, , (const std::vector<double>& to), (to))                           \
    OP(meta_data_, meta_data, Json::Object, const, (), ())                                                 \
    OP(share_, share, std::string, const, (), ())

// One function object per operation, taking the operation's record.
#define KORPY_MIRROR_MEMBER(member, operation, R, CONST, PARAMETERS, ARGUMENTS) \
    boost::function<R(const Proxy::Record<void PARAMETERS>&)> member;
// The operation hands its record to its own member.
#define KORPY_MIRROR_OPERATION(member, operation, R, CONST, PARAMETERS, ARGUMENTS) \
    R operation PARAMETERS CONST override { return member(Proxy::Record<void PARAMETERS> ARGUMENTS); }
// The bind table: each member with the name it is sent under.
#define KORPY_MIRROR_VISIT(member, operation, R, CONST, PARAMETERS, ARGUMENTS) visit(&Mirror::member, #operation);

// Expands the list three times. Korvel's parameter_ entry becomes a member parameter_, an override
// parameter(path) that returns parameter_(record), and the call visit(&Mirror::parameter_,
// "parameter"). The typedef Mirror gives the visit macro one fixed name for whichever class it
// expands in. The pointers to members differ in type, so visit must accept each of them, as a
// generic lambda does; an overloaded operation's name comes up twice. Returning a void call is
// valid, so void operations need no macro of their own.
#define KORPY_MIRROR(Name, Interface, OPERATIONS)                      \
    template <class Tag>                                               \
    struct Name : Interface, boost::noncopyable {                      \
        typedef Interface interface_type;                              \
        OPERATIONS(KORPY_MIRROR_MEMBER)                                \
        OPERATIONS(KORPY_MIRROR_OPERATION)                             \
        /* Calls visit(pointer to member, operation name) for each */  \
        /* member, in member order. */                                 \
        template <class Visit>                                         \
        static void for_each_member(Visit&& visit)                     \
        {                                                              \
            typedef Name Mirror;                                       \
            OPERATIONS(KORPY_MIRROR_VISIT)                             \
        }                                                              \
    };

namespace Remote {

// Expanded inside Remote so that the lists' unqualified names, such as Stack::Shared, are looked
// up there; the helper macros therefore write Proxy::Record in full. A pure virtual method of the
// interface with no list entry would leave its mirror abstract, and creating one would fail to
// compile.
KORPY_MIRROR(KorvelMirror, Korvel, KORPY_KORVEL_OPERATIONS)
KORPY_MIRROR(MeasurementMirror, Measurement, KORPY_MEASUREMENT_OPERATIONS)
KORPY_MIRROR(ConfigurationMirror, Configuration, KORPY_CONFIGURATION_OPERATIONS)
KORPY_MIRROR(StackMirror, Stack, KORPY_STACK_OPERATIONS)

}  // namespace Remote

namespace Proxy {

// The mirror that implements interface I.
template <class I>
struct MirrorOf;
// Json::Null fills the mirror's Tag; another Tag would give a distinct, unrelated class. A new
// interface needs a specialisation here besides its list and its mirror, because MirrorOf has no
// general definition to fall back on.
template <>
struct MirrorOf<Remote::Korvel> {
    typedef Remote::KorvelMirror<Json::Null> type;
};
template <>
struct MirrorOf<Remote::Measurement> {
    typedef Remote::MeasurementMirror<Json::Null> type;
};
template <>
struct MirrorOf<Remote::Configuration> {
    typedef Remote::ConfigurationMirror<Json::Null> type;
};
// The match is on the exact type: const Remote::Stack, or a class derived from Stack, finds no
// definition.
template <>
struct MirrorOf<Remote::Stack> {
    typedef Remote::StackMirror<Json::Null> type;
};

}  // namespace Proxy

#endif
