// Random property trees written as property XML and read back come back
// equal, shapes and user bits included, in both dialects with and without
// header; the only changes are those the format makes (a 1x1 struct array
// reads as its struct, user bit 0 tells string arrays from cell arrays).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

#include "ZarnIo/ZarnPropXml.h"
#include "ZarnIo/propxml/value_text.h"
#include "tests/prop/support/prop_support.h"
#include "tests/propxml/support/random_values.h"

namespace {

// Builds random property trees from a fixed seed, sends each through export and import, and
// compares the result with a prediction. TreeMaker makes a tree by recursion, expected_back works
// out how the format will alter it, and difference walks both trees and gives the path of the
// first mismatch as text. The result has to be judged against the prediction, not the tree first
// written, since some shapes and user bits change on the way. Two further tests use hand-made
// values: texts that look blank, and trees the export has to refuse.
class TreeMaker {
public:
    explicit TreeMaker(uint64_t seed) : rng_(seed) {}

    ZProp value(int depth)
    {
        // At depth 0 only cases 0 to 2 can be drawn, and they hold no other values, so the
        // recursion ends. Above that all nine are open, and the default case gives numeric arrays
        // two chances in nine. Containers pass depth - 1 on, so value(4) nests at most four of
        // them.
        switch (depth > 0 ? rng_() % 9 : rng_() % 3) {
        case 0: return random_scalar(code(), rng_);
        case 1: return numeric_array();
        case 2: return text_value();
        case 3: return string_array();
        case 4: return ZProp(members(depth, names()));
        case 5: return struct_array(depth);
        case 6: return cell_array(depth);
        case 7: return ZProp();
        default: return numeric_array();
        }
    }

private:
    int code() { return value_text_codes[rng_() % value_text_codes.size()]; }

    // Up to three extents of up to three; some shapes of one element.
    std::vector<unsigned> shape()
    {
        // One to three extents, each 0 to 3. A single 0 empties the array, so empty shapes such as
        // 2x0x3 turn up too.
        std::vector<unsigned> extents(1 + rng_() % 3);
        for (unsigned& e : extents)
            e = unsigned(rng_() % 4);
        // Chance alone would make two extents both 1 only once in sixteen, and a 1x1 struct array
        // is the shape that expected_back treats apart.
        if (rng_() % 4 == 0)
            extents.assign(extents.size(), 1);
        return extents;
    }

    unsigned count(const std::vector<unsigned>& extents)
    {
        // Starting at 1 makes the product right for any rank; 3x3x3 gives the largest count, 27.
        unsigned n = 1;
        for (unsigned e : extents)
            n *= e;
        return n;
    }

    // Often at or above 2^31, so that 32-bit readers would fail.
    uint64_t userbits() { return rng_() % 2 ? rng_() : rng_() % 8; }

    ZProp numeric_array()
    {
        int element = code();
        // Arrays of text are left to string_array, so the character code becomes double here.
        if (element == ZARN_DT_CHAR)
            element = ZARN_DT_DOUBLE;
        const std::vector<unsigned> extents = shape();
        ZProp result;
        // The element type is known only at run time. visit_code calls the lambda with a tag that
        // carries the matching C++ type, so the array can be filled with typed values.
        Zarn::visit_code(Zarn::propxml::value_text_types{}, element, [&](auto tag) {
            using T = typename decltype(tag)::type;
            ZProparray<T> array;
            for (unsigned i = 0; i < count(extents); ++i)
                array.push_back(random_scalar(element, rng_).template get_as<T>());
            // The elements are added as a flat list and shaped afterwards; the extents multiply to
            // the number just pushed.
            array.set_size(extents, ZProparrayBase::keep_count);
            array.userbits = userbits();
            result = ZProp(array);
        });
        return result;
    }

    ZProp text_value()
    {
        // Texts of white space alone, as well as mixed ones.
        static const std::u16string blanks[] = {u" ", u"   ", u"\t\n", u"\r", u" \uFEFF", u""};
        // One text in three comes from this list; the modulus 6 has to follow the length of
        // blanks.
        if (rng_() % 3 == 0)
            return ZProp(ZPropstring(blanks[rng_() % 6]));
        return ZProp(random_text(rng_));
    }

    ZProp string_array()
    {
        const std::vector<unsigned> extents = shape();
        ZProparray<ZPropstring> texts;
        // Half the strings go through text_value, so about one in six (1/2 x 1/3) is taken from
        // the blank list.
        for (unsigned i = 0; i < count(extents); ++i)
            texts.push_back(rng_() % 2 ? random_text(rng_) : text_value().get_as<ZPropstring>());
        texts.set_size(extents, ZProparrayBase::keep_count);
        texts.userbits = userbits();
        return ZProp(texts);
    }

