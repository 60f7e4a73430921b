#ifndef KORPY_CLIENT_NOTIFICATION_QUEUE_H
#define KORPY_CLIENT_NOTIFICATION_QUEUE_H

// What the reader thread hands to the notifier thread, in arrival order: the
// slot ids of the host's "call" notifications and the texts for the error
// callback. Bounded, so a host that sends faster than the callbacks run
// cannot exhaust memory.
//
// Thread safety: every member may be called from any thread.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace Proxy {

// At most this many entries, and this many bytes of error text, wait for the
// notifier; past either, reading stops.
constexpr std::size_t max_pending_notifications = 65536;
constexpr std::size_t max_pending_text = std::size_t(64) << 20;

struct Notice {
    enum Kind { slot, error };
    Kind kind;
    std::int32_t slot_id;  // of a slot notice
    std::string text;      // of an error notice
};

class NotificationQueue {
public:
    // Queue a slot id or an error text; false (and nothing queued) when the
    // queue is full.
    bool push_slot(std::int32_t slot_id);
    bool push_error(std::string text);
    // Queues the text of why reading stopped, whatever the bounds: it is the
    // last entry the reader ever queues.
    void push_report(std::string text);

    // Waits for the next entry and takes it; false once stopped.
    bool pop(Notice& notice);
    // Takes the next entry without waiting; false when there is none or the
    // queue is stopped.
    bool try_pop(Notice& notice);

    // Drops every queued entry; pop() returns false from now on and later
    // pushes are dropped.
    void stop();
    bool stopped() const;

    std::size_t size() const;

private:
    bool push(Notice&& notice, bool bounded);
    bool take(Notice& notice);

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Notice> queue_;
    std::size_t text_bytes_ = 0;
    bool stopped_ = false;
};

}  // namespace Proxy

#endif
