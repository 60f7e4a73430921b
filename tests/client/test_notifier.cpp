// The host's callbacks: which notifications run a callback and which are
// reported, slot ids and their registry, "erase" for ids without a live
// callback, the order callbacks run in, callbacks that throw or call, and
// error reports that wait for a lock the calling thread holds.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ZarnIo/Json.h"
#include "_korpy/client/Client.h"
#include "_korpy/client/slot_registry.h"
#include "tests/client/support/fake_host.h"

namespace {

using namespace ZarnTest;
typedef Zarn::Slot<void()> Slot;

// What the callbacks of a test did, in order.
class Journal {
public:
    // Called from callbacks on the notifier thread while the test thread reads, so both sides go
    // through mutex_.
    void add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(entry);
        changed_.notify_all();
    }
    // Returns a copy of what has been noted once n entries exist or the timeout has passed. A
    // timeout is not signalled, so callers compare the size or the content of the result. If n
    // entries are already there it returns at once.
    std::vector<std::string> wait(std::size_t n, std::chrono::milliseconds timeout = patience)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, timeout, [this, n] { return entries_.size() >= n; });
        return entries_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
};

// Replaces each "$ID" by the decimal id, so with id 1 the text "$ID.5" becomes "1.5". The search
// restarts at the front each time and still ends, because digits cannot form a new "$ID".
std::string with_id(std::string text, std::int32_t id)
{
    for (std::size_t at; (at = text.find("$ID")) != std::string::npos;)
        text.replace(at, 3, std::to_string(id));
    return text;
}

class Notifications : public ::testing::Test {
protected:
    // Passes text through the host as it stands, so a test can send malformed forms or several
    // messages in one go.
    void send(const std::string& text) { host.command({{"cmd", "send"}, {"text", text}}); }
    // The id need not be registered: tests also use this for unknown and expired ids.
    void host_calls(std::int32_t slot_id) { host.command({{"cmd", "call"}, {"slot", slot_id}}); }
    Json::Value call(const std::string& method, Json::List params)
    {
        Json::Object r = request(method, std::move(params));
        return client->call<Json::Value>(r);
    }

    FakeHost host;
    Reports reports;
    // Must stay below host and reports: its initializer uses both, and members are initialized in
    // declaration order.
    boost::shared_ptr<Proxy::Client> client = connect(host, reports);
    Journal journal;
};

struct NotificationCase {
    const char* text;    // "$ID": the slot id of a live callback
    const char* report;  // the reported notification; null when it runs
};

// Four entries have a null report and must run the callback; the test ends by checking for exactly
// 4 runs, so a new running form changes that number too. Expected reports are the parsed value
// written out again, not the bytes received: the entry with "params" before "method" comes back
// with "method" first. A whole number written as $ID.0 is accepted as an id, while $ID.5, the
// quoted id and 4294967296.0, which is 2^32 and too large for 32 bits, are refused.
const NotificationCase notification_cases[] = {
    {R"({"method":"call","params":$ID})", nullptr},
    {R"({"params":$ID.0,"method":"call"})", nullptr},
    {" { \"method\" : \"call\" ,\n \"params\" : $ID } ", nullptr},
    {R"({"method":"call","params":$ID,"extra":{}})", nullptr},
    {R"({"method":"call","params":[$ID]})", R"({"method":"call","params":[$ID]})"},
    {R"({"method":"call"})", R"({"method":"call"})"},
    {R"({"params":$ID})", R"({"params":$ID})"},
    {R"({"method":null,"params":$ID})", R"({"method":null,"params":$ID})"},
    {R"({"params":$ID,"method":5})", R"({"method":5,"params":$ID})"},
    {R"({"method":"erase","params":$ID})", R"({"method":"erase","params":$ID})"},
    {R"({"method":"Call","params":$ID})", R"({"method":"Call","params":$ID})"},
    {R"({"method":"call","params":"$ID"})", R"({"method":"call","params":"$ID"})"},
    {R"({"method":"call","params":$ID.5})", R"({"method":"call","params":$ID.5})"},
    {R"({"method":"call","params":null})", R"({"method":"call","params":null})"},
    {R"({"method":"call","params":4294967296.0})", R"({"method":"call","params":4294967296.0})"},
    {"{}", "{}"},
};

// All forms go over one connection, so the two counts grow from case to case. Waiting for the
// outcome of one form before sending the next ties that outcome to its form.
TEST_F(Notifications, EveryFormOfNotification)
{
    Slot::Shared slot = make_slot([this] { journal.add("run"); });
    const std::int32_t id = client->register_slot(slot);
    std::size_t runs = 0;
    std::size_t reported = 0;
    for (const NotificationCase& c : notification_cases) {
        SCOPED_TRACE(c.text);
        send(with_id(c.text, id));
        if (c.report == nullptr) {
            ++runs;
            EXPECT_EQ(journal.wait(runs).size(), runs);
        } else {
            // The count is raised first: the third refused form waits for three reports, and the
            // newest must be its own.
            std::vector<std::string> texts = reports.wait(++reported);
            ASSERT_EQ(texts.size(), reported);
            EXPECT_EQ(texts.back(), "Invalid notification: " + with_id(c.report, id));
        }
    }
    // Nothing is ever answered, and nothing ran for a refused form.
    EXPECT_EQ(journal.wait(runs + 1, 200ms).size(), 4u);
    EXPECT_TRUE(host.received().empty());
}

