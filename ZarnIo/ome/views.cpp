// The views: root and image, channels, planes and light-source settings,
// instrument and light sources.
#include "ZarnIo/Ome.h"

namespace Ome {
namespace {

// The member under key in the object that parent is bound to (a null parent
// becomes an empty object; any other kind throws Json::BadCast), inserted as
// null when missing. The views bind through their own references, which
// are const to everyone else.
Json::Value* member_of(const Json::ReferenceTarget& parent, const char* key)
{
    return &const_cast<Json::Value&>(*parent).as_object()[key];
}

// The object of a content reference, for the element lists bound inside it.
Json::Value* content_of(const Json::ReferenceTarget& content)
{
    Json::Value* object = const_cast<Json::Value*>(content.target());
    object->as_object();
    return object;
}

}  // namespace

// The element reference of a view: bound to node itself, which must be null
// or an object, and given initial (unless null) before any member is bound.
template <class P>
typename P::template Reference<Json::Object> bind_element(Json::Value* node, const Json::Value& initial,
                                                          Json::Bind how = Json::Bind::checked)
{
    typename P::template Reference<Json::Object> element(node, how);
    if (!initial.is_null())
        element = initial;
    return element;
}

namespace {

// The published namespace names of the OME 2015-01 schema and of XML Schema
// instances, and the schema location (namespace, a blank, the schema
// document under it).
const char* const ome_namespace = "http://www.openmicroscopy.org/Schemas/OME/2015-01";
const char* const xsi_namespace = "http://www.w3.org/2001/XMLSchema-instance";
const char* const ome_schema_location =
    "http://www.openmicroscopy.org/Schemas/OME/2015-01 "
    "http://www.openmicroscopy.org/Schemas/OME/2015-01/ome.xsd";

}  // namespace

template <class P>
Image<P>::Image(Json::Value* node, const Json::Value& initial, unsigned int index,
                Json::Bind how)
    : element(bind_element<P>(node, initial, how)),
      id(member_of(element, "ID"), Id("Image", index), how),
      name(member_of(element, "Name"), how),
      content(member_of(element, ""), how),
      acquisition_date(member_of(content, "ome:AcquisitionDate"), how),
      description(member_of(content, "ome:Description"), how),
      pixels(member_of(content, "ome:Pixels"), how),
      pixels_id(member_of(pixels, "ID"), Id("Pixels", index), how),
      dimension_order(member_of(pixels, "DimensionOrder"), how),
      type(member_of(pixels, "Type"), how),
      significant_bits(member_of(pixels, "SignificantBits"), how),
      interleaved(member_of(pixels, "Interleaved"), how),
      big_endian(member_of(pixels, "BigEndian"), how),
      size_X(member_of(pixels, "SizeX"), how),
      size_Y(member_of(pixels, "SizeY"), how),
      size_Z(member_of(pixels, "SizeZ"), how),
      size_C(member_of(pixels, "SizeC"), how),
      size_T(member_of(pixels, "SizeT"), how),
      physical_size_X(member_of(pixels, "PhysicalSizeX"), Json::Value(1.0), how),
      physical_size_X_unit(member_of(pixels, "PhysicalSizeXUnit"), Json::Value("pixel"), how),
      physical_size_Y(member_of(pixels, "PhysicalSizeY"), Json::Value(1.0), how),
      physical_size_Y_unit(member_of(pixels, "PhysicalSizeYUnit"), Json::Value("pixel"), how),
      physical_size_Z(member_of(pixels, "PhysicalSizeZ"), Json::Value(1.0), how),
      physical_size_Z_unit(member_of(pixels, "PhysicalSizeZUnit"), Json::Value("pixel"), how),
      time_increment(member_of(pixels, "TimeIncrement"), how),
      time_increment_unit(member_of(pixels, "TimeIncrementUnit"), how),
      pixels_content(member_of(pixels, ""), how),
      metadata_only(member_of(pixels_content, "ome:MetadataOnly"), Json::Value(Json::Object()), how),
      channels(content_of(pixels_content), how),
      planes(content_of(pixels_content), how)
{
}

template <class P>
OME<P>::OME(const Json::ReferenceTarget& document)
    : element(member_of(document, "ome:OME")),
      xmlns_ome(member_of(element, "xmlns:ome"), Json::Value(ome_namespace)),
      xmlns_xsi(member_of(element, "xmlns:xsi"), Json::Value(xsi_namespace)),
      schema_location(member_of(element, "xsi:schemaLocation"), Json::Value(ome_schema_location)),
      uuid(member_of(element, "UUID")),
      creator(member_of(element, "Creator")),
      content(member_of(element, "")),
      instruments(content_of(content), Json::Bind::checked),
      images(content_of(content), Json::Bind::checked)
{
}

namespace {

void exchange_values(Json::Value& a, Json::Value& b) noexcept
{
    Json::Value held(std::move(a));
    a = std::move(b);
    b = std::move(held);
}

// Exchanges the contents of a and b. Where both are objects (down to depth
// levels), a member that both have stays in its place and only the contents
// below it are exchanged; a member that one of them has moves over as a
// whole. Map nodes are handed over, never allocated, so nothing throws.
void exchange_tree(Json::Value& a, Json::Value& b, int depth) noexcept
{
    Json::Object* oa = a.if_object();
    Json::Object* ob = b.if_object();
    if (oa == nullptr || ob == nullptr || depth == 0) {
        exchange_values(a, b);
        return;
    }
    auto ia = oa->begin();
    auto ib = ob->begin();
    while (ia != oa->end() || ib != ob->end()) {
        if (ib == ob->end() || (ia != oa->end() && ia->first < ib->first)) {
            const auto next = std::next(ia);
            ob->insert(ib, oa->extract(ia));
            ia = next;
        } else if (ia == oa->end() || ib->first < ia->first) {
            const auto next = std::next(ib);
            oa->insert(ia, ob->extract(ib));
            ib = next;
        } else {
            exchange_tree(ia->second, ib->second, depth - 1);
            ++ia;
            ++ib;
        }
    }
}

}  // namespace

template <class P>
void exchange(Image<P>& a, Image<P>& b) noexcept
{
    // The element, its content, the pixels and their content are the
    // objects the views bind inside: four levels keep every bound member in
    // place.
    exchange_tree(*const_cast<Json::Value*>(a.element.target()),
                  *const_cast<Json::Value*>(b.element.target()), 4);
    // The arrays moved with their nodes: the lists, and the views of their
    // elements, follow them.
    const auto follow = [](auto& x, auto& y) {
        x.state_->entries.swap(y.state_->entries);
        std::swap(x.state_->held, y.state_->held);
    };
    follow(a.channels, b.channels);
    follow(a.planes, b.planes);
}

template class Image<Json::SignalingReference>;
template class OME<Json::SignalingReference>;
template ZARN_API void exchange(Image<Json::SignalingReference>& a,
                                Image<Json::SignalingReference>& b) noexcept;

// The channel, plane and light-source-settings views.

template <class P>
LightSourceSettings<P>::LightSourceSettings(Json::Value* node, const Json::Value& initial, unsigned int)
    : element(bind_element<P>(node, initial)),
      id(member_of(element, "ID")),
      attenuation(member_of(element, "Attenuation")),
      wavelength(member_of(element, "Wavelength")),
      wavelength_unit(member_of(element, "WavelengthUnit"))
{
}

template <class P>
Channel<P>::Channel(Json::Value* node, const Json::Value& initial, unsigned int index)
    : element(bind_element<P>(node, initial)),
      id(member_of(element, "ID"), Id("Channel", index)),
      name(member_of(element, "Name")),
      samples_per_pixel(member_of(element, "SamplesPerPixel")),
      illumination_type(member_of(element, "IlluminationType")),
      pinhole_size(member_of(element, "PinholeSize")),
      pinhole_size_unit(member_of(element, "PinholeSizeUnit")),
      acquisition_mode(member_of(element, "AcquisitionMode")),
      contrast_method(member_of(element, "ContrastMethod")),
      excitation_wavelength(member_of(element, "ExcitationWavelength")),
      excitation_wavelength_unit(member_of(element, "ExcitationWavelengthUnit")),
      emission_wavelength(member_of(element, "EmissionWavelength")),
      emission_wavelength_unit(member_of(element, "EmissionWavelengthUnit")),
      fluor(member_of(element, "Fluor")),
      nd_filter(member_of(element, "NDFilter")),
      pockel_cell_setting(member_of(element, "PockelCellSetting")),
      color(member_of(element, "Color")),
      content(member_of(element, "")),
      light_source_settings(content_of(content), Json::Bind::checked),
      detector_settings(member_of(content, "ome:DetectorSettings")),
      filter_set_ref(member_of(content, "ome:FilterSetRef")),
      light_path(member_of(content, "ome:LightPath"))
{
}

template <class P>
Plane<P>::Plane(Json::Value* node, const Json::Value& initial, unsigned int)
    : element(bind_element<P>(node, initial)),
      the_Z(member_of(element, "TheZ")),
      the_T(member_of(element, "TheT")),
      the_C(member_of(element, "TheC")),
      delta_T(member_of(element, "DeltaT")),
      delta_T_unit(member_of(element, "DeltaTUnit")),
      exposure_time(member_of(element, "ExposureTime")),
      exposure_time_unit(member_of(element, "ExposureTimeUnit")),
      position_X(member_of(element, "PositionX")),
      position_X_unit(member_of(element, "PositionXUnit")),
      position_Y(member_of(element, "PositionY")),
      position_Y_unit(member_of(element, "PositionYUnit")),
      position_Z(member_of(element, "PositionZ")),
      position_Z_unit(member_of(element, "PositionZUnit"))
{
}

template class LightSourceSettings<Json::SignalingReference>;
template class Channel<Json::SignalingReference>;
template class Plane<Json::SignalingReference>;

// The instrument and light-source views.

template <class P>
ManufacturerSpec<P>::ManufacturerSpec(Json::Value* node, const Json::Value& initial)
    : element(bind_element<P>(node, initial)),
      manufacturer(member_of(element, "Manufacturer")),
      model(member_of(element, "Model")),
      serial_number(member_of(element, "SerialNumber")),
      lot_number(member_of(element, "LotNumber"))
{
}

template <class P>
LightSource<P>::LightSource(Json::Value* node, const Json::Value& initial, unsigned int)
    : ManufacturerSpec<P>(node, initial),
      id(member_of(this->element, "ID")),
      power(member_of(this->element, "Power")),
      power_unit(member_of(this->element, "PowerUnit")),
      content(member_of(this->element, "")),
      laser(member_of(content, "ome:Laser")),
      filament(member_of(content, "ome:Filament")),
      arc(member_of(content, "ome:Arc")),
      light_emitting_diode(member_of(content, "ome:LightEmittingDiode")),
      generic_excitation_source(member_of(content, "ome:GenericExcitationSource"))
{
}

template <class P>
Instrument<P>::Instrument(Json::Value* node, const Json::Value& initial, unsigned int)
    : element(bind_element<P>(node, initial)),
      id(member_of(element, "ID")),
      content(member_of(element, "")),
      microscope(member_of(content, "ome:Microscope")),
      detector(member_of(content, "ome:Detector")),
      objective(member_of(content, "ome:Objective")),
      filter_set(member_of(content, "ome:FilterSet")),
      filter(member_of(content, "ome:Filter")),
      dichroic(member_of(content, "ome:Dichroic")),
      light_sources(content_of(content), Json::Bind::checked)
{
}

template class ManufacturerSpec<Json::SignalingReference>;
template class LightSource<Json::SignalingReference>;
template class Instrument<Json::SignalingReference>;

}  // namespace Ome
