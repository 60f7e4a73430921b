// Calls against the test host: the exact request bytes and their numbering,
// every form of reply, replies that arrive split, merged, late or for
// another call, and calls from two threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <functional>
#include <thread>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonWriter.h"
#include "ZarnIo/ZarnSharedMemory.h"
#include "_korpy/client/Client.h"
#include "tests/client/support/fake_host.h"

namespace {

using namespace ZarnTest;

// Checks a client's calls by the exact text on both sides of the wire. The fixture connects one
// client to a FakeHost for each test; script sets the host's next answer, and call sends a request
// and waits for its result. Where a test needs a reply at a chosen moment, it scripts a null
// answer, which leaves the request unanswered, and sends the text itself, from a second thread
// where call blocks the first. The fixture's client is new in each test, so literal ids rely on
// its first request being number 0.
class Calls : public ::testing::Test {
protected:
    // limit() is virtual and SetUp runs after construction, so the shorter limit of a derived
    // fixture is the one used here.
    void SetUp() override { client = connect(host, reports, limit()); }
    virtual std::chrono::milliseconds limit() const { return patience; }
    Json::Value call(const std::string& method, Json::List params)
    {
        Json::Object r = request(method, std::move(params));
        return client->call<Json::Value>(r);
    }
    void script(const std::string& reply)
    {
        host.command({{"cmd", "script"}, {"replies", Json::List{reply}}});
    }
    void send(const std::string& text) { host.command({{"cmd", "send"}, {"text", text}}); }

    // Members are destroyed in reverse order: the client goes first, while the reports and the
    // host it was connected with still exist.
    FakeHost host;
    Reports reports;
    boost::shared_ptr<Proxy::Client> client;
};

// For the tests that wait a limit out: short, and still long beside the
// moments a busy machine takes to pass a message on.
class CallsAtTheLimit : public Calls {
protected:
    std::chrono::milliseconds limit() const override { return 5s; }
};

TEST_F(Calls, RequestsAreNumberedFromZeroAndWrittenCompact)
{
    EXPECT_EQ(call("Korvel.version", {0}), Json::Value("Korvel fake host 1.0"));
    Json::Object erase;
    erase["method"] = "erase";
    erase["params"] = 5;
    // Notifications carry no id and take no number: the calls before and after these two are 0 and
    // 1.
    client->notify(erase);
    Json::Object deleted = request("Measurement.delete", {7});
    client->notify(deleted);
    Json::Object second = request("Measurement.name", {1});
    EXPECT_EQ(client->call<Json::Value>(second), Json::Value("Measurement 1"));
    // The caller's object keeps its number.
    EXPECT_EQ(second.at("id"), Json::Value(1));
    EXPECT_EQ(host.wait_received(4), (std::vector<std::string>{
                                         R"({"id":0,"method":"Korvel.version","params":[0]})",
                                         R"({"method":"erase","params":5})",
                                         R"({"method":"Measurement.delete","params":[7]})",
                                         R"({"id":1,"method":"Measurement.name","params":[1]})",
                                     }));
    EXPECT_TRUE(reports.texts().empty());
}

TEST_F(Calls, ArgumentsGoOutAsTheWriterWritesThem)
{
    Json::Object parameters;
    parameters["b\"q"] = 2.0;
    // Set after b"q but expected before it: an object's keys are written in sorted order. The
    // default Json::Value goes out as null, and 2.0 keeps its decimal.
    parameters["a"] = Json::List{1, "x\\y", Json::Value(), true};
    call("Korvel.set_parameters", {0, parameters});
    EXPECT_EQ(host.wait_received(1).at(0),
              R"({"id":0,"method":"Korvel.set_parameters","params":[0,{"a":[1,"x\\y",null,true],"b\"q":2.0}]})");
}

// What a reply gives its call, by the reply's text ($ID: the request number).
struct ReplyCase {
    const char* reply;
    const char* result;  // the compact text of the result; null when the call fails
    const char* error;   // the failure's text, "$ID" standing for the number
};

