// The instrument and light-source views.
#include "ZarnIo/Ome.h"
#include "ZarnIo/ome/element.h"

namespace Ome {

// Also the base of LightSource, whose constructor relies on element being bound here first. The
// initial value goes in with the node, before the four attributes are bound.
template <class P>
ManufacturerSpec<P>::ManufacturerSpec(Json::Value* node, const Json::Value& initial)
    : element(bind_element<P>(node, initial)),
      manufacturer(member_of(element, "Manufacturer")),
      model(member_of(element, "Model")),
      serial_number(member_of(element, "SerialNumber")),
      lot_number(member_of(element, "LotNumber"))
{
}

// The base depends on P, so its element is found only through this->. The index parameter is
// unnamed because no id is made from it, unlike in Image. All five source kinds are bound
// whichever one the data describes; nothing here picks between them.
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

// Single child elements are bound by key under content, while light_sources receives content
// itself. As in LightSource, the index goes unused and the ID gets no generated value.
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
