// OME documents with random text and number members come back through
// write_xml, XmlReader and the views: every text member as the same bytes
// (what XML cannot hold as U+FFFD), every number as the same number, texts
// that look like numbers or bools included; expat accepts every document.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonReference.h"
#include "ZarnIo/JsonXml.h"
#include "ZarnIo/Ome.h"
#include "../json/support/expat_check.h"

namespace {

using Json::Value;
using Root = Ome::OME<>;
using Document = Json::TypedReference<Json::Object, Json::PlainReference>;

// U+FFFD in UTF-8, the character that stands for whatever XML cannot hold.
const std::string fffd = "\xef\xbf\xbd";

// A random text and the text XML gives back. Each piece ends where it
// starts, so the U+FFFD of a broken piece never depends on its neighbour.
struct Text {
    // What is stored in the tree, possibly with broken UTF-8 or control characters.
    std::string written;
    // What the reader must give back: equal to the written text except for the replaced parts.
    std::string read;
};

// All draws come from one generator, so the order of the calls decides the documents, and adding
// or moving a draw changes every later one. A fixed seed repeats a run with the same standard
// library, since the distributions are not specified bit for bit.
class TextMaker {
public:
    explicit TextMaker(unsigned seed) : rng_(seed) {}

    Text text()
    {
        // Whole texts that the reader would type as numbers or bools, or
        // nearly so.
        static const char* const look_alike[] = {
            "2024", "007", "1.50", "1e3", "-0", "NaN", "true", "false", "-0.0", "3.0", "1e-07",
            "2147483648", "-2147483648", "0.1", " 12", "12 ", "488", "+1", "1e-005", "Infinity", "0x10",
        };
        // A third of the texts are look-alikes. A quarter of the rest, one sixth of all, are whole
        // integers, and the remaining half is built from pieces.
        if (pick(3) == 0)
            return whole(look_alike[pick(sizeof look_alike / sizeof *look_alike)]);
        // Converting the generator's 32 bits to int gives negative numbers as well, such as -1 for
        // all bits set.
        if (pick(4) == 0)
            return whole(std::to_string(int(rng_())));
        struct Piece {
            const char* written;
            std::string read;
        };
        // The second column states how many replacements a broken piece costs. The cut-off
        // sequence \xe4\xb8 before an x gives one U+FFFD and keeps the x, while \xed\xa0\x80 gives
        // three, one for each byte. Carriage returns are included because an XML parser turns a
        // bare one into a line feed unless it was written as a character reference.
        static const Piece pieces[] = {
            {"a", "a"}, {"Z", "Z"}, {"7", "7"}, {".", "."}, {"-", "-"}, {"e", "e"}, {" ", " "},
            {"\t", "\t"}, {"\n", "\n"}, {"\r", "\r"}, {"\r\n", "\r\n"}, {"<", "<"}, {">", ">"},
            {"&", "&"}, {"'", "'"}, {"\"", "\""}, {"&amp;", "&amp;"}, {"]]>", "]]>"},
            {"\xc3\xa9", "\xc3\xa9"}, {"\xe4\xb8\xad", "\xe4\xb8\xad"}, {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
            {"\x7f", "\x7f"}, {"\xc2\x85", "\xc2\x85"}, {"\xef\xbf\xbd", fffd},
            {"\x1b", fffd}, {"\x01", fffd}, {"\x0b", fffd}, {"\x1f", fffd},
            {"\x80", fffd}, {"\xc3x", fffd + "x"}, {"\xe4\xb8x", fffd + "x"}, {"\xf0\x9f\x98x", fffd + "x"},
            {"\xed\xa0\x80", fffd + fffd + fffd}, {"\xef\xbf\xbe", fffd}, {"\xef\xbf\xbf", fffd},
            {"\xc0\xaf", fffd + fffd}, {"\xff", fffd},
        };
        Text t;
        // Zero to eight pieces. Zero gives an empty text, which fill has to treat differently for
        // element text.
        for (int n = pick(9); n > 0; --n) {
            const Piece& p = pieces[pick(sizeof pieces / sizeof *pieces)];
            t.written += p.written;
            t.read += p.read;
        }
        if (pick(8) == 0) {  // a zero byte
            // A zero byte ends a C string, so it cannot be a row in the table. Appending the
            // literal "\0" would add nothing, hence the explicit length.
            t.written += std::string(1, '\0');
            t.read += fffd;
        }
        return t;
    }

    double number(bool positive)
    {
        double d = std::uniform_real_distribution<double>(-1e3, 1e3)(rng_);
        // One fifth each are rounded to whole numbers, made tiny (below about 1e-6) or made huge
        // (up to about 1e18), and two fifths stay as drawn. This brings out both plain and
        // exponent notation.
        switch (pick(5)) {
        case 0: d = std::round(d); break;
        case 1: d *= 1e-9; break;
        case 2: d *= 1e15; break;
        default: break;
        }
        // Rounding can give zero, which members that must be positive refuse. A drawn 0.3 becomes
        // 0 and then 1e-12.
        if (positive)
            d = std::abs(d) + 1e-12;
        return d;
    }

    // Gives 0 to n - 1, so n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    std::uint32_t bits() { return rng_(); }

private:
    static Text whole(const std::string& s) { return {s, s}; }

    std::mt19937 rng_;
};

// One member of the document: how to reach it in a root view, and what it
// must read back as.
struct Member {
    const char* what;
    // Takes the root as an argument and keeps no reference, so the same function finds the member
    // in the written document and in the one read back.
    std::function<Value&(Root&)> at;
    Value expected;
};

// The root must be over a fresh document, because the accessors reach everything at index 0 of its
// list. Values are stored through the raw Value, past the checks of assignment, so numbers have to
// be drawn within the range that binding will demand after reading.
std::vector<Member> fill(Root& root, TextMaker& make)
{
    std::vector<Member> members;
    const auto text = [&](const char* what, std::function<Value&(Root&)> at, bool element_text = false) {
        const Text t = make.text();
        at(root) = Value(t.written);
        // An empty element text writes no element: it reads back as null.
        members.push_back({what, at, element_text && t.read.empty() ? Value() : Value(t.read)});
    };
    const auto number = [&](const char* what, std::function<Value&(Root&)> at, const Value& v) {
        at(root) = v;
        // The expectation is taken from the tree after the store, so it is the number that will be
        // written.
        members.push_back({what, at, at(root)});
    };

    auto image = root.images.append();
    auto channel = image->channels.append();
    auto plane = image->planes.append();
    auto source = root.instruments.append()->light_sources.append();
    (void)image, (void)channel, (void)plane, (void)source;
    using R = Root&;
    text("creator", [](R r) -> Value& { return *r.creator; });
    text("image name", [](R r) -> Value& { return *r.images[0]->name; });
    // The description is a child element and not an attribute, hence the flag: an empty one reads
    // back as null, where an empty attribute stays an empty text.
    text("description", [](R r) -> Value& { return *r.images[0]->description; }, true);
    text("channel name", [](R r) -> Value& { return *r.images[0]->channels[0]->name; });
    text("fluor", [](R r) -> Value& { return *r.images[0]->channels[0]->fluor; });
    text("manufacturer", [](R r) -> Value& { return *r.instruments[0]->light_sources[0]->manufacturer; });
    text("model", [](R r) -> Value& { return *r.instruments[0]->light_sources[0]->model; });
    text("serial number", [](R r) -> Value& { return *r.instruments[0]->light_sources[0]->serial_number; });
    text("lot number", [](R r) -> Value& { return *r.instruments[0]->light_sources[0]->lot_number; });

    number("size X", [](R r) -> Value& { return *r.images[0]->size_X; }, Value(1 + make.pick(100000)));
    number("physical size X", [](R r) -> Value& { return *r.images[0]->physical_size_X; },
           Value(make.number(true)));
    number("time increment", [](R r) -> Value& { return *r.images[0]->time_increment; },
           Value(make.number(true)));
    number("position X", [](R r) -> Value& { return *r.images[0]->planes[0]->position_X; },
           Value(make.number(false)));
    // Negative on purpose, since a time offset may lie below zero while the other measures here
    // that are drawn as positive may not.
    number("delta T", [](R r) -> Value& { return *r.images[0]->planes[0]->delta_T; },
           Value(-make.number(true)));
    number("the Z", [](R r) -> Value& { return *r.images[0]->planes[0]->the_Z; }, Value(make.pick(1000)));
    // All 32 bits are used, so about half of the colors are negative.
    number("color", [](R r) -> Value& { return *r.images[0]->channels[0]->color; },
           Value(std::int32_t(make.bits())));
    number("power", [](R r) -> Value& { return *r.instruments[0]->light_sources[0]->power; },
           Value(make.number(true)));
    return members;
}

std::string xml_of(const Value& document)
{
    std::ostringstream out;
    Json::write_xml(document, out);
    return out.str();
}

TEST(OmeXmlRoundTrip, RandomDocumentsComeBackAndAreWellFormed)
{
    zarn_test::ExpatCheck expat;
    // One maker serves all the documents. Made inside the loop with the same seed, it would
    // produce the same document every time.
    TextMaker make(16);
    for (int i = 0; i < 10000; ++i) {
        Value written;
        Document written_ref(&written);
        Root root(written_ref);
        const std::vector<Member> members = fill(root, make);
        const std::string text = xml_of(written);
        expat.add(text);

        Value read;
        Json::XmlReader reader(read);
        const char* begin = text.data();
        const char* end = begin + text.size();
        // Stops at the first failure, since the views below need a completely read tree, and
        // prints the document that caused it.
        ASSERT_TRUE(reader.read(begin, end)) << text;
        Document read_ref(&read);
        Root back(read_ref);  // binding settles each member's kind
        for (const Member& m : members)
            ASSERT_EQ(m.at(back), m.expected) << m.what << " in " << text;
        // Written after the views were bound, so a conversion or default that binding brought into
        // the written output would show up as a difference.
        ASSERT_EQ(xml_of(read), text) << "written again, the document is the same text";
    }
    EXPECT_TRUE(expat.all_well_formed());
}

}  // namespace
