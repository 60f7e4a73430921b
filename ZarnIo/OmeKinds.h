#ifndef ZARNIO_OMEKINDS_H
#define ZARNIO_OMEKINDS_H

// The value rules of OME-XML 2015-01 attributes held in JSON members: kind
// tags for Json::TypedReference, with a predicate and a check per kind.
//
// A predicate (is_...) answers whether the value passes; it never throws for
// a value of the wrong kind. A check (check_...) lets null and passing values
// through and throws Json::BadCast ("bad cast") for anything else. The
// number kinds PositiveFloat and PercentFraction turn an integer into the
// double of the same value in place before they compare, and the conversion
// stays even when the comparison fails.

#include <string>

#include "ZarnIo/Json.h"
#include "ZarnIo/ZarnExport.h"

// Qt's date and UUID types, declared only: a caller of to_timestamp, to_uuid
// or set_uuid includes <QDateTime> or <QUuid> itself.
class QDateTime;
class QUuid;

namespace Ome {

// Kind tags.
struct PositiveInt {};       // an integer above 0
struct NonNegativeInt {};    // an integer of 0 or more
struct PositiveFloat {};     // a number above 0
struct PercentFraction {};   // a number from 0 to 1
struct UnitsLength {};       // one of the 34 length symbols
struct UnitsTime {};         // one of the 24 time symbols
struct UnitsPower {};        // one of the 21 power symbols
struct Timestamp {};         // an ISO 8601 date and time
struct UniversallyUniqueIdentifier {};  // "urn:uuid:" and a UUID
struct IlluminationType {};  // a word of illumination_type_names
struct AcquisitionMode {};   // a word of acquisition_mode_names
struct ContrastMethod {};    // a word of contrast_method_names

// The pixel types; a member holds the word (type_names), never the number.
enum Type : int {
    type_bit = 0,
    type_int8 = 1,
    type_int16 = 2,
    type_int32 = 3,
    type_uint8 = 4,
    type_uint16 = 5,
    type_uint32 = 6,
    type_float = 7,
    type_double = 8,
    type_complex = 9,
    type_double_complex = 10,
};

// The orders of the five axes X, Y, Z, C, T; a member holds the word.
enum DimensionOrder : int {
    XYZCT = 0,
    XYZTC = 1,
    XYCTZ = 2,
    XYCZT = 3,
    XYTCZ = 4,
    XYTZC = 5,
};

ZARN_API bool is_positive_int(Json::Value& v);
ZARN_API bool is_non_negative_int(Json::Value& v);
ZARN_API bool is_positive_float(Json::Value& v);
ZARN_API bool is_percent_fraction(Json::Value& v);
ZARN_API bool is_units_length(Json::Value& v);
ZARN_API bool is_units_time(Json::Value& v);
ZARN_API bool is_units_power(Json::Value& v);
ZARN_API bool is_timestamp(Json::Value& v);
// A string whose text from its tenth character on is a UUID (the first
// nine characters are skipped, not compared). A string shorter than nine
// characters throws std::out_of_range.
ZARN_API bool is_uuid(Json::Value& v);

ZARN_API void check_positive_int(Json::Value& v);
ZARN_API void check_non_negative_int(Json::Value& v);
ZARN_API void check_positive_float(Json::Value& v);
ZARN_API void check_percent_fraction(Json::Value& v);
ZARN_API void check_units_length(Json::Value& v);
ZARN_API void check_units_time(Json::Value& v);
ZARN_API void check_units_power(Json::Value& v);
ZARN_API void check_timestamp(Json::Value& v);
ZARN_API void check_uuid(Json::Value& v);

// The member's text (through as_string: null becomes "" in place, other
// kinds throw BadCast) read as an ISO date and time; invalid when it is none.
ZARN_API QDateTime to_timestamp(Json::Value& v);
// The member's text from its tenth character on, as a QUuid (null when it is
// no UUID); std::out_of_range for a text shorter than nine characters.
ZARN_API QUuid to_uuid(Json::Value& v);
// "urn:uuid:" followed by the 36-character hyphenated lower-case text of
// the UUID: 45 characters.
ZARN_API std::string set_uuid(const QUuid& uuid);
// Stores set_uuid(uuid) in the member as a string.
ZARN_API void set_uuid(Json::Value& member, const QUuid& uuid);

// The word lists, each ending with a null pointer; a word's position is its
// value where the list names an enumeration.
ZARN_API extern const char* const illumination_type_names[];  // 5 words
ZARN_API extern const char* const acquisition_mode_names[];   // 20 words
ZARN_API extern const char* const contrast_method_names[];    // 9 words
ZARN_API extern const char* const dimension_order_names[];    // 6 words
ZARN_API extern const char* const type_names[];               // 11 words

// The place of the value's word in its list, or the list's end (its null
// pointer) when the value is not a string or its word is not listed. Case
// sensitive, byte for byte, nothing trimmed. Never throw.
ZARN_API const char* const* find_illumination_type(const Json::Value& v);
ZARN_API const char* const* find_acquisition_mode(const Json::Value& v);
ZARN_API const char* const* find_contrast_method(const Json::Value& v);
ZARN_API const char* const* find_dimension_order(const Json::Value& v);
ZARN_API const char* const* find_pixel_type(const Json::Value& v);

ZARN_API bool is_illumination_type(Json::Value& v);
ZARN_API bool is_acquisition_mode(Json::Value& v);
ZARN_API bool is_contrast_method(Json::Value& v);
ZARN_API bool is_dimension_order(Json::Value& v);
ZARN_API bool is_pixel_type(Json::Value& v);

ZARN_API void check_illumination_type(Json::Value& v);
ZARN_API void check_acquisition_mode(Json::Value& v);
ZARN_API void check_contrast_method(Json::Value& v);
ZARN_API void check_dimension_order(Json::Value& v);
ZARN_API void check_pixel_type(Json::Value& v);

// The word of an order or a type, as text and as a JSON string. A value
// outside its list has no word: std::invalid_argument.
ZARN_API const char* word(DimensionOrder order);
ZARN_API const char* word(Type type);
ZARN_API std::string word_string(DimensionOrder order);
ZARN_API std::string word_string(Type type);
ZARN_API Json::Value json_value(DimensionOrder order);
ZARN_API Json::Value json_value(Type type);

// The order or type a member names: its word's position, or -1 when the
// member is not a string or its word is not listed. Never throw.
ZARN_API DimensionOrder dimension_order_of(const Json::Value& v);
ZARN_API Type type_of(const Json::Value& v);

// The pixel type of an element data-type code: uint8, int8, uint16, int16,
// uint32, int32, single, double and the complex single and double codes.
// Every other code throws std::invalid_argument "Unsupported data type".
ZARN_API Type get_type(int code);

// The default of an "ID" attribute: prefix, a colon and the 1-based number
// ("Channel:2"); null for the number 0. The prefix is not copied: pass a
// literal.
//
// Thread safety: fixed once made; may be read from several threads at once.
class ZARN_API Id {
public:
    Id(const char* prefix, unsigned int number) : prefix_(prefix), number_(number) {}
    operator Json::Value() const;

private:
    const char* prefix_;
    unsigned int number_;
};

}  // namespace Ome

