#ifndef KORPY_CLIENT_INBOX_H
#define KORPY_CLIENT_INBOX_H

// The handling of what the host sends, byte by byte as it arrives: framing
// into objects, the bound on an object's size, replies into the reply slot,
// notifications checked and queued for the notifier. Knows no socket, so
// any sequence of pieces can be fed to it.
//
// Not synchronised: the client feeds it under its mutex.

#include <cstddef>
#include <string>

#include "ZarnIo/JsonReader.h"

namespace Proxy {

class NotificationQueue;
class ReplySlot;

// An object of more text than this stops reading.
constexpr std::size_t max_message_bytes = std::size_t(64) << 20;

class Inbox {
public:
    struct Outcome {
        // Whether a reply went into the reply slot.
        bool replies = false;
        // Why reading must stop; empty while it may go on.
        std::string stop;
    };

    Inbox(ReplySlot& replies, NotificationQueue& notices);

    // Consumes the bytes [begin, end). An object may be split over any
    // number of pieces, and one piece may hold several objects. Once the
    // outcome names a reason to stop, the inbox must not be fed again.
    Outcome feed(const char* begin, const char* end);

private:
    // Queues the slot id of a valid "call", or the text that reports any
    // other notification; false when the queue is full.
    bool notification(const Json::Object& message);

    ReplySlot& replies_;
    NotificationQueue& notices_;
    Json::Reader reader_;
    // The bytes consumed since the last complete object.
    std::size_t object_bytes_ = 0;
};

}  // namespace Proxy

#endif
