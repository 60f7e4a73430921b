#ifndef KORPY_CLIENT_NOTIFIER_H
#define KORPY_CLIENT_NOTIFIER_H

// The client's notifier: the registry of callbacks by slot id, and the
// thread that takes what the reader queued (slot ids of the host's "call"s
// and texts for the error callback) and handles it in arrival order, one at
// a time: it runs the callback, sends "erase" for an id without one, and
// hands texts to the error callback.
//
// Thread safety: every member may be called from any thread. The thread
// holds the notifier itself, so a client released inside a callback (on
// this very thread) leaves the thread nothing freed to touch.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ZarnIo/Json.h"
#include "_korpy/client/Client.h"
#include "_korpy/client/notification_queue.h"
#include "_korpy/client/slot_registry.h"

namespace Proxy {

class Client::Notifier : public std::enable_shared_from_this<Client::Notifier> {
public:
    // Writes a notification for the client; reports its own failures.
    typedef std::function<void(const Json::Object& message)> Sender;

    Notifier(Sender send, ErrorCallback on_error);
    ~Notifier();

    // Starts the thread.
    void start();

    // Ends the thread after the callback in progress, dropping the queued
    // entries, and waits for it, unless called on that thread itself (then
    // the thread ends once the callback returns). Nothing is reported or
    // sent after it.
    void stop();

    std::int32_t register_slot(const Zarn::Slot<void()>::Shared& slot);

    NotificationQueue& queue() { return queue_; }

private:
    void run();
    void invoke(std::int32_t slot_id);
    void report(const std::string& text);

    Sender send_;
    ErrorCallback on_error_;
    SlotRegistry registry_;
    NotificationQueue queue_;
    std::thread thread_;
};

}  // namespace Proxy

#endif
