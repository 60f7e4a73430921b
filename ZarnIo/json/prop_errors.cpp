// The refusals of the JSON/property bridge and the type names they show.
#include "ZarnIo/JsonProp.h"
#include "ZarnIo/json/prop_bridge.h"

namespace Json {

// Splits the code into its array flag and its element type, then searches the table for the
// element. The signed 8-bit code with the array flag set, for example, matches the ZARN_DT_INT8
// row and takes its second text. The result points to a string literal, so the caller neither
// frees it nor has to copy it.
const char* property_type_name(const ZProp& property)
{
    static const struct {
        int code;
        const char* name;
        const char* array_name;
    } names[] = {
        {ZARN_DT_UINT8, "8 bit unsigned integer", "8 bit unsigned integer array"},
        {ZARN_DT_INT8, "8 bit signed integer", "8 bit signed integer array"},
        {ZARN_DT_UINT16, "16 bit unsigned integer", "16 bit unsigned integer array"},
        {ZARN_DT_INT16, "16 bit signed integer", "16 bit signed integer array"},
        {ZARN_DT_UINT32, "32 bit unsigned integer", "32 bit unsigned integer array"},
        {ZARN_DT_INT32, "32 bit signed integer", "32 bit signed integer array"},
        {ZARN_DT_UINT64, "64 bit unsigned integer", "64 bit unsigned integer array"},
        {ZARN_DT_INT64, "64 bit signed integer", "64 bit signed integer array"},
        {ZARN_DT_SINGLE, "decimal", "decimal array"},
        {ZARN_DT_DOUBLE, "decimal", "decimal array"},
        {ZARN_DT_LOGICAL, "boolean", "boolean array"},
        {ZARN_DT_CHAR, "string", "string array"},
        {ZARN_DT_STRUCT, "structure", "structure array"},
        {ZARN_DT_CELL, nullptr, "array"},
    };
    const int code = property.get_id();
    const bool array = (code & ZARN_DT_ARRAY) != 0;
    // Clearing the flag lets one row serve both the scalar and the array form of a type.
    const int element = code & ~ZARN_DT_ARRAY;
    for (const auto& entry : names) {
        const char* name = array ? entry.array_name : entry.name;
        // The cell row has no scalar name. Without the null test, a cell code lacking the array
        // flag would return a null pointer, and the constructor of WrongTypeError would append it
        // to a string; with the test it ends as "unsupported".
        if (entry.code == element && name != nullptr)
            return name;
    }
    return "unsupported";
}

WrongTypeError::WrongTypeError(const ZProp& property)
    : std::invalid_argument(std::string("Property has ") + property_type_name(property) + " type")
{
}

WrongTypeError::WrongTypeError(const WrongTypeError& other) = default;

WrongTypeError::~WrongTypeError() = default;

NoParameterError::NoParameterError(const std::string& name)
    : std::invalid_argument("No parameter '" + name + "'")
{
}

NoParameterError::NoParameterError(const NoParameterError& other) = default;

NoParameterError& NoParameterError::operator=(const NoParameterError& other) = default;

NoParameterError::~NoParameterError() = default;

}  // namespace Json
