// A client made as callers make it: the host's own port, by name.
#include <gtest/gtest.h>

#include "ZarnIo/Json.h"
#include "_korpy/client/Client.h"
#include "tests/client/support/fake_host.h"

namespace {

using namespace ZarnTest;

TEST(FixedPort, ConnectsToTheHostsServiceByName)
{
    FakeHost::Options options;
    options.port = 12345;
    FakeHost host(options);
    Reports reports;
    auto client = Proxy::make_client("localhost", reports.callback());
    Json::Object r = request("Korvel.version", {0});
    EXPECT_EQ(client->call<Json::Value>(r), Json::Value("Korvel fake host 1.0"));
    EXPECT_EQ(host.wait_received(1).at(0), R"({"id":0,"method":"Korvel.version","params":[0]})");
}

}  // namespace
