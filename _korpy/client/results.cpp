// The conversions of a reply's "result" into the fourteen result types of a
// call.
#include "_korpy/client/Results.h"

#include <utility>

namespace Proxy {

namespace {

template <class I>
ObjectId<I> object_id(Json::Value& result)
{
    return ObjectId<I>{result.as_int()};
}

}  // namespace

template <>
void convert_result<void>(Json::Value&& result)
{
    if (!result.is_null())
        Json::throw_bad_cast();
}

template <>
Json::Value convert_result<Json::Value>(Json::Value&& result)
{
    return std::move(result);
}

template <>
std::string convert_result<std::string>(Json::Value&& result)
{
    return std::move(result.as_string());
}

template <>
int convert_result<int>(Json::Value&& result)
{
    return result.as_int();
}

template <>
Remote::Type convert_result<Remote::Type>(Json::Value&& result)
{
    return Remote::Type(result.as_int());
}

template <>
std::size_t convert_result<std::size_t>(Json::Value&& result)
{
    // A count follows the rule of the elements of a list of counts; only a
    // number is one (an array of one count is not).
    if (!result.if_int() && !result.if_double())
        Json::throw_bad_cast();
    const std::vector<std::size_t> one = result;
    return one.front();
}

template <>
double convert_result<double>(Json::Value&& result)
{
    return result.as_double();
}

template <>
Json::Object convert_result<Json::Object>(Json::Value&& result)
{
    return std::move(result.as_object());
}

template <>
std::vector<std::string> convert_result<std::vector<std::string>>(Json::Value&& result)
{
    return result;
}

template <>
std::vector<double> convert_result<std::vector<double>>(Json::Value&& result)
{
    return result;
}

template <>
std::vector<std::size_t> convert_result<std::vector<std::size_t>>(Json::Value&& result)
{
    return result;
}

template <>
ObjectId<Remote::Measurement> convert_result<ObjectId<Remote::Measurement>>(Json::Value&& result)
{
    return object_id<Remote::Measurement>(result);
}

template <>
ObjectId<Remote::Configuration> convert_result<ObjectId<Remote::Configuration>>(Json::Value&& result)
{
    return object_id<Remote::Configuration>(result);
}

template <>
ObjectId<Remote::Stack> convert_result<ObjectId<Remote::Stack>>(Json::Value&& result)
{
    return object_id<Remote::Stack>(result);
}

}  // namespace Proxy
