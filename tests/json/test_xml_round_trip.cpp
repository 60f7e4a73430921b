// What the XML writer produces is well-formed for expat, and the XML reader
// gives back the tree it was written from (OME-shaped trees: attributes,
// typed texts, nested and repeated children).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonXml.h"
#include "support/expat_check.h"

namespace {

using Json::List;
using Json::Object;
using Json::Value;

std::string xml_text(const Value& document)
{
    std::ostringstream os;
    Json::write_xml(document, os);
    return os.str();
}

Value read_back(const std::string& text)
{
    Value d;
    Json::XmlReader reader(d);
    const char* begin = text.data();
    const char* end = begin + text.size();
    EXPECT_TRUE(reader.read(begin, end));
    EXPECT_EQ(begin, end);
    return d;
}

// Random trees in the form the reader builds, so that they come back
// unchanged: no empty elements, no null entries, texts that stay strings.
// The writer accepts more names than the reader: every XML name start and
// character class is drawn unless the names must read back.
class TreeMaker {
public:
    TreeMaker(unsigned seed, bool reader_names) : rng_(seed), reader_names_(reader_names) {}

    Value document() { return Value(Object{{name(), element(3)}}); }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::string name()
    {
        static const char* const starts[] = {"a", "Z", "ome:", "_", ":", "\xc3\xa9"};
        static const char* const rest[] = {"b", "Y", "0", "9", "_", ":", "-", ".", "\xc3\xa9"};
        const int kinds = reader_names_ ? 3 : 6;
        std::string n = starts[pick(kinds)];
        for (int i = pick(5); i > 0; --i)
            n += rest[pick(reader_names_ ? 6 : 9)];
        return n;
    }

    // A string the reader keeps as one: it starts with a letter other than
    // t and f, and holds markup characters, blanks, tab, LF, CR and UTF-8.
    std::string text()
    {
        static const char* const pieces[] = {"x", " ", "<", ">", "&", "'", "\"", "\t", "\n", "\r",
                                             "1", "true", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9d\x84\x9e", "]]>"};
        std::string t = "s";
        for (int i = pick(8); i > 0; --i)
            t += pieces[pick(16)];
        return t;
    }

    Value scalar()
    {
        switch (pick(5)) {
        case 0: return Value(pick(2) == 0);
        case 1: return Value(std::int32_t(rng_()));
        case 2: return Value(double(pick(2000) - 1000));
        case 3: {
            double d = std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
            return Value(d * std::pow(10.0, pick(40) - 20));
        }
        default: return Value(text());
        }
    }

    Object children(int depth)
    {
        Object c;
        for (int i = pick(4) + 1; i > 0; --i) {
            if (pick(4) == 0) {
                List repeated;
                for (int j = pick(3) + 2; j > 0; --j)
                    repeated.push_back(single(depth - 1));
                c[name()] = Value(std::move(repeated));
            } else {
                c[name()] = single(depth - 1);
            }
        }
        return c;
    }

    Value element(int depth) { return single(depth); }

    Value single(int depth)
    {
        int shape = depth <= 0 ? pick(2) : pick(4);
        Object e;
        if (shape == 1 || shape == 3) {
            for (int i = pick(3) + 1; i > 0; --i)
                e[name()] = scalar();
        }
        if (shape == 0)
            return scalar();
        if (shape == 1) {
            if (pick(2) == 0)
                e[""] = scalar();
            return Value(std::move(e));
        }
        e[""] = Value(children(depth));
        return Value(std::move(e));
    }

    std::mt19937 rng_;
    bool reader_names_;
};

Value ome_root()
{
    Object pixels{{"ID", "Pixels:0"}, {"SizeX", 512}, {"SizeY", 256}, {"Type", "uint16"},
                  {"PhysicalSizeX", 0.1625}, {"PhysicalSizeXUnit", "\xc2\xb5m"}, {"BigEndian", false}};
    Object channel0{{"ID", "Channel:0:0"}, {"Name", "DAPI & more"}};
    Object channel1{{"ID", "Channel:0:1"}, {"Name", "it's \"GFP\""}};
    pixels[""] = Value(Object{{"Channel", Value(List{Value(channel0), Value(channel1)})}});
    Object image{{"ID", "Image:0"}, {"Name", "stack <1>"}};
    image[""] = Value(Object{{"AcquisitionDate", "2026-12-17T02:51:48"},
                             {"Description", "line one\nline two"},
                             {"Pixels", Value(pixels)}});
    Object root{{"xmlns", "http://www.openmicroscopy.org/Schemas/OME/2015-01"},
                {"UUID", "urn:uuid:6c1b3a52-0bb5-4a4b-9d4f-0d2f7f6b1b1e"},
                {"Creator", "ZarnIo"}};
    root[""] = Value(Object{{"Image", Value(image)}});
    return Value(Object{{"OME", Value(root)}});
}

TEST(XmlRoundTrip, OmeRootComesBack)
{
    const Value tree = ome_root();
    EXPECT_EQ(read_back(xml_text(tree)), tree);
}

TEST(XmlRoundTrip, RandomTreesComeBack)
{
    TreeMaker maker(20261217, true);
    for (int i = 0; i < 300; ++i) {
        const Value tree = maker.document();
        const std::string text = xml_text(tree);
        EXPECT_EQ(read_back(text), tree) << text;
    }
}

// The differential check: expat, through Debian's Python, parses every
// document the writer produced.
TEST(XmlRoundTrip, WellFormedForExpat)
{
    zarn_test::ExpatCheck expat;
    TreeMaker maker(4242, false);
    for (int i = 0; i < 200; ++i)
        expat.add(xml_text(i == 0 ? ome_root() : maker.document()));
    EXPECT_TRUE(expat.all_well_formed());
}

}  // namespace
