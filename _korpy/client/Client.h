#ifndef KORPY_CLIENT_CLIENT_H
#define KORPY_CLIENT_CLIENT_H

// A script's one connection to the host application: numbered JSON requests
// over TCP and their replies, notifications both ways, and the host's
// callbacks run on a thread of the client's own.
//
// Wire: every message is one compact JSON object, back to back. A request is
// {"id":N,"method":"Class.name","params":[object id, arguments...]}; a reply
// carries the same "id" and a non-empty "error" text or a "result"; an
// object without "id" is a notification: "call" from the host with a slot
// id, "erase" and "Class.delete" from the client.
//
// Thread safety: every member may be called from any number of threads at
// once; calls run one at a time (a second call waits until the first has
// returned). The client runs two threads of its own: a reader that parses
// what the host sends, and a notifier that runs callbacks and the error
// callback, one at a time, in arrival order. The error callback and the
// callbacks are never called on the reader thread and never while the client
// holds a lock of its own. The last reference may be dropped on any thread,
// also inside a callback; the thread that drops it waits for the callback in
// progress (unless it is that callback's own thread), so it must not hold a
// lock that a callback or the error callback waits for.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "ZarnIo/Json.h"
#include "_korpy/client/Results.h"
#include "_korpy/client/Slot.h"

namespace Proxy {

// What callers never change: tests and benchmarks take a free port and a
// short limit from here.
struct ClientOptions {
    // The host's service: its TCP port as text.
    std::string service = "12345";
    // How long a call waits for its reply after the last reply arrived, and
    // how long one message may take to be written.
    std::chrono::milliseconds limit{60000};
    // The number of the first request.
    std::int32_t first_request = 0;
};

class Client {
public:
    // Receives the text of what goes wrong outside a call: a lost
    // connection, a malformed notification, a callback that threw, a
    // notification that could not be written.
    typedef boost::function<void(std::string const&)> ErrorCallback;

    class Notifier;

    // Stops reading, stops the notifier after the callback in progress and
    // waits for both threads (except the one it runs on), then closes the
    // connection. Reports nothing. In a process forked from the one that
    // connected it only closes the descriptors: the socket is shared with
    // that process, and the threads are not in this one.
    ~Client();

    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Numbers the request (sets its "id"), writes it, waits for the reply
    // with that number and returns its "result" converted to R.
    // Throws:
    //   boost::system::system_error "write: ..." when the request cannot be
    //     written ("write: Broken pipe" at once once reading has stopped,
    //     "write: Connection timed out" when the host takes no bytes within
    //     the limit; the connection is then shut down);
    //   std::runtime_error "Timed out waiting for reply" when no reply
    //     arrived within the limit of the last one;
    //   std::runtime_error with the reason reading stopped ("End of file",
    //     the reader's text) as soon as it stops while the call waits;
    //   std::runtime_error "The connection belongs to the process that made
    //     it" in a process forked from that one (nothing is written);
    //   std::runtime_error with the reply's non-empty "error" text;
    //   std::runtime_error "Invalid reply: " and the reply's text when it has
    //     neither, or when a reply's "id" is no integer;
    //   Json::BadCast when "result" does not fit R;
    //   std::invalid_argument when the request holds a NaN or an infinity
    //     (nothing is sent; as with a failed write, the number is used).
    template <class R>
    R call(Json::Object& request)
    {
        return convert_result<R>(call_result(request));
    }

    // Writes a message that takes no reply ("erase", "Class.delete").
    // Never throws: a failure goes to the error callback, on this thread.
    // In a forked process it does nothing.
    void notify(const Json::Object& message);

    // Registers a callback for the host to call and returns its slot id, as
    // the 32-bit integer that goes on the wire. A callback keeps its id as
    // long as it lives; the client holds it only weakly.
    std::int32_t register_slot(const Zarn::Slot<void()>::Shared& slot);

    // Whether reading has stopped (the host closed the connection, a read
    // failed, the host sent something the client refuses, or a write timed
    // out). From then on calls and notifications fail at once.
    bool reading_stopped() const;

private:
    friend boost::shared_ptr<Client> make_client(const std::string&, ErrorCallback, const ClientOptions&);

    class Imp;

    explicit Client(std::unique_ptr<Imp> imp);

    // The call without its result conversion: the reply's "result".
    Json::Value call_result(Json::Object& request);

    std::unique_ptr<Imp> imp_;
};

// Connects to the host (its service "12345" unless the options say another),
// starts the reader and notifier threads and returns the client.
// Throws boost::system::system_error "resolve: ..." when the name cannot be
// resolved, and "connect: ..." with the last address's failure when no
// resolved address takes the connection.
boost::shared_ptr<Client> make_client(const std::string& host, Client::ErrorCallback on_error,
                                      const ClientOptions& options = ClientOptions());

}  // namespace Proxy

#endif
