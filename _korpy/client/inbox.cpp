// Incoming text: framing, size bound, replies and notifications.
#include "_korpy/client/inbox.h"

#include <optional>
#include <utility>

#include "_korpy/client/messages.h"
#include "_korpy/client/notification_queue.h"

namespace Proxy {

namespace {

// Built on first use and then shared; with the bound at 64 << 20 it reads "longer than 67108864
// bytes".
const std::string& too_long_text()
{
    static const std::string text =
        "Invalid message: longer than " + std::to_string(max_message_bytes) + " bytes";
    return text;
}

}  // namespace

Inbox::Inbox(ReplySlot& replies, NotificationQueue& notices) : replies_(replies), notices_(notices) {}

Inbox::Outcome Inbox::feed(const char* begin, const char* end)
{
    Outcome outcome;
    while (begin != end) {
        // The reader sees at most one byte past the bound, so an object that
        // is too long is refused before it grows any further.
        const std::size_t allowed = max_message_bytes - object_bytes_ + 1;
        // object_bytes_ is at most the bound here, so allowed is at least 1. With 67108860 bytes
        // already taken, allowed is 5: a fifth byte brings the count to 67108865, which the size
        // check below refuses even if that byte completes the object.
        const char* stop = std::size_t(end - begin) > allowed ? begin + allowed : end;
        const char* start = begin;
        bool complete;
        try {
            complete = reader_.read(begin, stop);
        } catch (const Json::Reader::Unexpected& e) {
            // Replies put before the bad text still count: outcome.replies stays true next to the
            // reason to stop.
            reader_.clear();
            outcome.stop = e.what();
            return outcome;
        }
        object_bytes_ += std::size_t(begin - start);
        if (object_bytes_ > max_message_bytes) {
            reader_.clear();
            outcome.stop = too_long_text();
            return outcome;
        }
        if (!complete)
            continue;
        object_bytes_ = 0;
        Json::Object message = reader_.take_object();
        // The mere presence of "id" makes a reply, even when it is null or a string;
        // reply_result() rejects such a one later.
        if (message.find("id") != message.end()) {
            replies_.put(std::move(message));
            outcome.replies = true;
        } else if (!notification(message)) {
            outcome.stop = "Too many pending notifications";
            return outcome;
        }
    }
    return outcome;
}

bool Inbox::notification(const Json::Object& message)
{
    // Tests presence, not value: slot id 0 is queued like any other.
    if (std::optional<std::int32_t> slot_id = call_slot_id(message))
        return notices_.push_slot(*slot_id);
    return notices_.push_error("Invalid notification: " + report_text(message));
}

}  // namespace Proxy