namespace Json {

#define ZARN_OME_KIND(TAG, CONTENT, TEST, CHECK)             \
    template <>                                               \
    struct Kind<Ome::TAG> : CONTENT {                         \
        static bool test(Value& v) { return Ome::TEST(v); }   \
        static void check(Value& v) { Ome::CHECK(v); }        \
    };

ZARN_OME_KIND(PositiveInt, ValueContent, is_positive_int, check_positive_int)
ZARN_OME_KIND(NonNegativeInt, ValueContent, is_non_negative_int, check_non_negative_int)
ZARN_OME_KIND(PositiveFloat, ValueContent, is_positive_float, check_positive_float)
ZARN_OME_KIND(PercentFraction, ValueContent, is_percent_fraction, check_percent_fraction)
ZARN_OME_KIND(UnitsLength, StringContent, is_units_length, check_units_length)
ZARN_OME_KIND(UnitsTime, StringContent, is_units_time, check_units_time)
ZARN_OME_KIND(UnitsPower, StringContent, is_units_power, check_units_power)
ZARN_OME_KIND(Timestamp, StringContent, is_timestamp, check_timestamp)
ZARN_OME_KIND(UniversallyUniqueIdentifier, StringContent, is_uuid, check_uuid)
ZARN_OME_KIND(IlluminationType, StringContent, is_illumination_type, check_illumination_type)
ZARN_OME_KIND(AcquisitionMode, StringContent, is_acquisition_mode, check_acquisition_mode)
ZARN_OME_KIND(ContrastMethod, StringContent, is_contrast_method, check_contrast_method)

#undef ZARN_OME_KIND

// The two enumerations are their own kind tags; a listener is told the
// value the member names (-1 for none).
template <>
struct Kind<Ome::DimensionOrder> {
    using Content = Ome::DimensionOrder;
    static Ome::DimensionOrder content(const Value& v) { return Ome::dimension_order_of(v); }
    static bool test(Value& v) { return Ome::is_dimension_order(v); }
    static void check(Value& v) { Ome::check_dimension_order(v); }
};
template <>
struct Kind<Ome::Type> {
    using Content = Ome::Type;
    static Ome::Type content(const Value& v) { return Ome::type_of(v); }
    static bool test(Value& v) { return Ome::is_pixel_type(v); }
    static void check(Value& v) { Ome::check_pixel_type(v); }
};

}  // namespace Json

#endif
