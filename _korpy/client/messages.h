#ifndef KORPY_CLIENT_MESSAGES_H
#define KORPY_CLIENT_MESSAGES_H

// The messages of the host protocol as the client checks them: the compact
// text of a message, what a reply answers and what it gives, which
// notifications are valid "call"s, and the one slot where a reply waits for
// its call.

#include <cstdint>
#include <optional>
#include <string>

#include "ZarnIo/Json.h"

namespace Proxy {

// The compact JSON text of a message. A NaN or an infinity throws
// std::invalid_argument.
std::string message_text(const Json::Object& message);

// The same for a received message in a report: never throws (the reader
// makes no NaN or infinity, but whatever the writer managed is kept).
std::string report_text(const Json::Object& message);

// The request number that a reply answers: its "id" when that is an integer
// (a number written without a decimal point); nothing otherwise.
std::optional<std::int32_t> reply_number(const Json::Object& reply);

// What a reply gives its call: "result" (moved out of the reply). Throws
// std::runtime_error with the reply's non-empty "error" text, or "Invalid
// reply: " and the reply's text when its "id" is no integer or it has
// neither a non-empty "error" nor a "result".
Json::Value reply_result(Json::Object& reply);

// The slot id of a valid "call" notification: "method" is "call" and
// "params" an integer, or a number with a decimal point whose value is a
// 32-bit integer. Nothing for any other notification.
std::optional<std::int32_t> call_slot_id(const Json::Object& notification);

// {"method":"erase","params":slot_id}
Json::Object erase_message(std::int32_t slot_id);

// Where the reader leaves a reply for the call that waits for it. Not
// synchronised: the client guards it with its mutex.
class ReplySlot {
public:
    // A call waits for the reply numbered id from now on.
    void expect(std::int32_t id);
    // No call waits any more.
    void forget();

    // A reply from the reader. It takes the place of a reply still lying
    // there, unless that one is the reply the waiting call expects.
    void put(Json::Object&& reply);

    // Takes the reply numbered id, or a reply whose "id" is no integer (which
    // fails whichever call takes it), and empties the slot. False when the
    // slot is empty or holds a reply for another call (one that arrived
    // after its call gave up): that one stays until a newer reply replaces
    // it.
    bool take(std::int32_t id, Json::Object& reply);

    // How many replies have arrived: a waiting call's time limit starts
    // again whenever this changes.
    std::uint64_t arrivals() const { return arrivals_; }

private:
    std::optional<Json::Object> reply_;
    std::optional<std::int32_t> awaited_;
    std::uint64_t arrivals_ = 0;
};

}  // namespace Proxy

#endif
