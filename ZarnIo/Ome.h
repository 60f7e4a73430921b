#ifndef ZARNIO_OME_H
#define ZARNIO_OME_H

// Views of OME-XML 2015-01 metadata held in a JSON tree shaped like the XML
// document: an element is an object, each attribute a member under its name
// ("SizeX"), the element's content the member under the empty key, a child
// that may occur once an object under its tag ("ome:Pixels"), a text-only
// child a string, and a child that may repeat an array of objects. A null
// member stands for an absent attribute or child.
//
// A view binds one typed reference (JsonReference.h) for every attribute and
// child it knows and one Ome::ElementList per repeated child. Its
// constructor creates every such member (null, or its default) and checks
// the kind of each: a member the rule refuses, or a node, content or
// initial value that is not null or an object, throws Json::BadCast; the
// members bound before then stay in the tree. Nothing else changes the tree
// by itself afterwards: every change goes through the references.
//
// A view owns no JSON: the tree must outlive the view and its copies. A copy
// refers to the same members and shares the element lists, and with them
// the one view that each listed element has (see ElementList). The
// references under which a view binds others (the element and content
// references, and the image's pixels and pixels-content references) are
// const, and a const reference gives no modifiable access: nothing replaces
// or erases the objects the other references point into. The arrays of
// repeated children change only through their element list (and its
// copies, which share what it holds).
//
// Thread safety: const members of a view, and reads through its const
// references, may run on several threads at once (a list makes an
// element's view under a lock of its own); assignments, non-const
// accessors and the element lists' changes need exclusive access to the
// tree.

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonReference.h"
#include "ZarnIo/OmeKinds.h"
#include "ZarnIo/ZarnExport.h"

namespace Ome {

template <class P>
class Channel;
template <class P>
class Instrument;
template <class P>
class Image;
template <class P>
class OME;

// The repeated child elements of one tag (V::tag()) under the content
// object of a view. The list holds a leading part of the JSON array under
// the tag, in array order.
//
// Each element has one view, made when it is first asked for (or by the
// append that binds it) and kept with the list, so every route to an
// element (indexing, iteration, append, copies of the list or of the view
// that owns it) hands out that same view, and a change through it (its
// members, its own lists) is seen through every other at once. A view of
// an element, and every copy of it, is valid while its element stays in the
// array: truncate and resize drop elements, and an append with an initial
// value that differs from an element it binds again replaces that element's
// value (views taken of it before then are views of the old value, no
// longer valid). Clearing keeps the elements, and their views.
//
// Building the list (done by the owning view) takes every element already
// there, each checked by binding a view to it (unless the owner binds as
// is): a single non-null value first becomes a one-element array; a null
// member stays null and holds nothing. A view built over the same element
// anew, not reached through this list, has lists of its own.
template <class V>
class ZARN_API ElementList {
    struct State;

public:
    using Policy = typename V::Policy;
    using View = boost::shared_ptr<V>;

    // Walks the list in order, handing out each element's view.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = View;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = View;

        View operator*() const { return state_->view_at(position_); }
        const_iterator& operator++()
        {
            ++position_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++position_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return position_ == other.position_; }
        bool operator!=(const const_iterator& other) const { return position_ != other.position_; }

    private:
        friend class ElementList;
        const_iterator(State* state, std::size_t position) : state_(state), position_(position) {}
        State* state_;
        std::size_t position_;
    };

    ElementList(const ElementList&) = default;
    ElementList& operator=(const ElementList&) = delete;

    // Takes the element at position k = size() of the array, adding a null
    // element when the array ends before it, binds it with the given
    // initial value and the index k + 1, and returns its view. An element
    // that exists keeps its members (and its view, unless initial replaces
    // its value); the view's defaults fill only null members. An append
    // that fails (an initial value or a member the view refuses) leaves the
    // array and the list as they were.
    View append(const Json::Value& initial = Json::Value())
    {
        State& s = *state_;
        Json::Value* tagged = member();
        const bool was_null = tagged->is_null();
        Json::List& array = tagged->as_list();
        const std::size_t k = s.held;
        const auto index = static_cast<unsigned int>(k + 1);
        if (k < s.entries.size()) {
            Entry& entry = s.entries[k];
            Json::Value& node = *entry.element;
            if (entry.view) {
                // The element's view points into its members: a trial on a
                // copy first, so that a refusal changes nothing, then the
                // same binding in place. Without a new value that keeps
                // every member where it is, and the view with it.
                {
                    Json::Value trial(node);
                    V check(&trial, initial, index);
                }
                if (keeps_value(node, initial)) {
                    V bind(&node, initial, index);
                } else {
                    try {
                        entry.view = boost::make_shared<V>(&node, initial, index);
                    } catch (...) {
                        // Only memory can run out here, after the value
                        // may have been replaced: the next access binds anew.
                        entry.view.reset();
                        throw;
                    }
                }
                s.held = k + 1;
                return entry.view;
            }
            Json::Value before(node);
            try {
                entry.view = boost::make_shared<V>(&node, initial, index);
            } catch (...) {
                node = std::move(before);
                throw;
            }
            s.held = k + 1;
            return entry.view;
        }
        if (s.entries.size() == s.entries.capacity())
            s.entries.reserve(2 * s.entries.size() + 1);
        const auto added = array.emplace(array.end());
        try {
            s.entries.push_back(Entry{added, boost::make_shared<V>(&*added, initial, index)});
        } catch (...) {
            array.erase(added);
            if (was_null)
                *tagged = Json::Value();
            throw;
        }
        s.held = k + 1;
        return s.entries.back().view;
    }

