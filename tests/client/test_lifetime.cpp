// Releasing the client: inside a callback on its own notifier thread, while
// the reader handles a flood of messages, and with callbacks still queued.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZarnIo/Json.h"
#include "_korpy/client/Client.h"
#include "tests/client/support/fake_host.h"

namespace {

using namespace ZarnTest;
typedef Zarn::Slot<void()> Slot;

bool closed(FakeHost& host)
{
    try {
        host.wait_for([](const Json::Object& e) { return e.at("event") == Json::Value("closed"); });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

TEST(Lifetime, TheLastReferenceDroppedInsideACallback)
{
    FakeHost host;
    Reports reports;
    boost::shared_ptr<Proxy::Client> holder = connect(host, reports);
    Gate released;
    std::string after;
    Slot::Shared slot = make_slot([&] {
        holder.reset();  // the client goes on this very thread
        after = "still running";
        released.open();
    });
    host.command({{"cmd", "call"}, {"slot", holder->register_slot(slot)}});
    released.pass();
    EXPECT_TRUE(closed(host));
    EXPECT_EQ(after, "still running");
    // The notifier thread ends by itself once the callback has returned.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(reports.texts().empty());
}

TEST(Lifetime, TheLastReferenceDroppedWhileTheReaderIsBusy)
{
    FakeHost host;
    for (int round = 0; round < 10; ++round) {
        Reports reports;
        auto client = connect(host, reports);
        // Calls for an unknown id: the reader queues them, the notifier
        // answers each with "erase" while the client goes.
        host.command({{"cmd", "repeat"}, {"text", R"({"method":"call","params":99})"}, {"count", 3000}});
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * round));
        client.reset();
    }
    Reports reports;
    auto last = connect(host, reports);
    Json::Object r = request("Korvel.version", {0});
    EXPECT_EQ(last->call<Json::Value>(r), Json::Value("Korvel fake host 1.0"));
}

TEST(Lifetime, ReleasingWithCallbacksQueuedDropsThem)
{
    FakeHost host;
    Reports reports;
    auto client = connect(host, reports);
    Gate gate, running;
    std::vector<std::string> journal;
    std::mutex journal_mutex;
    auto note = [&](const std::string& entry) {
        std::lock_guard<std::mutex> lock(journal_mutex);
        journal.push_back(entry);
    };
    Slot::Shared first = make_slot([&] {
        note("first begins");
        running.open();
        gate.pass();
        note("first ends");
    });
    Slot::Shared second = make_slot([&] { note("second"); });
    host.command({{"cmd", "call"}, {"slot", client->register_slot(first)}});
    running.pass();
    host.command({{"cmd", "call"}, {"slot", client->register_slot(second)}});
    host.command({{"cmd", "call"}, {"slot", 777}});
    host.command({{"cmd", "send"}, {"text", R"({"method":"not a call"})"}});
    std::this_thread::sleep_for(200ms);  // all three are queued by now
    Background opener([&] {
        std::this_thread::sleep_for(200ms);
        gate.open();
    });
    client.reset();  // waits for the callback in progress
    opener.join();
    EXPECT_TRUE(closed(host));
    std::lock_guard<std::mutex> lock(journal_mutex);
    EXPECT_EQ(journal, (std::vector<std::string>{"first begins", "first ends"}));
    EXPECT_TRUE(host.received().empty());  // no "erase" for 777
    EXPECT_TRUE(reports.texts().empty());  // nor a report of what was dropped
}

}  // namespace
