// Result conversions of the call results that need no proxy.
#include "_korpy/client/Results.h"

namespace Proxy {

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

}  // namespace Proxy