    // Holds nothing; the JSON array keeps its elements (and they their
    // views), and the next append takes the first element again.
    void clear() { state_->held = 0; }

    // Holds at most the first count elements and drops the JSON array's
    // elements after them, with their views.
    void truncate(std::size_t count)
    {
        State& s = *state_;
        if (s.held > count)
            s.held = count;
        if (s.entries.size() > count)
            s.entries.erase(s.entries.begin() + std::ptrdiff_t(count), s.entries.end());
        Json::List* array = member()->if_list();
        if (array != nullptr && array->size() > count)
            array->erase(std::next(array->begin(), std::ptrdiff_t(count)), array->end());
    }

    // What clear(), count appends without an initial value and
    // truncate(count) do, in one pass: the list holds the first count
    // elements of the array, each checked by binding (index k + 1 for the
    // element at k), with null elements added past the array's end. A
    // member that a binding refuses throws BadCast with the elements before
    // it held.
    void resize(std::size_t count)
    {
        State& s = *state_;
        s.held = 0;
        if (count == 0) {
            truncate(0);
            return;
        }
        Json::List& array = member()->as_list();
        s.entries.reserve(count);
        for (std::size_t k = 0; k < count; ++k) {
            if (k == s.entries.size())
                s.entries.push_back(Entry{array.emplace(array.end()), View()});
            V check(&*s.entries[k].element, Json::Value(), static_cast<unsigned int>(k + 1));
            s.held = k + 1;
        }
        truncate(count);
    }

    std::size_t size() const { return state_->held; }
    bool empty() const { return state_->held == 0; }
    // The view of element i; std::out_of_range past the end.
    View operator[](std::size_t i) const
    {
        if (i >= state_->held)
            throw std::out_of_range("Ome::ElementList: no element at this position");
        return state_->view_at(i);
    }
    const_iterator begin() const { return const_iterator(state_.get(), 0); }
    const_iterator end() const { return const_iterator(state_.get(), state_->held); }

private:
    template <class>
    friend class Channel;
    template <class>
    friend class Instrument;
    template <class>
    friend class Image;
    template <class>
    friend class OME;
    template <class P>
    friend void exchange(Image<P>& a, Image<P>& b) noexcept;

    // An element of the array and its view, once made.
    struct Entry {
        Json::List::iterator element;
        View view;
    };

    // What the list and its copies share: one entry per element of the
    // array, in order (the first held of them are the list), and the lock
    // under which a const access makes a view.
    struct State {
        std::vector<Entry> entries;
        std::size_t held = 0;
        std::mutex making;

        View view_at(std::size_t i)
        {
            std::lock_guard<std::mutex> lock(making);
            Entry& entry = entries[i];
            if (!entry.view)
                entry.view = boost::make_shared<V>(&*entry.element, Json::Value(), 0u);
            return entry.view;
        }
    };

    // content: the owning view's content object (an object by now).
    ElementList(Json::Value* content, Json::Bind how)
        : content_(content), tag_(V::tag()), state_(boost::make_shared<State>())
    {
        Json::Value* tagged = member();
        if (tagged->is_null())
            return;
        Json::List& array = tagged->as_list();
        state_->entries.reserve(array.size());
        for (auto it = array.begin(); it != array.end(); ++it) {
            if (how == Json::Bind::checked)
                V check(&*it, Json::Value(), 0u);
            state_->entries.push_back(Entry{it, View()});
            state_->held = state_->entries.size();
        }
    }

    // Whether binding with initial leaves the element's value in place: a
    // null initial, or one equal to the element (which its element
    // reference then does not assign).
    static bool keeps_value(const Json::Value& element, const Json::Value& initial)
    {
        return initial.is_null() || (initial.kind() == element.kind() && initial == element);
    }

    // The member under the tag, inserted as null when missing.
    Json::Value* member() const { return &content_->as_object()[tag_]; }

