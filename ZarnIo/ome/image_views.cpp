// The root and image views.
#include "ZarnIo/Ome.h"
#include "ZarnIo/ome/element.h"

namespace Ome {

namespace {

// The published namespace names of the OME 2015-01 schema and of XML Schema
// instances, and the schema location (namespace, a blank, the schema
// document under it).
const char* const ome_namespace = "http://www.openmicroscopy.org/Schemas/OME/2015-01";
const char* const xsi_namespace = "http://www.w3.org/2001/XMLSchema-instance";
// The two literals join into one string, so the blank that ends the first is what separates the
// pair. The first half must stay equal to ome_namespace, or the location is given for another
// namespace.
const char* const ome_schema_location =
    "http://www.openmicroscopy.org/Schemas/OME/2015-01 "
    "http://www.openmicroscopy.org/Schemas/OME/2015-01/ome.xsd";

}  // namespace

// Members initialize in the order the class declares them, not in the order of this list, so
// element, content, pixels and pixels_content must be declared before whatever is bound inside
// them. XML attributes sit directly under an element, child elements under its empty key: SizeX is
// reached as element, "", "ome:Pixels", "SizeX". Both ids are built from the same index, and
// channels and planes share pixels_content.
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

// Takes the whole document and binds to its "ome:OME" member, whereas an Image is given its own
// node. Only the namespace declarations and the schema location come with a value here;
// instruments and images are both bound to the one content object.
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

// The constructor templates are defined in this source file, so other sources can link only
// against what is instantiated here; another P needs its own line.
template class Image<Json::SignalingReference>;
template class OME<Json::SignalingReference>;

}  // namespace Ome
