// What both directions of the JSON/property bridge share: the refusals,
// the type names they show, and the nesting of the arrays.
#include <map>
#include <string>
#include <type_traits>

#include "ZarnIo/JsonProp.h"
#include "ZarnIo/json/prop_bridge.h"

namespace Json {

namespace {

// The name of one element type, from what the type is.
template <class T>
std::string element_name()
{
    // The named types must be caught before the last branch, which describes whatever is left by
    // size and sign: bool would otherwise come out as "8 bit unsigned integer" where it takes one
    // byte. A 4-byte signed type gives 8 * 4 = "32 bit signed integer".
    if constexpr (std::is_same<T, bool>::value)
        return "boolean";
    else if constexpr (std::is_same<T, ZPropstring>::value)
        return "string";
    else if constexpr (std::is_same<T, ZPropstruct>::value)
        return "structure";
    else if constexpr (std::is_floating_point<T>::value)
        return "decimal";
    else
        return std::to_string(8 * sizeof(T)) + (std::is_signed<T>::value ? " bit signed" : " bit unsigned") +
               " integer";
}

}  // namespace

const char* property_type_name(const ZProp& property)
{
    // The table is built on the first call and never changes afterwards, so the c_str() pointers
    // handed out below stay valid until the program's static objects are destroyed.
    static const std::map<int, std::string> names = [] {
        // Cells are entered by hand, and only as arrays: a cell code without the array flag finds
        // no entry and reads as "unsupported".
        std::map<int, std::string> table{{ZARN_DT_CELL | ZARN_DT_ARRAY, "array"}};
        Zarn::for_each_type(bridge_element_types{}, [&](auto tag) {
            using T = typename decltype(tag)::type;
            table[ZarnDtCode<T>::value] = element_name<T>();
            table[ZarnDtCode<T>::value | ZARN_DT_ARRAY] = element_name<T>() + " array";
        });
        return table;
    }();
    auto found = names.find(property.get_id());
    return found == names.end() ? "unsupported" : found->second.c_str();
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

std::vector<unsigned> nesting_shape(const ZProparrayBase& array)
{
    const unsigned count = array.get_count();
    if (count == 0)
        return {};
    // One element has no extent above 1, so the loop below would return an empty shape, which
    // means "no elements" to the callers.
    if (count == 1)
        return {1};
    const std::vector<unsigned> extents = array.get_size(true);
    std::vector<unsigned> shape;
    // Walking backwards puts the last extent outermost. Extents {3, 1, 2} give {2, 3}: two lists
    // of three elements, with the extent of 1 adding no level.
    for (auto it = extents.rbegin(); it != extents.rend(); ++it) {
        if (*it > 1)
            shape.push_back(*it);
    }
    return shape;
}

}  // namespace Json