TEST_F(Notifications, SlotIdsComeFromACounterAndStayWithTheirCallback)
{
    Slot::Shared first = make_slot([] {});
    Slot::Shared second = make_slot([] {});
    // Ids start at 1. Registering the first callback again finds its id instead of taking 3.
    EXPECT_EQ(client->register_slot(first), 1);
    EXPECT_EQ(client->register_slot(second), 2);
    EXPECT_EQ(client->register_slot(first), 1);
    // The client holds callbacks weakly.
    EXPECT_EQ(first.use_count(), 1);
    // An empty pointer names no callback and is refused. A pointer to an empty slot is another
    // matter: it gets an id and fails when it runs.
    EXPECT_THROW(client->register_slot(Slot::Shared()), std::invalid_argument);
}

TEST(SlotRegistry, SkipsZeroAndIdsInUseWhenTheCounterWraps)
{
    Proxy::SlotRegistry registry;
    Slot::Shared one = make_slot([] {});
    EXPECT_EQ(registry.add(one), 1u);
    registry.set_next_id(0xFFFFFFFEu);
    Slot::Shared a = make_slot([] {}), b = make_slot([] {}), c = make_slot([] {});
    EXPECT_EQ(registry.add(a), 0xFFFFFFFEu);
    EXPECT_EQ(registry.add(b), 0xFFFFFFFFu);
    // After 0xFFFFFFFF the counter wraps to 0, which is skipped; 1 still belongs to the live
    // callback one, so c gets 2.
    EXPECT_EQ(registry.add(c), 2u);
    EXPECT_EQ(registry.find(0xFFFFFFFFu), b);
    EXPECT_EQ(registry.find(0), Slot::Shared());
}

TEST(SlotRegistry, ANewCallbackNeverInheritsTheIdOfAVanishedOne)
{
    Proxy::SlotRegistry registry;
    std::vector<std::uint32_t> ids;
    // The slot dies at the end of its round, and the allocator may hand its address to the next
    // one. A registry that matched by address alone would then return the old id, and the strictly
    // rising order checked below would fail.
    for (int i = 0; i < 200; ++i) {
        // Often at the address of the one before.
        Slot::Shared slot = make_slot([] {});
        ids.push_back(registry.add(slot));
        EXPECT_EQ(registry.add(slot), ids.back());
    }
    for (std::size_t i = 1; i < ids.size(); ++i)
        EXPECT_GT(ids[i], ids[i - 1]);
    // Vanished callbacks do not pile up.
    EXPECT_LT(registry.size(), 200u);
    // The first callback has long expired, so its id finds an empty pointer.
    EXPECT_EQ(registry.find(ids.front()), Slot::Shared());
}

TEST_F(Notifications, IdsWithoutALiveCallbackAreErased)
{
    Slot::Shared gone = make_slot([this] { journal.add("gone ran"); });
    const std::int32_t id = client->register_slot(gone);
    // Drops the last reference: the id was given out, but its callback no longer exists.
    gone.reset();
    Slot::Shared live = make_slot([this] { journal.add("live"); });
    const std::int32_t live_id = client->register_slot(live);
    host_calls(id);
    // The repeated call must bring a second "erase": the answer is per call, not per id.
    host_calls(id);
    host_calls(12345);
    // A "call" for 0 is an unknown id like any other: the notifier goes on.
    host_calls(0);
    host_calls(live_id);
    // The live callback is called last and callbacks run in order, so its entry shows that the
    // calls before it were dealt with and that the vanished one did not run.
    EXPECT_EQ(journal.wait(1), std::vector<std::string>{"live"});
    EXPECT_EQ(host.wait_received(4), (std::vector<std::string>{
                                         with_id(R"({"method":"erase","params":$ID})", id),
                                         with_id(R"({"method":"erase","params":$ID})", id),
                                         R"({"method":"erase","params":12345})",
                                         R"({"method":"erase","params":0})",
                                     }));
    EXPECT_TRUE(reports.texts().empty());
}

