#ifndef KORPY_CLIENT_REMOTE_H
#define KORPY_CLIENT_REMOTE_H

// The host application's objects as a script drives them: the host itself
// (Korvel), its measurement documents and their configurations, and their
// stacks (Remote::Stack, shared with the library). Out of process each is a
// proxy that sends one request per call to the host and waits for the
// reply; in process the host hands over objects of its own that implement
// the same interfaces, so the order of the virtual operations is fixed.
//
// Through a proxy every operation returns its result or throws what the
// connection throws (see Proxy::Client::call): the host's "error" text or
// "Timed out waiting for reply" as std::runtime_error, "Invalid reply: ...",
// boost::system::system_error "write: ...", and Json::BadCast ("bad cast")
// for a result of the wrong kind. Arguments are checked before anything is
// sent: an index above 2147483647 throws Json::BadCast, a measurement or
// configuration that is empty or comes from another connection throws
// std::invalid_argument "Object does not belong to this connection", an
// empty callback std::invalid_argument "Empty callback", and a NaN or an
// infinity std::invalid_argument.
//
// An operation that returns an object returns a new proxy of it on the same
// connection (never an empty pointer, also when the host names an object it
// named before); dropping that proxy tells the host. The connection lives
// until the last proxy made from its root is gone, in whatever order they
// go.
//
// Thread safety: the operations of proxies may be called from any number of
// threads at once (calls on one connection run one at a time); host() and
// set_host() are not synchronised. The last proxy of a connection may go on
// any thread, but not while that thread holds a lock that a callback or the
// error callback waits for: its release waits for the callback in progress.

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <string>
#include <vector>

#include "ZarnIo/Json.h"
#include "ZarnIo/RemoteStack.h"
#include "_korpy/client/Slot.h"

namespace Proxy {
struct ClientOptions;
}

namespace Remote {

// One configuration of a measurement.
struct Configuration {
    typedef boost::shared_ptr<Configuration> Shared;

    static const char* type_name() { return "Configuration"; }

    virtual ~Configuration() = default;

    virtual std::string name() const = 0;
    virtual Json::Value parameter(const std::string& at) const = 0;
    virtual void set_parameter(const std::string& at, const Json::Value& value) = 0;
    virtual Json::Object parameters() const = 0;
    virtual void set_parameters(const Json::Object& parameters) = 0;
    virtual std::size_t number_of_stacks() const = 0;
    virtual std::vector<std::string> stack_names() const = 0;
    virtual Stack::Shared stack(const std::string& name) const = 0;
    virtual Stack::Shared stack(std::size_t index) const = 0;
};

// One measurement document of the host.
struct Measurement {
    typedef boost::shared_ptr<Measurement> Shared;

    static const char* type_name() { return "Measurement"; }

    virtual ~Measurement() = default;

    virtual std::string name() const = 0;
    virtual int number_of_configurations() const = 0;
    virtual std::vector<std::string> configuration_names() const = 0;
    virtual Configuration::Shared active_configuration() const = 0;
    virtual Configuration::Shared configuration(const std::string& name) const = 0;
    virtual Configuration::Shared configuration(int index) const = 0;
    // that: a configuration of this measurement, from the same connection.
    virtual void activate(Configuration::Shared that) = 0;
    virtual Configuration::Shared clone(Configuration::Shared that) = 0;
    virtual void remove(Configuration::Shared that) = 0;
    virtual Json::Value parameter(const std::string& at) const = 0;
    virtual void set_parameter(const std::string& at, const Json::Value& value) = 0;
    virtual Json::Object parameters() const = 0;
    virtual void set_parameters(const Json::Object& parameters) = 0;
    virtual std::size_t number_of_stacks() const = 0;
    virtual std::vector<std::string> stack_names() const = 0;
    virtual Stack::Shared stack(const std::string& name) const = 0;
    virtual Stack::Shared stack(std::size_t index) const = 0;
    // sizes: the extent of each dimension, sent in this order.
    virtual Stack::Shared create_stack(Type type, const std::vector<std::size_t>& sizes) = 0;
    virtual void update() = 0;
    virtual void save_as(const std::string& path, bool compression = true) = 0;
};

// The host application as a whole: its parameters, its measurements, and
// the callbacks it runs when a measurement begins or ends.
struct Korvel {
    typedef boost::shared_ptr<Korvel> Shared;

    static const char* type_name() { return "Korvel"; }

    virtual ~Korvel() = default;

    virtual std::string version() const = 0;
    virtual Json::Object device_drivers() const = 0;
    virtual Json::Value parameter(const std::string& path) const = 0;
    virtual void set_parameter(const std::string& path, const Json::Value& value) = 0;
    virtual Json::Object parameters() const = 0;
    virtual void set_parameters(const Json::Object& parameters) = 0;
    virtual std::vector<std::string> measurement_names() const = 0;
    virtual Measurement::Shared active_measurement() const = 0;
    virtual Measurement::Shared measurement(const std::string& name) const = 0;
    virtual Measurement::Shared create_measurement() = 0;
    virtual Measurement::Shared open(const std::string& path) = 0;
    // that: a measurement from the same connection.
    virtual void activate(Measurement::Shared that) = 0;
    virtual void start(Measurement::Shared that) = 0;
    virtual void pause(Measurement::Shared that) = 0;
    virtual void stop(Measurement::Shared that) = 0;
    virtual void close(Measurement::Shared that) = 0;
    virtual Stack::Shared active_stack() const = 0;
    // The callback runs on the connection's notifier thread whenever the
    // host calls it, as long as its maker holds it; flag goes to the host
    // unchanged. Connecting and disconnecting one callback send one id.
    virtual void connect_begin(Zarn::Slot<void()>::Shared to, int flag) = 0;
    virtual void disconnect_begin(Zarn::Slot<void()>::Shared to, int flag) = 0;
    virtual void connect_end(Zarn::Slot<void()>::Shared to, int flag) = 0;
    virtual void disconnect_end(Zarn::Slot<void()>::Shared to, int flag) = 0;

    // The name of the host this object stands for: set by
    // create_korvel_proxy; changing it does not change the connection.
    std::string host() const { return host_; }
    void set_host(const std::string& host) { host_ = host; }

    std::string host_;
};

// Receives the text of what goes wrong outside a call (a lost connection, a
// malformed notification, a release notice that could not be written), on
// the client's threads or on the thread that drops a proxy.
typedef boost::function<void(const std::string& message)> ErrorCallback;

// Connects to the host application on host (port 12345) and returns the
// proxy of the host itself, whose host() is host; the caller owns it and
// deletes it. Throws boost::system::system_error "resolve: ..." or
// "connect: ..." when the host cannot be reached; nothing is left behind.
Korvel* create_korvel_proxy(const std::string& host, ErrorCallback on_error);
// The same with the client's options (port, time limit): for tests.
Korvel* create_korvel_proxy(const std::string& host, ErrorCallback on_error, const Proxy::ClientOptions& options);

// Whether korvel is a proxy whose connection has stopped reading (the host
// dropped it, or it broke): no callback will arrive on it any more. False
// for an object that is not a proxy. Any thread may ask.
bool connection_lost(const Korvel& korvel);

// Whether korvel is a proxy made by create_korvel_proxy (or returned by one).
bool is_proxy(const Korvel& korvel);

}  // namespace Remote

#endif
