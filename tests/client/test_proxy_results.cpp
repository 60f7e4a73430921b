// What each of the fourteen result types makes of a reply's "result": the
// kinds and values it accepts, and "bad cast" for every other, after which
// the connection goes on; a refused object makes no proxy and sends no
// release notice.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ZarnIo/Json.h"
#include "_korpy/client/Remote.h"
#include "tests/client/support/fake_host.h"
#include "tests/client/support/proxies.h"

namespace {

using namespace ZarnTest;

// Members are destroyed in reverse order, so kept, s and m go before korvel, the proxy they were
// obtained from.
struct Proxies {
    std::unique_ptr<Remote::Korvel> korvel;
    Remote::Measurement::Shared m;
    Remote::Stack::Shared s;
    // The proxies made by the accepted object cases. The test clears it at the end to release them
    // together and then checks the notices.
    std::vector<boost::shared_ptr<void>> kept;
};

// Delays the expression until a reply has been scripted for it. An exception from the operation
// passes through run_shown to the test, and p.kept gains nothing in that case.
#define OP(expression) [](Proxies& p) { return run_shown([&] { return expression; }, p.kept); }

// One operation for each result type.
const std::map<std::string, std::function<std::string(Proxies&)>> operations = {
    {"void", OP(p.m->update())},
    {"string", OP(p.korvel->version())},
    {"int", OP(p.m->number_of_configurations())},
    {"Type", OP(p.s->type())},
    {"size_t", OP(p.s->number_of_elements())},
    {"double", OP(p.s->length(0))},
    {"Value", OP(p.korvel->parameter("User"))},
    {"Object", OP(p.korvel->parameters())},
    {"strings", OP(p.s->labels())},
    {"doubles", OP(p.s->lengths())},
    {"sizes", OP(p.s->sizes())},
    {"Measurement", OP(p.korvel->active_measurement())},
    {"Configuration", OP(p.m->active_configuration())},
    {"Stack", OP(p.korvel->active_stack())},
};

#undef OP

struct ResultCase {
    // A key of operations, matched by its text.
    const char* type;
    const char* result;  // the reply's "result"
    // Null can mark the refusal because the text "null" is itself a valid result, as in the first
    // case of "void".
    const char* made;    // what the operation returns, shown; null: "bad cast"
};

const ResultCase result_cases[] = {
    {"void", "null", "null"},
    {"void", "0", nullptr},
    {"void", "false", nullptr},
    {"void", R"("")", nullptr},
    {"void", "[]", nullptr},
    {"void", "{}", nullptr},

    {"string", R"("a\"b")", R"("a\"b")"},
    {"string", "null", R"("")"},
    {"string", "1", nullptr},
    {"string", "true", nullptr},
    {"string", R"(["a"])", nullptr},
    {"string", "{}", nullptr},

    {"int", "3", "3"},
    {"int", "-2147483648", "-2147483648"},
    {"int", "3.0", "3"},
    {"int", "-4.0", "-4"},
    {"int", "2147483647.0", "2147483647"},
    {"int", "2.5", nullptr},
    {"int", "2147483648.0", nullptr},
    {"int", "-2147483649.0", nullptr},
    {"int", "1e300", nullptr},
    {"int", "null", nullptr},
    {"int", R"("3")", nullptr},
    {"int", "true", nullptr},
    {"int", "[3]", nullptr},

    // A type code is taken as it comes, known or not.
    {"Type", "4", "4"},
    {"Type", "4096", "4096"},
    {"Type", "-7", "-7"},
    {"Type", "1073741888.0", "1073741888"},
    {"Type", "0.5", nullptr},
    {"Type", "null", nullptr},
    {"Type", R"("uint16")", nullptr},

    {"size_t", "0", "0"},
    {"size_t", "2147483647", "2147483647"},
    {"size_t", "3.0", "3"},
    {"size_t", "4294967295.0", "4294967295"},
    {"size_t", "-1", nullptr},
    {"size_t", "-1.0", nullptr},
    {"size_t", "4294967296.0", nullptr},
    {"size_t", "2.5", nullptr},
    {"size_t", "null", nullptr},
    {"size_t", R"("3")", nullptr},
    {"size_t", "[3]", nullptr},
    {"size_t", "false", nullptr},

    {"double", "2.5", "2.5"},
    {"double", "3", "3.0"},
    {"double", "-2147483648", "-2147483648.0"},
    {"double", "1e-300", "1e-300"},
    {"double", "-0.0", "-0.0"},
    {"double", "null", nullptr},
    {"double", R"("1")", nullptr},
    {"double", "[1.0]", nullptr},
    {"double", "true", nullptr},

    {"Value", "null", "null"},
    {"Value", "7", "7"},
    {"Value", "7.0", "7.0"},
    {"Value", R"([1,"a",null,{"b":false}])", R"([1,"a",null,{"b":false}])"},

    {"Object", R"({"b":[1],"a":{}})", R"({"a":{},"b":[1]})"},
    {"Object", "{}", "{}"},
    {"Object", "null", "{}"},
    {"Object", "[]", nullptr},
    {"Object", R"("x")", nullptr},
    {"Object", "1", nullptr},

    // The array rule: an array element by element, null none, any other
    // value one.
    {"strings", R"(["a","b"])", R"(["a","b"])"},
    {"strings", R"([null,"b"])", R"(["","b"])"},
    {"strings", "null", "[]"},
    {"strings", "[]", "[]"},
    {"strings", R"("a")", R"(["a"])"},
    {"strings", "[1]", nullptr},
    {"strings", R"([["a"]])", nullptr},
    {"strings", "1", nullptr},
    {"strings", "{}", nullptr},

    {"doubles", "[1,2.5]", "[1.0,2.5]"},
    {"doubles", "null", "[]"},
    {"doubles", "3", "[3.0]"},
    {"doubles", R"(["1"])", nullptr},
    {"doubles", "[null]", nullptr},
    {"doubles", "[true]", nullptr},

    {"sizes", "[4,3]", "[4,3]"},
    {"sizes", "[4.0,4294967295.0]", "[4,4294967295]"},
    {"sizes", "5", "[5]"},
    {"sizes", "null", "[]"},
    {"sizes", "[-1]", nullptr},
    {"sizes", "[4294967296.0]", nullptr},
    {"sizes", "[0.5]", nullptr},
    {"sizes", R"(["4"])", nullptr},
    {"sizes", "[[4]]", nullptr},
    {"sizes", "-1", nullptr},

    // An object id: any whole number that fits 32 bits, 0 included.
    {"Measurement", "7", "Measurement 7"},
    {"Measurement", "7.0", "Measurement 7"},
    {"Measurement", "0", "Measurement 0"},
    {"Measurement", "-3", "Measurement -3"},
    {"Measurement", "7.5", nullptr},
    {"Measurement", "2147483648.0", nullptr},
    {"Measurement", R"("7")", nullptr},
    {"Measurement", "null", nullptr},
    {"Measurement", "[7]", nullptr},
    {"Measurement", R"({"id":7})", nullptr},

    {"Configuration", "4", "Configuration 4"},
    {"Configuration", "-1.0", "Configuration -1"},
    {"Configuration", "null", nullptr},
    {"Configuration", "true", nullptr},

    {"Stack", "2", "Stack 2"},
    {"Stack", "2147483647", "Stack 2147483647"},
    {"Stack", R"("2")", nullptr},
    {"Stack", "[]", nullptr},
};

// Feeds each case to its operation as a scripted reply, then releases the proxies that were made
// and compares the notices the host received.
TEST(ProxyResults, EachResultTypeAcceptsItsKindsAndRefusesTheRest)
{
    FakeHost host;
    Reports reports;
    Proxies p;
    p.korvel = connect_korvel(host, reports);
    // Fetched from the model before any reply is scripted. Both proxies live until the test ends,
    // so their own release is not among the notices checked below.
    p.m = p.korvel->measurement("Measurement 1");
    p.s = p.korvel->active_stack();
    for (const auto& [type, operation] : operations) {
        SCOPED_TRACE(type);
        // Guards against an operation without cases. The opposite slip, a case whose type has no
        // operation, makes operations.at() throw further down.
        bool covered = false;
        for (const ResultCase& c : result_cases)
            covered |= c.type == type;
        EXPECT_TRUE(covered);
    }
    for (const ResultCase& c : result_cases) {
        SCOPED_TRACE(std::string(c.type) + " from " + c.result);
        // Exactly one reply, used up by the operation under test. The version() call after a
        // refusal is then answered by the model again, which shows that the refused reply left
        // nothing behind.
        script(host, {reply_with(c.result)});
        const auto& operation = operations.at(c.type);
        if (c.made != nullptr) {
            EXPECT_EQ(operation(p), c.made);
        } else {
            // Only Json::BadCast is caught. Any other exception leaves the loop and fails the
            // test.
            try {
                operation(p);
                ADD_FAILURE() << "no bad cast";
            } catch (const Json::BadCast& e) {
                EXPECT_STREQ(e.what(), "bad cast");
            }
            // The connection goes on.
            EXPECT_EQ(p.korvel->version(), "Korvel fake host 1.0");
        }
    }
    // Only the proxies made are released, each once; a refused object made
    // none.
    p.kept.clear();
    // The host's log trails what it has answered: wait for the seven
    // notices themselves rather than for a count taken from the log.
    const auto is_notice = [](const std::string& text) { return text.find(".delete") != std::string::npos; };
    // Counts notices across the calls of the predicate below, which sees one event at a time.
    std::size_t seen = 0;
    host.wait_for([&](const Json::Object& e) {
        // The order of the conditions matters: the text is read only from message events, and the
        // counter moves only for a notice. Eight object cases are accepted but seven notices are
        // awaited, because the proxy with the id 0 sends none.
        return e.at("event") == Json::Value("message") && is_notice(*e.at("text").if_string()) && ++seen == 7;
    });
    std::vector<std::string> notices;
    // The log also holds every numbered request of the run, so the notices are picked out of it.
    for (const std::string& text : host.received())
        if (is_notice(text))
            notices.push_back(text);
    // In the order the proxies were made. The id 7 comes twice, from the replies 7 and 7.0: two
    // proxies of one object each send their own notice. Notices carry no "id", as no reply is
    // expected.
    EXPECT_EQ(notices, (std::vector<std::string>{
                           R"({"method":"Measurement.delete","params":[7]})",
                           R"({"method":"Measurement.delete","params":[7]})",
                           R"({"method":"Measurement.delete","params":[-3]})",
                           R"({"method":"Configuration.delete","params":[4]})",
                           R"({"method":"Configuration.delete","params":[-1]})",
                           R"({"method":"Stack.delete","params":[2]})",
                           R"({"method":"Stack.delete","params":[2147483647]})",
                       }));
    // A bad cast reaches only the caller, as an exception. The error callback hears nothing of it.
    EXPECT_TRUE(reports.texts().empty());
}

}  // namespace
