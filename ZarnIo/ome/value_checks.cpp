// The value rules of OME attributes: numbers, units, timestamps, UUIDs, and
// the word lookup they share with the enumerations.
#include "ZarnIo/OmeKinds.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <cstring>

#include "ZarnIo/ome/word_lists.h"

namespace Ome {

namespace {

// Unit symbols, compared as UTF-8 bytes: the micro sign is U+00B5 (C2 B5),
// the angstrom sign U+212B (E2 84 AB).
const char* const length_units[] = {
    "Ym", "Zm", "Em", "Pm", "Tm", "Gm", "Mm", "km", "hm", "dam", "m", "dm",
    "cm", "mm", "\xC2\xB5m", "nm", "pm", "fm", "am", "zm", "ym", "\xE2\x84\xAB",
    "thou", "li", "in", "ft", "yd", "mi", "ua", "ly", "pc", "pt", "pixel", "reference frame",
    nullptr,
};
const char* const time_units[] = {
    "Ys", "Zs", "Es", "Ps", "Ts", "Gs", "Ms", "ks", "hs", "das", "s", "ds",
    "cs", "ms", "\xC2\xB5s", "ns", "ps", "fs", "as", "zs", "ys", "min", "h", "d",
    nullptr,
};
const char* const power_units[] = {
    "YW", "ZW", "EW", "PW", "TW", "GW", "MW", "kW", "hW", "daW", "W",
    "dW", "cW", "mW", "\xC2\xB5W", "nW", "pW", "fW", "aW", "zW", "yW",
    nullptr,
};

// The number kinds read an integer as the double of the same value, and
// leave that double in the member.
const double* number_of(Json::Value& v)
{
    Json::text_as_number(v);
    if (v.kind() == Json::Value::int_kind)
        v.as_double();
    return v.if_double();
}

}  // namespace

bool is_positive_int(Json::Value& v)
{
    Json::text_as_number(v);
    const std::int32_t* i = v.if_int();
    return i != nullptr && *i > 0;
}

bool is_non_negative_int(Json::Value& v)
{
    Json::text_as_number(v);
    const std::int32_t* i = v.if_int();
    return i != nullptr && *i >= 0;
}

bool is_positive_float(Json::Value& v)
{
    const double* d = number_of(v);
    return d != nullptr && *d > 0.0;
}

bool is_percent_fraction(Json::Value& v)
{
    const double* d = number_of(v);
    return d != nullptr && *d >= 0.0 && *d <= 1.0;
}

bool is_units_length(Json::Value& v) { return is_listed(length_units, v); }
bool is_units_time(Json::Value& v) { return is_listed(time_units, v); }
bool is_units_power(Json::Value& v) { return is_listed(power_units, v); }

void check_positive_int(Json::Value& v) { check_rule(is_positive_int(v), v); }
void check_non_negative_int(Json::Value& v) { check_rule(is_non_negative_int(v), v); }
void check_positive_float(Json::Value& v) { check_rule(is_positive_float(v), v); }
void check_percent_fraction(Json::Value& v) { check_rule(is_percent_fraction(v), v); }
void check_units_length(Json::Value& v) { check_rule(is_units_length(v), v); }
void check_units_time(Json::Value& v) { check_rule(is_units_time(v), v); }
void check_units_power(Json::Value& v) { check_rule(is_units_power(v), v); }

// Timestamps and UUIDs of OME attributes, through Qt's date and UUID
// parsers.

namespace {

// "urn:uuid:": skipped, not compared, when a UUID attribute is read.
constexpr std::size_t uuid_prefix_length = 9;

}  // namespace

QDateTime to_timestamp(Json::Value& v)
{
    return QDateTime::fromString(QString::fromStdString(v.as_string()), Qt::ISODate);
}

QUuid to_uuid(Json::Value& v)
{
    return QUuid(QString::fromStdString(v.as_string().substr(uuid_prefix_length)));
}

std::string set_uuid(const QUuid& uuid)
{
    // toString() gives the braced form; the 36 characters inside the braces.
    return "urn:uuid:" + uuid.toString().mid(1, 36).toStdString();
}

void set_uuid(Json::Value& member, const QUuid& uuid) { member = Json::Value(set_uuid(uuid)); }

bool is_timestamp(Json::Value& v) { return v.kind() == Json::Value::string_kind && to_timestamp(v).isValid(); }

bool is_uuid(Json::Value& v) { return v.kind() == Json::Value::string_kind && !to_uuid(v).isNull(); }

void check_timestamp(Json::Value& v) { check_rule(is_timestamp(v), v); }

void check_uuid(Json::Value& v) { check_rule(is_uuid(v), v); }

}  // namespace Ome

Json::Value::Value(const QUuid& uuid) : Value(Ome::set_uuid(uuid)) {}

// Word lookup shared by the unit symbols and the enumerations.
namespace Ome {

const char* const* find_word(const char* const* list, const Json::Value& v)
{
    const std::string* text = v.if_string();
    const char* const* entry = list;
    if (text == nullptr) {
        while (*entry != nullptr)
            ++entry;
        return entry;
    }
    for (; *entry != nullptr; ++entry) {
        // Equal length first: a string with a zero byte inside never matches.
        if (std::strlen(*entry) == text->size() && std::memcmp(*entry, text->data(), text->size()) == 0)
            break;
    }
    return entry;
}

}  // namespace Ome
