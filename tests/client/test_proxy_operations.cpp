// Every operation of the four proxies against the test host's model: the
// exact "method" and "params" each sends, and the host's result as the
// operation returns it; the two forms of an overloaded operation reach
// their own members and differ on the wire only by the argument's kind.
#include <gtest/gtest.h>

#include <boost/function.hpp>
#include <boost/make_shared.hpp>
#include <functional>
#include <string>
#include <vector>

#include "ZarnIo/Json.h"
#include "_korpy/client/Remote.h"
#include "_korpy/client/mirrors.h"
#include "tests/client/support/fake_host.h"
#include "tests/client/support/proxies.h"

namespace {

using namespace ZarnTest;

// The objects the operations are called on, and what the operations leave
// for later ones. The model's first measurement has the id 1, its stacks 2
// and 3 and its configurations 4 and 5; new objects take 6 upwards.
struct Objects {
    // Borrowed, like korvel below: both point at locals of the test that are declared before its
    // Objects and so outlive it. Only shared_block() uses host.
    FakeHost* host = nullptr;
    Remote::Korvel* korvel = nullptr;
    Remote::Measurement::Shared m;
    Remote::Configuration::Shared c;
    Remote::Stack::Shared s;
    // Filled by the "open" row with object 7. The later activate and close rows send that id, so
    // they cannot run before it.
    Remote::Measurement::Shared opened;
    // Filled by their rows in the same way: detail becomes object 5 for Measurement.activate and
    // cloned becomes object 8 for Measurement.remove.
    Remote::Configuration::Shared detail, cloned;
    // All four connect and disconnect rows pass this one slot. They expect it to go out under the
    // number 1 each time, so they must share the object.
    Zarn::Slot<void()>::Shared slot = boost::make_shared<Zarn::Slot<void()>>([] {});
    // Keeps the returned proxies alive for the whole run. A proxy that goes away sends a release
    // notice, which would land among the received messages and upset the count taken after each
    // row.
    std::vector<boost::shared_ptr<void>> kept;

