// The views: root and image, channels, planes and light-source settings,
// instrument and light sources.
#include "ZarnIo/Ome.h"

namespace Ome {

// The element reference of a view: bound to node itself, which must be null
// or an object, and given initial (unless null) before any member is bound.
template <class P>
typename P::template Reference<Json::Object> bind_element(Json::Value* node, const Json::Value& initial)
{
    typename P::template Reference<Json::Object> element(node);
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
Image<P>::Image(Json::Value* node, const Json::Value& initial, unsigned int index)
    : element(bind_element<P>(node, initial)),
      id(member_of(element, "ID"), Id("Image", index)),
      name(member_of(element, "Name")),
      content(member_of(element, "")),
      acquisition_date(member_of(content, "ome:AcquisitionDate")),
      description(member_of(content, "ome:Description")),
      pixels(member_of(content, "ome:Pixels")),
      pixels_id(member_of(pixels, "ID"), Id("Pixels", index)),
      dimension_order(member_of(pixels, "DimensionOrder")),
      type(member_of(pixels, "Type")),
      significant_bits(member_of(pixels, "SignificantBits")),
      interleaved(member_of(pixels, "Interleaved")),
      big_endian(member_of(pixels, "BigEndian")),
      size_X(member_of(pixels, "SizeX")),
      size_Y(member_of(pixels, "SizeY")),
      size_Z(member_of(pixels, "SizeZ")),
      size_C(member_of(pixels, "SizeC")),
      size_T(member_of(pixels, "SizeT")),
      physical_size_X(member_of(pixels, "PhysicalSizeX"), Json::Value(1.0)),
      physical_size_X_unit(member_of(pixels, "PhysicalSizeXUnit"), Json::Value("pixel")),
      physical_size_Y(member_of(pixels, "PhysicalSizeY"), Json::Value(1.0)),
      physical_size_Y_unit(member_of(pixels, "PhysicalSizeYUnit"), Json::Value("pixel")),
      physical_size_Z(member_of(pixels, "PhysicalSizeZ"), Json::Value(1.0)),
      physical_size_Z_unit(member_of(pixels, "PhysicalSizeZUnit"), Json::Value("pixel")),
      time_increment(member_of(pixels, "TimeIncrement")),
      time_increment_unit(member_of(pixels, "TimeIncrementUnit")),
      pixels_content(member_of(pixels, "")),
      metadata_only(member_of(pixels_content, "ome:MetadataOnly"), Json::Value(Json::Object())),
      channels(pixels_content),
      planes(pixels_content)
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
      instruments(content),
      images(content)
{
}

template class Image<Json::SignalingReference>;
template class OME<Json::SignalingReference>;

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
      light_source_settings(content),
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
      light_sources(content)
{
}

template class ManufacturerSpec<Json::SignalingReference>;
template class LightSource<Json::SignalingReference>;
template class Instrument<Json::SignalingReference>;

}  // namespace Ome