TEST_F(Notifications, CallbacksRunOneAtATimeInArrivalOrder)
{
    Slot::Shared first = make_slot([this] {
        journal.add("first begins");
        // Leaves time for the second callback to slip in between the two entries if callbacks
        // could overlap.
        std::this_thread::sleep_for(100ms);
        journal.add("first ends");
    });
    Slot::Shared second = make_slot([this] { journal.add("second"); });
    // Two messages back to back in one text, with no separator, which the reader has to split. The
    // operands of + may be evaluated in either order, so either callback may get id 1; the test
    // holds because each id goes into the message of its own callback.
    const std::string text = with_id(R"({"method":"call","params":$ID})", client->register_slot(first)) +
                             with_id(R"({"method":"call","params":$ID})", client->register_slot(second));
    send(text);
    EXPECT_EQ(journal.wait(3), (std::vector<std::string>{"first begins", "first ends", "second"}));
}

TEST_F(Notifications, ACallbackThatThrowsIsReported)
{
    Slot::Shared throws = make_slot([] { throw std::runtime_error("callback failed"); });
    Slot::Shared odd = make_slot([] { throw 42; });
    // A valid pointer to a slot without a function: registering succeeds and the failure comes at
    // the call.
    Slot::Shared empty = boost::make_shared<Slot>();
    Slot::Shared fine = make_slot([this] { journal.add("fine"); });
    host_calls(client->register_slot(throws));
    host_calls(client->register_slot(odd));
    host_calls(client->register_slot(empty));
    host_calls(client->register_slot(fine));
    // The last callback still runs, so the three failures before it did not end the notifier
    // thread.
    EXPECT_EQ(journal.wait(1), std::vector<std::string>{"fine"});
    EXPECT_EQ(reports.wait(3), (std::vector<std::string>{"callback failed", "Unknown exception in callback",
                                                         "call to empty boost::function"}));
}

TEST_F(Notifications, ACallbackMayCallTheHostWhileACallWaits)
{
    // The first request gets no answer until the callback has run; the
    // callback makes a call of its own once that first call has ended.
    host.command({{"cmd", "script"}, {"replies", Json::List{Json::Value()}}});
    Slot::Shared slot = make_slot([this] {
        journal.add("callback");
        try {
            journal.add(call("Korvel.version", {0}).as_string());
        } catch (const std::exception& e) {
            // Journals the text of a failed call, so the comparison at the end shows why it
            // failed.
            journal.add(e.what());
        }
    });
    const std::int32_t id = client->register_slot(slot);
    // The test thread is blocked in its own call, so another thread has to play the host: wait for
    // the request, run the callback, then answer.
    Background host_side([this, id] {
        host.wait_received(1);
        host_calls(id);
        journal.wait(1);
        // Gives the callback time to start its own call while the first is still unanswered. The
        // reply sent next carries id 0, the number of the first request on this connection.
        std::this_thread::sleep_for(100ms);
        send(R"({"id":0,"result":"own"})");
    });
    EXPECT_EQ(call("Korvel.parameter", {0, "User"}), Json::Value("own"));
    host_side.join();
    EXPECT_EQ(journal.wait(2), (std::vector<std::string>{"callback", "Korvel fake host 1.0"}));
}

// If the reply had to wait for the report, the report would wait for the lock, the lock for the
// call and the call for the reply, and the test would hang.
TEST_F(Notifications, AReportWaitingForTheCallersLockDoesNotHoldTheReplyBack)
{
    // The error callback takes a lock that the calling thread holds for the
    // whole call, as the interpreter lock of a script is held.
    std::mutex interpreter;
    std::vector<std::string> printed;
    // Declared after the mutex and the list its callback uses, so it is destroyed before them.
    auto locking = Proxy::make_client(
        "127.0.0.1",
        [&](const std::string& text) {
            std::lock_guard<std::mutex> lock(interpreter);
            printed.push_back(text);
        },
        host.client_options());
    // The fixture's client is connection 1; the script below addresses connection 2, which must
    // exist by then.
    host.wait_connections(2);
    // One reply text holds the bad notification first and the answer second, so the reader meets
    // the reason for a report before the result.
    host.command({{"conn", 2},
                  {"cmd", "script"},
                  {"replies", Json::List{R"({"method":"bad"}{"id":$ID,"result":"ok"})"}}});
    {
        std::lock_guard<std::mutex> lock(interpreter);
        Json::Object r = request("Korvel.version", {0});
        EXPECT_EQ(locking->call<Json::Value>(r), Json::Value("ok"));
        // Still empty whatever the timing: the error callback cannot append while this thread
        // holds the lock.
        EXPECT_TRUE(printed.empty());
    }
    // The report comes once the lock is free.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Polls with the lock released during the sleep; holding it there would keep out the very
    // callback being waited for.
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> lock(interpreter);
            if (!printed.empty())
                break;
        }
        std::this_thread::sleep_for(10ms);
    }
    // Locked again because the notifier thread writes the list. As the last local it is released
    // before the client is destroyed. If the deadline passed without a report, the comparison
    // fails on an empty list.
    std::lock_guard<std::mutex> lock(interpreter);
    EXPECT_EQ(printed, std::vector<std::string>{R"(Invalid notification: {"method":"bad"})"});
}

}  // namespace
