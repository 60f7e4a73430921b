// The notifier thread: callbacks, "erase" and error reports, in order.
#include "_korpy/client/notifier.h"

#include <exception>
#include <utility>

#include "_korpy/client/messages.h"

namespace Proxy {

Client::Notifier::Notifier(Sender send, ErrorCallback on_error)
    : send_(std::move(send)), on_error_(std::move(on_error))
{
}

Client::Notifier::~Notifier()
{
    // The last owner is either the client (after stop() has joined) or the
    // thread itself at its very end, which may not join itself.
    if (thread_.joinable())
        thread_.detach();
}

void Client::Notifier::start()
{
    std::shared_ptr<Notifier> self = shared_from_this();
    thread_ = std::thread([self] { self->run(); });
}

void Client::Notifier::stop()
{
    queue_.stop();
    if (!thread_.joinable())
        return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

std::int32_t Client::Notifier::register_slot(const Zarn::Slot<void()>::Shared& slot)
{
    // The wire carries the id's 32 bits as a signed integer.
    return static_cast<std::int32_t>(registry_.add(slot));
}

void Client::Notifier::run()
{
    Notice notice;
    while (queue_.pop(notice)) {
        if (notice.kind == Notice::error)
            report(notice.text);
        else
            invoke(notice.slot_id);
    }
}

void Client::Notifier::invoke(std::int32_t slot_id)
{
    Zarn::Slot<void()>::Shared slot = registry_.find(static_cast<std::uint32_t>(slot_id));
    if (!slot) {
        if (!queue_.stopped())
            send_(erase_message(slot_id));
        return;
    }
    bool failed = true;
    std::string failure;
    try {
        (*slot)();
        failed = false;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "Unknown exception in callback";
    }
    // The callback may have released the client: from here on only the
    // notifier's own members are used.
    slot.reset();
    if (failed)
        report(failure);
}

void Client::Notifier::report(const std::string& text)
{
    if (!on_error_ || queue_.stopped())
        return;
    try {
        on_error_(text);
    } catch (...) {
        // The error callback is the last place a report can go.
    }
}

}  // namespace Proxy