    // The name of the block that the host shares stack 2's samples in.
    std::string shared_block()
    {
        // Asked of the host by command and not through the proxy, so that the name share() returns
        // is compared with the host's own account of it.
        Json::Object samples = host->command({{"cmd", "samples"}, {"stack", 2}});
        // Points into samples, so the text is copied out before samples is destroyed. A value that
        // is no string gives null here and "no block" below, and the row then fails with a
        // readable result.
        const std::string* name = samples.at("shared").if_string();
        return name ? *name : "no block";
    }
};

// One row of the table. The rows run in order against one host, so a result may depend on what
// earlier rows changed.
struct OperationCase {
    std::function<std::string(Objects&)> call;  // the operation, its result shown
    const char* request;                         // "method" and "params" as sent
    // A std::string and not a literal because the meta_data row joins its text from pieces, with
    // pixels in the middle.
    std::string result;                          // the result shown
};

// Wraps the expression in a function, so it is evaluated when its row runs and not when the table
// is built; that is how a row can read o.opened after an earlier row has set it. run_shown turns
// the result into text and is given o.kept to hold returned proxies. A comma in the expression
// must stand inside parentheses, or the preprocessor takes it for a second macro argument.
#define OP(expression) [](Objects& o) { return run_shown([&] { return expression; }, o.kept); }

// Goes into the meta_data row as a nested object. Its sizes are those the other Stack rows expect:
// 4 x 3 x 2 samples make the 24 elements. The result is compared as text, so the keys must stay in
// this sorted order.
const char* const pixels =
    R"({"DimensionOrder":"XYZCT","ID":"Pixels:2","SizeC":1,"SizeT":1,"SizeX":4,"SizeY":3,"SizeZ":2,"Type":"uint16"})";

// The order of the rows is part of the test. New objects of every kind draw ids from one sequence:
// create_measurement gives 6, open 7, clone 8 and create_stack 9, so a new row that creates an
// object shifts the ids after it. Changes carry over too: set_length(0, 0.1) turns the lengths
// [4.0,3.0,2.0] into [0.1,3.0,2.0], and meta_data shows the name and description set before.
// Doubles keep a decimal point or exponent when sent, so 2 goes out as 2.0, and save_as sends a
// third parameter, true, that the call leaves to its default.
const std::vector<OperationCase> operation_cases = {
    // Korvel (21)
    {OP(o.korvel->version()), R"("method":"Korvel.version","params":[0])", R"("Korvel fake host 1.0")"},
    {OP(o.korvel->device_drivers()), R"("method":"Korvel.device_drivers","params":[0])",
     R"({"Camera":{"Model":"Fake camera","Pixels":[512,512]},"Stage":{"Axes":["X","Y","Z"],"Model":"Fake stage"}})"},
    {OP(o.korvel->parameter("Microscope.Laser.Power")),
     R"("method":"Korvel.parameter","params":[0,"Microscope.Laser.Power"])", "0.5"},
    {OP(o.korvel->set_parameter("User", Json::Value("me"))), R"("method":"Korvel.set_parameter","params":[0,"User","me"])",
     "null"},
    {OP(o.korvel->parameters()), R"("method":"Korvel.parameters","params":[0])",
     R"({"Microscope":{"Laser":{"On":false,"Power":0.5},"Objective":"10x"},"User":"me"})"},
    {OP(o.korvel->set_parameters(Json::Object{{"Extra", Json::List{1, 2.5}}})),
     R"("method":"Korvel.set_parameters","params":[0,{"Extra":[1,2.5]}])", "null"},
    {OP(o.korvel->measurement_names()), R"("method":"Korvel.measurement_names","params":[0])", R"(["Measurement 1"])"},
    {OP(o.korvel->active_measurement()), R"("method":"Korvel.active_measurement","params":[0])", "Measurement 1"},
    {OP(o.korvel->measurement("Measurement 1")), R"("method":"Korvel.measurement","params":[0,"Measurement 1"])",
     "Measurement 1"},
    {OP(o.korvel->create_measurement()), R"("method":"Korvel.create_measurement","params":[0])", "Measurement 6"},
    {OP(o.opened = o.korvel->open("/data/run.kor")), R"("method":"Korvel.open","params":[0,"/data/run.kor"])",
     "Measurement 7"},
    {OP(o.korvel->activate(o.opened)), R"("method":"Korvel.activate","params":[0,7])", "null"},
    {OP(o.korvel->start(o.m)), R"("method":"Korvel.start","params":[0,1])", "null"},
    {OP(o.korvel->pause(o.m)), R"("method":"Korvel.pause","params":[0,1])", "null"},
    {OP(o.korvel->stop(o.m)), R"("method":"Korvel.stop","params":[0,1])", "null"},
    {OP(o.korvel->close(o.opened)), R"("method":"Korvel.close","params":[0,7])", "null"},
    {OP(o.korvel->active_stack()), R"("method":"Korvel.active_stack","params":[0])", "Stack 2"},
    {OP(o.korvel->connect_begin(o.slot, 3)), R"("method":"Korvel.connect_begin","params":[0,1,3])", "null"},
    {OP(o.korvel->disconnect_begin(o.slot, 3)), R"("method":"Korvel.disconnect_begin","params":[0,1,3])", "null"},
    {OP(o.korvel->connect_end(o.slot, 0)), R"("method":"Korvel.connect_end","params":[0,1,0])", "null"},
    {OP(o.korvel->disconnect_end(o.slot, -1)), R"("method":"Korvel.disconnect_end","params":[0,1,-1])", "null"},

    // Measurement (20)
    {OP(o.m->name()), R"("method":"Measurement.name","params":[1])", R"("Measurement 1")"},
    {OP(o.m->number_of_configurations()), R"("method":"Measurement.number_of_configurations","params":[1])", "2"},
    {OP(o.m->configuration_names()), R"("method":"Measurement.configuration_names","params":[1])",
     R"(["Overview","Detail"])"},
    {OP(o.m->active_configuration()), R"("method":"Measurement.active_configuration","params":[1])",
     "Configuration 4"},
    {OP(o.detail = o.m->configuration("Detail")), R"("method":"Measurement.configuration","params":[1,"Detail"])",
     "Configuration 5"},
    {OP(o.m->configuration(1)), R"("method":"Measurement.configuration","params":[1,1])", "Configuration 5"},
    {OP(o.m->activate(o.detail)), R"("method":"Measurement.activate","params":[1,5])", "null"},
    {OP(o.cloned = o.m->clone(o.c)), R"("method":"Measurement.clone","params":[1,4])", "Configuration 8"},
    {OP(o.m->remove(o.cloned)), R"("method":"Measurement.remove","params":[1,8])", "null"},
    {OP(o.m->parameter("Frames")), R"("method":"Measurement.parameter","params":[1,"Frames"])", "10"},
    {OP(o.m->set_parameter("Comment", Json::Value("dark"))),
     R"("method":"Measurement.set_parameter","params":[1,"Comment","dark"])", "null"},
    {OP(o.m->parameters()), R"("method":"Measurement.parameters","params":[1])", R"({"Comment":"dark","Frames":10})"},
    {OP(o.m->set_parameters(Json::Object{{"Frames", 20}})),
     R"("method":"Measurement.set_parameters","params":[1,{"Frames":20}])", "null"},
    {OP(o.m->number_of_stacks()), R"("method":"Measurement.number_of_stacks","params":[1])", "2"},
    {OP(o.m->stack_names()), R"("method":"Measurement.stack_names","params":[1])", R"(["Channel 1","Channel 2"])"},
    {OP(o.m->stack(std::size_t(1))), R"("method":"Measurement.stack","params":[1,1])", "Stack 3"},
    {OP(o.m->stack("Channel 1")), R"("method":"Measurement.stack","params":[1,"Channel 1"])", "Stack 2"},
    {OP(o.m->create_stack(Remote::type_complex_single, {4, 3})),
     R"("method":"Measurement.create_stack","params":[1,1073741888,[4,3]])", "Stack 9"},
    {OP(o.m->update()), R"("method":"Measurement.update","params":[1])", "null"},
    {OP(o.m->save_as("/data/copy.kor")), R"("method":"Measurement.save_as","params":[1,"/data/copy.kor",true])",
     "null"},

    // Configuration (9)
    {OP(o.c->name()), R"("method":"Configuration.name","params":[4])", R"("Overview")"},
    {OP(o.c->parameter("Exposure")), R"("method":"Configuration.parameter","params":[4,"Exposure"])", "0.1"},
    {OP(o.c->set_parameter("Gain", Json::Value(2))), R"("method":"Configuration.set_parameter","params":[4,"Gain",2])",
     "null"},
    {OP(o.c->parameters()), R"("method":"Configuration.parameters","params":[4])", R"({"Exposure":0.1,"Gain":2})"},
    {OP(o.c->set_parameters(Json::Object{{"Binning", Json::Value()}})),
     R"("method":"Configuration.set_parameters","params":[4,{"Binning":null}])", "null"},
    {OP(o.c->number_of_stacks()), R"("method":"Configuration.number_of_stacks","params":[4])", "1"},
    {OP(o.c->stack_names()), R"("method":"Configuration.stack_names","params":[4])", R"(["Channel 1"])"},
    {OP(o.c->stack(std::size_t(0))), R"("method":"Configuration.stack","params":[4,0])", "Stack 2"},
    {OP(o.c->stack("Channel 1")), R"("method":"Configuration.stack","params":[4,"Channel 1"])", "Stack 2"},

    // Stack (23)
    {OP(o.s->name()), R"("method":"Stack.name","params":[2])", R"("Channel 1")"},
    {OP(o.s->set_name("Gr\"een")), R"("method":"Stack.set_name","params":[2,"Gr\"een"])", "null"},
    {OP(o.s->description()), R"("method":"Stack.description","params":[2])", R"("")"},
    {OP(o.s->set_description("Beads")), R"("method":"Stack.set_description","params":[2,"Beads"])", "null"},
    {OP(o.s->type()), R"("method":"Stack.type","params":[2])", "4"},
    {OP(o.s->number_of_elements()), R"("method":"Stack.number_of_elements","params":[2])", "24"},
    {OP(o.s->number_of_dimensions()), R"("method":"Stack.number_of_dimensions","params":[2])", "3"},
    {OP(o.s->size(1)), R"("method":"Stack.size","params":[2,1])", "3"},
    {OP(o.s->sizes()), R"("method":"Stack.sizes","params":[2])", "[4,3,2]"},
    {OP(o.s->label(0)), R"("method":"Stack.label","params":[2,0])", R"("X")"},
    {OP(o.s->set_label(2, "T")), R"("method":"Stack.set_label","params":[2,2,"T"])", "null"},
    {OP(o.s->labels()), R"("method":"Stack.labels","params":[2])", R"(["X","Y","T"])"},
    {OP(o.s->set_labels({"A", "B", ""})), R"("method":"Stack.set_labels","params":[2,["A","B",""]])", "null"},
    {OP(o.s->length(0)), R"("method":"Stack.length","params":[2,0])", "4.0"},
    {OP(o.s->set_length(0, 0.1)), R"("method":"Stack.set_length","params":[2,0,0.1])", "null"},
    {OP(o.s->lengths()), R"("method":"Stack.lengths","params":[2])", "[0.1,3.0,2.0]"},
    {OP(o.s->set_lengths({1, 2.5, 3})), R"("method":"Stack.set_lengths","params":[2,[1.0,2.5,3.0]])", "null"},
    {OP(o.s->offset(1)), R"("method":"Stack.offset","params":[2,1])", "0.0"},
    {OP(o.s->set_offset(1, 2)), R"("method":"Stack.set_offset","params":[2,1,2.0])", "null"},
    {OP(o.s->offsets()), R"("method":"Stack.offsets","params":[2])", "[0.0,2.0,0.0]"},
    {OP(o.s->set_offsets({-1.5, 0, 1e-5})), R"("method":"Stack.set_offsets","params":[2,[-1.5,0.0,1e-05]])", "null"},
    {OP(o.s->meta_data()), R"("method":"Stack.meta_data","params":[2])",
     R"({"":{"ome:Description":"Beads","ome:Pixels":)" + std::string(pixels) +
         R"(},"ID":"Image:2","Name":"Gr\"een"})"},
    {[](Objects& o) {
         // Written out without OP because the block's name is not known to the table. The row
         // compares two names and returns a fixed word.
         const std::string name = o.s->share();
         // On a mismatch the name itself becomes the result, so the failure message shows which
         // block the proxy was given.
         return name == o.shared_block() ? "shared" : "another block: " + name;
     },
     R"("method":"Stack.share","params":[2])", "shared"},
};

