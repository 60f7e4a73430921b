// When reading stops: the host closes the connection, sends text that is no
// JSON object, an object over the size bound, more notifications than may
// wait, or stops taking what the client writes. Each time the connection is
// shut down, the error callback is told once, and later calls and
// notifications fail at once.
#include <gtest/gtest.h>

#include <boost/system/system_error.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonReader.h"
#include "_korpy/client/Client.h"
#include "_korpy/client/inbox.h"
#include "_korpy/client/notification_queue.h"
#include "tests/client/support/fake_host.h"

namespace {

using namespace ZarnTest;
typedef Zarn::Slot<void()> Slot;

std::string failure_of_call(Proxy::Client& client, Json::Object r)
{
    try {
        client.call<Json::Value>(r);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

class ReadingStops : public ::testing::Test {
protected:
    void expect_stopped(const std::string& report)
    {
        EXPECT_EQ(reports.wait(1, 60s), std::vector<std::string>{report});
        EXPECT_TRUE(client->reading_stopped());
        // At once: no wait for a reply or for the socket to take bytes.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(failure_of_call(*client, request("Korvel.version", {0})), "write: Broken pipe");
        EXPECT_LT(std::chrono::steady_clock::now() - started, limit());
        client->notify(request("Measurement.delete", {3}));
        EXPECT_EQ(reports.wait(2), (std::vector<std::string>{report, "write: Broken pipe"}));
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(reports.texts().size(), 2u);  // told once
    }
    bool host_sees_close()
    {
        try {
            host.wait_for([](const Json::Object& e) { return e.at("event") == Json::Value("closed"); }, 60s);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    void SetUp() override { client = connect(host, reports, limit()); }
    // Short, for the tests that wait it out, and still long beside the
    // moments a busy machine takes to pass a message on.
    virtual std::chrono::milliseconds limit() const { return 5s; }

    FakeHost host;
    Reports reports;
    boost::shared_ptr<Proxy::Client> client;
};

// Large objects take a while to parse under the sanitizers: no time-outs.
class ReadingStopsPatiently : public ReadingStops {
protected:
    std::chrono::milliseconds limit() const override { return 120s; }
};

TEST_F(ReadingStops, WhenTheHostClosesTheConnection)
{
    Json::Object r = request("Korvel.version", {0});
    EXPECT_EQ(client->call<Json::Value>(r), Json::Value("Korvel fake host 1.0"));
    host.command({{"cmd", "drop"}});
    expect_stopped("End of file");
}

std::string reader_failure(const std::string& text);

// A call waiting for its reply ends as soon as reading stops, with the
// reason, long before its limit: no reply can come any more.
TEST_F(ReadingStopsPatiently, ACallWaitingEndsWithTheReason)
{
    const struct {
        const char* name;
        Json::Object stop;
        std::string reason;
    } cases[] = {
        {"the host closes", {{"cmd", "drop"}}, "End of file"},
        {"the host sends garbage", {{"cmd", "send"}, {"text", "x"}}, reader_failure("x")},
    };
    std::size_t connections = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reports own_reports;
        auto own = Proxy::make_client("127.0.0.1", own_reports.callback(), host.client_options(limit()));
        host.wait_connections(++connections);
        // The host takes the request and never answers it.
        host.command({{"conn", int(connections)}, {"cmd", "silence"}, {"on", true}});
        Json::Object stop = c.stop;
        stop["conn"] = int(connections);
        const std::size_t before = host.received().size();
        Background stopper([&] {
            host.wait_received(before + 1);
            host.command(stop);
        });
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(failure_of_call(*own, request("Korvel.version", {0})), c.reason);
        EXPECT_LT(std::chrono::steady_clock::now() - started, limit() / 2);
        stopper.join();
        EXPECT_EQ(own_reports.wait(1), std::vector<std::string>{c.reason});
        // And later calls fail at once, as after any stop.
        EXPECT_EQ(failure_of_call(*own, request("Korvel.version", {0})), "write: Broken pipe");
    }
}

// Text that is no JSON object: reading stops with the reader's own text.
const char* const syntax_cases[] = {
    "x",
    "[1]",
    R"({"id":0,"result":1}})",
    R"({"a":})",
    R"({"a":tru})",
    R"({"a":"\q"})",
    R"({"a" 1})",
};

std::string reader_failure(const std::string& text)
{
    Json::Reader reader;
    const char* begin = text.data();
    const char* end = begin + text.size();
    try {
        while (begin != end) {
            if (reader.read(begin, end))
                reader.clear();
        }
    } catch (const Json::Reader::Unexpected& e) {
        return e.what();
    }
    return "accepted";
}

TEST(ReadingStopsAt, TextThatIsNoObject)
{
    FakeHost host;
    std::vector<std::string> texts(std::begin(syntax_cases), std::end(syntax_cases));
    // Nesting one level deeper than the reader takes.
    texts.push_back("{\"a\":" + std::string(Json::Reader::max_depth, '['));
    std::size_t connections = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        const std::string expected = reader_failure(text);
        ASSERT_NE(expected, "accepted");
        Reports reports;
        auto client = Proxy::make_client("127.0.0.1", reports.callback(), host.client_options(2s));
        host.wait_connections(++connections);
        host.command({{"conn", int(connections)}, {"cmd", "send"}, {"text", text}});
        EXPECT_EQ(reports.wait(1), std::vector<std::string>{expected});
        EXPECT_TRUE(client->reading_stopped());
        // The connection is shut down: the host sees it end.
        std::size_t closed = 0;
        host.wait_for([&closed, connections](const Json::Object& e) {
            return e.at("event") == Json::Value("closed") && ++closed >= connections;
        });
    }
}

TEST_F(ReadingStopsPatiently, AtAnObjectLongerThanTheBound)
{
    // An object of exactly the bound is taken: reading goes on after it.
    host.command({{"cmd", "big"}, {"size", double(Proxy::max_message_bytes)}, {"id", 99}});
    Json::Object r = request("Korvel.version", {0});
    EXPECT_EQ(client->call<Json::Value>(r), Json::Value("Korvel fake host 1.0"));
    EXPECT_FALSE(client->reading_stopped());
    // One byte more is not.
    host.command({{"cmd", "big"}, {"size", double(Proxy::max_message_bytes + 1)}});
    expect_stopped("Invalid message: longer than 67108864 bytes");
    EXPECT_TRUE(host_sees_close());
}

TEST_F(ReadingStopsPatiently, WhenTooManyNotificationsWait)
{
    Gate running, gate;
    int runs = 0;
    Slot::Shared blocker = make_slot([&] {
        running.open();
        gate.pass();
    });
    Slot::Shared counter = make_slot([&runs] { ++runs; });
    host.command({{"cmd", "call"}, {"slot", client->register_slot(blocker)}});
    running.pass();
    // The notifier is busy: one "call" more than the queue holds.
    const std::string one_call = R"({"method":"call","params":)" + std::to_string(client->register_slot(counter)) + "}";
    host.command({{"cmd", "repeat"}, {"text", one_call}, {"count", double(Proxy::max_pending_notifications + 1)}});
    EXPECT_TRUE(host_sees_close());
    gate.open();
    expect_stopped("Too many pending notifications");
    // Everything queued before the refusal still ran.
    EXPECT_EQ(runs, int(Proxy::max_pending_notifications));
}

TEST_F(ReadingStopsPatiently, WhenTooMuchReportTextWaits)
{
    Gate running, gate;
    Slot::Shared blocker = make_slot([&] {
        running.open();
        gate.pass();
    });
    host.command({{"cmd", "call"}, {"slot", client->register_slot(blocker)}});
    running.pass();
    // Two invalid notifications of 40 MiB each: the second does not fit.
    host.command({{"cmd", "big"}, {"size", double(40 << 20)}});
    host.command({{"cmd", "big"}, {"size", double(40 << 20)}});
    EXPECT_TRUE(host_sees_close());
    gate.open();
    std::vector<std::string> texts = reports.wait(2, 60s);
    // (Compared by size and start: a failure must not print 40 MiB.)
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].size(), std::string("Invalid notification: ").size() + (40 << 20));
    EXPECT_EQ(texts[0].rfind(R"(Invalid notification: {"pad":"aaa)", 0), 0u);
    EXPECT_EQ(texts[1].substr(0, 40), "Too many pending notifications");
}

TEST_F(ReadingStops, WhenTheHostTakesNoBytesWithinTheLimit)
{
    host.command({{"cmd", "reading"}, {"on", false}});
    // More than any socket buffer holds.
    Json::Object r = request("Korvel.set_parameter", {0, "Big", std::string(64 << 20, 'b')});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(failure_of_call(*client, r), "write: Connection timed out");
    EXPECT_GE(std::chrono::steady_clock::now() - started, limit());
    // Beyond the limit only the time to write the request out (64 MiB),
    // which a busy machine stretches to a minute.
    EXPECT_LT(std::chrono::steady_clock::now() - started, limit() + 2 * patience);
    expect_stopped("write: Connection timed out");
}

TEST(ReadingStopsAt, TheBoundsWithoutASocket)
{
    // The queue's two bounds, exactly.
    Proxy::NotificationQueue queue;
    for (std::size_t i = 0; i < Proxy::max_pending_notifications; ++i)
        ASSERT_TRUE(queue.push_slot(1));
    EXPECT_FALSE(queue.push_slot(1));
    EXPECT_FALSE(queue.push_error("x"));
    queue.push_report("the reason");  // the last word always fits
    EXPECT_EQ(queue.size(), Proxy::max_pending_notifications + 1);

    Proxy::NotificationQueue texts;
    EXPECT_TRUE(texts.push_error(std::string(Proxy::max_pending_text - 1, 'a')));
    EXPECT_TRUE(texts.push_error("b"));
    EXPECT_FALSE(texts.push_error("c"));
    Proxy::Notice notice;
    EXPECT_TRUE(texts.try_pop(notice));
    EXPECT_TRUE(texts.push_error("c"));
    texts.stop();
    EXPECT_FALSE(texts.try_pop(notice));
}

}  // namespace
