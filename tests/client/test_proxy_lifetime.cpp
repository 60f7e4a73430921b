// Proxies and their connection: each released proxy of a host object tells
// the host once, the root and object 0 tell nothing, the connection lasts
// as long as any proxy made from its root, a notice that cannot be written
// goes to the error callback, and a proxy may go on the notifier thread.
// Callbacks: one slot id per callback, registered before its request.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZarnIo/Json.h"
#include "_korpy/client/Remote.h"
#include "tests/client/support/fake_host.h"
#include "tests/client/support/proxies.h"

namespace {

using namespace ZarnTest;
typedef Zarn::Slot<void()> Slot;

// Counts its runs; a test waits for the count it expects.
class Counter {
public:
    Slot::Shared slot(std::function<void()> also = {})
    {
        return boost::make_shared<Slot>([this, also] {
            if (also)
                also();
            std::lock_guard<std::mutex> lock(mutex_);
            ++runs_;
            changed_.notify_all();
        });
    }
    bool wait(int runs)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return runs_ >= runs; });
    }
    int runs()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return runs_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int runs_ = 0;
};

void wait_closed(FakeHost& host)
{
    host.wait_for([](const Json::Object& e) { return e.at("event") == Json::Value("closed"); });
}

bool is_closed(FakeHost& host)
{
    for (const Json::Object& e : host.events())
        if (e.at("event") == Json::Value("closed"))
            return true;
    return false;
}

// The messages from the first on, requests without their number.
std::vector<std::string> sent(FakeHost& host, std::size_t n, std::size_t first = 0)
{
    const std::vector<std::string> all = host.wait_received(n);
    std::vector<std::string> texts;
    for (std::size_t i = first; i < all.size(); ++i)
        texts.push_back(all[i].rfind("{\"id\":", 0) == 0 ? without_id(all[i]) : all[i]);
    return texts;
}

// A test host and the proxy of the host itself.
class Connected : public ::testing::Test {
protected:
    FakeHost host;
    Reports reports;
    std::unique_ptr<Remote::Korvel> korvel = connect_korvel(host, reports);
};
typedef Connected ProxyLifetime;
typedef Connected ProxyCallbacks;

TEST_F(ProxyLifetime, EachReleasedProxyOfAHostObjectTellsTheHostOnce)
{
    script(host, {reply_with("7"), reply_with("0")});
    Remote::Measurement::Shared seven = korvel->measurement("x");
    Remote::Measurement::Shared zero = korvel->active_measurement();
    seven.reset();
    zero.reset();
    Remote::Measurement::Shared a = korvel->measurement("Measurement 1");
    Remote::Measurement::Shared b = korvel->measurement("Measurement 1");
    EXPECT_NE(a, b);
    a.reset();
    b.reset();
    EXPECT_EQ(korvel->version(), "Korvel fake host 1.0");
    korvel.reset();
    wait_closed(host);
    EXPECT_EQ(sent(host, 8), (std::vector<std::string>{
                                 R"("method":"Korvel.measurement","params":[0,"x"])",
                                 R"("method":"Korvel.active_measurement","params":[0])",
                                 R"({"method":"Measurement.delete","params":[7]})",
                                 R"("method":"Korvel.measurement","params":[0,"Measurement 1"])",
                                 R"("method":"Korvel.measurement","params":[0,"Measurement 1"])",
                                 R"({"method":"Measurement.delete","params":[1]})",
                                 R"({"method":"Measurement.delete","params":[1]})",
                                 R"("method":"Korvel.version","params":[0])",
                             }));
    EXPECT_TRUE(reports.texts().empty());
}

TEST_F(ProxyLifetime, AStackProxyKeepsTheConnectionAfterTheRoot)
{
    Remote::Stack::Shared stack = korvel->active_stack();
    korvel.reset();
    EXPECT_EQ(stack->name(), "Channel 1");
    EXPECT_FALSE(is_closed(host));
    stack.reset();
    wait_closed(host);
    EXPECT_EQ(sent(host, 3), (std::vector<std::string>{
                                 R"("method":"Korvel.active_stack","params":[0])",
                                 R"("method":"Stack.name","params":[2])",
                                 R"({"method":"Stack.delete","params":[2]})",
                             }));
}

TEST_F(ProxyLifetime, ANoticeThatCannotBeWrittenGoesToTheErrorCallback)
{
    Remote::Measurement::Shared m = korvel->active_measurement();
    host.command({{"cmd", "drop"}});
    reports.wait(1);
    m.reset();  // throws nothing
    const std::vector<std::string> texts = reports.wait(2);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "write: Broken pipe");
}

TEST_F(ProxyLifetime, TheLastProxiesReleasedInsideACallback)
{
    Remote::Measurement::Shared m = korvel->active_measurement();
    Counter counter;
    Slot::Shared slot = counter.slot([&] {
        // On the notifier thread: the measurement's notice goes from here,
        // then the connection ends with its root.
        m.reset();
        korvel.reset();
    });
    korvel->connect_end(slot, 0);
    host.command({{"cmd", "fire"}, {"event", "end"}});
    ASSERT_TRUE(counter.wait(1));
    wait_closed(host);
    EXPECT_EQ(sent(host, 3, 1), (std::vector<std::string>{
                                    R"("method":"Korvel.connect_end","params":[0,1,0])",
                                    R"({"method":"Measurement.delete","params":[1]})",
                                }));
    EXPECT_TRUE(reports.texts().empty());
}

TEST_F(ProxyCallbacks, OneSlotIdPerCallbackRegisteredBeforeItsRequestIsWritten)
{
    Counter first, second;
    Slot::Shared a = first.slot(), b = second.slot();
    // The host calls the callback before it answers the request that
    // carries it.
    script(host, {R"({"method":"call","params":1})" + reply_with("null")});
    korvel->connect_end(a, 0);
    ASSERT_TRUE(first.wait(1));
    // Connected again, now in the host's own table, which the host fires.
    korvel->connect_end(a, 0);
    host.command({{"cmd", "fire"}, {"event", "end"}});
    ASSERT_TRUE(first.wait(2));
    korvel->disconnect_end(a, 0);
    korvel->connect_begin(b, 5);
    korvel->disconnect_begin(a, 5);
    EXPECT_EQ(sent(host, 5), (std::vector<std::string>{
                                 R"("method":"Korvel.connect_end","params":[0,1,0])",
                                 R"("method":"Korvel.connect_end","params":[0,1,0])",
                                 R"("method":"Korvel.disconnect_end","params":[0,1,0])",
                                 R"("method":"Korvel.connect_begin","params":[0,2,5])",
                                 R"("method":"Korvel.disconnect_begin","params":[0,1,5])",
                             }));
    EXPECT_EQ(second.runs(), 0);
}

TEST_F(ProxyCallbacks, StartingAMeasurementRunsItsBeginAndEndCallbacksInTurn)
{
    std::mutex mutex;
    std::vector<std::string> order;
    Counter ended;
    Slot::Shared begin = boost::make_shared<Slot>([&] {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back("begin");
    });
    Slot::Shared end = ended.slot([&] {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back("end");
    });
    korvel->connect_begin(begin, 0);
    korvel->connect_end(end, 0);
    korvel->start(korvel->active_measurement());
    ASSERT_TRUE(ended.wait(1));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(order, (std::vector<std::string>{"begin", "end"}));
}

}  // namespace
