// Proxy::Client: numbered calls and their replies, notifications, and the
// order in which the client's parts stop.
//
// Locks, always taken in this order: the call lock (one call at a time), the
// client mutex (inbox, reply slot, counter, why reading stopped), then the
// queue's own lock; the write lock is taken alone, or after the call lock,
// and only the client mutex is ever taken inside it. No lock is held while a
// message is written except the write lock, and none while the error
// callback runs.
//
// A process forked from the one that connected shares the socket but none
// of the threads: there the client neither writes nor shuts the socket down
// (which would end the parent's connection too) nor waits for threads that
// do not exist; releasing it only closes its descriptors.
#include "_korpy/client/Client.h"

#include <atomic>
#include <boost/system/system_error.hpp>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "ZarnIo/ZProcessToken.h"
#include "_korpy/client/connection.h"
#include "_korpy/client/inbox.h"
#include "_korpy/client/messages.h"
#include "_korpy/client/notifier.h"

namespace Proxy {

class Client::Imp {
public:
    Imp(std::unique_ptr<Connection> connection, ErrorCallback on_error, const ClientOptions& options);
    ~Imp();

    void start();
    Json::Value call(Json::Object& request);
    void notify(const Json::Object& message);
    std::int32_t register_slot(const Zarn::Slot<void()>::Shared& slot);
    bool reading_stopped() const { return stopped_.load(); }

private:
    // Writes one message whole within the limit, or throws
    // boost::system::system_error "write: ...".
    void write(const std::string& text);
    // The reader thread's handlers.
    bool received(const char* data, std::size_t size);
    // Ends reading for good: shuts the socket down, wakes the waiting call
    // with the reason, then queues the report for the error callback. Only
    // the first reason is reported.
    void stop_reading(const std::string& report);
    // Whether this is the process that connected (see the top of the file).
    bool own_process() const { return owner_.is_current(); }

    const std::unique_ptr<Connection> connection_;
    const std::chrono::milliseconds limit_;
    const ErrorCallback on_error_;
    const ZProcessToken owner_ = ZProcessToken::current();
    std::atomic<bool> stopped_{false};
    // Set when the client is released: nothing is reported from then on.
    std::atomic<bool> releasing_{false};

    std::mutex call_mutex_;
    std::mutex mutex_;
    std::condition_variable reply_arrived_;
    std::int32_t counter_;
    ReplySlot replies_;
    bool reading_ended_ = false;  // with mutex_; then stop_reason_ holds why
    std::string stop_reason_;

    std::mutex write_mutex_;

    std::shared_ptr<Notifier> notifier_;
    Inbox inbox_;
};

Client::Imp::Imp(std::unique_ptr<Connection> connection, ErrorCallback on_error, const ClientOptions& options)
    : connection_(std::move(connection)),
      limit_(options.limit),
      on_error_(std::move(on_error)),
      counter_(options.first_request),
      notifier_(std::make_shared<Notifier>([this](const Json::Object& message) { notify(message); }, on_error_)),
      inbox_(replies_, notifier_->queue())
{
    notifier_->start();
}

Client::Imp::~Imp()
{
    // The callback in progress may still make calls, so the notifier stops
    // (and is waited for) while the connection still reads; then reading
    // stops. Nothing is reported on the way: the notifier drops whatever is
    // still queued, and a failed write goes nowhere.
    releasing_ = true;
    if (!own_process()) {
        // The notifier's thread, which would hold the notifier, is not in
        // this process: the notifier stays as it is.
        connection_->abandon();
        return;
    }
    notifier_->stop();
    connection_->stop();
}

void Client::Imp::start()
{
    connection_->start([this](const char* data, std::size_t size) { return received(data, size); },
                       [this](const std::string& message) { stop_reading(message); });
}

Json::Value Client::Imp::call(Json::Object& request)
{
    if (!own_process())
        throw std::runtime_error("The connection belongs to the process that made it");
    std::lock_guard<std::mutex> serial(call_mutex_);
    std::int32_t id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = counter_;
        counter_ = id == std::numeric_limits<std::int32_t>::max() ? 0 : id + 1;
    }
    request["id"] = id;
    // A request without a text (a NaN or an infinity in it) fails like a
    // failed write: nothing is sent, and its number stays used.
    const std::string text = message_text(request);

