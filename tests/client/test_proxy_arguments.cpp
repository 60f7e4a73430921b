// Arguments that cannot be sent: objects that no id of this connection
// names, empty callbacks and indices above 2147483647 are refused before a
// request is numbered; a NaN or an infinity fails the write, which sends
// nothing but uses the number. The connection goes on after each.
#include <gtest/gtest.h>

#include <boost/system/system_error.hpp>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZarnIo/Json.h"
#include "_korpy/client/Client.h"
#include "_korpy/client/Remote.h"
#include "_korpy/client/mirrors.h"
#include "tests/client/support/fake_host.h"
#include "tests/client/support/proxies.h"

namespace {

using namespace ZarnTest;

class ProxyArguments : public ::testing::Test {
protected:
    // The text of what call throws, prefixed with its kind.
    static std::string failure(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const std::invalid_argument& e) {
            return std::string("invalid_argument: ") + e.what();
        } catch (const Json::BadCast& e) {
            return std::string("BadCast: ") + e.what();
        } catch (const std::exception& e) {
            return std::string("other: ") + e.what();
        }
        return "no failure";
    }

    // After the refusals: the next request goes out with number id.
    void expect_next_request_numbered(int id)
    {
        EXPECT_EQ(korvel->version(), "Korvel fake host 1.0");
        // The host's log reaches the test a little after its reply: wait for
        // the request in the log rather than count what the log holds so far.
        const Json::Value expected("{\"id\":" + std::to_string(id) + R"(,"method":"Korvel.version","params":[0]})");
        EXPECT_NO_THROW(host.wait_for([&expected](const Json::Object& e) {
            return e.at("event") == Json::Value("message") && e.at("text") == expected;
        }));
    }

    FakeHost host;
    Reports reports;
    std::unique_ptr<Remote::Korvel> korvel = connect_korvel(host, reports);
    Remote::Measurement::Shared m = korvel->active_measurement();
    Remote::Configuration::Shared c = m->active_configuration();
    Remote::Stack::Shared s = m->stack(std::size_t(0));
};

TEST_F(ProxyArguments, ObjectsAndCallbacksWithoutAnIdOnThisConnectionAreRefused)
{
    FakeHost other_host;
    Reports other_reports;
    std::unique_ptr<Remote::Korvel> other = connect_korvel(other_host, other_reports);
    const Remote::Measurement::Shared foreign = other->active_measurement();
    const Remote::Configuration::Shared foreign_configuration = foreign->active_configuration();
    // An object of this process that no host knows.
    const Remote::Measurement::Shared local(new Remote::MeasurementMirror<Json::Null>);
    const Remote::Configuration::Shared local_configuration(new Remote::ConfigurationMirror<Json::Null>);
    const std::string refused = "invalid_argument: Object does not belong to this connection";

    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"empty measurement", [&] { korvel->activate(Remote::Measurement::Shared()); }},
        {"measurement of another connection", [&] { korvel->start(foreign); }},
        {"measurement of this process", [&] { korvel->close(local); }},
        {"empty configuration", [&] { m->activate(Remote::Configuration::Shared()); }},
        {"configuration of another connection", [&] { m->clone(foreign_configuration); }},
        {"configuration of this process", [&] { m->remove(local_configuration); }},
    };
    for (const auto& [what, call] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(failure(call), refused);
    }
    for (auto connect : {&Remote::Korvel::connect_begin, &Remote::Korvel::disconnect_begin,
                         &Remote::Korvel::connect_end, &Remote::Korvel::disconnect_end})
        EXPECT_EQ(failure([&] { (korvel.get()->*connect)(Zarn::Slot<void()>::Shared(), 0); }),
                  "invalid_argument: Empty callback");
    expect_next_request_numbered(3);
    // The other connection was not touched either.
    EXPECT_EQ(other_host.wait_received(2).size(), 2u);
}

TEST_F(ProxyArguments, IndicesAndSizesAbove2147483647AreBadCasts)
{
    const std::size_t too_large[] = {2147483648u, std::size_t(1) << 32, std::numeric_limits<std::size_t>::max()};
    for (std::size_t index : too_large) {
        SCOPED_TRACE(index);
        EXPECT_EQ(failure([&] { m->stack(index); }), "BadCast: bad cast");
        EXPECT_EQ(failure([&] { c->stack(index); }), "BadCast: bad cast");
        EXPECT_EQ(failure([&] { m->create_stack(Remote::type_uint8, {2, index}); }), "BadCast: bad cast");
    }
    expect_next_request_numbered(3);
    // The largest index goes out as it is.
    EXPECT_EQ(failure([&] { m->stack(std::size_t(2147483647)); }), "other: No stack at index 2147483647");
    EXPECT_EQ(without_id(host.wait_received(5).back()), R"("method":"Measurement.stack","params":[1,2147483647])");
}

TEST_F(ProxyArguments, NaNsAndInfinitiesSendNothingButUseTheirNumbers)
{
    const double nan = std::nan(""), infinity = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"double", [&] { s->set_length(0, nan); }},
        {"negative infinity", [&] { s->set_offset(1, -infinity); }},
        {"list of doubles", [&] { s->set_lengths({1.0, infinity}); }},
        {"JSON value", [&] { korvel->set_parameter("x", Json::Value(nan)); }},
        {"inside a JSON object", [&] { m->set_parameters(Json::Object{{"a", Json::List{1, infinity}}}); }},
    };
    for (const auto& [what, call] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(failure(call).rfind("invalid_argument: ", 0), 0u);
    }
    EXPECT_EQ(host.wait_received(3).size(), 3u);
    expect_next_request_numbered(8);
    EXPECT_TRUE(reports.texts().empty());
}

TEST_F(ProxyArguments, TheHostNameIsTextOnly)
{
    EXPECT_EQ(korvel->host(), "127.0.0.1");
    korvel->set_host("elsewhere");
    EXPECT_EQ(korvel->host(), "elsewhere");
    expect_next_request_numbered(3);
}

TEST(ProxyConnection, AHostThatCannotBeReachedMakesNoProxy)
{
    Reports reports;
    Proxy::ClientOptions options;
    options.service = "1";  // nothing listens there
    try {
        delete Remote::create_korvel_proxy("127.0.0.1", reports.callback(), options);
        ADD_FAILURE() << "connected";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("connect: ", 0), 0u) << e.what();
    }
}

}  // namespace
