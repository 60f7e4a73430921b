#ifndef KORPY_CLIENT_RESULTS_H
#define KORPY_CLIENT_RESULTS_H

// The conversion of a reply's "result" into a call's result type. Each
// result type has one specialisation; a "result" of the wrong kind throws
// Json::BadCast ("bad cast"). The conversion runs after the reply has been
// taken, so a refusal ends only its own call.

#include "ZarnIo/Json.h"

namespace Proxy {

template <class R>
R convert_result(Json::Value&& result);

// Nothing: null only.
template <>
void convert_result<void>(Json::Value&& result);

// Any value, unchanged.
template <>
Json::Value convert_result<Json::Value>(Json::Value&& result);

}  // namespace Proxy

#endif
