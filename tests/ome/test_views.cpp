// The OME views build exactly the documented trees over null, check every
// member they bind, bind element lists over missing, single, repeated and
// stale children, and number appended elements.
#include <gtest/gtest.h>

#include <QUuid>

#include <functional>
#include <memory>
#include <map>
#include <type_traits>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonReference.h"
#include "ZarnIo/Ome.h"
#include "../json/support/json_text.h"

namespace {

using Json::Value;
using zarn_test::json_text;

// Binding references cannot be assigned, and views have no rebinding copy
// assignment: either would leave the other references dangling.
static_assert(!std::is_assignable<decltype(std::declval<Ome::Image<>&>().element)&, Value>::value, "");
static_assert(!std::is_assignable<decltype(std::declval<Ome::Image<>&>().pixels)&, Value>::value, "");
static_assert(!std::is_assignable<decltype(std::declval<Ome::Image<>&>().pixels_content)&, Value>::value, "");
static_assert(!std::is_copy_assignable<Ome::Image<>>::value, "");
// Assigning to name writes a value into the tree and leaves the binding where it is, which is why
// it stays assignable while element, pixels and pixels_content do not.
static_assert(std::is_assignable<decltype(std::declval<Ome::Image<>&>().name)&, Value>::value, "");
// A const reference only reads.
static_assert(std::is_same<decltype(*std::declval<Ome::Image<>&>().element), const Value&>::value, "");
// Reading pixels_content as an object gives a const object even from a non-const view, so child
// elements cannot be added or removed behind the references bound to them.
static_assert(std::is_same<decltype(std::declval<Ome::Image<>&>().pixels_content.as_object()),
                           const Json::Object&>::value, "");
static_assert(std::is_same<decltype(std::declval<const Ome::Image<>&>().name.as_string()),
                           const std::string&>::value, "");
// Dereferencing a bound member of a non-const view gives a mutable Value. Later tests rely on this
// to store values that the checked assignment would refuse.
static_assert(std::is_same<decltype(*std::declval<Ome::Image<>&>().name), Value&>::value, "");

// Each builder makes a view and drops it at once, so all that remains to test is what the
// constructor did to the node and whether it threw. The table-driven tests look views up here by
// key with at(), which throws if a case names a key that is not listed.
const std::map<std::string, std::function<void(Value*, unsigned)>> build_view = {
    {"image", [](Value* node, unsigned i) { Ome::Image<> v(node, Value(), i); }},
    {"channel", [](Value* node, unsigned i) { Ome::Channel<> v(node, Value(), i); }},
    {"plane", [](Value* node, unsigned i) { Ome::Plane<> v(node, Value(), i); }},
    {"settings", [](Value* node, unsigned i) { Ome::LightSourceSettings<> v(node, Value(), i); }},
    {"instrument", [](Value* node, unsigned i) { Ome::Instrument<> v(node, Value(), i); }},
    {"source", [](Value* node, unsigned i) { Ome::LightSource<> v(node, Value(), i); }},
};

// Binding a null node turns it into an object and inserts every bound member. Attributes sit
// directly in the object, and child elements sit under the empty key. The members that do not stay
// null are the physical sizes (1.0), their units ("pixel") and the empty ome:MetadataOnly object.
TEST(Views, ImageOverNull)
{
    Value node;
    // Index 0 means that no identifier is made, so both ID members in the expected text are null.
    // A non-zero index fills them.
    Ome::Image<> image(&node, Value(), 0);
    EXPECT_EQ(json_text(node),
              "{\"\":{\"ome:AcquisitionDate\":null,\"ome:Description\":null,\"ome:Pixels\":{"
              "\"\":{\"ome:Channel\":null,\"ome:MetadataOnly\":{},\"ome:Plane\":null},"
              "\"BigEndian\":null,\"DimensionOrder\":null,\"ID\":null,\"Interleaved\":null,"
              "\"PhysicalSizeX\":1.0,\"PhysicalSizeXUnit\":\"pixel\",\"PhysicalSizeY\":1.0,"
              "\"PhysicalSizeYUnit\":\"pixel\",\"PhysicalSizeZ\":1.0,\"PhysicalSizeZUnit\":\"pixel\","
              "\"SignificantBits\":null,\"SizeC\":null,\"SizeT\":null,\"SizeX\":null,\"SizeY\":null,"
              "\"SizeZ\":null,\"TimeIncrement\":null,\"TimeIncrementUnit\":null,\"Type\":null}},"
              "\"ID\":null,\"Name\":null}");
    // Lists over missing children are empty and leave the child null, as the null ome:Channel and
    // ome:Plane above show. No empty array is put in their place.
    EXPECT_TRUE(image.channels.empty());
    EXPECT_TRUE(image.planes.empty());
}

TEST(Views, RootOverNull)
{
    Value document;
    Json::TypedReference<Json::Object, Json::PlainReference> ref(&document);
    // The root view takes a typed reference to the whole document, not a node, and builds its tree
    // one level down, under the key ome:OME.
    Ome::OME<> root(ref);
    EXPECT_EQ(json_text(document),
              "{\"ome:OME\":{\"\":{\"ome:Image\":null,\"ome:Instrument\":null},\"Creator\":null,"
              "\"UUID\":null,"
              "\"xmlns:ome\":\"http://www.openmicroscopy.org/Schemas/OME/2015-01\","
              "\"xmlns:xsi\":\"http://www.w3.org/2001/XMLSchema-instance\","
              "\"xsi:schemaLocation\":\"http://www.openmicroscopy.org/Schemas/OME/2015-01 "
              "http://www.openmicroscopy.org/Schemas/OME/2015-01/ome.xsd\"}}");
    // The lengths guard the namespace defaults against a slip repeated in the expected text. The
    // schema location is the 49-character namespace, a space, the namespace again and the 8
    // characters of "/ome.xsd": 49 + 1 + 49 + 8 = 107.
    EXPECT_EQ(root.xmlns_ome.as_string().size(), 49u);
    EXPECT_EQ(root.xmlns_xsi.as_string().size(), 41u);
    EXPECT_EQ(root.schema_location.as_string().size(), 107u);
    root.creator = Value("tester");
    root.uuid = Value(QUuid::createUuid());
    // Unlike creator, uuid checks the text it is given, so a string that does not have the form of
    // a UUID is refused at the assignment.
    EXPECT_THROW(root.uuid = Value("not a uuid"), std::bad_cast);

    Value kept;
    // Defaults fill only what is null. A namespace already in the document survives binding, even
    // when it differs from the default.
    kept["ome:OME"]["xmlns:ome"] = "urn:other";
    Json::TypedReference<Json::Object, Json::PlainReference> kept_ref(&kept);
    Ome::OME<> over_kept(kept_ref);
    EXPECT_EQ(*over_kept.xmlns_ome, Value("urn:other"));

    Value document_string;
    Json::TypedReference<std::string, Json::PlainReference> string_document(&document_string);
    // The assignment makes the document a string before the root view sees it. A root needs an
    // object to hold ome:OME, so the constructor must throw and not replace the string.
    string_document = Value("x");
    EXPECT_THROW(Ome::OME<> refused(string_document), std::bad_cast);
}

TEST(Views, OtherViewsOverNull)
{
    // A view key in build_view, the index passed to its constructor, and the exact text that a
    // null node must have afterwards.
    struct Case {
        const char* view;
        unsigned index;
        const char* text;
    };
    // Every index here is non-zero, yet only the channel turns it into an identifier
    // ("Channel:3"). Settings, instruments and sources keep a null ID whatever the index, and a
    // plane has no ID at all.
    const Case cases[] = {
        {"channel", 3,
         "{\"\":{\"ome:DetectorSettings\":null,\"ome:FilterSetRef\":null,\"ome:LightPath\":null,"
         "\"ome:LightSourceSettings\":null},\"AcquisitionMode\":null,\"Color\":null,\"ContrastMethod\":null,"
         "\"EmissionWavelength\":null,\"EmissionWavelengthUnit\":null,\"ExcitationWavelength\":null,"
         "\"ExcitationWavelengthUnit\":null,\"Fluor\":null,\"ID\":\"Channel:3\",\"IlluminationType\":null,"
         "\"NDFilter\":null,\"Name\":null,\"PinholeSize\":null,\"PinholeSizeUnit\":null,"
         "\"PockelCellSetting\":null,\"SamplesPerPixel\":null}"},
        {"plane", 7,
         "{\"DeltaT\":null,\"DeltaTUnit\":null,\"ExposureTime\":null,\"ExposureTimeUnit\":null,"
         "\"PositionX\":null,\"PositionXUnit\":null,\"PositionY\":null,\"PositionYUnit\":null,"
         "\"PositionZ\":null,\"PositionZUnit\":null,\"TheC\":null,\"TheT\":null,\"TheZ\":null}"},
        {"settings", 2, "{\"Attenuation\":null,\"ID\":null,\"Wavelength\":null,\"WavelengthUnit\":null}"},
        {"instrument", 4,
         "{\"\":{\"ome:Detector\":null,\"ome:Dichroic\":null,\"ome:Filter\":null,\"ome:FilterSet\":null,"
         "\"ome:LightSource\":null,\"ome:Microscope\":null,\"ome:Objective\":null},\"ID\":null}"},
        {"source", 1,
         "{\"\":{\"ome:Arc\":null,\"ome:Filament\":null,\"ome:GenericExcitationSource\":null,"
         "\"ome:Laser\":null,\"ome:LightEmittingDiode\":null},\"ID\":null,\"LotNumber\":null,"
         "\"Manufacturer\":null,\"Model\":null,\"Power\":null,\"PowerUnit\":null,\"SerialNumber\":null}"},
    };
    for (const Case& c : cases) {
        Value node;
        build_view.at(c.view)(&node, c.index);
        EXPECT_EQ(json_text(node), c.text) << c.view;
    }
}

TEST(Views, ImageIdentifiersFromTheIndex)
{
    Value node;
    // One index numbers both the image and its pixels, so the two identifiers stay in step: 5
    // gives "Image:5" and "Pixels:5".
    Ome::Image<> image(&node, Value(), 5);
    EXPECT_EQ(*image.id, Value("Image:5"));
    EXPECT_EQ(*image.pixels_id, Value("Pixels:5"));

    Value named;
    // An identifier already in the element wins over the one the index would give, so binding an
    // existing document does not renumber it.
    named["ID"] = "Image:own";
    Ome::Image<> kept(&named, Value(), 5);
    EXPECT_EQ(*kept.id, Value("Image:own"));
}

// Each case puts one value at a path inside an element, builds the view
// over it, and says whether that passes and what the member holds after.
TEST(Views, MembersAreCheckedWhenBound)
{
    // The after value is compared for refused cases too, because a failed build must also leave
    // the member in a known state.
    struct Case {
        const char* view;
        std::vector<std::string> path;
        Value value;
        bool passes;
        Value after;
    };
    const std::vector<std::string> pixels = {"", "ome:Pixels"};
    // Attributes of the pixels lie below the child-element key: at_pixels("SizeX") gives the path
    // "", "ome:Pixels", "SizeX".
    auto at_pixels = [&](const char* key) {
        std::vector<std::string> p = pixels;
        p.push_back(key);
        return p;
    };
    // ome:MetadataOnly is an empty object by default. This value has a member of its own, to show
    // that binding keeps an existing object and does not reset it.
    Value metadata_only_members;
    metadata_only_members["kept"] = true;
    Value laser;
    laser["Wavelength"] = 488;
    // The rows sit on both sides of each limit. Sizes start at 1 while plane indexes start at 0, a
    // whole-valued double such as 3.0 is no integer, and an integer is accepted where a double is
    // expected. Attenuation takes 1 but not 2, and units and enumerations must match a listed
    // spelling exactly. A child bound as a single object refuses a list, even a list of one.
    const Case cases[] = {
        {"image", at_pixels("SizeX"), Value(0), false, Value(0)},
        {"image", at_pixels("SizeC"), Value(-1), false, Value(-1)},
        {"image", at_pixels("SizeT"), Value(3.0), false, Value(3.0)},
        {"image", at_pixels("SizeT"), Value(3), true, Value(3)},
        {"image", at_pixels("PhysicalSizeX"), Value(2), true, Value(2.0)},
        {"image", at_pixels("PhysicalSizeX"), Value(0), false, Value(0.0)},
        {"image", at_pixels("PhysicalSizeYUnit"), Value("\xC2\xB5m"), true, Value("\xC2\xB5m")},
        {"image", at_pixels("PhysicalSizeYUnit"), Value("um"), false, Value("um")},
        {"image", at_pixels("Interleaved"), Value("true"), false, Value("true")},
        {"image", at_pixels("Interleaved"), Value(true), true, Value(true)},
        {"image", at_pixels("Type"), Value("uint8"), true, Value("uint8")},
        {"image", at_pixels("Type"), Value("uint64"), false, Value("uint64")},
        {"image", at_pixels("Type"), Value(4), false, Value(4)},
        {"image", at_pixels("DimensionOrder"), Value("XYCZT"), true, Value("XYCZT")},
        {"image", {"", "ome:AcquisitionDate"}, Value("2026-12-17T03:00:00"), true, Value("2026-12-17T03:00:00")},
        {"image", {"", "ome:AcquisitionDate"}, Value("soon"), false, Value("soon")},
        {"image", {"", "ome:Pixels"}, Value(Json::List{Value(Json::Object())}), false,
         Value(Json::List{Value(Json::Object())})},
        {"image", at_pixels("")/*pixels content*/, Value("x"), false, Value("x")},
        {"image", {"", "ome:Pixels", "", "ome:MetadataOnly"}, metadata_only_members, true, metadata_only_members},
        {"image", {"", "ome:Pixels", "", "ome:MetadataOnly"}, Value(Json::List{}), false, Value(Json::List{})},
        {"channel", {"SamplesPerPixel"}, Value(0), false, Value(0)},
        {"channel", {"NDFilter"}, Value(1.5), false, Value(1.5)},
        {"channel", {"IlluminationType"}, Value("Confocal"), false, Value("Confocal")},
        {"channel", {"IlluminationType"}, Value("Epifluorescence"), true, Value("Epifluorescence")},
        {"channel", {"Color"}, Value(255.0), false, Value(255.0)},
        {"channel", {"Color"}, Value(-1), true, Value(-1)},
        {"channel", {"", "ome:LightPath"}, Value("path"), false, Value("path")},
        {"plane", {"TheZ"}, Value(-1), false, Value(-1)},
        {"plane", {"TheZ"}, Value(0.0), false, Value(0.0)},
        {"plane", {"TheZ"}, Value(0), true, Value(0)},
        {"plane", {"PositionX"}, Value(-12.5), true, Value(-12.5)},
        {"plane", {"DeltaT"}, Value(0), true, Value(0)},
        {"plane", {"ExposureTime"}, Value(0), false, Value(0.0)},
        {"settings", {"Attenuation"}, Value(1), true, Value(1.0)},
        {"settings", {"Attenuation"}, Value(2), false, Value(2.0)},
        {"instrument", {"", "ome:Detector"}, Value(Json::List{Value(Json::Object()), Value(Json::Object())}),
         false, Value(Json::List{Value(Json::Object()), Value(Json::Object())})},
        {"source", {"Power"}, Value(5), true, Value(5.0)},
        {"source", {"Power"}, Value(-1), false, Value(-1.0)},
        {"source", {"PowerUnit"}, Value("w"), false, Value("w")},
        {"source", {"PowerUnit"}, Value("mW"), true, Value("mW")},
        {"source", {"", "ome:Laser"}, laser, true, laser},
    };
    for (const Case& c : cases) {
        std::string where = c.view;
        Value node;
        // The pointer is taken before the view is built and read after it, so the final comparison
        // also needs binding to leave the member where it is in memory.
        Value* member = &node;
        for (const std::string& key : c.path) {
            // Looking up a key creates it, and turns a null parent into an object, so the walk
            // builds just the levels the path names. All other members are still missing when the
            // view binds.
            member = &(*member)[key];
            where += "/" + key;
        }
        *member = c.value;
        if (c.passes) {
            EXPECT_NO_THROW(build_view.at(c.view)(&node, 0)) << where;
        } else {
            // The exact type matters: a refused value has to surface as std::bad_cast, the
            // exception used for every refusal in these tests.
            EXPECT_THROW(build_view.at(c.view)(&node, 0), std::bad_cast) << where;
        }
        EXPECT_EQ(*member, c.after) << where;
    }
}

TEST(Views, NodesAndInitialValuesMustBeObjects)
{
    // Null is left out on purpose: a null node is valid and becomes an object. A string, a number
    // and a list are refused even when the list is empty.
    for (Value bad : {Value("x"), Value(1), Value(Json::List{})}) {
        for (const auto& [name, build] : build_view) {
            Value node = bad;
            EXPECT_THROW(build(&node, 0), std::bad_cast) << name;
            // The kind of the node has to be checked before anything is inserted, or a refused
            // node would come back changed.
            EXPECT_EQ(node, bad) << name << ": nothing bound";
        }
    }
    Value node;
    // The initial value follows the same rule as the node: null means that none is given, and
    // anything else must be an object.
    EXPECT_THROW(Ome::Channel<>(&node, Value("x"), 1), std::bad_cast);

    Value initial;
    initial["Name"] = "from initial";
    initial["Color"] = 7;
    Value channel_node;
    // Fluor is set in the element but not in the initial value. It must therefore read as null
    // afterwards, which tells replacing the element apart from merging into it.
    channel_node["Fluor"] = "replaced";
    Ome::Channel<> channel(&channel_node, initial, 1);
    EXPECT_EQ(*channel.name, Value("from initial"));
    EXPECT_TRUE(channel.fluor.is_null()) << "the initial value replaces the element";
    // The initial value has no ID, so the identifier is still made from index 1 after the
    // replacement.
    EXPECT_EQ(*channel.id, Value("Channel:1"));
}

TEST(Views, ListsOverMissingSingleAndRepeatedChildren)
{
    Value missing;
    Ome::Channel<> without(&missing, Value(), 0);
    EXPECT_TRUE(without.light_source_settings.empty());
    // Reading the child through content must not create it, and the empty list must not have put
    // an array there.
    EXPECT_TRUE(without.content["ome:LightSourceSettings"].is_null());

    Value single;
    // A document with one child holds it as a plain object, not as a list of one. Binding wraps it
    // in an array, so the list view works on one form only, and the change is visible in the node.
    single[""]["ome:LightSourceSettings"]["ID"] = "LightSource:1";
    Ome::Channel<> one(&single, Value(), 0);
    ASSERT_EQ(one.light_source_settings.size(), 1u);
    EXPECT_EQ(*one.light_source_settings[0]->id, Value("LightSource:1"));
    EXPECT_EQ(single[""]["ome:LightSourceSettings"].kind(), Value::array_kind);

    Value image_node;
    Json::List& channels = image_node[""]["ome:Pixels"][""]["ome:Channel"].as_list();
    // Both new elements are null. The list accepts them and gives each a view, just as a view
    // accepts a null node.
    channels.resize(2);
    Json::List& planes = image_node[""]["ome:Pixels"][""]["ome:Plane"].as_list();
    for (int z = 0; z < 3; ++z) {
        planes.emplace_back();
        planes.back()["TheZ"] = z;
    }
    Ome::Image<> image(&image_node, Value(), 0);
    ASSERT_EQ(image.channels.size(), 2u);
    ASSERT_EQ(image.planes.size(), 3u);
    // Only elements that the list itself creates are numbered. Those found in the tree keep a null
    // ID, so existing data gains no made-up identifiers.
    EXPECT_TRUE(image.channels[0]->id.is_null()) << "listed views get no identifier";
    EXPECT_EQ(*image.planes[2]->the_Z, Value(2));

    Value instrument_node;
    instrument_node[""]["ome:LightSource"] = Json::List{Value(Json::Object()), Value(Json::Object())};
    Ome::Instrument<> instrument(&instrument_node, Value(), 0);
    EXPECT_EQ(instrument.light_sources.size(), 2u);

    Value bad;
    bad[""]["ome:LightSourceSettings"] = "x";
    EXPECT_THROW(Ome::Channel<>(&bad, Value(), 0), std::bad_cast);
    // The single child is wrapped before its kind is checked, so after the refusal the string is
    // found inside an array of one.
    EXPECT_EQ(bad[""]["ome:LightSourceSettings"], Value(Json::List{Value("x")}));
}

TEST(Views, AppendNumbersNewElementsAndRebindsStaleOnes)
{
    Value node;
    Ome::Image<> image(&node, Value(), 0);
    // The new element gets its position plus one as its index, so numbering starts at 1 and never
    // meets the 0 that means no identifier.
    auto first = image.channels.append();
    auto second = image.channels.append();
    EXPECT_EQ(*first->id, Value("Channel:1"));
    EXPECT_EQ(*second->id, Value("Channel:2"));
    // This refers to the array value inside the node, not to a copy. It stays usable through the
    // appends below because they change only what the array holds.
    Value& array = node[""]["ome:Pixels"][""]["ome:Channel"];
    EXPECT_EQ(array.if_list()->size(), 2u);

    second->name = "second";
    image.channels.append();
    // Clearing drops the views and leaves the three elements stale: still in the tree, with no
    // view on them. Each later append binds the next stale element and creates a new one only when
    // none is left.
    image.channels.clear();
    EXPECT_EQ(array.if_list()->size(), 3u) << "clearing keeps the elements";
    image.channels.append();
    auto rebound = image.channels.append();
    EXPECT_EQ(*rebound->name, Value("second")) << "existing elements are bound again, in order";
    EXPECT_EQ(array.if_list()->size(), 3u);
    image.channels.append();
    // Of the four appends since the clearing, the first three bound the existing elements. This
    // one finds none left and creates the fourth, hence "Channel:4".
    image.channels.append();
    EXPECT_EQ(array.if_list()->size(), 4u);
    EXPECT_EQ(*image.channels[3]->id, Value("Channel:4"));

    Value initial;
    // Name is not among the members a plane binds. It has to survive in the element all the same,
    // since unbound members of an initial value are kept.
    initial["Name"] = "initial";
    auto plane = image.planes.append(initial);
    plane->the_Z = Value(0);
    EXPECT_EQ(node[""]["ome:Pixels"][""]["ome:Plane"].as_list().front()["Name"], Value("initial"));

    Value refused;
    // An index of -1 is below the range of TheZ, so the view fails only after its element has been
    // added and filled. That makes the append undo its work.
    refused["TheZ"] = -1;
    const Value planes_before = node[""]["ome:Pixels"][""]["ome:Plane"];
    EXPECT_THROW(image.planes.append(refused), std::bad_cast);
    EXPECT_EQ(image.planes.size(), 1u) << "a failed view is not added";
    EXPECT_EQ(node[""]["ome:Pixels"][""]["ome:Plane"], planes_before) << "nor is its element";
    ASSERT_NO_THROW(image.planes.append()) << "the next append binds a fresh element";
    EXPECT_EQ(image.planes.size(), 2u);

    // Bound again after clearing, an existing element that refuses the
    // initial value gets back what it held.
    image.channels.clear();
    // The channel list now has four elements and no views, so the next append would bind the first
    // element, not create one.
    const Value channels_before = array;
    EXPECT_THROW(image.channels.append(Value("not an object")), std::bad_cast);
    Value bad_id;
    // This initial value is an object and passes the check on its kind. The refusal comes from
    // SamplesPerPixel, which must be at least 1, so the element's old contents have to be put
    // back.
    bad_id["SamplesPerPixel"] = 0;
    EXPECT_THROW(image.channels.append(bad_id), std::bad_cast);
    EXPECT_EQ(array, channels_before);
    // The failed appends must not have used up the first element. Its name was never set, so a
    // null name shows that this append did not move on to the second one.
    EXPECT_EQ(*image.channels.append()->name, Value()) << "the first element is bound, as before";
}

TEST(Views, CopiesShareTheTreeAndOutliveTheirSource)
{
    Value node;
    // Held by pointer so that it can be destroyed while the copy lives on. The node is declared
    // first and outlives both, as it must, because views refer into the tree and do not own it.
    auto original = std::make_unique<Ome::Image<>>(&node, Value(), 0);
    original->channels.append();
    Ome::Image<> copy(*original);
    original.reset();
    copy.name = Value("copied");
    // The copy already has the channel appended through the original, so it goes on with
    // "Channel:2".
    copy.channels.append();
    EXPECT_EQ(node["Name"], Value("copied"));
    EXPECT_EQ(copy.channels.size(), 2u);
    EXPECT_EQ(*copy.channels[1]->id, Value("Channel:2"));
    EXPECT_EQ(node[""]["ome:Pixels"][""]["ome:Channel"].if_list()->size(), 2u);
}

TEST(Views, ConstReferencesReadWithoutConverting)
{
    Value node;
    Ome::Plane<> plane(&node, Value(), 0);
    *plane.delta_T = 3;  // past the rules: raw values of other kinds
    *plane.the_Z = 4.0;
    *plane.the_T = 4.5;
    *plane.delta_T_unit = 1;
    // The snapshot holds the raw kinds just stored: an integer in DeltaT, doubles in TheZ and
    // TheT, and a number in a unit. It is compared after the const reads to show that none of them
    // was converted.
    const Value before = node;
    // Constness selects the reading accessors. The same call on the non-const plane may rewrite
    // the stored value.
    const Ome::Plane<>& read = plane;
    EXPECT_EQ(read.delta_T.as_double(), 3.0);
    // A double reads as an integer only if it is whole: 4.0 gives 4, while 4.5 is refused and not
    // rounded.
    EXPECT_EQ(read.the_Z.as_int(), 4);
    EXPECT_THROW(read.the_T.as_int(), std::bad_cast);
    EXPECT_THROW(read.delta_T_unit.as_string(), std::bad_cast);
    EXPECT_EQ(read.position_X_unit.as_string(), "") << "null reads as empty";
    EXPECT_TRUE(read.element["Missing"].is_null());
    // A plane binds 13 members, so this count shows that looking up "Missing" did not insert it.
    EXPECT_EQ(read.element.as_object().size(), 13u);
    EXPECT_EQ(node, before) << "reading converted or inserted nothing";
    // This must come after the comparison with the snapshot, since it changes the tree: the stored
    // integer 3 becomes the double 3.0.
    EXPECT_EQ(plane.delta_T.as_double(), 3.0);
    EXPECT_EQ(node["DeltaT"].kind(), Value::double_kind) << "a non-const reference converts";
}

TEST(Views, ListsMakeOneViewPerElementOnFirstAccess)
{
    Value node;
    Ome::Image<> image(&node, Value(), 0);
    image.planes.resize(3);
    auto first = image.planes[1];
    auto second = image.planes[1];
    // Two views of one element would each keep their own state, so the list makes the view on
    // first access and shares it afterwards.
    EXPECT_EQ(first.get(), second.get()) << "every access hands out the element's one view";
    EXPECT_EQ(first.get(), (*std::next(image.planes.begin())).get()) << "iteration too";
    first->the_Z = Value(7);
    EXPECT_EQ(*second->the_Z, Value(7));
    // Index 3 is one past the end of three planes. Access is checked and does not grow the list.
    EXPECT_THROW(image.planes[3], std::out_of_range);

    Ome::Image<> copy(image);
    copy.planes.truncate(1);
    // A copied view does not get lists of its own. Shortening or extending one through either view
    // shows in the other at once.
    EXPECT_EQ(image.planes.size(), 1u) << "copies share what a list holds";
    copy.planes.append();
    EXPECT_EQ(image.planes.size(), 2u);

    image.channels.resize(2);
    EXPECT_EQ(*image.channels[1]->id, Value("Channel:2")) << "resize numbers as appends do";
    image.channels[0]->name = Value("kept");
    // Unlike clear, shrinking with resize removes the elements from the tree as well. The ones
    // before the cut keep their contents.
    image.channels.resize(1);
    EXPECT_EQ(node[""]["ome:Pixels"][""]["ome:Channel"].if_list()->size(), 1u);
    EXPECT_EQ(*image.channels[0]->name, Value("kept"));
    image.channels.resize(0);
    EXPECT_TRUE(image.channels.empty());
    // Resizing to zero leaves an empty array in the tree, not the null of a list that was never
    // used.
    EXPECT_TRUE(node[""]["ome:Pixels"][""]["ome:Channel"].if_list()->empty());
}

TEST(Views, AsIsBindingTakesACopiedTreeUnchecked)
{
    Value node;
    Ome::Image<> image(&node, Value(), 0);
    image.planes.resize(2);
    *image.size_X = Value("wide");  // past the rules
    *image.physical_size_X = Value();
    // Binding may change a tree, so each of the two attempts below gets its own copy and node
    // stays as the reference to compare with.
    Value checked = node;
    EXPECT_THROW(Ome::Image<>(&checked, Value(), 0), std::bad_cast);
    Value copied = node;
    // Binding as is skips checks, defaults and conversions, for a tree copied from one that is
    // already bound. Here the physical size stays null where a checked binding would fill in 1.0.
    Ome::Image<> as_is(&copied, Value(), 0, Json::Bind::as_is);
    EXPECT_EQ(copied, node) << "nothing checked, filled or converted";
    EXPECT_EQ(as_is.planes.size(), 2u);
    // A wrong value is not lost by skipping the checks: the text "wide" is refused as soon as it
    // is read as an integer.
    EXPECT_THROW(as_is.size_X.as_int(), std::bad_cast) << "refused when used";
}

TEST(Views, ExchangeSwapsContentsAndKeepsEveryReference)
{
    Value a_node;
    Value b_node;
    Ome::Image<> a(&a_node, Value(), 0);
    Ome::Image<> b(&b_node, Value(), 0);
    a.name = Value("a");
    a.planes.resize(3);
    a.channels.resize(1);
    b.name = Value("b");
    b.planes.resize(1);
    b.size_X = Value(9);
    // Written straight into the tree, so no view member refers to it. The exchange has to swap
    // such unbound children too, not just the bound members.
    a_node[""]["ome:StageLabel"] = Json::Object();  // a child only one of them has
    const Value a_before = a_node;
    const Value b_before = b_node;
    // The addresses of one element and one attribute of a. If the exchange let the trees change
    // hands whole, these references would end up inside the other view's node.
    const Value* a_pixels = a.pixels.target();
    const Value* a_size_X = a.size_X.target();
    // Made before the exchange and never exchanged itself, this copy must still show a's new
    // contents, because it shares a's lists.
    const Ome::Image<> a_copy(a);

    Ome::exchange(a, b);
    EXPECT_EQ(a_node, b_before);
    EXPECT_EQ(b_node, a_before);
    EXPECT_EQ(a.pixels.target(), a_pixels) << "bound members stay in place";
    EXPECT_EQ(a.size_X.target(), a_size_X);
    EXPECT_EQ(*a.name, Value("b"));
    EXPECT_EQ(*a.size_X, Value(9));
    EXPECT_EQ(a.planes.size(), 1u);
    EXPECT_EQ(b.planes.size(), 3u);
    EXPECT_EQ(b.channels.size(), 1u);
    EXPECT_EQ(a_copy.planes.size(), 1u) << "copies share the lists";
    // After the exchange each list must write into its own view's node. Sizes alone would not show
    // a list that still points into the other tree.
    a.planes[0]->the_Z = Value(5);
    EXPECT_EQ(a_node[""]["ome:Pixels"][""]["ome:Plane"][0u]["TheZ"], Value(5));
    b.planes.append();
    EXPECT_EQ(b_node[""]["ome:Pixels"][""]["ome:Plane"].if_list()->size(), 4u);
}

}  // namespace
