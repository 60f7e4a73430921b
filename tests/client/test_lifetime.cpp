// Releasing the client: inside a callback on its own notifier thread, while
// the reader handles a flood of messages, with callbacks still queued, and
// in a forked child that shares the socket.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A forked child shares the socket but not the threads: what it does with
// its copy of the client (call, notify, release, with a callback running in
// the parent or not) leaves the parent's connection as it was.
TEST(Lifetime, AForkedChildLeavesTheConnectionAlone)
{
    FakeHost host;
    Reports reports;
    boost::shared_ptr<Proxy::Client> client = connect(host, reports);
    Gate running, gate;
    Slot::Shared blocker = make_slot([&] {
        running.open();
        gate.pass();
    });
    for (bool in_callback : {false, true}) {
        SCOPED_TRACE(in_callback ? "forked while a callback runs" : "forked between calls");
        if (in_callback) {
            host.command({{"cmd", "call"}, {"slot", client->register_slot(blocker)}});
            running.pass();
        }
        const std::size_t sent = host.received().size();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Plain exit codes only: the child must not run the test's checks.
            int code = 0;
            try {
                Json::Object r = request("Korvel.version", {0});
                client->call<Json::Value>(r);
                code = 1;  // a call must not reach the parent's connection
            } catch (const std::exception& e) {
                if (std::string(e.what()) != "The connection belongs to the process that made it")
                    code = 2;
            }
            client->notify(request("Measurement.delete", {3}));
            client.reset();
            ::_exit(code);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        if (in_callback)
            gate.open();
        Json::Object r = request("Korvel.version", {0});
        EXPECT_EQ(client->call<Json::Value>(r), Json::Value("Korvel fake host 1.0"));
        // The child sent nothing: the next message is the parent's call.
        const std::vector<std::string> texts = host.wait_received(sent + 1);
        EXPECT_NE(texts.at(sent).find("Korvel.version"), std::string::npos);
        for (const std::string& text : texts)
            EXPECT_EQ(text.find("Measurement.delete"), std::string::npos);
        EXPECT_FALSE(client->reading_stopped());
    }
    EXPECT_TRUE(reports.texts().empty());
}

}  // namespace
