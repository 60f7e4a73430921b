// The five OME word lists, the two enumerations they name, and the pixel
// type of an element data-type code.
#include <iterator>
#include <stdexcept>

#include "ZarnIo/OmeKinds.h"
#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/ome/word_lists.h"

namespace Ome {

// The closing nullptr marks the end for the searches, so a new word has to go before it.
const char* const illumination_type_names[] = {
    "Transmitted", "Epifluorescence", "Oblique", "NonLinear", "Other", nullptr,
};
const char* const acquisition_mode_names[] = {
    "WideField",
    "LaserScanningConfocalMicroscopy",
    "SpinningDiskConfocal",
    "SlitScanConfocal",
    "MultiPhotonMicroscopy",
    "StructuredIllumination",
    "SingleMoleculeImaging",
    "TotalInternalReflection",
    "FluorescenceLifetime",
    "SpectralImaging",
    "FluorescenceCorrelationSpectroscopy",
    "NearFieldScanningOpticalMicroscopy",
    "SecondHarmonicGenerationImaging",
    "PALM",
    "STORM",
    "STED",
    "TIRF",
    "FSM",
    "LCM",
    "Other",
    nullptr,
};
const char* const contrast_method_names[] = {
    "Brightfield", "Phase", "DIC", "HoffmanModulation", "ObliqueIllumination",
    "PolarizedLight", "Darkfield", "Fluorescence", "Other", nullptr,
};
// A word's position is its DimensionOrder value, from 0 for XYZCT to 5 for XYTZC. Reordering the
// list without the enumeration would change what word returns and what dimension_order_of reads.
const char* const dimension_order_names[] = {
    "XYZCT", "XYZTC", "XYCTZ", "XYCZT", "XYTCZ", "XYTZC", nullptr,
};
// Positions serve as Type values in the same way, so the list and the enumeration have to change
// together.
const char* const type_names[] = {
    "bit", "int8", "int16", "int32", "uint8", "uint16", "uint32",
    "float", "double", "complex", "double-complex", nullptr,
};

// For a value not in the list the result points to the closing nullptr and is not itself null, so
// callers test what it points to, as position_of does.
const char* const* find_illumination_type(const Json::Value& v) { return find_word(illumination_type_names, v); }
const char* const* find_acquisition_mode(const Json::Value& v) { return find_word(acquisition_mode_names, v); }
const char* const* find_contrast_method(const Json::Value& v) { return find_word(contrast_method_names, v); }
const char* const* find_dimension_order(const Json::Value& v) { return find_word(dimension_order_names, v); }
const char* const* find_pixel_type(const Json::Value& v) { return find_word(type_names, v); }

bool is_illumination_type(Json::Value& v) { return is_listed(illumination_type_names, v); }
bool is_acquisition_mode(Json::Value& v) { return is_listed(acquisition_mode_names, v); }
bool is_contrast_method(Json::Value& v) { return is_listed(contrast_method_names, v); }
bool is_dimension_order(Json::Value& v) { return is_listed(dimension_order_names, v); }
bool is_pixel_type(Json::Value& v) { return is_listed(type_names, v); }

void check_illumination_type(Json::Value& v) { check_rule(is_illumination_type(v), v); }
void check_acquisition_mode(Json::Value& v) { check_rule(is_acquisition_mode(v), v); }
void check_contrast_method(Json::Value& v) { check_rule(is_contrast_method(v), v); }
void check_dimension_order(Json::Value& v) { check_rule(is_dimension_order(v), v); }
void check_pixel_type(Json::Value& v) { check_rule(is_pixel_type(v), v); }

namespace {

// Words of the listed values only: a value outside the list is refused
// before anything is read.
template <std::size_t N>
const char* listed_word(const char* const (&list)[N], int value, const char* what)
{
    // N counts the closing nullptr as well. The six dimension orders make N 7, so 0 to 5 pass and
    // 6, the place of the nullptr, is refused, as is the -1 that position_of gives for an unknown
    // word.
    if (value < 0 || std::size_t(value) >= N - 1)
        throw std::invalid_argument(what);
    return list[value];
}

template <std::size_t N>
int position_of(const char* const (&list)[N], const Json::Value& v)
{
    const char* const* found = find_word(list, v);
    // The distance from the start of the list is the enumeration value: "XYCTZ" gives 2.
    return *found == nullptr ? -1 : int(found - list);
}

}  // namespace

const char* word(DimensionOrder order) { return listed_word(dimension_order_names, order, "Invalid dimension order"); }
const char* word(Type type) { return listed_word(type_names, type, "Invalid pixel type"); }
std::string word_string(DimensionOrder order) { return word(order); }
std::string word_string(Type type) { return word(type); }
// Throws like word for a value outside the list, so no null or empty text gets into the JSON tree.
Json::Value json_value(DimensionOrder order) { return Json::Value(word(order)); }
Json::Value json_value(Type type) { return Json::Value(word(type)); }

// Does not throw for an unlisted word but returns the value -1, which callers have to test for
// before using it as an index.
DimensionOrder dimension_order_of(const Json::Value& v)
{
    return DimensionOrder(position_of(dimension_order_names, v));
}

Type type_of(const Json::Value& v) { return Type(position_of(type_names, v)); }

namespace {

// The pixel types that have an element data-type code, both ways.
constexpr struct {
    // type_bit has no entry, although "bit" is a listed word. The complex types combine the code
    // of their component type with the complex flag.
    Type type;
    int code;
} pixel_type_codes[] = {
    {type_uint8, ZARN_DT_UINT8},   {type_int8, ZARN_DT_INT8},
    {type_uint16, ZARN_DT_UINT16}, {type_int16, ZARN_DT_INT16},
    {type_uint32, ZARN_DT_UINT32}, {type_int32, ZARN_DT_INT32},
    {type_float, ZARN_DT_SINGLE},  {type_double, ZARN_DT_DOUBLE},
    {type_complex, ZARN_DT_SINGLE | ZARN_DT_COMPLEX},
    {type_double_complex, ZARN_DT_DOUBLE | ZARN_DT_COMPLEX},
};

}  // namespace

Type get_type(int code)
{
    for (const auto& entry : pixel_type_codes) {
        // The whole code is compared, flag included, so a complex single code does not match the
        // plain type_float entry.
        if (entry.code == code)
            return entry.type;
    }
    throw std::invalid_argument("Unsupported data type");
}

// The reverse of get_type, but a type without a code gives 0 here where get_type throws for an
// unknown code.
int element_code(Type type)
{
    for (const auto& entry : pixel_type_codes) {
        if (entry.type == type)
            return entry.code;
    }
    return 0;
}

Id::operator Json::Value() const
{
    // Number 0 stands for no id and becomes null. Otherwise prefix and number are joined with a
    // colon: "Channel" and 3 give "Channel:3".
    if (number_ == 0)
        return Json::Value();
    return Json::Value(std::string(prefix_) + ":" + std::to_string(number_));
}

}  // namespace Ome
