// What a caller changes through meta_data() never leaves a stack
// description pointing into freed memory: the objects the image view binds
// inside cannot be replaced or erased through a const reference, the
// element lists (and their copies) are the only way to change the channel
// and plane arrays, and every other change (any value of any kind in any
// member the view reaches) is either used by the next setter and getter or
// refused with an exception. Run under AddressSanitizer.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonXml.h"
#include "ZarnIo/ZStack.h"

namespace {

using Image = Ome::Image<Json::SignalingReference>;
using Json::Value;

// The binding references hand out their targets for reading only.
static_assert(std::is_same<decltype(std::declval<Image&>().pixels_content["ome:Plane"]), const Value&>::value,
              "");
static_assert(std::is_same<decltype(*std::declval<Image&>().pixels), const Value&>::value, "");
static_assert(std::is_same<decltype(std::declval<Image&>().content.as_object()), const Json::Object&>::value,
              "");
static_assert(std::is_same<decltype(std::declval<Image&>().element.target()), const Value*>::value, "");
static_assert(
    std::is_same<decltype(std::declval<Ome::Plane<>&>().element.operator->()), const Value*>::value, "");

// Every getter of a stack and its description, and a few reads of the OME
// element; each may refuse what a caller left in the tree.
void read_everything(ZStackImp& s)
{
    const auto attempt = [](const std::function<void()>& read) {
        try {
            read();
        } catch (const std::exception&) {
        }
    };
    attempt([&] { s.get_size(0); });
    attempt([&] { s.get_name(); });
    attempt([&] { s.get_description(); });
    attempt([&] { s.get_stack_position(); });
    for (unsigned a = 0; a < s.get_rank() + 1; ++a) {
        attempt([&] { s.get_col_labels(a); });
        attempt([&] { s.get_col_positions(a); });
        attempt([&] { s.get_col_position(a, 0); });
        attempt([&] { s.is_equidistant(a); });
        attempt([&] { s.get_dimension_size(a); });
        attempt([&] { s.get_length(a); });
        attempt([&] { s.get_offset(a); });
        attempt([&] { s.get_label(a); });
        attempt([&] { s.get_units(a); });
    }
    s.get_number_of_elements();
    s.get_sizes();
    s.get_dt();
    s.get_lengths();
    s.get_offsets();
    s.get_labels();
    s.get_data_units();
    s.get_meta_data_string();
    s.is_shared();
    s.get_data_ptr();
    Image& image = s.meta_data();
    attempt([&] {
        Value document;
        document["ome:Image"] = *image.element;
        std::ostringstream xml;
        Json::write_xml(document, xml);
    });
    // Views bind on access and check what they find.
    attempt([&] {
        for (const auto& plane : image.planes)
            plane->the_Z.as_int();
    });
    attempt([&] {
        for (const auto& channel : image.channels)
            channel->light_source_settings.size();
    });
}

class Mangler {
public:
    explicit Mangler(unsigned seed) : rng_(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    Value value(int depth = 2)
    {
        static const char* const texts[] = {"", "XYZCT", "XYCZT", "uint8", "double", "\xc2\xb5m", "pixel",
                                            "s", "2020-01-02T03:04:05", "x", "TheZ", "ome:Plane"};
        static const double numbers[] = {0.0, 1.0, -1.0, 0.5, 3.0, 1e300, -0.0, 2.5e-8};
        switch (below(depth > 0 ? 9 : 7)) {
        case 0: return Value();
        case 1: return Value(below(2) == 1);
        case 2: return Value(below(7) - 2);
        case 3: return Value(below(2) ? 2147483647 : -2147483647 - 1);
        case 4: return Value(numbers[below(8)]);
        case 5: return Value(texts[below(12)]);
        case 6: return Value(std::nan(""));
        case 7: {
            Json::List list;
            for (int i = below(3); i > 0; --i)
                list.push_back(value(depth - 1));
            return Value(std::move(list));
        }
        default: {
            Json::Object object;
            static const char* const keys[] = {"", "TheZ", "Name", "ome:Plane", "ID", "SizeX"};
            for (int i = below(3); i > 0; --i)
                object[keys[below(6)]] = value(depth - 1);
            return Value(std::move(object));
        }
        }
    }

    // One change through the image view: an assignment that its rule
    // checks, one that bypasses the rule, a converting accessor, or a list
    // operation (through the list or a copy of the view).
    void change(Image& image)
    {
        try {
            switch (below(6)) {
            case 0: change_member(image_members(image)); break;
            case 1: change_list(image.channels); break;
            case 2: change_list(image.planes); break;
            case 3:
                if (!image.planes.empty())
                    change_member(plane_members(*image.planes[size_t(below(int(image.planes.size())))]));
                break;
            case 4:
                if (!image.channels.empty()) {
                    auto channel = image.channels[size_t(below(int(image.channels.size())))];
                    if (below(2))
                        change_member(channel_members(*channel));
                    else
                        change_list(channel->light_source_settings);
                }
                break;
            default: {
                Image copy(image);  // copies share the lists
                if (below(2))
                    change_list(copy.planes);
                else
                    change_list(copy.channels);
            }
            }
        } catch (const std::exception&) {
        }
    }

private:
    // A member reached through a reference: assign checked, assign raw, or
    // convert in place.
    struct Member {
        std::function<void(const Value&)> assign;
        Value* raw;
    };

    template <class R>
    static Member member(R& ref)
    {
        return {[&ref](const Value& v) { ref = v; }, &*ref};
    }

    void change_member(const std::vector<Member>& members)
    {
        const Member& m = members[size_t(below(int(members.size())))];
        switch (below(6)) {
        case 0: m.assign(value()); break;
        case 1: *m.raw = value(); break;
        case 2: m.raw->as_object()[below(2) ? "" : "TheZ"] = value(); break;
        case 3: m.raw->as_string() += "1"; break;
        case 4: m.raw->as_double() += 1; break;
        default: m.raw->as_list().push_back(value()); break;
        }
    }

    template <class List>
    void change_list(List& list)
    {
        switch (below(5)) {
        case 0: list.append(below(2) ? Value() : value()); break;
        case 1: list.clear(); break;
        case 2: list.truncate(size_t(below(4))); break;
        case 3: list.resize(size_t(below(5))); break;
        default:
            for (const auto& view : list)
                (void)view;
        }
    }

    static std::vector<Member> image_members(Image& i)
    {
        return {member(i.id),
                member(i.name),
                member(i.acquisition_date),
                member(i.description),
                member(i.pixels_id),
                member(i.dimension_order),
                member(i.type),
                member(i.significant_bits),
                member(i.interleaved),
                member(i.big_endian),
                member(i.size_X),
                member(i.size_Y),
                member(i.size_Z),
                member(i.size_C),
                member(i.size_T),
                member(i.physical_size_X),
                member(i.physical_size_X_unit),
                member(i.physical_size_Y),
                member(i.physical_size_Y_unit),
                member(i.physical_size_Z),
                member(i.physical_size_Z_unit),
                member(i.time_increment),
                member(i.time_increment_unit),
                member(i.metadata_only)};
    }

    static std::vector<Member> plane_members(Ome::Plane<>& p)
    {
        return {member(p.the_Z),      member(p.the_T),           member(p.the_C),
                member(p.delta_T),    member(p.delta_T_unit),    member(p.exposure_time),
                member(p.position_X), member(p.position_X_unit), member(p.position_Z),
                member(p.position_Z_unit)};
    }

    static std::vector<Member> channel_members(Ome::Channel<>& c)
    {
        return {member(c.id), member(c.name), member(c.samples_per_pixel), member(c.color),
                member(c.detector_settings), member(c.light_path)};
    }

    std::mt19937 rng_;
};

// Every setter, each with arguments that fit and some that do not.
void write_everything(ZStackImp& s, Mangler& m, ZStackImp& other)
{
    const auto attempt = [](const std::function<void()>& write) {
        try {
            write();
        } catch (const std::exception&) {
        }
    };
    const unsigned axis = unsigned(m.below(int(s.get_rank()) + 1));
    const double number = m.below(2) ? double(m.below(9)) - 2.0 : 0.25;
    attempt([&] { s.set_name("named"); });
    attempt([&] { s.set_description("described"); });
    attempt([&] { s.set_acquisition_date(); });
    attempt([&] { s.set_len(axis, number); });
    attempt([&] { s.set_off(axis, number); });
    attempt([&] { s.set_len({number, 2.0, 3.0}); });
    attempt([&] { s.set_off({1.0, number, 3.0, 4.0}); });
    attempt([&] { s.set_labels({"X", "Y", "Z"}); });
    attempt([&] { s.set_label(axis, "T"); });
    attempt([&] { s.set_col_labels(axis, {"a", "b"}); });
    attempt([&] { s.set_col_positions(axis, {1.0, 2.0}); });
    attempt([&] { s.set_units(axis, si::value()); });
    attempt([&] { s.set_data_units(si::value()); });
    attempt([&] { s.set_stack_position(ZStackPosition(s.get_stack_position())); });
    switch (m.below(9)) {
    case 0: attempt([&] { s.create({unsigned(m.below(4)), 2, unsigned(m.below(3) + 1)}, 0x4); }); break;
    case 1: attempt([&] { s.create(&other, 0); }); break;
    case 2: attempt([&] { s.copy(&other, 0x80); }); break;
    case 3: attempt([&] { other.copy(&s, 0); }); break;
    case 4: attempt([&] { s.set_info(&other); }); break;
    case 5: attempt([&] { s.resize(Ome::type_uint8, {2, 2, unsigned(m.below(4))}); }); break;
    case 6:
        // A copy binds its view again, and refuses what its checks refuse.
        attempt([&] {
            ZStackImp copy(s);
            read_everything(copy);
            copy.set_off(2, 1.0);
        });
        break;
    case 7: attempt([&] { s.destroy(); }); break;
    default: attempt([&] { s.create({3, 2, 2, 2, 2}, 0x40000040); });
    }
}

TEST(MetaDataChanges, AReplacedPlaneListCannotLeaveTheOffsetsDangling)
{
    ZStackImp stack(Ome::type_uint8, {2, 2, 3}, Ome::XYZTC);
    // The view's plane array (pixels_content) is read-only: the list itself,
    // or a copy of the view, is the only way to drop planes, and the
    // description follows it.
    Image copy(stack.meta_data());
    copy.planes.truncate(1);
    EXPECT_EQ(stack.meta_data().planes.size(), 1u);
    stack.set_off(2, 1.0);
    EXPECT_EQ(stack.meta_data().planes[0]->position_Z.as_double(), 0.0);
    stack.meta_data().planes.clear();
    stack.set_off(2, 2.0);  // no plane in the list: nothing written
    EXPECT_EQ(Json::read_member(stack.meta_data().pixels_content["ome:Plane"].if_list()->front(), "PositionZ"),
              Value(0.0));
    stack.create({2, 2, 4}, 0x1);
    EXPECT_EQ(stack.meta_data().planes.size(), 4u);
    stack.set_off(2, 1.0);
    EXPECT_EQ(stack.meta_data().planes[3]->position_Z.as_double(), 2.5);
}

TEST(MetaDataChanges, AMemberOfAnotherKindIsRefusedByTheNextSetter)
{
    ZStackImp stack(Ome::type_uint8, {2, 2, 3}, Ome::XYZTC);
    *stack.meta_data().planes[1]->the_Z = Value("one");
    EXPECT_THROW(stack.set_off(2, 1.0), std::bad_cast);
    *stack.meta_data().size_Z = Value(Json::Object());
    EXPECT_THROW(stack.set_len(2, 4.0), std::bad_cast);
    *stack.meta_data().name = Value(7);
    EXPECT_THROW(stack.get_name(), std::bad_cast);
    stack.set_name("again");
    EXPECT_EQ(stack.get_name(), "again");
    // Re-creating binds the planes there again, and the one that holds text
    // in "TheZ" is refused (the stack stays as it was) until it is dropped.
    const Value before = *stack.meta_data().element;
    EXPECT_THROW(stack.create({2, 2, 3}, 0x1), std::bad_cast);
    EXPECT_EQ(*stack.meta_data().element, before);
    // The plane's view was made before the text was put there past the
    // rules: it is handed out as it is, and the text is refused when read.
    const Ome::Plane<>& plane = *stack.meta_data().planes[1];
    EXPECT_THROW(plane.the_Z.as_int(), std::bad_cast);
    stack.meta_data().planes.truncate(1);
    stack.create({2, 2, 3}, 0x1);
    stack.set_off(2, 1.0);
    EXPECT_EQ(stack.meta_data().planes[1]->the_Z.as_int(), 1);
}

TEST(MetaDataChanges, RandomChangesThenEverySetterAndGetter)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        Mangler m(seed);
        ZStackImp stack(Ome::type_uint16, {3, 2, unsigned(m.below(4) + 1), 2}, Ome::DimensionOrder(m.below(6)));
        ZStackImp other(Ome::type_int8, {2, 2, 2}, Ome::XYZTC);
        for (int round = 0; round < 12; ++round) {
            for (int i = m.below(4) + 1; i > 0; --i)
                m.change(stack.meta_data());
            read_everything(stack);
            write_everything(stack, m, other);
            read_everything(stack);
            read_everything(other);
        }
    }
}

}  // namespace
