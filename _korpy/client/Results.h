#ifndef KORPY_CLIENT_RESULTS_H
#define KORPY_CLIENT_RESULTS_H

// The conversion of a reply's "result" into a call's result type. Each
// result type has one specialisation; a "result" of the wrong kind throws
// Json::BadCast ("bad cast"). The conversion runs after the reply has been
// taken, so a refusal ends only its own call.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ZarnIo/Json.h"
#include "ZarnIo/RemoteStack.h"

namespace Remote {
struct Measurement;
struct Configuration;
}  // namespace Remote

namespace Proxy {

// A host object named in a result by its object id; the proxy of interface
// I is made from it.
template <class I>
struct ObjectId {
    std::int32_t id;
};

template <class R>
R convert_result(Json::Value&& result);

// Nothing: null only.
template <>
void convert_result<void>(Json::Value&& result);

// Any value, unchanged.
template <>
Json::Value convert_result<Json::Value>(Json::Value&& result);

// A string; null gives the empty string.
template <>
std::string convert_result<std::string>(Json::Value&& result);

// An integer, or a double with a whole value that fits 32 bits.
template <>
int convert_result<int>(Json::Value&& result);

// As int; the code is not checked against the enumerators.
template <>
Remote::Type convert_result<Remote::Type>(Json::Value&& result);

// An integer of at least 0, or a whole double from 0 to 4294967295.
template <>
std::size_t convert_result<std::size_t>(Json::Value&& result);

// A double, or an integer as its double.
template <>
double convert_result<double>(Json::Value&& result);

// An object; null gives an empty object.
template <>
Json::Object convert_result<Json::Object>(Json::Value&& result);

// The lists: one element per array element; null gives an empty list, any
// other single value a list of one. Elements convert as std::string (null
// giving the empty string), double and std::size_t above.
template <>
std::vector<std::string> convert_result<std::vector<std::string>>(Json::Value&& result);
template <>
std::vector<double> convert_result<std::vector<double>>(Json::Value&& result);
template <>
std::vector<std::size_t> convert_result<std::vector<std::size_t>>(Json::Value&& result);

// An object id: as int.
template <>
ObjectId<Remote::Measurement> convert_result<ObjectId<Remote::Measurement>>(Json::Value&& result);
template <>
ObjectId<Remote::Configuration> convert_result<ObjectId<Remote::Configuration>>(Json::Value&& result);
template <>
ObjectId<Remote::Stack> convert_result<ObjectId<Remote::Stack>>(Json::Value&& result);

}  // namespace Proxy

#endif
