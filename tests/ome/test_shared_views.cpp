// Every view of one OME element, however it was reached (indexing,
// iteration, append, a copy of a list or of a view), shares one state: list
// and member changes through any of them are seen through all at once, and
// none reads what a change through another freed.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonReference.h"
#include "ZarnIo/Ome.h"
#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZStack.h"
#include "../json/support/json_text.h"

namespace {

using Json::Value;
using zarn_test::json_text;

TEST(SharedViews, TwoAccessesOfOneChannelShareItsLists)
{
    // The sizes follow XYZTC, so the last number gives the stack two channels and channels[0]
    // exists from the start.
    ZStackImp stack(Ome::type_uint8, {4, 4, 1, 1, 2}, Ome::XYZTC);
    auto a = stack.meta_data().channels[0];
    a->light_source_settings.append();
    // This view is taken while the list holds one element and the other was taken while it held
    // none. If each view kept its own list, the truncation below through the first would leave
    // this one with a stale element.
    auto b = stack.meta_data().channels[0];
    a->light_source_settings.truncate(0);
    EXPECT_TRUE(b->light_source_settings.empty());
    b->light_source_settings.append()->id = Value("LightSource:1");
    ASSERT_EQ(a->light_source_settings.size(), 1u);
    EXPECT_EQ(*a->light_source_settings[0]->id, Value("LightSource:1"));
    // The tree has to agree with the lists: the truncation removed one entry and the append added
    // one. A count of 2 would mean that the truncated node was still in the array.
    EXPECT_EQ(a->content["ome:LightSourceSettings"].if_list()->size(), 1u);
}

TEST(SharedViews, TwoAccessesOfOneImageOfAFileShareItsPlanes)
{
    ZBFFileImp file;
    Ome::OME<>& root = file.meta_data();
    root.images.append()->planes.append()->the_Z = Value(0);
    auto first = root.images[0];
    auto second = root.images[0];
    // Both views were taken before this call, so the second can learn of the removal only through
    // the state they share.
    first->planes.truncate(0);
    EXPECT_TRUE(second->planes.empty());
    // The bounds check must use the shared, now empty list. A count remembered from before the
    // truncation would let the index through to a plane that has gone.
    EXPECT_THROW(second->planes[0], std::out_of_range);
    second->planes.append()->the_Z = Value(3);
    EXPECT_EQ(*first->planes[0]->the_Z, Value(3));
}

TEST(SharedViews, ClearingANestedListLasts)
{
    ZStackImp stack(Ome::type_uint8, {4, 4, 1, 1, 2}, Ome::XYZTC);
    Ome::Image<>& image = stack.meta_data();
    image.channels[0]->light_source_settings.append()->id = Value("LightSource:1");
    // Every line here goes through channels[0] again, so the emptiness must be recorded in the
    // shared state. A list rebuilt from the tree would find the node that clear leaves in the
    // array and hold one element again.
    image.channels[0]->light_source_settings.clear();
    EXPECT_TRUE(image.channels[0]->light_source_settings.empty());
    // Unlike truncate, clear empties the list but not the array. The next append therefore takes
    // position 0 again, finds the old node with its id, and leaves the array at one entry rather
    // than two.
    auto rebound = image.channels[0]->light_source_settings.append();
    EXPECT_EQ(*rebound->id, Value("LightSource:1")) << "the first element is bound again";
    EXPECT_EQ(image.channels[0]->content["ome:LightSourceSettings"].if_list()->size(), 1u);
}

TEST(SharedViews, AReferenceToAListedViewStaysValidWhileItsElementStays)
{
    ZStackInfoImp info(Ome::type_uint8, {4, 4, 1, 1, 2}, Ome::XYZTC);
    Ome::Image<>& image = info.meta_data();
    // Only plain references are kept to the channel and its settings, with no shared pointer in
    // this test owning them. They stay usable only because the lists themselves keep the views
    // alive.
    auto& channel = *image.channels[0];
    channel.name = Value("kept");
    auto& settings = *channel.light_source_settings.append();
    image.channels.resize(3);  // as the description rebuilds it for new sizes
    EXPECT_EQ(&channel, image.channels[0].get());
    EXPECT_EQ(*channel.name, Value("kept"));
    settings.attenuation = Value(0.5);
    EXPECT_EQ(*image.channels[0]->light_source_settings[0]->attenuation, Value(0.5));
    image.channels.clear();
    // The channel's node is still in the array after clear, so append binds position 0 again and
    // must return the very same view object, not a new one at another address.
    EXPECT_EQ(&channel, image.channels.append().get()) << "clearing keeps the elements' views";
    EXPECT_EQ(&settings, channel.light_source_settings[0].get());
}

TEST(SharedViews, AFailedRebindingLeavesTheElementsViewValid)
{
    Value node;
    Ome::Image<> image(&node, Value(), 0);
    auto channel = image.channels.append();
    channel->name = Value("first");
    channel->light_source_settings.append();
    // Clearing leaves the first channel's node and view in place, so both refused appends below
    // aim at a node that is already in use.
    image.channels.clear();
    // Two kinds of refusal are tried: an object with a member value that the channel does not
    // accept, and a text that is no object at all.
    Value refused;
    refused["SamplesPerPixel"] = 0;
    EXPECT_THROW(image.channels.append(refused), std::bad_cast);
    EXPECT_THROW(image.channels.append(Value("x")), std::bad_cast);
    // The name is read through the old view. If a refused append had already replaced the node's
    // value, this reference would point into freed memory or show other content.
    EXPECT_EQ(*channel->name, Value("first"));
    // A refused append must not advance the list, so this one still lands on position 0 and gives
    // back the same view with its settings list intact.
    EXPECT_EQ(channel, image.channels.append());
    EXPECT_EQ(channel->light_source_settings.size(), 1u);
}

TEST(SharedViews, ExchangedImagesTakeTheirElementsViewsAlong)
{
    Value a_node;
    Value b_node;
    Ome::Image<> a(&a_node, Value(), 0);
    Ome::Image<> b(&b_node, Value(), 0);
    auto plane = a.planes.append();
    plane->the_Z = Value(4);
    // The plane view was handed out by the first image but has to follow its node into the second.
    // Afterwards it is the element that b lists, and the value 5 written through it must appear
    // under b_node.
    Ome::exchange(a, b);
    EXPECT_TRUE(a.planes.empty());
    EXPECT_EQ(b.planes[0], plane);
    plane->the_Z = Value(5);
    EXPECT_EQ(b_node[""]["ome:Pixels"][""]["ome:Plane"][0u]["TheZ"], Value(5));
}

// A place in the document: the steps from the root element down, each a
// child's tag and its position in its array.
using Path = std::vector<std::pair<std::string, std::size_t>>;

// Each tag serves both as the key of an array in the tree and as the selector of the view type.
// They are compared with std::string, so the contents decide, not the pointers.
const char* const image_tag = "ome:Image";
const char* const channel_tag = "ome:Channel";
const char* const plane_tag = "ome:Plane";
const char* const settings_tag = "ome:LightSourceSettings";

// Looks a member up without ever inserting it, so a check cannot alter the document. Null goes in
// and comes out: a null value, a value that is no object and a missing key all give null, which
// lets calls be nested without tests in between.
const Value* find(const Value* v, const char* key)
{
    const Json::Object* object = v == nullptr ? nullptr : v->if_object();
    if (object == nullptr)
        return nullptr;
    auto it = object->find(key);
    return it == object->end() ? nullptr : &it->second;
}

// The array of the children with tag inside element (channels and planes
// lie in the image's pixels).
const Value* array_in(const Value* element, const std::string& tag)
{
    const Value* content = find(element, "");
    if (tag == channel_tag || tag == plane_tag)
        content = find(find(content, "ome:Pixels"), "");
    return find(content, tag.c_str());
}

// A missing array and a member that is no list both count as 0, so a list that was never written
// looks the same as an empty one.
std::size_t array_size(const Value* element, const std::string& tag)
{
    const Value* array = array_in(element, tag);
    return array != nullptr && array->if_list() != nullptr ? array->if_list()->size() : 0;
}

// An empty path gives the root itself, which is how the list of images names its owner. The path
// (ome:Image, 0), (ome:Channel, 1) leads to the second channel of the first image, and a step
// outside its array gives null.
const Value* node_at(const Value* root, const Path& path)
{
    const Value* at = root;
    for (const auto& [tag, i] : path) {
        const Value* array = array_in(at, tag);
        const Json::List* list = array == nullptr ? nullptr : array->if_list();
        if (list == nullptr || i >= list->size())
            return nullptr;
        // The address of the node itself is needed, because the checks compare it with the address
        // a view is bound to.
        at = &*std::next(list->begin(), std::ptrdiff_t(i));
    }
    return at;
}

// The size test has to come first, since std::equal reads as many steps from path as prefix has. A
// path also starts with itself, so forgetting an element covers the element as well as what lies
// below it.
bool starts_with(const Path& path, const Path& prefix)
{
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

Path child(Path path, const std::string& tag, std::size_t i)
{
    path.emplace_back(tag, i);
    return path;
}

// A view together with the place it was taken from. The path must keep naming the view's node, so
// an entry has to be dropped as soon as that node leaves its array or has its value replaced.
template <class V>
struct Held {
    Path path;
    boost::shared_ptr<V> view;
};

// One run: a document with a root view and a copy of it, views of images,
// channels, planes and light-source settings held through random routes,
// and random list and member operations through random views, each
// followed by a check of every held view against the tree and against a
// model of how many elements each list holds.
class Walk {
public:
    explicit Walk(unsigned seed) : rng_(seed), reference_(&document_), root_(reference_), root_copy_(root_) {}

    void step()
    {
        // Of ten draws, three take new views, four change a list and three set a member. An
        // operation that finds nothing to work on returns early, and the check still runs.
        switch (pick(10)) {
        case 0: case 1: case 2: hold_some(); break;
        case 3: case 4: case 5: case 6: list_operation(); break;
        default: member_operation(); break;
        }
        check();
    }

private:
    using List = std::pair<Path, std::string>;  // the owning element and the tag

    // Draws from 0 to n - 1. The argument must be at least 1, because 0 - 1 wraps round to the
    // largest std::size_t.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    const Value* root_element() const { return find(&document_, "ome:OME"); }

    // How many elements the list holds: as the model says, or all of its
    // array when nothing changed it since its element's view was made.
    std::size_t held(const List& list) const
    {
        // The model goes before the tree because the two may differ: after clear on a list of
        // three, the entry says 0 while the array still has 3 nodes.
        auto it = held_.find(list);
        return it != held_.end() ? it->second : array_size(node_at(root_element(), list.first), list.second);
    }

    // The view of the element at position i of list, through a random route.
    template <class V>
    boost::shared_ptr<V> route(const Ome::ElementList<V>& list, std::size_t i)
    {
        // The first two routes give the element's own view and the third a separate object. The
        // copy has another address, so held views are compared by the node they are bound to and
        // not by their own address.
        switch (pick(3)) {
        case 0: return list[i];
        case 1: return *std::next(list.begin(), std::ptrdiff_t(i));
        default: return boost::make_shared<V>(*list[i]);  // a copy of the view
        }
    }

    boost::shared_ptr<Ome::Image<>> image_at(const Path& path)
    {
        return route(pick(2) == 0 ? root_.images : root_copy_.images, path[0].second);
    }
    boost::shared_ptr<Ome::Channel<>> channel_at(const Path& path)
    {
        // The image view may be a copy that ends when this function returns, so the channel view
        // handed out has to work without it. A longer path is fine here: for settings, the channel
        // is still at step 1.
        auto image = image_at(path);
        return route(image->channels, path[1].second);
    }
    boost::shared_ptr<Ome::Plane<>> plane_at(const Path& path)
    {
        auto image = image_at(path);
        return route(image->planes, path[1].second);
    }
    boost::shared_ptr<Ome::LightSourceSettings<>> settings_at(const Path& path)
    {
        auto channel = channel_at(path);
        return route(channel->light_source_settings, path[2].second);
    }

    // A random held element of the list, if it holds any.
    bool pick_in(const List& list, Path& path)
    {
        // The count comes from the model, so a node that clear left in the array is not picked
        // while the list does not hold it. With no element the path stays untouched and pick is
        // not called with 0.
        const std::size_t n = held({list.first, list.second});
        if (n == 0)
            return false;
        path = child(list.first, list.second, pick(n));
        return true;
    }

    // A random list: the images, or the channels, planes or settings of a
    // random held element.
    bool pick_list(List& list)
    {
        Path image;
        Path channel;
        list = {Path(), image_tag};
        // 0 chooses the images, 1 the channels, 2 the planes and 3 the settings. Only 0 succeeds
        // on an empty document, so that is how a run gets its first image.
        const std::size_t depth = pick(4);
        if (depth == 0)
            return true;
        if (!pick_in({Path(), image_tag}, image))
            return false;
        if (depth == 1 || depth == 2) {
            list = {image, depth == 1 ? channel_tag : plane_tag};
            return true;
        }
        if (!pick_in({image, channel_tag}, channel))
            return false;
        list = {channel, settings_tag};
        return true;
    }

    void hold_some()
    {
        List list;
        Path path;
        if (!pick_list(list) || !pick_in(list, path))
            return;
        // The same place may be held several times, through different routes, and each entry is
        // checked on its own after every step.
        if (list.second == image_tag)
            images_.push_back({path, image_at(path)});
        else if (list.second == channel_tag)
            channels_.push_back({path, channel_at(path)});
        else if (list.second == plane_tag)
            planes_.push_back({path, plane_at(path)});
        else
            settings_.push_back({path, settings_at(path)});
    }

    // The list's ElementList, reached through a random route to its owner.
    template <class F>
    void with_list(const List& list, F&& f)
    {
        // The callback runs once, with whichever of the four list types the tag selects, so it has
        // to be a generic lambda.
        if (list.second == image_tag) {
            f(pick(2) == 0 ? root_.images : root_copy_.images);
        } else if (list.second == settings_tag) {
            // The owner's view stays in a local variable so that the list taken from it remains
            // valid while the callback runs.
            auto channel = channel_at(list.first);
            f(channel->light_source_settings);
        } else {
            auto image = image_at(list.first);
            if (list.second == channel_tag)
                f(image->channels);
            else
                f(image->planes);
        }
    }

    // Views and model entries of the element at path and below go: the
    // element left its array, or its value was replaced.
    void forget(const Path& path)
    {
        const auto drop = [&](auto& held) {
            held.erase(std::remove_if(held.begin(), held.end(),
                                      [&](const auto& h) { return starts_with(h.path, path); }),
                       held.end());
        };
        drop(images_);
        drop(channels_);
        drop(planes_);
        drop(settings_);
        // Model entries are keyed by the element that owns the list. Forgetting a channel drops
        // the entry for its settings, but the entry for the list of channels has a shorter path
        // and stays, for the caller to update.
        for (auto it = held_.begin(); it != held_.end();)
            it = starts_with(it->first.first, path) ? held_.erase(it) : std::next(it);
    }

    void forget_from(const List& list, std::size_t first)
    {
        // The array's length is used rather than the model's count, because nodes left by clear
        // may still have held views. This must run before the list is changed: with five nodes and
        // first = 2, positions 2, 3 and 4 are forgotten, and a shortened array would hide them.
        const std::size_t n = array_size(node_at(root_element(), list.first), list.second);
        for (std::size_t i = first; i < n; ++i)
            forget(child(list.first, list.second, i));
    }

    void list_operation()
    {
        List list;
        if (!pick_list(list))
            return;
        const std::size_t n = held(list);
        const std::size_t count = pick(4);
        // Append takes two of the five draws, so lists tend to fill again after they were emptied.
        switch (pick(5)) {
        case 0:
            // Nothing is forgotten here: the nodes stay in the array, so views held on them must
            // remain bound and go on being checked.
            with_list(list, [](auto& l) { l.clear(); });
            held_[list] = 0;
            break;
        case 1:
            forget_from(list, count);
            with_list(list, [&](auto& l) { l.truncate(count); });
            // Truncating does not grow a list. If clear left three nodes with n = 0, truncate(2)
            // costs the views at position 2 their node, and the list still holds 0 elements.
            held_[list] = std::min(n, count);
            break;
        case 2:
            forget_from(list, count);
            with_list(list, [&](auto& l) { l.resize(count); });
            // Resizing sets the count exactly, in both directions. Views below count are kept,
            // even those on nodes that clear had left behind and that growth takes into the list
            // again.
            held_[list] = count;
            break;
        default:
            append(list, n);
            break;
        }
    }

    void append(const List& list, std::size_t n)
    {
        Value initial;
        bool refused = false;
        // Half of the draws leave the initial value null, a quarter give an object with a name and
        // a quarter a value that must be refused.
        switch (pick(4)) {
        case 0:
            // Only three texts are possible, so the value now and then equals the one already at
            // that position.
            initial["Name"] = "initial " + std::to_string(pick(3));
            break;
        case 1:
            initial = pick(2) == 0 ? Value("not an element") : Value(Json::List{});
            refused = true;
            break;
        default:
            break;
        }
        const Value before = document_;
        // Position n is the next one to be bound. It has a node only when an earlier clear left
        // one there; at the end of the array this is null. It has to be looked up before the
        // append changes the tree.
        const Value* element = node_at(root_element(), child(list.first, list.second, n));
        if (refused) {
            with_list(list, [&](auto& l) { EXPECT_THROW(l.append(initial), std::bad_cast); });
            EXPECT_EQ(json_text(document_), json_text(before)) << "a refused append changes nothing";
            // The model's count stays as it was, since a refused append adds no element.
            return;
        }
        // The node keeps its value when the initial value is null or is equal and of the same
        // kind. Otherwise the views below it must be dropped before the append. If the node holds
        // the name "initial 1", appending null keeps its views and appending "initial 2" ends
        // them.
        if (element != nullptr && !initial.is_null() && !(initial.kind() == element->kind() && initial == *element))
            forget(child(list.first, list.second, n));  // its value is replaced
        with_list(list, [&](auto& l) {
            auto view = l.append(initial);
            EXPECT_EQ(view.get(), l[n].get()) << "the appended view is the element's view";
        });
        held_[list] = n + 1;
    }

    template <class V>
    boost::shared_ptr<V> held_or_routed(std::vector<Held<V>>& held, const Path& path,
                                        boost::shared_ptr<V> (Walk::*routed)(const Path&))
    {
        // Each held view of this place has an even chance of being used, so a change may go
        // through an old view, a copy or, when none is chosen, a fresh route.
        for (const Held<V>& h : held)
            if (h.path == path && pick(2) == 0)
                return h.view;
        return (this->*routed)(path);
    }

    void member_operation()
    {
        List list;
        Path path;
        if (!pick_list(list) || !pick_in(list, path))
            return;
        const std::string text = "value " + std::to_string(pick(100));
        if (list.second == image_tag) {
            held_or_routed(images_, path, &Walk::image_at)->name = Value(text);
        } else if (list.second == channel_tag) {
            auto channel = held_or_routed(channels_, path, &Walk::channel_at);
            if (pick(2) == 0) {
                channel->name = Value(text);
            } else {
                // The light path is assigned as one whole object, which replaces everything below
                // that member at once. The next check then compares its target in each held
                // channel view.
                Value light_path;
                light_path["ome:ExcitationFilterRef"]["ID"] = text;
                channel->light_path = light_path;
            }
        } else if (list.second == plane_tag) {
            auto plane = held_or_routed(planes_, path, &Walk::plane_at);
            // The value is copied because the view reads the member itself: after a wrongly
            // accepted assignment, both sides would otherwise show the new number.
            const Value before = *plane->the_Z;
            if (pick(4) == 0) {
                EXPECT_THROW(plane->the_Z = Value(-1), std::bad_cast);
                EXPECT_EQ(*plane->the_Z, before);
            } else {
                plane->the_Z = Value(int(pick(100)));
            }
        } else {
            // Gives 0, 0.25, 0.5, 0.75 or 1.
            held_or_routed(settings_, path, &Walk::settings_at)->attenuation = Value(double(pick(5)) / 4);
        }
    }

    // A list against the model and the tree: its size, and each held
    // element's view bound to its node.
    template <class V>
    void check_list(const Ome::ElementList<V>& list, const Path& owner, const char* tag, bool walk)
    {
        const std::size_t n = held({owner, tag});
        // A fatal assertion leaves only the current function. The loop in the test asks for fatal
        // failures and ends the run, so callers up to there may still go on for a moment.
        ASSERT_EQ(list.size(), n) << tag;
        // Without the walk only the size is compared, because iterating would create views for
        // elements that have none and so hide errors in binding them later.
        if (!walk)
            return;
        std::size_t i = 0;
        for (auto view : list) {
            const Path path = child(owner, tag, i);
            // Iteration and indexing must give the same object, not just equal ones.
            ASSERT_EQ(view.get(), list[i].get());
            ASSERT_EQ(view->element.target(), node_at(root_element(), path)) << tag << " " << i;
            // Passing true on carries the walk from images to channels and planes, and from
            // channels to settings. Planes and settings have no lists checked here, so it ends
            // there.
            check_view(*view, path, true);
            ++i;
        }
    }

    void check_view(const Ome::Image<>& v, const Path& path, bool walk)
    {
        const Value* node = node_at(root_element(), path);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(v.element.target(), node);
        // Addresses are compared instead of values: a reference left on a copied or freed node
        // could still show the same text.
        ASSERT_EQ(v.name.target(), find(node, "Name"));
        check_list(v.channels, path, channel_tag, walk);
        check_list(v.planes, path, plane_tag, walk);
    }
    void check_view(const Ome::Channel<>& v, const Path& path, bool walk)
    {
        const Value* node = node_at(root_element(), path);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(v.element.target(), node);
        ASSERT_EQ(v.name.target(), find(node, "Name"));
        ASSERT_EQ(v.light_path.target(), find(find(node, ""), "ome:LightPath"));
        check_list(v.light_source_settings, path, settings_tag, walk);
    }
    void check_view(const Ome::Plane<>& v, const Path& path, bool)
    {
        const Value* node = node_at(root_element(), path);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(v.element.target(), node);
        ASSERT_EQ(v.the_Z.target(), find(node, "TheZ"));
    }
    void check_view(const Ome::LightSourceSettings<>& v, const Path& path, bool)
    {
        const Value* node = node_at(root_element(), path);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(v.element.target(), node);
        ASSERT_EQ(v.attenuation.target(), find(node, "Attenuation"));
    }

    void check()
    {
        for (const auto& h : images_)
            check_view(*h.view, h.path, false);
        for (const auto& h : channels_)
            check_view(*h.view, h.path, false);
        for (const auto& h : planes_)
            check_view(*h.view, h.path, false);
        for (const auto& h : settings_)
            check_view(*h.view, h.path, false);
        // Walking the whole document makes every element's view; now and
        // then only, so that elements without one are bound too.
        const bool walk = pick(4) == 0;
        // The walk through the first root has already visited every element, so for the copy the
        // size of its list is enough.
        check_list(root_.images, Path(), image_tag, walk);
        check_list(root_copy_.images, Path(), image_tag, false);
    }

    // The order of these members matters, since they are initialised in it: the reference takes
    // the address of the document, the root view is built from the reference, and the copy from
    // the root view.
    std::mt19937 rng_;
    Value document_;
    Json::TypedReference<Json::Object, Json::PlainReference> reference_;
    Ome::OME<> root_;
    Ome::OME<> root_copy_;
    std::vector<Held<Ome::Image<>>> images_;
    std::vector<Held<Ome::Channel<>>> channels_;
    std::vector<Held<Ome::Plane<>>> planes_;
    std::vector<Held<Ome::LightSourceSettings<>>> settings_;
    // A list without an entry counts as holding its whole array, so erasing an entry means falling
    // back to what the tree says.
    std::map<List, std::size_t> held_;
};

TEST(SharedViews, RandomOperationsThroughRandomRoutes)
{
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Walk walk(seed);
        // A fatal failure ends the run early, while other failures let it finish. Up to 400 runs
        // of 60 steps make 24,000 checked steps.
        for (int i = 0; i < 60 && !testing::Test::HasFatalFailure(); ++i)
            walk.step();
        // Stops after the first failing seed, whose number the trace reports, so the same walk can
        // be run again alone.
        if (testing::Test::HasFailure())
            break;
    }
}

}  // namespace