    Json::Value* content_;
    const char* tag_;
    boost::shared_ptr<State> state_;
};

// An "ome:LightSourceSettings" element of a channel.
template <class P = Json::SignalingReference>
class ZARN_API LightSourceSettings {
public:
    using Policy = P;
    template <class K>
    using Ref = typename P::template Reference<K>;

    // node: the element (null or an object); initial: put into the element
    // first unless null; index: ignored.
    LightSourceSettings(Json::Value* node, const Json::Value& initial, unsigned int index);
    static const char* tag() { return "ome:LightSourceSettings"; }

    const Ref<Json::Object> element;
    Ref<std::string> id;  // the "ID" of the light source it refers to
    Ref<PercentFraction> attenuation;
    Ref<PositiveFloat> wavelength;
    Ref<UnitsLength> wavelength_unit;
};

// An "ome:Channel" element of an image's pixels.
template <class P = Json::SignalingReference>
class ZARN_API Channel {
public:
    using Policy = P;
    template <class K>
    using Ref = typename P::template Reference<K>;

    // A non-zero index gives a null "ID" the text "Channel:<index>".
    Channel(Json::Value* node, const Json::Value& initial, unsigned int index);
    static const char* tag() { return "ome:Channel"; }

    const Ref<Json::Object> element;
    Ref<std::string> id;
    Ref<std::string> name;
    Ref<PositiveInt> samples_per_pixel;
    Ref<IlluminationType> illumination_type;
    Ref<PositiveFloat> pinhole_size;
    Ref<UnitsLength> pinhole_size_unit;
    Ref<AcquisitionMode> acquisition_mode;
    Ref<ContrastMethod> contrast_method;
    Ref<PositiveFloat> excitation_wavelength;
    Ref<UnitsLength> excitation_wavelength_unit;
    Ref<PositiveFloat> emission_wavelength;
    Ref<UnitsLength> emission_wavelength_unit;
    Ref<std::string> fluor;
    Ref<PercentFraction> nd_filter;
    Ref<int> pockel_cell_setting;
    Ref<int> color;
    const Ref<Json::Object> content;
    ElementList<LightSourceSettings<P>> light_source_settings;
    Ref<Json::Object> detector_settings;  // untyped children
    Ref<Json::Object> filter_set_ref;
    Ref<Json::Object> light_path;
};

// An "ome:Plane" element of an image's pixels (attributes only).
template <class P = Json::SignalingReference>
class ZARN_API Plane {
public:
    using Policy = P;
    template <class K>
    using Ref = typename P::template Reference<K>;

    // index: ignored (a plane has no "ID").
    Plane(Json::Value* node, const Json::Value& initial, unsigned int index);
    static const char* tag() { return "ome:Plane"; }

    const Ref<Json::Object> element;
    Ref<NonNegativeInt> the_Z;
    Ref<NonNegativeInt> the_T;
    Ref<NonNegativeInt> the_C;
    Ref<double> delta_T;
    Ref<UnitsTime> delta_T_unit;
    Ref<PositiveFloat> exposure_time;
    Ref<UnitsTime> exposure_time_unit;
    Ref<double> position_X;
    Ref<UnitsLength> position_X_unit;
    Ref<double> position_Y;
    Ref<UnitsLength> position_Y_unit;
    Ref<double> position_Z;
    Ref<UnitsLength> position_Z_unit;
};

// The manufacturer attributes that a light source carries.
template <class P = Json::SignalingReference>
class ZARN_API ManufacturerSpec {
public:
    using Policy = P;
    template <class K>
    using Ref = typename P::template Reference<K>;

    ManufacturerSpec(Json::Value* node, const Json::Value& initial);

    const Ref<Json::Object> element;
    Ref<std::string> manufacturer;
    Ref<std::string> model;
    Ref<std::string> serial_number;
    Ref<std::string> lot_number;
};

// An "ome:LightSource" element of an instrument; its kind is whichever of
// the five untyped kind children the caller fills.
template <class P = Json::SignalingReference>
class ZARN_API LightSource : public ManufacturerSpec<P> {
public:
    using Policy = P;
    template <class K>
    using Ref = typename P::template Reference<K>;

    // index: ignored (no "ID" default).
    LightSource(Json::Value* node, const Json::Value& initial, unsigned int index);
    static const char* tag() { return "ome:LightSource"; }

    Ref<std::string> id;
    Ref<PositiveFloat> power;
    Ref<UnitsPower> power_unit;
    const Ref<Json::Object> content;
    Ref<Json::Object> laser;
    Ref<Json::Object> filament;
    Ref<Json::Object> arc;
    Ref<Json::Object> light_emitting_diode;
    Ref<Json::Object> generic_excitation_source;
};

