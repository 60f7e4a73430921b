// A stack of the host read through its proxy: the library's stack built
// from the proxy's description maps the block the host shared and reads
// exactly the samples the host wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ZarnIo/Json.h"
#include "ZarnIo/ZStack.h"
#include "_korpy/client/Remote.h"
#include "tests/client/support/fake_host.h"
#include "tests/client/support/proxies.h"

namespace {

using namespace ZarnTest;

TEST(ProxyStackData, AStackBuiltFromAHostStackReadsTheHostsSamples)
{
    FakeHost host;
    Reports reports;
    std::unique_ptr<Remote::Korvel> korvel = connect_korvel(host, reports);
    Remote::Stack::Shared stack = korvel->active_measurement()->create_stack(Remote::type_uint16, {4, 3});
    stack->set_name("Made remotely");

    const ZStackImp local(*stack);
    EXPECT_EQ(local.get_dt(), 0x4);
    EXPECT_EQ(local.get_sizes(), (std::vector<unsigned>{4, 3}));
    EXPECT_EQ(local.get_name(), "Made remotely");
    EXPECT_TRUE(local.is_shared());

    Json::Object report = host.command({{"cmd", "samples"}, {"stack", id_of(stack)}});
    EXPECT_EQ(*report.at("shared").if_string(), stack->share());
    std::vector<std::uint16_t> written;
    for (const Json::Value& v : report.at("samples").as_list())
        written.push_back(std::uint16_t(*v.if_int()));
    ASSERT_EQ(written.size(), 12u);
    std::vector<std::uint16_t> read(12);
    std::memcpy(read.data(), local.get_data_ptr(), 12 * sizeof(std::uint16_t));
    EXPECT_EQ(read, written);
    EXPECT_TRUE(reports.texts().empty());
}

}  // namespace