    std::vector<std::string> names()
    {
        static const char* pool[] = {"a", "b", "_c", "d-1", "E9", "long_name", "x", "y"};
        std::set<std::string> chosen;
        // The set drops repeats, so drawing a, x, a gives two members. Unique names matter because
        // the export refuses a struct that holds one name twice.
        for (uint64_t n = rng_() % 4; n > 0; --n)
            chosen.insert(pool[rng_() % 8]);
        std::vector<std::string> list(chosen.begin(), chosen.end());
        // The set hands the names over sorted. After the shuffle, a reader that sorted members
        // would be caught by difference, which compares by position.
        std::shuffle(list.begin(), list.end(), rng_);
        return list;
    }

    ZPropstruct members(int depth, const std::vector<std::string>& list)
    {
        ZPropstruct s;
        // Each member draws its own value, so two structs built from one list share their names
        // but may differ in the types under them.
        for (const std::string& name : list)
            s[name] = value(depth - 1);
        return s;
    }

    // Every struct with the same member names in the same order.
    ZProp struct_array(int depth)
    {
        const std::vector<unsigned> extents = shape();
        const std::vector<std::string> list = names();
        ZProparray<ZPropstruct> structs;
        for (unsigned i = 0; i < count(extents); ++i)
            structs.push_back(members(depth, list));
        structs.set_size(extents, ZProparrayBase::keep_count);
        structs.userbits = userbits();
        return ZProp(structs);
    }

    ZProp cell_array(int depth)
    {
        const std::vector<unsigned> extents = shape();
        ZProparray<ZProp> cells;
        for (unsigned i = 0; i < count(extents); ++i)
            cells.push_back(value(depth - 1));
        cells.set_size(extents, ZProparrayBase::keep_count);
        cells.userbits = userbits();
        return ZProp(cells);
    }