// A non-empty error string fails the call even beside a result; an empty or non-string error is
// passed over when there is a result. With neither, or with an id that is not an integer, the call
// fails with the whole reply in its text, keys in sorted order: {"id":12,"error":""} is reported
// as {"error":"","id":12}.
const ReplyCase reply_cases[] = {
    {R"({"id":$ID,"result":"x"})", R"("x")", nullptr},
    {R"({"id":$ID,"result":null})", "null", nullptr},
    {R"({"id":$ID,"result":{"a":[1,2.5]}})", R"({"a":[1,2.5]})", nullptr},
    {R"({"result":7,"id":$ID,"extra":[1]})", "7", nullptr},
    {" \t\r\n\v\f{ \"id\" : $ID , \"result\" : 8 }\n", "8", nullptr},
    {R"({"id":$ID,"error":"Host says no","result":1})", nullptr, "Host says no"},
    {R"({"id":$ID,"error":"Only error"})", nullptr, "Only error"},
    {R"({"id":$ID,"error":"","result":2})", "2", nullptr},
    {R"({"id":$ID,"error":5,"result":3})", "3", nullptr},
    {R"({"id":$ID,"error":null,"result":4})", "4", nullptr},
    {R"({"id":$ID,"method":"call","params":1,"result":9})", "9", nullptr},
    {R"({"id":$ID})", nullptr, R"(Invalid reply: {"id":$ID})"},
    {R"({"id":$ID,"error":""})", nullptr, R"(Invalid reply: {"error":"","id":$ID})"},
    {R"({"id":$ID,"error":[]})", nullptr, R"(Invalid reply: {"error":[],"id":$ID})"},
    {R"({"id":$ID.0,"result":1})", nullptr, R"(Invalid reply: {"id":$ID.0,"result":1})"},
    {R"({"id":"$ID","result":1})", nullptr, R"(Invalid reply: {"id":"$ID","result":1})"},
    {R"({"id":null,"result":1})", nullptr, R"(Invalid reply: {"id":null,"result":1})"},
};

std::string with_id(std::string text, int id)
{
    // The digits put in never contain $ID, so the loop ends. With 14, $ID.0 becomes 14.0.
    for (std::size_t at; (at = text.find("$ID")) != std::string::npos;)
        text.replace(at, 3, std::to_string(id));
    return text;
}

TEST_F(Calls, EveryFormOfReply)
{
    // Follows the client's own counter, which moves on for failed calls too; hence the increment
    // after both branches.
    int id = 0;
    for (const ReplyCase& c : reply_cases) {
        SCOPED_TRACE(c.reply);
        script(c.reply);
        Json::Object r = request("Korvel.version", {0});
        if (c.result != nullptr) {
            Json::Value result = client->call<Json::Value>(r);
            std::ostringstream os;
            os << result;
            EXPECT_EQ(os.str(), c.result);
        } else {
            try {
                client->call<Json::Value>(r);
                ADD_FAILURE() << "the call succeeded";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(e.what(), with_id(c.error, id));
            }
        }
        ++id;
    }
    EXPECT_TRUE(reports.texts().empty());
}

TEST_F(Calls, VoidResultsTakeNullOnly)
{
    script(R"({"id":$ID,"result":null})");
    Json::Object r = request("Korvel.stop", {0, 1});
    EXPECT_NO_THROW(client->call<void>(r));
    // Values that might pass for empty are refused as well: a void call throws Json::BadCast for
    // each of these.
    for (const char* result : {"0", "false", R"("")", "[]", "{}"}) {
        SCOPED_TRACE(result);
        script(std::string(R"({"id":$ID,"result":)") + result + "}");
        Json::Object again = request("Korvel.stop", {0, 1});
        EXPECT_THROW(client->call<void>(again), Json::BadCast);
    }
    // A refused result ends only its own call.
    EXPECT_EQ(call("Korvel.version", {0}), Json::Value("Korvel fake host 1.0"));
}

