// Message text, reply checks, notification checks and the reply slot.
#include "_korpy/client/messages.h"

#include <sstream>
#include <stdexcept>
#include <utility>

#include "ZarnIo/JsonWriter.h"

namespace Proxy {

std::string message_text(const Json::Object& message)
{
    std::ostringstream os;
    os << message;
    return os.str();
}

std::string report_text(const Json::Object& message)
{
    std::ostringstream os;
    try {
        os << message;
    } catch (const std::exception&) {
    }
    return os.str();
}

std::optional<std::int32_t> reply_number(const Json::Object& reply)
{
    auto id = reply.find("id");
    if (id == reply.end())
        return std::nullopt;
    if (const std::int32_t* number = id->second.if_int())
        return *number;
    return std::nullopt;
}

Json::Value reply_result(Json::Object& reply)
{
    // "error" is looked at first, so a reply with a non-empty error text throws even if it also
    // has a result. An empty or non-string error is passed over: {"id":3,"error":"","result":5}
    // gives 5.
    if (reply_number(reply)) {
        auto error = reply.find("error");
        if (error != reply.end()) {
            const std::string* text = error->second.if_string();
            if (text != nullptr && !text->empty())
                throw std::runtime_error(*text);
        }
        auto result = reply.find("result");
        if (result != reply.end())
            return std::move(result->second);
    }
    throw std::runtime_error("Invalid reply: " + report_text(reply));
}

std::optional<std::int32_t> call_slot_id(const Json::Object& notification)
{
    auto method = notification.find("method");
    if (method == notification.end())
        return std::nullopt;
    // A null method counts as the empty one: not "call" either.
    const std::string* name = method->second.if_string();
    if (name == nullptr || *name != "call")
        return std::nullopt;
    auto params = notification.find("params");
    if (params == notification.end())
        return std::nullopt;
    if (const std::int32_t* id = params->second.if_int())
        return *id;
    // 5.0 gives 5, while 5.5 throws BadCast and falls through to no slot id.
    if (const double* id = params->second.if_double()) {
        try {
            return Json::exact_int(*id);
        } catch (const Json::BadCast&) {
        }
    }
    return std::nullopt;
}

Json::Object erase_message(std::int32_t slot_id)
{
    Json::Object message;
    message["method"] = "erase";
    message["params"] = slot_id;
    return message;
}

// A late reply to an earlier call may still lie in the slot. It is left there, and put() replaces
// it because its number differs.
void ReplySlot::expect(std::int32_t id)
{
    awaited_ = id;
}

void ReplySlot::forget()
{
    awaited_.reset();
}

void ReplySlot::put(Json::Object&& reply)
{
    ++arrivals_;
    // While 7 is awaited and lies here, a later reply 8 is dropped, yet counted in arrivals_. The
    // test of awaited_ itself matters: with no call waiting, a held reply without an integer id
    // would otherwise compare equal, nothing to nothing, and keep out every newer one.
    if (reply_ && awaited_ && reply_number(*reply_) == awaited_)
        return;
    reply_ = std::move(reply);
}

bool ReplySlot::take(std::int32_t id, Json::Object& reply)
{
    if (!reply_)
        return false;
    std::optional<std::int32_t> number = reply_number(*reply_);
    if (number && *number != id)
        return false;
    reply = std::move(*reply_);
    // Moving out of the optional leaves it engaged; without the reset the next take() could find
    // the leftover object and hand it out as a reply.
    reply_.reset();
    return true;
}

}  // namespace Proxy