// An "ome:Instrument" element of the root.
template <class P = Json::SignalingReference>
class ZARN_API Instrument {
public:
    using Policy = P;
    template <class K>
    using Ref = typename P::template Reference<K>;

    // index: ignored (no "ID" default).
    Instrument(Json::Value* node, const Json::Value& initial, unsigned int index);
    static const char* tag() { return "ome:Instrument"; }

    const Ref<Json::Object> element;
    Ref<std::string> id;
    const Ref<Json::Object> content;
    Ref<Json::Object> microscope;  // untyped, one each
    Ref<Json::Object> detector;
    Ref<Json::Object> objective;
    Ref<Json::Object> filter_set;
    Ref<Json::Object> filter;
    Ref<Json::Object> dichroic;
    ElementList<LightSource<P>> light_sources;
};

// An "ome:Image" element with its "ome:Pixels" element.
template <class P = Json::SignalingReference>
class ZARN_API Image {
public:
    using Policy = P;
    template <class K>
    using Ref = typename P::template Reference<K>;

    // A non-zero index gives a null "ID" the text "Image:<index>" and a null
    // pixels "ID" the text "Pixels:<index>". how: Json::Bind::as_is binds a
    // copy of a tree that an image view has bound before, as it is (members
    // and the channel and plane elements unchecked).
    Image(Json::Value* node, const Json::Value& initial, unsigned int index,
          Json::Bind how = Json::Bind::checked);
    static const char* tag() { return "ome:Image"; }

    const Ref<Json::Object> element;
    Ref<std::string> id;
    Ref<std::string> name;
    const Ref<Json::Object> content;
    Ref<Timestamp> acquisition_date;
    Ref<std::string> description;
    const Ref<Json::Object> pixels;
    Ref<std::string> pixels_id;
    Ref<DimensionOrder> dimension_order;
    Ref<Type> type;
    Ref<PositiveInt> significant_bits;
    Ref<bool> interleaved;
    Ref<bool> big_endian;
    Ref<PositiveInt> size_X;
    Ref<PositiveInt> size_Y;
    Ref<PositiveInt> size_Z;
    Ref<PositiveInt> size_C;
    Ref<PositiveInt> size_T;
    Ref<PositiveFloat> physical_size_X;  // 1.0 "pixel" by default
    Ref<UnitsLength> physical_size_X_unit;
    Ref<PositiveFloat> physical_size_Y;
    Ref<UnitsLength> physical_size_Y_unit;
    Ref<PositiveFloat> physical_size_Z;
    Ref<UnitsLength> physical_size_Z_unit;
    Ref<PositiveFloat> time_increment;
    Ref<UnitsTime> time_increment_unit;
    const Ref<Json::Object> pixels_content;
    Ref<Json::Object> metadata_only;  // an empty object by default
    ElementList<Channel<P>> channels;
    ElementList<Plane<P>> planes;
};

// Exchanges what the two image elements hold, channels and planes included:
// each view stays bound to its own element and afterwards reads what the
// other held. Members that both elements have stay in place (only their
// values move), so every reference of both views, and of their copies, stays
// valid. The channel and plane elements move as a whole, and the views of
// them go with them: such a view reads the other image afterwards, and is
// valid while its element stays in that image's array. Allocates nothing
// and never throws: a holder builds a new state aside and takes it with
// this.
template <class P>
void exchange(Image<P>& a, Image<P>& b) noexcept;

// The root element "ome:OME" of a document.
template <class P = Json::SignalingReference>
class ZARN_API OME {
public:
    using Policy = P;
    template <class K>
    using Ref = typename P::template Reference<K>;

    // document: a reference to the document value (null or an object); the
    // root element is its member "ome:OME". The namespace declarations get
    // their published texts when null.
    explicit OME(const Json::ReferenceTarget& document);

    const Ref<Json::Object> element;
    Ref<std::string> xmlns_ome;
    Ref<std::string> xmlns_xsi;
    Ref<std::string> schema_location;
    Ref<UniversallyUniqueIdentifier> uuid;
    Ref<std::string> creator;
    const Ref<Json::Object> content;
    ElementList<Instrument<P>> instruments;
    ElementList<Image<P>> images;
};

extern template class LightSourceSettings<Json::SignalingReference>;
extern template class Channel<Json::SignalingReference>;
extern template class Plane<Json::SignalingReference>;
extern template class ManufacturerSpec<Json::SignalingReference>;
extern template class LightSource<Json::SignalingReference>;
extern template class Instrument<Json::SignalingReference>;
extern template class Image<Json::SignalingReference>;
extern template class OME<Json::SignalingReference>;
extern template ZARN_API void exchange(Image<Json::SignalingReference>& a,
                                       Image<Json::SignalingReference>& b) noexcept;

}  // namespace Ome

#endif
