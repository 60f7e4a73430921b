// Timestamps and UUIDs of OME attributes, through Qt's date and UUID
// parsers.
#include <QString>

#include "ZarnIo/OmeKinds.h"
#include "ZarnIo/ome/word_lists.h"

namespace Ome {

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