#undef OP

// Runs the table over one connection. Each row is checked three times: by the result returned, by
// the method and params the host received, and by the running id at the start of the message.
TEST(ProxyOperations, EachSendsItsRequestAndReturnsTheHostsResult)
{
    // 21 + 20 + 9 + 23, the counts in the table's headings. Adding or dropping a row means
    // changing its heading and this sum.
    ASSERT_EQ(operation_cases.size(), 73u);
    FakeHost host;
    Reports reports;
    // Declared after host and reports and before o, so destruction runs the other way: first the
    // proxies held in o, then korvel, and the host last.
    std::unique_ptr<Remote::Korvel> korvel = connect_korvel(host, reports);
    Objects o;
    o.host = &host;
    o.korvel = korvel.get();
    // These three calls fetch objects 1, 4 and 2, the ids that the Measurement, Configuration and
    // Stack rows expect as their first parameter.
    o.m = korvel->measurement("Measurement 1");
    o.c = o.m->configuration("Overview");
    o.s = o.m->stack("Channel 1");
    // The three calls above took the request ids 0 to 2, so the first row must be sent with the id
    // 3. A further call during set-up would have to raise this number.
    std::size_t seen = 3;
    for (const OperationCase& c : operation_cases) {
        SCOPED_TRACE(c.request);
        // An expectation and not an assertion, so a wrong result fails its own row and the rest
        // still run.
        EXPECT_EQ(c.call(o), c.result);
        // Waits until the log holds this row's message, since the host may log a message later
        // than it answers it.
        const std::vector<std::string> received = host.wait_received(seen + 1);
        // Exactly one new message for each row: a second request or a stray release notice fails
        // here. The test stops at that point, because back() and every later id would be off.
        ASSERT_EQ(received.size(), seen + 1);
        EXPECT_EQ(without_id(received.back()), c.request);
        // Requests are numbered one after the other, whatever their proxy.
        EXPECT_EQ(received.back().rfind("{\"id\":" + std::to_string(seen) + ",", 0), 0u);
        // Serves both as the count of messages so far and as the next request id. The two agree
        // only while every message is a numbered request, which is why no notice may slip in.
        seen = received.size();
    }
    // The error callback stayed silent through the whole table.
    EXPECT_TRUE(reports.texts().empty());
}

