// The channel, plane and light-source-settings views.
#include "ZarnIo/Ome.h"
#include "ZarnIo/ome/element.h"

namespace Ome {

// Every other member is made from element, and C++ initialises members in the order the class
// declares them, whatever the order here. element therefore has to be declared first. The index is
// accepted but has no effect on this view.
template <class P>
LightSourceSettings<P>::LightSourceSettings(Json::Value* node, const Json::Value& initial, unsigned int)
    : element(bind_element<P>(node, initial)),
      id(member_of(element, "ID")),
      attenuation(member_of(element, "Attenuation")),
      wavelength(member_of(element, "Wavelength")),
      wavelength_unit(member_of(element, "WavelengthUnit"))
{
}

// Attributes are bound under their own names and child elements under the empty key, the layout
// the XML reader produces. The child views are made from content, so the class has to declare
// content before them as well as element before all. The id is also handed an Id built from the
// index, whose JSON form is "Channel:2" for number 2 and null for number 0.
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

// All members are attributes, so no content is bound. A quantity and its unit are separate
// members: setting delta_T says nothing about delta_T_unit.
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

// The constructors are defined in this source file, so other files can link only against the
// instantiations named here. Using a view with another P needs a further line.
template class LightSourceSettings<Json::SignalingReference>;
template class Channel<Json::SignalingReference>;
template class Plane<Json::SignalingReference>;

}  // namespace Ome
