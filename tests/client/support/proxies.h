#ifndef ZARN_TESTS_CLIENT_PROXIES_H
#define ZARN_TESTS_CLIENT_PROXIES_H

// Helpers of the proxy tests: a root proxy on the test host, the object id
// a proxy stands for, results shown as compact JSON text, and requests
// shown without their number.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ZarnIo/Json.h"
#include "_korpy/client/Remote.h"
#include "tests/client/support/fake_host.h"

namespace ZarnTest {

// The proxy of the host itself on host, once the host has accepted it.
std::unique_ptr<Remote::Korvel> connect_korvel(FakeHost& host, Reports& reports,
                                               std::chrono::milliseconds limit = patience);

// The object id that a proxy stands for; throws std::logic_error for
// anything but a proxy.
int id_of(const Remote::Measurement::Shared& proxy);
int id_of(const Remote::Configuration::Shared& proxy);
int id_of(const Remote::Stack::Shared& proxy);

// A result as compact JSON text; a proxy as its class word and object id
// ("Measurement 7").
std::string shown(const Json::Value& value);
std::string shown(const Json::Object& object);
std::string shown(const std::string& text);
std::string shown(int number);
std::string shown(Remote::Type type);
std::string shown(std::size_t count);
std::string shown(double number);
std::string shown(const std::vector<std::string>& texts);
std::string shown(const std::vector<double>& numbers);
std::string shown(const std::vector<std::size_t>& counts);
std::string shown(const Remote::Measurement::Shared& proxy);
std::string shown(const Remote::Configuration::Shared& proxy);
std::string shown(const Remote::Stack::Shared& proxy);

// Runs operation and shows its result ("null" for none); proxies it
// returns are kept in kept, so that they send nothing yet.
template <class F>
std::string run_shown(F&& operation, std::vector<boost::shared_ptr<void>>& kept)
{
    if constexpr (std::is_void_v<decltype(operation())>) {
        operation();
        return "null";
    } else {
        auto result = operation();
        if constexpr (std::is_constructible_v<boost::shared_ptr<void>, decltype(result)>)
            kept.push_back(result);
        return shown(result);
    }
}

// The message text without its "id": "method" and "params" as they went,
// as in "method":"Korvel.version","params":[0].
std::string without_id(const std::string& message);

// The host answers the next requests of every connection with these texts,
// "$ID" standing for the request's number.
void script(FakeHost& host, const std::vector<std::string>& replies);

// {"id":$ID,"result":<result>}
std::string reply_with(const std::string& result);

}  // namespace ZarnTest

#endif