// The host names the first configuration and stack whatever it is asked.
TEST(ProxyOperations, OverloadsDifferOnTheWireOnlyByTheArgumentsKind)
{
    FakeHost host;
    Reports reports;
    std::unique_ptr<Remote::Korvel> korvel = connect_korvel(host, reports);
    Remote::Measurement::Shared m = korvel->measurement("Measurement 1");
    // Object 4, whose id the last two expected requests carry. Both set-up calls come before
    // script(), so the model answers them with real ids.
    Remote::Configuration::Shared c = m->configuration(0);
    // One reply for each of the six calls below. The model has no configuration or stack named
    // "1", so scripted replies let the calls by name return an object as well.
    script(host, std::vector<std::string>(6, reply_with("3")));
    // A braced list is evaluated from left to right, so the requests go out in the order written.
    // Holding all six results also keeps release notices out of the log while it is read.
    std::vector<boost::shared_ptr<void>> kept = {m->configuration(1), m->configuration("1"),
                                                 m->stack(std::size_t(1)), m->stack("1"),
                                                 c->stack(std::size_t(1)), c->stack("1")};
    // Two set-up requests and the six under test.
    const std::vector<std::string> sent = host.wait_received(8);
    std::vector<std::string> requests;
    // Starts behind the two set-up requests and runs to the end of the log, so an extra message
    // would show up as an extra entry.
    for (std::size_t i = 2; i < sent.size(); ++i)
        requests.push_back(without_id(sent[i]));
    // Each pair has the same method and object id. Only the last parameter tells them apart: 1 for
    // the index and "1" for the name.
    EXPECT_EQ(requests, (std::vector<std::string>{
                            R"("method":"Measurement.configuration","params":[1,1])",
                            R"("method":"Measurement.configuration","params":[1,"1"])",
                            R"("method":"Measurement.stack","params":[1,1])",
                            R"("method":"Measurement.stack","params":[1,"1"])",
                            R"("method":"Configuration.stack","params":[4,1])",
                            R"("method":"Configuration.stack","params":[4,"1"])",
                        }));
}

