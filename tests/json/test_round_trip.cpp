// Random trees survive writer then reader unchanged, and an independent JSON
// parser (nlohmann-json) reads our text to the same values.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonReader.h"
#include "ZarnIo/JsonWriter.h"
#include "support/json_text.h"
#include "support/random_tree.h"

namespace {

using zarn_test::json_text;

using Json::Value;
using zarn_test::TreeBytes;

// Walks both trees in step and passes the complete JSON text down as the failure message. A failed
// ASSERT leaves only the current call, so callers further up go on until the test itself checks
// for fatal failures.
void expect_same(const Value& ours, const nlohmann::json& theirs, const std::string& where)
{
    switch (ours.kind()) {
    case Value::null_kind: EXPECT_TRUE(theirs.is_null()) << where; break;
    case Value::bool_kind: EXPECT_EQ(theirs, nlohmann::json(*ours.if_bool())) << where; break;
    case Value::int_kind:
        // The kind is tested before the value, because nlohmann's comparison treats the integer 1
        // and the float 1.0 as equal and would hide a number written in the wrong form.
        ASSERT_TRUE(theirs.is_number_integer()) << where;
        EXPECT_EQ(theirs.get<std::int64_t>(), *ours.if_int()) << where;
        break;
    case Value::double_kind:
        ASSERT_TRUE(theirs.is_number_float()) << where;
        // Compared without tolerance: the text must carry enough digits to restore the same
        // double.
        EXPECT_EQ(theirs.get<double>(), *ours.if_double()) << where;
        break;
    case Value::string_kind: EXPECT_EQ(theirs, nlohmann::json(*ours.if_string())) << where; break;
    case Value::array_kind: {
        ASSERT_TRUE(theirs.is_array()) << where;
        // The equal sizes asserted here keep the index below within the other array.
        ASSERT_EQ(theirs.size(), ours.if_list()->size()) << where;
        std::size_t i = 0;
        for (const Value& element : *ours.if_list())
            expect_same(element, theirs[i++], where);
        break;
    }
    case Value::object_kind: {
        ASSERT_TRUE(theirs.is_object()) << where;
        ASSERT_EQ(theirs.size(), ours.if_object()->size()) << where;
        // Both objects iterate in byte order of their keys, so one pass can pair the members. The
        // size check above keeps this iterator from running past the end.
        auto it = theirs.begin();
        for (const auto& member : *ours.if_object()) {
            EXPECT_EQ(it.key(), member.first) << where;
            expect_same(member.second, it.value(), where);
            ++it;
        }
        break;
    }
    default: FAIL() << "kind " << ours.kind();
    }
}

Value read_back(const std::string& text, std::mt19937& rng)
{
    Json::Reader reader;
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin != end) {
        // Pieces are 1 to 64 characters, cut short at the end of the text: with 10 left, a draw of
        // 40 gives 10. The 1 + ensures that each call gets something to read, without which the
        // loop might not advance.
        const char* piece_end = begin + std::min<std::size_t>(std::size_t(end - begin), 1 + rng() % 64);
        if (reader.read(begin, piece_end)) {
            EXPECT_EQ(begin, end);
            return Value(reader.object());
        }
    }
    // The text ran out before the outermost object was closed.
    ADD_FAILURE() << "incomplete: " << text;
    return Value();
}

TEST(RoundTrip, WriterThenReaderGivesAnEqualTree)
{
    // The fixed seed makes each run repeat the same trees and cuts. Both draw from this one
    // generator, so a change to either shifts all that follows.
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        Value tree = zarn_test::random_object(rng, 4, TreeBytes::any);
        std::string text = json_text(tree);
        Value back = read_back(text, rng);
        ASSERT_EQ(back, tree) << text;
        // Writing the copy again must give the same characters, which ties down the output form as
        // well as the values.
        EXPECT_EQ(json_text(back), text);
    }
}

TEST(RoundTrip, IndependentParserReadsTheSameValues)
{
    std::mt19937 rng(11);
    for (int i = 0; i < 2000; ++i) {
        // Limited to plain UTF-8 because nlohmann's parser rejects malformed UTF-8, while our
        // reader takes raw bytes as they come.
        Value tree = zarn_test::random_object(rng, 4, TreeBytes::plain_utf8);
        std::string text = json_text(tree);
        expect_same(tree, nlohmann::json::parse(text), text);
        // A failed ASSERT inside expect_same does not end this test, so it is stopped here at the
        // first tree that differs.
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