// The two calls are numbers 0 and 1, so ids 99 and 98 match neither.
TEST_F(Calls, RepliesForOtherCallsAreLeftAlone)
{
    // A stale reply before this call's own, in one read.
    script(R"({"id":99,"result":"stale"}{"id":$ID,"result":"own"})");
    EXPECT_EQ(call("Korvel.version", {0}), Json::Value("own"));
    // The same with the own reply first: the one the call waits for stays.
    script(R"({"id":$ID,"result":"own too"}{"id":98,"result":"stale"})");
    EXPECT_EQ(call("Korvel.version", {0}), Json::Value("own too"));
}

TEST_F(Calls, RepliesSplitAtAnyPointAndMergedWithNotifications)
{
    // The host's reply comes in pieces, a notification in between.
    host.command({{"cmd", "script"}, {"replies", Json::List{Json::Value()}}});
    // The call below blocks this thread, so the pieces come from another, and not before the
    // request has arrived. Joined, they read {"id":0,"result":[1,2]}{"method":"x"} and two spaces:
    // the last piece ends the reply and holds the whole notification.
    Background later([this] {
        host.wait_received(1);
        host.command({{"cmd", "send"},
                      {"pieces", Json::List{"{\"i", "d\":", "0,\"res", "ult\":[1,", "2]}{\"method\":\"x\"}  "}},
                      {"pause", 0.02}});
    });
    EXPECT_EQ(call("Korvel.version", {0}), Json::Value(Json::List{1, 2}));
    later.join();
    EXPECT_EQ(reports.wait(1), std::vector<std::string>{R"(Invalid notification: {"method":"x"})"});
    EXPECT_EQ(call("Korvel.version", {0}), Json::Value("Korvel fake host 1.0"));
}