// The mirror hands each form to its own member, whatever the members'
// order; an empty member throws.
TEST(ProxyOperations, MirrorsForwardEachFormToItsOwnMember)
{
    // Needs no host: the mirror implements the Measurement interface by calling the function
    // stored for each operation.
    Remote::MeasurementMirror<Json::Null> mirror;
    std::vector<std::string> reached;
    // A stored function gets the call's arguments as one tuple. This one notes which form arrived
    // and returns an empty pointer, which the test ignores.
    mirror.configuration_by_index_ = [&](const std::tuple<int>& r) {
        reached.push_back("index " + std::to_string(std::get<0>(r)));
        return Remote::Configuration::Shared();
    };
    // The tuple holds a reference to the caller's string. For configuration("1") that is a
    // temporary which ends with the call, so the text is copied into reached and the reference is
    // not kept.
    mirror.configuration_by_name_ = [&](const std::tuple<const std::string&>& r) {
        reached.push_back("name " + std::get<0>(r));
        return Remote::Configuration::Shared();
    };
    mirror.stack_by_index_ = [&](const std::tuple<std::size_t>& r) {
        reached.push_back("stack index " + std::to_string(std::get<0>(r)));
        return Remote::Stack::Shared();
    };
    mirror.stack_by_name_ = [&](const std::tuple<const std::string&>& r) {
        reached.push_back("stack name " + std::get<0>(r));
        return Remote::Stack::Shared();
    };
    // The calls go through the interface, so its overloads pick the form and virtual dispatch
    // leads to the mirror.
    Remote::Measurement& m = mirror;
    m.configuration(1);
    m.configuration("1");
    m.stack(std::size_t(2));
    m.stack("2");
    // The same digit is passed in both forms, so only the kind of the argument can have chosen the
    // member: 1 gives "index 1" and "1" gives "name 1".
    EXPECT_EQ(reached, (std::vector<std::string>{"index 1", "name 1", "stack index 2", "stack name 2"}));
    try {
        // No function was stored for name(), so the call must throw, and the next line is reached
        // only if it does not.
        m.name();
        ADD_FAILURE() << "an empty member was called";
    } catch (const boost::bad_function_call& e) {
        EXPECT_STREQ(e.what(), "call to empty boost::function");
    }
}

}  // namespace
