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
// refers to the same members and shares the child views of its lists. The
// references under which a view binds others (the element and content
// references, and the image's pixels and pixels-content references) are
// const: replacing those objects would leave the other references dangling.
// For the same reason the arrays under an element list must grow only at
// their end while the list holds views of their elements.

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonReference.h"
#include "ZarnIo/OmeKinds.h"
#include "ZarnIo/ZarnExport.h"

namespace Ome {

// The member under key in the object of parent (a null parent becomes an
// empty object; any other kind throws Json::BadCast), inserted as null when
// missing.
inline Json::Value* member_of(const Json::ReferenceTarget& parent, const std::string& key)
{
    return &parent->as_object()[key];
}

// The views of the repeated child elements of one tag (V::tag()) under the
// content object of a view. Building the list binds a view (index 0, no
// initial value) to every element already there: a single non-null value
// first becomes a one-element array; a null member stays null and gives no
// view. Each view is shared by every copy of the list.
template <class V>
class ZARN_API ElementList {
public:
    using Policy = typename V::Policy;
    using Parent = typename Policy::template Reference<Json::Object>;
    using Views = std::vector<boost::shared_ptr<V>>;

    explicit ElementList(const Parent& parent) : parent_(parent), tag_(V::tag())
    {
        Json::Value& member = *member_of(parent_, tag_);
        if (member.is_null())
            return;
        Json::List& elements = member.as_list();
        views_.reserve(elements.size());
        for (auto it = elements.begin(); it != elements.end(); ++it) {
            views_.push_back(boost::make_shared<V>(&*it, Json::Value(), 0u));
            last_ = it;
        }
    }

    // Binds a view with the given initial value and the index k + 1 to the
    // element at position k = size() of the array, adding a null element
    // when the array ends before it, and appends it. An element that exists
    // keeps its members; the view's defaults fill only null ones. A view
    // that fails adds nothing to the list and leaves the array as it was: an
    // element added for it is removed again, an existing one gets back the
    // value it had, so no element the checks refused stays behind.
    boost::shared_ptr<V> append(const Json::Value& initial = Json::Value())
    {
        Json::List& elements = member_of(parent_, tag_)->as_list();
        // The element after the last bound one, found without walking the
        // array: appends take constant time.
        auto next = views_.empty() ? elements.begin() : std::next(last_);
        const bool added = next == elements.end();
        if (added)
            next = elements.emplace(elements.end());
        Json::Value before = added ? Json::Value() : *next;
        boost::shared_ptr<V> view;
        try {
            view = boost::make_shared<V>(&*next, initial, static_cast<unsigned int>(views_.size() + 1));
            views_.push_back(view);
        } catch (...) {
            if (added)
                elements.erase(next);
            else
                *next = std::move(before);
            throw;
        }
        last_ = next;
        return view;
    }

    // Drops the views; the JSON array keeps its elements, and the next
    // append binds its first element again.
    void clear() { views_.clear(); }

    // Drops the views and the JSON array's elements past the first count;
    // the elements that remain keep their members and their views.
    void truncate(std::size_t count)
    {
        if (views_.size() > count)
            views_.resize(count);
        Json::List* elements = member_of(parent_, tag_)->if_list();
        if (elements == nullptr)
            return;
        if (elements->size() > count)
            elements->erase(std::next(elements->begin(), std::ptrdiff_t(count)), elements->end());
        if (!views_.empty())
            last_ = std::next(elements->begin(), std::ptrdiff_t(views_.size() - 1));
    }

    std::size_t size() const { return views_.size(); }
    bool empty() const { return views_.empty(); }
    const boost::shared_ptr<V>& operator[](std::size_t i) const { return views_[i]; }
    typename Views::const_iterator begin() const { return views_.begin(); }
    typename Views::const_iterator end() const { return views_.end(); }
    const Views& views() const { return views_; }

private:
    Views views_;
    Parent parent_;  // refers to the owning view's content member
    const char* tag_;
    Json::List::iterator last_{};  // the element of the last view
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
    // pixels "ID" the text "Pixels:<index>".
    Image(Json::Value* node, const Json::Value& initial, unsigned int index);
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

}  // namespace Ome

#endif