TEST_F(CallsAtTheLimit, ALateReplyDoesNotDisturbTheNextCall)
{
    host.command({{"cmd", "script"}, {"replies", Json::List{Json::Value()}}});
    auto started = std::chrono::steady_clock::now();
    try {
        call("Korvel.version", {0});
        ADD_FAILURE() << "no time-out";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Timed out waiting for reply");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, limit());
    // Answers the call that has given up; the next call is number 1 and passes over it.
    send(R"({"id":0,"result":"late"})");
    EXPECT_EQ(call("Korvel.version", {0}), Json::Value("Korvel fake host 1.0"));
    // An answer without "id" is a notification: the call waits on.
    script(R"({"result":"no id"})");
    // This wait runs its full limit too, so the test takes at least 10 s.
    EXPECT_THROW(call("Korvel.version", {0}), std::runtime_error);
    EXPECT_EQ(reports.wait(1), std::vector<std::string>{R"(Invalid notification: {"result":"no id"})"});
}

TEST_F(CallsAtTheLimit, TheLimitStartsAgainWithEachReply)
{
    // Replies for other calls every 0.5 s keep a 5 s wait alive for 6 s.
    host.command({{"cmd", "script"}, {"replies", Json::List{Json::Value()}}});
    Json::List pieces;
    // Each gap is far below the 5 s limit, but the twelve together exceed it, so a limit counted
    // from the request alone would end the call before its answer.
    for (int i = 0; i < 12; ++i)
        pieces.push_back(R"({"id":77,"result":0})");
    pieces.push_back(R"({"id":0,"result":"at last"})");
    Background later([this, &pieces] {
        host.wait_received(1);
        host.command({{"cmd", "send"}, {"pieces", pieces}, {"pause", 0.5}});
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(call("Korvel.version", {0}), Json::Value("at last"));
    EXPECT_GE(std::chrono::steady_clock::now() - started, limit());
    later.join();
}

TEST_F(Calls, TheCounterWrapsToZero)
{
    Reports own;
    Proxy::ClientOptions options = host.client_options(limit());
    // 2147483647 is the largest number a signed 32-bit id can hold; the one after it must be 0,
    // not a negative number.
    options.first_request = std::numeric_limits<std::int32_t>::max();
    auto wrapping = Proxy::make_client("127.0.0.1", own.callback(), options);
    // The fixture's own client is the first connection, this one the second.
    host.wait_connections(2);
    for (int i = 0; i < 2; ++i) {
        Json::Object r = request("Korvel.version", {0});
        wrapping->call<Json::Value>(r);
    }
    EXPECT_EQ(host.wait_received(2), (std::vector<std::string>{
                                         R"({"id":2147483647,"method":"Korvel.version","params":[0]})",
                                         R"({"id":0,"method":"Korvel.version","params":[0]})",
                                     }));
}

TEST_F(Calls, ARequestWithoutATextSendsNothingAndUsesItsNumber)
{
    // NaN has no JSON form, so the request fails before anything is sent. Its number 0 is spent
    // all the same: the first request the host sees is number 1.
    Json::Object bad = request("Korvel.set_parameter", {0, "x", std::nan("")});
    EXPECT_THROW(client->call<void>(bad), std::invalid_argument);
    call("Korvel.version", {0});
    EXPECT_EQ(host.wait_received(1), std::vector<std::string>{R"({"id":1,"method":"Korvel.version","params":[0]})"});
}

TEST_F(Calls, TwoThreadsCallingTakeTurns)
{
    // The first request is swallowed; the second must not go out before the
    // first call has its reply.
    host.command({{"cmd", "script"}, {"replies", Json::List{Json::Value()}}});
    Json::Value first, second;
    // A failure is kept as the result, so the comparison at the end shows its text.
    const auto in_thread = [this](Json::Value& result, const char* method, Json::List params) {
        try {
            result = call(method, std::move(params));
        } catch (const std::exception& e) {
            result = e.what();
        }
    };
    Background one([&] { in_thread(first, "Korvel.parameter", Json::List{0, "User"}); });
    // Makes sure that the first call has its turn before the second thread starts; otherwise
    // either could become number 0.
    host.wait_received(1);
    Background two([&] { in_thread(second, "Measurement.name", Json::List{1}); });
    // Time for the second request to go out if nothing held it back; the host must still have just
    // the first.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(host.received(), std::vector<std::string>{R"({"id":0,"method":"Korvel.parameter","params":[0,"User"]})"});
    send(R"({"id":0,"result":"first"})");
    // Both threads must be done before first and second are read here, as they write them without
    // a lock.
    one.join();
    two.join();
    EXPECT_EQ(first, Json::Value("first"));
    EXPECT_EQ(second, Json::Value("Measurement 1"));
    EXPECT_EQ(host.wait_received(2).size(), 2u);
}

}  // namespace

namespace {

// The test host keeps a stack's samples in a block that the library's
// shared memory opens by the name the host returns.
TEST(HostStacks, SamplesReachTheClientThroughSharedMemory)
{
    FakeHost host;
    Reports reports;
    auto client = connect(host, reports);
    Json::Object share = request("Stack.share", {2});
    const std::string name = client->call<Json::Value>(share).as_string();
    Zarn::SharedMemory block(name);
    // 4 x 3 x 2 samples of 2 bytes each make 48 bytes. A wrong size ends the test here, since the
    // loop below reads all 24 samples from the block.
    ASSERT_EQ(block.size(), 4u * 3u * 2u * 2u);
    const auto* samples = static_cast<const std::uint16_t*>(block.data());
    for (unsigned i = 0; i < 24; ++i)
        EXPECT_EQ(samples[i], i);
    // Sharing the same stack again must give the same name, not that of a second block.
    Json::Object again = request("Stack.share", {2});
    EXPECT_EQ(client->call<Json::Value>(again), Json::Value(name));
}

}  // namespace
