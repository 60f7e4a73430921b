// Proves the stack object the Python module sees: new stacks of every pixel
// type and the refused codes, forwarding of every slot to the stack in both
// directions, axis refusals for every per-axis slot, the OME element as a
// copy (a null element becomes an empty object), and new stacks whose zero
// samples start in the block that share() names.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "ZarnIo/RemoteStack.h"
#include "ZarnIo/ZStack.h"
#include "ZarnIo/ZarnSharedMemory.h"
#include "tests/stack/support/shm_support.h"
#include "tests/stack/support/zarn_failure.h"

namespace {

std::unique_ptr<Remote::Stack> new_stack(Remote::Type type, const std::vector<unsigned>& sizes)
{
    return std::unique_ptr<Remote::Stack>(Remote::get_stack(type, sizes));
}

ZStackInterface& exposed(Remote::Stack& stack)
{
    return *dynamic_cast<Remote::StackObject&>(stack).stack();
}

TEST(RemoteStack, NewStacksOfEveryPixelType)
{
    const Remote::Type types[] = {
        Remote::type_uint8,  Remote::type_int8,   Remote::type_uint16,
        Remote::type_int16,  Remote::type_uint32, Remote::type_int32,
        Remote::type_single, Remote::type_double, Remote::type_complex_single,
        Remote::type_complex_double,
    };
    for (Remote::Type type : types) {
        SCOPED_TRACE(int(type));
        auto stack = new_stack(type, {4, 3});
        EXPECT_EQ(stack->type(), type);
        EXPECT_EQ(stack->number_of_dimensions(), 2u);
        EXPECT_EQ(stack->sizes(), (std::vector<std::size_t>{4, 3}));
        EXPECT_EQ(stack->size(1), 3u);
        EXPECT_EQ(stack->number_of_elements(), 12u);
        ZStackInterface& s = exposed(*stack);
        // The samples start in their block: sharing moves nothing.
        EXPECT_TRUE(s.is_shared());
        const unsigned char* before = s.get_data_ptr();
        EXPECT_TRUE(is_v4_uuid_text(stack->share()));
        EXPECT_EQ(s.get_data_ptr(), before);
        const unsigned bytes = s.get_size(0);
        EXPECT_EQ(bytes, 12 * zarn_dt_get_size(type));
        EXPECT_EQ(std::vector<unsigned char>(s.get_data_ptr(), s.get_data_ptr() + bytes),
                  std::vector<unsigned char>(bytes, 0));
        EXPECT_EQ(stack->meta_data()[""]["ome:Pixels"]["DimensionOrder"], Json::Value("XYZTC"));
    }
}

TEST(RemoteStack, TheStacksOwnMappingOfItsBlockIsLent)
{
    auto stack = new_stack(Remote::type_uint16, {64, 32});
    auto& object = dynamic_cast<Remote::StackObject&>(*stack);
    const std::string name = stack->share();
    const boost::shared_ptr<Zarn::SharedMemory> lent = object.mapped_block(name);
    ASSERT_TRUE(lent);
    EXPECT_EQ(lent->data(), exposed(*stack).get_data_ptr());
    EXPECT_FALSE(object.mapped_block("00000000-0000-4000-8000-000000000000"));
    // A stack whose samples are an array of its own lends nothing.
    const Remote::StackObject plain(boost::make_shared<ZStackImp>(Ome::get_type(Remote::type_uint8),
                                                                  std::vector<unsigned>{4}, Ome::XYZTC));
    EXPECT_FALSE(plain.mapped_block(name));
}

TEST(RemoteStack, CodesOutsideThePixelTypesAreRefused)
{
    // uint64 and int64 are element types of the library but not pixel types;
    // the complex integers, RGB, text and flags are neither.
    const int codes[] = {0, 0x1000, 0x2000, 0x400, 0x800, 0x20000, 0x40000010,
                         int(0x80000080), 0x40000000};
    for (int code : codes) {
        SCOPED_TRACE(code);
        try {
            delete Remote::get_stack(Remote::Type(code), {2});
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Unsupported data type");
        }
    }
}

TEST(RemoteStack, SizesTheStackCannotHoldAreRefused)
{
    // 2^32 elements do not fit the count; 2^30 doubles do not fit the bytes.
    EXPECT_EQ(zarn_failure([] { delete Remote::get_stack(Remote::type_uint8, {65536, 65536}); }),
              (ZarnFailure{"The product exceeds the maximum size.", -1}));
    EXPECT_EQ(zarn_failure([] { delete Remote::get_stack(Remote::type_double, {32768, 32768}); }),
              (ZarnFailure{"The size increases the maximum size", -1}));
    // Rank 0 holds one element, an empty axis none.
    EXPECT_EQ(new_stack(Remote::type_uint8, {})->number_of_elements(), 1u);
    EXPECT_EQ(new_stack(Remote::type_uint8, {5, 0})->number_of_elements(), 0u);
}

TEST(RemoteStack, SlotsForwardToTheStackBothWays)
{
    auto stack = new_stack(Remote::type_int16, {4, 3, 2});
    ZStackInterface& s = exposed(*stack);

    stack->set_name("cells");
    stack->set_description("three planes");
    stack->set_labels({"x", "y", "z"});
    stack->set_label(2, "depth");
    stack->set_lengths({8.0, 6.0, 4.0});
    stack->set_length(0, 16.0);
    stack->set_offsets({1.0, 2.0, 3.0});
    stack->set_offset(2, -3.5);

    EXPECT_EQ(s.get_name(), "cells");
    EXPECT_EQ(s.get_description(), "three planes");
    EXPECT_EQ(s.get_labels(), (std::vector<std::string>{"x", "y", "depth"}));
    EXPECT_EQ(s.get_lengths(), (std::vector<double>{16.0, 6.0, 4.0}));
    EXPECT_EQ(s.get_offsets(), (std::vector<double>{1.0, 2.0, -3.5}));

    s.set_name("renamed");
    s.set_label(0, "columns");
    s.set_len(1, 12.5);
    s.set_off(0, 0.25);
    EXPECT_EQ(stack->name(), "renamed");
    EXPECT_EQ(stack->description(), "three planes");
    EXPECT_EQ(stack->label(0), "columns");
    EXPECT_EQ(stack->labels(), (std::vector<std::string>{"columns", "y", "depth"}));
    EXPECT_EQ(stack->length(1), 12.5);
    EXPECT_EQ(stack->lengths(), (std::vector<double>{16.0, 12.5, 4.0}));
    EXPECT_EQ(stack->offset(0), 0.25);
    EXPECT_EQ(stack->offsets(), (std::vector<double>{0.25, 2.0, -3.5}));

    // The OME element carries the name and description the slots set.
    const Json::Object meta = stack->meta_data();
    EXPECT_EQ(meta.at("Name"), Json::Value("renamed"));
    EXPECT_EQ(meta.at("").if_object()->at("ome:Description"), Json::Value("three planes"));

    // A copy exposes the same stack and shares the block it holds open.
    Remote::StackObject copy(dynamic_cast<Remote::StackObject&>(*stack));
    copy.set_name("by the copy");
    EXPECT_EQ(stack->name(), "by the copy");
}

TEST(RemoteStack, EveryPerAxisSlotRefusesDimensionsOutsideTheRank)
{
    auto stack = new_stack(Remote::type_uint8, {4, 3});
    Remote::Stack& s = *stack;
    const std::pair<const char*, std::function<void(int)>> slots[] = {
        {"size", [&](int d) { s.size(d); }},
        {"label", [&](int d) { s.label(d); }},
        {"set_label", [&](int d) { s.set_label(d, "a"); }},
        {"length", [&](int d) { s.length(d); }},
        {"set_length", [&](int d) { s.set_length(d, 1.0); }},
        {"offset", [&](int d) { s.offset(d); }},
        {"set_offset", [&](int d) { s.set_offset(d, 1.0); }},
    };
    for (const auto& slot : slots) {
        for (int dimension : {-1, 2, INT_MIN, INT_MAX}) {
            SCOPED_TRACE(std::string(slot.first) + " " + std::to_string(dimension));
            EXPECT_EQ(zarn_failure([&] { slot.second(dimension); }).message,
                      "Invalid axis specified!");
        }
        EXPECT_EQ(zarn_failure([&] { slot.second(1); }).message, "") << slot.first;
    }
}

TEST(RemoteStack, MetaDataIsACopyOfTheImageElement)
{
    auto stack = new_stack(Remote::type_uint8, {2, 2});
    Json::Object meta = stack->meta_data();
    meta["Name"] = Json::Value("changed in the copy");
    EXPECT_EQ(stack->name(), "");
    // Reading the name leaves the element as it was: a null name.
    EXPECT_EQ(stack->meta_data().at("Name"), Json::Value());
}

// A stack whose OME image element the test sets to any value; the view is
// bound before, and only its element reference is read afterwards.
class LooseImageStack : public ZStackImp {
public:
    explicit LooseImageStack(const Json::Value& element)
        : ZStackImp(Ome::type_uint8, {2}, Ome::XYZTC), image_(&node_, Json::Value(), 0)
    {
        node_ = element;
    }
    Ome::Image<Json::SignalingReference>& meta_data() override { return image_; }
    const Json::Value& node() const { return node_; }

private:
    Json::Value node_;
    Ome::Image<Json::SignalingReference> image_;
};

TEST(RemoteStack, ANullImageElementBecomesAnEmptyObject)
{
    auto loose = boost::make_shared<LooseImageStack>(Json::Value());
    Remote::StackObject stack(loose);
    EXPECT_TRUE(stack.meta_data().empty());
    EXPECT_EQ(loose->node().kind(), Json::Value::object_kind);
    EXPECT_TRUE(loose->node().if_object() && loose->node().if_object()->empty());

    auto text = boost::make_shared<LooseImageStack>(Json::Value("not an element"));
    Remote::StackObject refused(text);
    EXPECT_THROW(refused.meta_data(), std::bad_cast);
    EXPECT_EQ(text->node(), Json::Value("not an element"));
}

TEST(RemoteStack, ShareMovesTheSamplesOnceIntoANamedBlock)
{
    auto stack = new_stack(Remote::type_uint16, {5, 4});
    ZStackInterface& s = exposed(*stack);
    for (unsigned i = 0; i < 20; ++i)
        reinterpret_cast<uint16_t*>(s.get_data_ptr())[i] = uint16_t(1000 + i);

    const std::string name = stack->share();
    EXPECT_TRUE(is_v4_uuid_text(name)) << name;
    EXPECT_TRUE(s.is_shared());
    EXPECT_EQ(stack->share(), name);

    Zarn::SharedMemory block(name);
    ASSERT_EQ(block.size(), 40u);
    EXPECT_EQ(std::memcmp(block.data(), s.get_data_ptr(), 40), 0);
    EXPECT_EQ(static_cast<uint16_t*>(block.data())[19], 1019);
    // The stack works on the block from now on.
    reinterpret_cast<uint16_t*>(s.get_data_ptr())[0] = 7;
    EXPECT_EQ(static_cast<uint16_t*>(block.data())[0], 7);

    // A stack without samples has nothing to share.
    auto empty = new_stack(Remote::type_uint8, {3, 0});
    EXPECT_ANY_THROW(empty->share());
}

}  // namespace