    // Every choice draws from this one generator, so one draw more or fewer anywhere changes the
    // trees made after it.
    std::mt19937_64 rng_;
};

// What a value reads back as.
ZProp expected_back(const ZProp& value)
{
    // Containers are rebuilt from converted children, so a change deep inside reaches the top.
    switch (value.get_id()) {
    case ZARN_DT_STRUCT: {
        ZPropstruct s;
        for (const auto& member : value.get_as<ZPropstruct>())
            s.push_back({member.first, expected_back(member.second)});
        return ZProp(s);
    }
    case ZARN_DT_ARRAY | ZARN_DT_STRUCT: {
        const ZProparray<ZPropstruct>& structs = value.get_as<ZProparray<ZPropstruct>>();
        ZProparray<ZPropstruct> back;
        // Wrapping each struct in a property sends it through the struct case above; get_as then
        // takes the converted struct out again.
        for (const ZPropstruct& s : structs)
            back.push_back(expected_back(ZProp(s)).get_as<ZPropstruct>());
        back.set_size(structs.get_size(true), ZProparrayBase::keep_count);
        back.userbits = structs.userbits;
        // The shape and user bits set above are lost on this path, since a plain struct carries
        // neither. Empty and longer arrays stay arrays.
        if (back.get_size(true) == std::vector<unsigned>{1, 1})
            return ZProp(back[0]);
        return ZProp(back);
    }
    case ZARN_DT_ARRAY | ZARN_DT_CELL: {
        const ZProparray<ZProp>& cells = value.get_as<ZProparray<ZProp>>();
        ZProparray<ZProp> back;
        for (const ZProp& cell : cells)
            back.push_back(expected_back(cell));
        back.set_size(cells.get_size(true), ZProparrayBase::keep_count);
        // Bit 0 is cleared here and set for string arrays below, whatever the tree held: user bits
        // 5 are expected as 4 here, and 4 as 5 there.
        back.userbits = cells.userbits & ~uint64_t(1);
        return ZProp(back);
    }
    case ZARN_DT_ARRAY | ZARN_DT_CHAR: {
        ZProp back = value;
        back.get_as<ZProparray<ZPropstring>>().userbits |= 1;
        return back;
    }
    default:
        return value;
    }
}

// The first difference in type, value, shape or user bits, or "".
std::string difference(const ZProp& a, const ZProp& b, const std::string& path)
{
    // The type has to be settled first, because everything below reads b with the type taken from
    // a.
    if (a.get_id() != b.get_id())
        return path + ": type " + std::to_string(a.get_id()) + " against " + std::to_string(b.get_id());
    // Containers are not compared whole at this point, so that the walk further down can name the
    // innermost place that differs.
    const bool container = a.get_id() == ZARN_DT_STRUCT || a.get_id() == (ZARN_DT_ARRAY | ZARN_DT_STRUCT) ||
                           a.get_id() == (ZARN_DT_ARRAY | ZARN_DT_CELL);
    if (!container && !(a == b))
        return path + ": value " + zarn_val2string(a) + " against " + zarn_val2string(b);
    // get_arr(false) gives null for a value that is no array, which skips this block. With equal
    // types, b is an array whenever a is.
    if (const ZProparrayBase* array = a.get_arr(false)) {
        const ZProparrayBase* other = b.get_arr(true);
        if (array->get_size(true) != other->get_size(true))
            return path + ": shape";
        if (array->userbits != other->userbits)
            return path + ": user bits " + std::to_string(array->userbits) + " against " +
                   std::to_string(other->userbits);
    }
    if (a.get_id() == ZARN_DT_STRUCT || a.get_id() == (ZARN_DT_ARRAY | ZARN_DT_STRUCT)) {
        // A lone struct is treated as a list of one, so both kinds share the member loop.
        const bool one = a.get_id() == ZARN_DT_STRUCT;
        const size_t n = one ? 1 : a.get_arr(true)->get_count();
        for (size_t i = 0; i < n; ++i) {
            const ZPropstruct& x = one ? a.get_as<ZPropstruct>() : a.get_as<ZProparray<ZPropstruct>>()[i];
            const ZPropstruct& y = one ? b.get_as<ZPropstruct>() : b.get_as<ZProparray<ZPropstruct>>()[i];
            // Counts are checked before indexing; without this, y[k] could run past its end.
            if (x.size() != y.size())
                return path + ": member count";
            for (size_t k = 0; k < x.size(); ++k) {
                if (x[k].first != y[k].first)
                    return path + ": member name " + x[k].first;
                // The path grows on the way down, for example root.a{2}.b for member b in the
                // third cell of a.
                const std::string d = difference(x[k].second, y[k].second, path + "." + x[k].first);
                if (!d.empty())
                    return d;
            }
        }
    }
    if (a.get_id() == (ZARN_DT_ARRAY | ZARN_DT_CELL)) {
        const ZProparray<ZProp>& x = a.get_as<ZProparray<ZProp>>();
        const ZProparray<ZProp>& y = b.get_as<ZProparray<ZProp>>();
        for (size_t i = 0; i < x.size(); ++i) {
            const std::string d = difference(x[i], y[i], path + "{" + std::to_string(i) + "}");
            if (!d.empty())
                return d;
        }
    }
    // Catches an inequality that the walk did not pin down to a place.
    return a == b ? "" : path + ": value";
}

TEST(RoundTrip, RandomTreesComeBackEqual)
{
    // Each pair holds the export flags and the import flags that go with them. With a header the
    // import can detect the dialect; without one it has to be told.
    const std::pair<int, int> dialects[] = {
        {zarn_xml_own, zarn_xml_detect},
        {zarn_xml_lvdata, zarn_xml_detect},
        {zarn_xml_own | zarn_xml_flag_no_header, zarn_xml_own},
        {zarn_xml_lvdata | zarn_xml_flag_no_header, zarn_xml_lvdata},
    };
    TreeMaker maker(18);
    for (int round = 0; round < 1000; ++round) {
        const ZProp tree = maker.value(4);
        const ZProp expected = expected_back(tree);
        for (const auto& dialect : dialects) {
            std::string xml;
            zarn_export_xml(xml, tree, dialect.first);
            ZProp back;
            zarn_import_xml(xml, back, dialect.second);
            const std::string d = difference(expected, back, "root");
            ASSERT_EQ(d, "") << "dialect " << dialect.first << "\n" << xml;
            // Equal trees write equal bytes.
            std::string again;
            std::string of_expected;
            // The second export is held against that of the expected tree and not against the
            // first document, which may differ, for instance where a 1x1 struct array was written.
            zarn_export_xml(again, back, dialect.first);
            zarn_export_xml(of_expected, expected, dialect.first);
            ASSERT_EQ(again, of_expected);
        }
    }
}

TEST(RoundTrip, TextsOfWhiteSpaceStayText)
{
    // The text of two NULs is built by count, because a plain literal would end at its first NUL.
    const std::u16string texts[] = {u" ", u"  \t ", u"\n", u"\r\n", u"\uFEFF", u"\uFFFE \uFFFF", u" a ",
                                    std::u16string(2, u'\0')};
    for (const std::u16string& t : texts) {
        ZProparray<ZPropstring> array(1, 2);
        array[0] = t;
        array[1] = t;
        for (const ZProp& value : {ZProp(ZPropstring(t)), ZProp(array)}) {
            std::string xml;
            zarn_export_xml(xml, value, zarn_xml_own);
            ZProp back;
            zarn_import_xml(xml, back, zarn_xml_detect);
            EXPECT_TRUE(back == value) << xml;
        }
    }
}

// Trees that the document cannot carry unchanged are refused whole, in
// every format, naming where; their near neighbours come back equal. A lone
// surrogate has no UTF-8 form (the text would come back shorter, padded
// with NULs to the length "size" still counted), and of two members of one
// name the import keeps one.
TEST(RoundTrip, TreesThatWouldComeBackChangedAreRefused)
{
    // The first and last code units of the surrogate range. Neither stands for a character alone,
    // but high followed by low is a valid pair, U+103FF, which pair_intact uses.
    const std::u16string high(1, char16_t(0xD800));
    const std::u16string low(1, char16_t(0xDFFF));
    const std::u16string emoji = u"\U0001F600";

    ZProp nested_text;
    nested_text["s.t"] = ZProp(ZPropstring(low));
    ZProp in_cell;
    // The valid pair comes first, so the check has to step over both its units and still notice
    // the high surrogate at the very end.
    in_cell["c{2}"] = ZProp(ZPropstring(emoji + high));
    ZProparray<ZPropstring> strings(1, 3);
    strings[0] = u"ok";
    // The expected location names(2) counts from 0, like this index.
    strings[2] = u"x" + low + u"y";
    ZProp in_strings;
    in_strings["names"] = ZProp(strings);
    ZProp pair_intact;
    pair_intact["t"] = ZProp(ZPropstring(high + low + emoji));

    // Members of one name can only be added through the vector interface.
    ZPropstruct twice;
    twice.push_back({"a", ZProp(1.0)});
    twice.push_back({"a", ZProp(2.0)});
    ZPropstruct kinds;
    // The repeat follows another member and its two values differ in type, so the refusal has to
    // go by name alone.
    kinds.push_back({"b", ZProp(1.0)});
    kinds.push_back({"a", ZProp(1.0)});
    kinds.push_back({"a", ZProp(ZPropstring(u"x"))});
    ZProp nested_twice;
    nested_twice["s"] = ZProp(kinds);
    ZProparray<ZPropstruct> structs(1, 2);
    // Only the second struct repeats a name, so the expected location is list(1). Renaming its
    // second member in the copy below gives the accepted neighbour.
    structs[0].push_back({"a", ZProp(1.0)});
    structs[0].push_back({"b", ZProp(2.0)});
    structs[1].push_back({"a", ZProp(3.0)});
    structs[1].push_back({"a", ZProp(4.0)});
    ZProp in_struct_array;
    in_struct_array["list"] = ZProp(structs);
    ZProparray<ZPropstruct> distinct = structs;
    distinct[1][1].first = "b";
    ZProp same_name_elsewhere;
    // One name at three nested levels is no repeat, since names have to be unique only within one
    // struct.
    same_name_elsewhere["a.a.a"] = ZProp(1.0);
    same_name_elsewhere["s"] = ZProp(distinct);

    const std::string surrogate = "Lone UTF-16 surrogate in a text for xml export!\nLocation:\n";
    const std::string repeated = "Repeated member name 'a' for xml export!\nLocation:\n";
    const struct {
        const char* what;
        ZProp value;
        std::string refusal;  // "" when the tree comes back equal
    } cases[] = {
        {"lone high surrogate", ZProp(ZPropstring(u"a" + high + u"b")), surrogate + "<top-level value>"},
        {"lone low surrogate alone", nested_text, surrogate + "s.t"},
        {"high surrogate after a pair", in_cell, surrogate + "c{2}"},
        {"string of a string array", in_strings, surrogate + "names(2)"},
        {"pairs only", pair_intact, ""},
        {"one name twice", ZProp(twice), repeated + "<top-level value>"},
        {"one name for two kinds", nested_twice, repeated + "s"},
        {"one name twice in a later struct", in_struct_array, repeated + "list(1)"},
        {"one name at several levels", same_name_elsewhere, ""},
    };
    // The last two formats are tested for refusal only; accepted values are not read back from
    // them.
    const int formats[] = {zarn_xml_own, zarn_xml_lvdata, zarn_xml_own | zarn_xml_flag_no_header,
                           zarn_xml_lvdata | zarn_xml_flag_no_header, zarn_xml_element_text, 0};
    for (const auto& c : cases) {
        for (const int flags : formats) {
            // A marker that shows whether a refused export touched the output.
            std::string out = "unchanged";
            const std::string message = zarn_message([&] { zarn_export_xml(out, c.value, flags); });
            if (!c.refusal.empty()) {
                EXPECT_EQ(message, c.refusal) << c.what << ", flags " << flags;
                EXPECT_EQ(out, "unchanged") << c.what << ", flags " << flags;
                continue;
            }
            if (flags == zarn_xml_element_text || flags == 0)
                continue;
            ASSERT_EQ(message, "") << c.what;
            ZProp back;
            // The import is told the dialect, with the no-header flag masked off, so one call
            // serves documents with and without header.
            zarn_import_xml(out, back, flags & ~zarn_xml_flag_no_header);
            EXPECT_EQ(difference(expected_back(c.value), back, "root"), "") << c.what << "\n" << out;
        }
    }
}

}  // namespace
