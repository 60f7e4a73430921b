// The test host answers every remote method over its model, in a sequence
// whose results follow from the calls before (the first measurement is
// object 1, its stacks 2 and 3, its configurations 4 and 5; later objects
// are numbered as they are handed out).
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonReader.h"
#include "ZarnIo/JsonWriter.h"
#include "_korpy/client/Client.h"
#include "tests/client/support/fake_host.h"

namespace {

using namespace ZarnTest;

// Runs one long conversation with the test host, a table row per request, and compares each answer
// as compact text. The rows share one FakeHost and one client and change the host's model as they
// go, so a row may rest on those above it: moving, adding or dropping one can change later results
// and object ids. EveryMethodIsAnswered parses a row's params with parse_list, makes the call and
// turns either its result or its error into one string for the comparison. At the end it reads the
// host's state for what no answer shows.
struct MethodCase {
    const char* method;
    const char* params;  // JSON text of the array
    const char* result;  // compact text; "!" and a text: the host's error
};

// The first element of params is the id of the object the method is called on, 0 being Korvel. New
// ids follow the order of the rows: create_measurement gives 6, open 7, active_stack 8, clone 9
// and create_stack 10, so the last row can ask stack 10 for the type it was made with. A setter
// answers null, and its effect can show in a later row: set_offset with [2,1,0.5] turns up in
// offsets as [0.0,0.5,0.0]. A number picks by index and a string by name, so configuration 0 is
// object 4 while "1" is an error.
const MethodCase method_cases[] = {
    {"Korvel.version", "[0]", R"("Korvel fake host 1.0")"},
    {"Korvel.device_drivers", "[0]",
     R"({"Camera":{"Model":"Fake camera","Pixels":[512,512]},"Stage":{"Axes":["X","Y","Z"],"Model":"Fake stage"}})"},
    {"Korvel.parameter", R"([0,"Microscope.Laser.Power"])", "0.5"},
    {"Korvel.set_parameter", R"([0,"Microscope.Laser.On",true])", "null"},
    {"Korvel.parameters", "[0]", R"({"Microscope":{"Laser":{"On":true,"Power":0.5},"Objective":"10x"},"User":"tester"})"},
    {"Korvel.set_parameters", R"([0,{"User":"me"}])", "null"},
    {"Korvel.parameter", R"([0,"User"])", R"("me")"},
    {"Korvel.parameter", R"([0,"Nothing.here"])", "!No such parameter: Nothing.here"},
    {"Korvel.measurement_names", "[0]", R"(["Measurement 1"])"},
    {"Korvel.active_measurement", "[0]", "1"},
    {"Korvel.measurement", R"([0,"Measurement 1"])", "1"},
    {"Korvel.create_measurement", "[0]", "6"},
    {"Korvel.open", R"([0,"/data/run 7.zbf"])", "7"},
    {"Korvel.measurement_names", "[0]", R"(["Measurement 1","New measurement 1","run 7"])"},
    {"Korvel.activate", "[0,6]", "null"},
    {"Korvel.start", "[0,6]", "null"},
    {"Korvel.pause", "[0,6]", "null"},
    {"Korvel.stop", "[0,6]", "null"},
    {"Korvel.close", "[0,7]", "null"},
    {"Korvel.active_stack", "[0]", "8"},
    {"Korvel.connect_begin", "[0,5,0]", "null"},
    {"Korvel.disconnect_begin", "[0,5,0]", "null"},
    {"Korvel.connect_end", "[0,6,0]", "null"},
    {"Korvel.disconnect_end", "[0,6,0]", "null"},
    {"Korvel.nonsense", "[0]", "!Unknown method Korvel.nonsense"},
    {"Korvel.version", "[1]", "!Unknown Korvel id 1"},
    {"Measurement.name", "[1]", R"("Measurement 1")"},
    {"Measurement.number_of_configurations", "[1]", "2"},
    {"Measurement.configuration_names", "[1]", R"(["Overview","Detail"])"},
    {"Measurement.active_configuration", "[1]", "4"},
    {"Measurement.configuration", R"([1,"Detail"])", "5"},
    {"Measurement.configuration", "[1,0]", "4"},
    {"Measurement.configuration", R"([1,"1"])", "!No configuration named '1'"},
    {"Measurement.activate", "[1,5]", "null"},
    {"Measurement.active_configuration", "[1]", "5"},
    {"Measurement.clone", "[1,5]", "9"},
    {"Measurement.configuration_names", "[1]", R"(["Overview","Detail","Detail copy"])"},
    {"Measurement.remove", "[1,9]", "null"},
    {"Measurement.parameter", R"([1,"Frames"])", "10"},
    {"Measurement.set_parameter", R"([1,"Frames",20])", "null"},
    {"Measurement.set_parameters", R"([1,{"Comment":"x"}])", "null"},
    {"Measurement.parameters", "[1]", R"({"Comment":"x","Frames":20})"},
    {"Measurement.number_of_stacks", "[1]", "2"},
    {"Measurement.stack_names", "[1]", R"(["Channel 1","Channel 2"])"},
    {"Measurement.stack", R"([1,"Channel 2"])", "3"},
    {"Measurement.stack", "[1,0]", "2"},
    {"Measurement.create_stack", "[1,1073741888,[2,2]]", "10"},
    {"Measurement.update", "[1]", "null"},
    {"Measurement.save_as", R"([1,"/tmp/x.zbf",true])", "null"},
    {"Measurement.name", "[99]", "!Unknown Measurement id 99"},
    {"Configuration.name", "[4]", R"("Overview")"},
    {"Configuration.parameter", R"([4,"Gain"])", "1"},
    {"Configuration.set_parameter", R"([4,"Gain",2])", "null"},
    {"Configuration.set_parameters", R"([4,{"Exposure":0.2}])", "null"},
    {"Configuration.parameters", "[4]", R"({"Exposure":0.2,"Gain":2})"},
    {"Configuration.number_of_stacks", "[4]", "1"},
    {"Configuration.stack_names", "[4]", R"(["Channel 1"])"},
    {"Configuration.stack", R"([4,"Channel 1"])", "2"},
    {"Configuration.stack", "[4,0]", "2"},
    {"Stack.name", "[2]", R"("Channel 1")"},
    {"Stack.set_name", R"([2,"Green"])", "null"},
    {"Stack.description", "[2]", R"("")"},
    {"Stack.set_description", R"([2,"d"])", "null"},
    {"Stack.type", "[2]", "4"},
    {"Stack.number_of_elements", "[2]", "24"},
    {"Stack.number_of_dimensions", "[2]", "3"},
    {"Stack.size", "[2,1]", "3"},
    {"Stack.size", "[2,3]", "!Invalid axis specified!"},
    {"Stack.sizes", "[2]", "[4,3,2]"},
    {"Stack.label", "[2,0]", R"("X")"},
    {"Stack.set_label", R"([2,0,"x"])", "null"},
    {"Stack.labels", "[2]", R"(["x","Y","Z"])"},
    {"Stack.set_labels", R"([2,["a","b","c"]])", "null"},
    {"Stack.length", "[2,0]", "4.0"},
    {"Stack.set_length", "[2,0,2.0]", "null"},
    {"Stack.lengths", "[2]", "[2.0,3.0,2.0]"},
    {"Stack.set_lengths", "[2,[1.0,1.0,1.5]]", "null"},
    {"Stack.offset", "[2,0]", "0.0"},
    {"Stack.set_offset", "[2,1,0.5]", "null"},
    {"Stack.offsets", "[2]", "[0.0,0.5,0.0]"},
    {"Stack.set_offsets", "[2,[1.0,2.0,3.0]]", "null"},
    {"Stack.meta_data", "[2]",
     R"({"":{"ome:Description":"d","ome:Pixels":{"DimensionOrder":"XYZCT","ID":"Pixels:2","SizeC":1,"SizeT":1,)"
     R"("SizeX":4,"SizeY":3,"SizeZ":2,"Type":"uint16"}},"ID":"Image:2","Name":"Green"})"},
    {"Stack.type", "[10]", "1073741888"},
};

Json::List parse_list(const std::string& text)
{
    // The array is wrapped as a member, because the result is taken from the reader's object:
    // [0,6] becomes {"v":[0,6]}.
    const std::string wrapped = "{\"v\":" + text + "}";
    Json::Reader reader;
    // begin points into wrapped, which therefore has to live until read is done.
    const char* begin = wrapped.data();
    reader.read(begin, wrapped.data() + wrapped.size());
    // Returned by value, as the reader goes away with this function. The text has to be a JSON
    // array, or there is no list to return.
    return *reader.object().at("v").if_list();
}

TEST(HostModel, EveryMethodIsAnswered)
{
    FakeHost host;
    Reports reports;
    auto client = connect(host, reports);
    for (const MethodCase& c : method_cases) {
        // Names the row in a failure's message, since all rows share the one check below.
        SCOPED_TRACE(std::string(c.method) + " " + c.params);
        Json::Object r = request(c.method, parse_list(c.params));
        std::string outcome;
        try {
            // Numbers keep their kind in the text: a length of 4.0 must not come back as 4.
            std::ostringstream os;
            os << client->call<Json::Value>(r);
            outcome = os.str();
        } catch (const std::runtime_error& e) {
            // JSON text cannot start with an exclamation mark, so an error is not mistaken for a
            // result, even for a string with the same words.
            outcome = std::string("!") + e.what();
        }
        // A mismatch is noted and the remaining rows still run, though they may then fail as a
        // consequence; look at the first failing row first.
        EXPECT_EQ(outcome, c.result);
    }
    const Json::Object state = host.command({{"cmd", "state"}}).at("state").as_object();
    const Json::Value& first = state.at("measurements").if_list()->front();
    // The save_as row answered just null; here the path and the flag it sent must appear, once.
    EXPECT_EQ(first.if_object()->at("saved"), Json::Value(Json::List{Json::List{"/tmp/x.zbf", true}}));
    EXPECT_TRUE(reports.texts().empty());
}

}  // namespace
