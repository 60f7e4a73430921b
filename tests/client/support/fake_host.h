#ifndef ZARN_TESTS_CLIENT_FAKE_HOST_H
#define ZARN_TESTS_CLIENT_FAKE_HOST_H

// The client's test fixture: the test host (fake_host.py, run as a child
// process and driven through its standard input) and a recorder for the
// client's error callback.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZarnIo/Json.h"
#include "_korpy/client/Client.h"

namespace ZarnTest {

using namespace std::chrono_literals;

// How long a test waits for what the host or the client must do before it
// fails, and the reply limit of clients in tests that never wait a limit
// out: far beyond what a busy machine takes, so only a fault reaches it.
constexpr std::chrono::milliseconds patience = 60s;

class FakeHost {
public:
    struct Options {
        int port = 0;  // 0: a free port
        bool ipv4_only = false;
        int rcvbuf = 0;  // the receive buffer of accepted connections
    };

    explicit FakeHost(const Options& options);
    FakeHost() : FakeHost(Options()) {}
    // Ends the host (closes its standard input) and waits for it.
    ~FakeHost();

    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    int port() const { return port_; }

    // Client options for this host's port, with the given limit.
    Proxy::ClientOptions client_options(std::chrono::milliseconds limit = patience) const;

    // Carries out a command ({"cmd":...} and its fields) and returns its
    // "done" event; throws std::runtime_error when the host refused it.
    Json::Object command(Json::Object command);

    // The first event that satisfies predicate, waiting up to timeout for
    // it; throws std::runtime_error when none comes.
    Json::Object wait_for(const std::function<bool(const Json::Object&)>& predicate,
                          std::chrono::milliseconds timeout = patience);

    // The texts of the messages received from clients, in order, as far as
    // the host's log has reached the test: it trails the replies, so a
    // message whose reply has arrived may not be here yet. Count with
    // wait_received(), or wait_for() the message itself.
    std::vector<std::string> received() const;
    // Waits until at least n messages have arrived; returns all texts.
    std::vector<std::string> wait_received(std::size_t n, std::chrono::milliseconds timeout = patience);

    std::vector<Json::Object> events() const;

    // The number of connections the host has accepted so far.
    std::size_t connections() const;
    // Waits until the host has accepted n connections: commands without a
    // "conn" reach only connections accepted before them.
    void wait_connections(std::size_t n, std::chrono::milliseconds timeout = patience);

private:
    void read_events();
    void stop();

    pid_t pid_ = -1;
    int to_host_ = -1;
    int from_host_ = -1;
    int port_ = 0;
    int seq_ = 0;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Json::Object> events_;
    bool ended_ = false;
};

// Records what the client hands its error callback.
class Reports {
public:
    Proxy::Client::ErrorCallback callback();
    std::vector<std::string> texts() const;
    // Waits until at least n reports have come; returns them all.
    std::vector<std::string> wait(std::size_t n, std::chrono::milliseconds timeout = patience) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> texts_;
};

// A function run on a thread of its own, joined when this goes out of scope,
// also when the test ends with an exception. What the function throws fails
// the test.
class Background {
public:
    explicit Background(std::function<void()> run);
    ~Background() { join(); }
    void join();

private:
    std::thread thread_;
};

// A gate that callbacks wait at until the test opens it.
class Gate {
public:
    void open();
    void pass();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// A callback that runs `run`.
Zarn::Slot<void()>::Shared make_slot(std::function<void()> run);

// A client of the host on 127.0.0.1 whose reports go to reports, once the
// host has accepted its connection.
boost::shared_ptr<Proxy::Client> connect(FakeHost& host, Reports& reports,
                                         std::chrono::milliseconds limit = patience);

// A request {"method":method,"params":params}.
Json::Object request(const std::string& method, Json::List params);

}  // namespace ZarnTest

#endif