    std::unique_lock<std::mutex> lock(mutex_);
    replies_.expect(id);
    std::uint64_t seen = replies_.arrivals();
    lock.unlock();
    struct Forget {
        std::unique_lock<std::mutex>& lock;
        ReplySlot& replies;
        ~Forget()
        {
            if (!lock.owns_lock())
                lock.lock();
            replies.forget();
        }
    } forget{lock, replies_};

    write(text);

    // The limit bounds the silence: it starts again whenever a reply
    // arrives, for this call or another.
    lock.lock();
    auto deadline = std::chrono::steady_clock::now() + limit_;
    Json::Object reply;
    while (!replies_.take(id, reply)) {
        // No reply can come once reading has stopped.
        if (reading_ended_)
            throw std::runtime_error(stop_reason_);
        if (replies_.arrivals() != seen) {
            seen = replies_.arrivals();
            deadline = std::chrono::steady_clock::now() + limit_;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            throw std::runtime_error("Timed out waiting for reply");
        }
        reply_arrived_.wait_until(lock, deadline);
    }
    lock.unlock();
    return reply_result(reply);
}

void Client::Imp::write(const std::string& text)
{
    const auto broken = [] {
        return boost::system::system_error(boost::system::error_code(EPIPE, boost::system::system_category()),
                                           "write");
    };
    if (stopped_)
        throw broken();
    std::lock_guard<std::mutex> lock(write_mutex_);
    if (stopped_)
        throw broken();
    bool sent_some = false;
    const int error = connection_->write(text, std::chrono::steady_clock::now() + limit_, sent_some);
    if (error == 0)
        return;
    boost::system::system_error failure(boost::system::error_code(error, boost::system::system_category()),
                                        "write");
    // Part of a message may be on the wire: nothing written after it could
    // be understood, so the connection ends here.
    if (error == ETIMEDOUT || sent_some)
        stop_reading(failure.what());
    throw failure;
}

void Client::Imp::notify(const Json::Object& message)
{
    // The parent's connection; its release notices are the parent's too.
    if (!own_process())
        return;
    try {
        write(message_text(message));
    } catch (const std::exception& e) {
        if (on_error_ && !releasing_) {
            try {
                on_error_(e.what());
            } catch (...) {
            }
        }
    }
}

std::int32_t Client::Imp::register_slot(const Zarn::Slot<void()>::Shared& slot)
{
    if (!slot)
        throw std::invalid_argument("Empty callback");
    return notifier_->register_slot(slot);
}

bool Client::Imp::received(const char* data, std::size_t size)
{
    Inbox::Outcome outcome;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outcome = inbox_.feed(data, data + size);
    }
    if (outcome.replies)
        reply_arrived_.notify_one();  // the call lock lets one call wait at most
    if (outcome.stop.empty())
        return true;
    stop_reading(outcome.stop);
    return false;
}

void Client::Imp::stop_reading(const std::string& report)
{
    if (stopped_.exchange(true))
        return;
    connection_->shut_down();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        reading_ended_ = true;
        stop_reason_ = report;
    }
    reply_arrived_.notify_all();
    notifier_->queue().push_report(report);
}

Client::Client(std::unique_ptr<Imp> imp) : imp_(std::move(imp)) {}

Client::~Client() = default;

Json::Value Client::call_result(Json::Object& request)
{
    return imp_->call(request);
}

void Client::notify(const Json::Object& message)
{
    imp_->notify(message);
}

std::int32_t Client::register_slot(const Zarn::Slot<void()>::Shared& slot)
{
    return imp_->register_slot(slot);
}

bool Client::reading_stopped() const
{
    return imp_->reading_stopped();
}

boost::shared_ptr<Client> make_client(const std::string& host, Client::ErrorCallback on_error,
                                      const ClientOptions& options)
{
    std::unique_ptr<Connection> connection(new Connection(host, options.service));
    std::unique_ptr<Client::Imp> imp(new Client::Imp(std::move(connection), std::move(on_error), options));
    boost::shared_ptr<Client> client(new Client(std::move(imp)));
    client->imp_->start();
    return client;
}

}  // namespace Proxy
