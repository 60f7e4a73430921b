#ifndef KORPY_CLIENT_ADAPTER_H
#define KORPY_CLIENT_ADAPTER_H

// The proxies: an adapter over a mirror stands for one host object (by its
// object id, 0 for the host itself) on one connection, and fills every
// member of the mirror with a Delegate that sends the operation as one
// request. The packer turns arguments into elements of "params"; the caller
// sends the request and turns its "result" into the operation's result,
// making a new proxy on the same connection for an object.
//
// Thread safety: nothing changes after construction; the operations may be
// called from any number of threads (the client runs their calls one at a
// time). The destructor may run on any thread, the client's own included.

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "ZarnIo/Json.h"
#include "_korpy/client/Client.h"
#include "_korpy/client/Remote.h"
#include "_korpy/client/mirrors.h"

namespace Proxy {

// Turns each argument into the element of "params" that stands for it and
// appends that. Every argument is converted before the request is numbered:
// a refusal sends nothing.
class Packer {
public:
    explicit Packer(boost::shared_ptr<Client> client) : client_(std::move(client)) {}

    void pack(Json::List& params, const std::string& text) const;
    void pack(Json::List& params, int number) const;
    // An index or size: Json::BadCast above 2147483647.
    void pack(Json::List& params, std::size_t index) const;
    void pack(Json::List& params, bool flag) const;
    // Written as a double; a NaN or an infinity fails when the request is
    // written.
    void pack(Json::List& params, double number) const;
    // The data-type code.
    void pack(Json::List& params, Remote::Type type) const;
    void pack(Json::List& params, const Json::Value& value) const;
    void pack(Json::List& params, const Json::Object& object) const;
    void pack(Json::List& params, const std::vector<std::string>& texts) const;
    void pack(Json::List& params, const std::vector<double>& numbers) const;
    // Each size as an index.
    void pack(Json::List& params, const std::vector<std::size_t>& sizes) const;
    // The object id of a proxy of this connection; std::invalid_argument
    // "Object does not belong to this connection" for an empty pointer or
    // any other object.
    void pack(Json::List& params, const Remote::Measurement::Shared& that) const;
    void pack(Json::List& params, const Remote::Configuration::Shared& that) const;
    // The callback's slot id, registered with the client first;
    // std::invalid_argument "Empty callback" for an empty pointer.
    void pack(Json::List& params, const Zarn::Slot<void()>::Shared& slot) const;
    // No other type is sent.
    template <class T>
    void pack(Json::List& params, const T& other) const = delete;

private:
    const boost::shared_ptr<Client> client_;
};

// Sends a request and converts its "result".
class Caller {
public:
    explicit Caller(boost::shared_ptr<Client> client) : client_(std::move(client)) {}

    // Proxy::Client::call for R; the interface results below make a proxy.
    template <class R>
    R call(Json::Object& request) const
    {
        return client_->call<R>(request);
    }

private:
    const boost::shared_ptr<Client> client_;
};

// A new proxy, owned by the pointer returned, for the host object that the
// result names (any id, 0 included). A result that names none throws
// Json::BadCast and makes no proxy.
template <>
Remote::Measurement::Shared Caller::call<Remote::Measurement::Shared>(Json::Object& request) const;
template <>
Remote::Configuration::Shared Caller::call<Remote::Configuration::Shared>(Json::Object& request) const;
template <>
Remote::Stack::Shared Caller::call<Remote::Stack::Shared>(Json::Object& request) const;

template <class Mirror>
class Adapter : public Mirror {
public:
    typedef typename Mirror::interface_type Interface;

    // The function object in a member of the mirror: sends its operation,
    // named method, for the adapter's object.
    template <class Signature>
    struct Delegate;
    template <class R, class Record>
    struct Delegate<R(const Record&)> {
        R operator()(const Record& arguments) const
        {
            Json::List params;
            params.emplace_back(adapter->id_);
            std::apply([&](const auto&... argument) { (adapter->packer_.pack(params, argument), ...); },
                       arguments);
            Json::Object request;
            request["method"] = method;
            request["params"] = std::move(params);
            return adapter->caller_.template call<R>(request);
        }

        const Adapter* adapter;
        std::string method;
    };

    // The host itself (object id 0) over a new connection.
    Adapter(const std::string& host, Client::ErrorCallback on_error, const ClientOptions& options)
        : Adapter(make_client(host, std::move(on_error), options), 0)
    {
    }
    // The host object id over an existing connection.
    Adapter(const boost::shared_ptr<Client>& client, std::int32_t id)
        : client_(client), id_(id), packer_(client), caller_(client)
    {
        bind_methods();
    }

    // Tells the host that the object is no longer used ("Class.delete"),
    // unless it is object 0; a failed write goes to the error callback.
    // Never throws.
    ~Adapter() override
    {
        if (id_ == 0)
            return;
        try {
            Json::Object message;
            message["method"] = std::string(Interface::type_name()) + ".delete";
            message["params"] = Json::List{Json::Value(id_)};
            client_->notify(message);
        } catch (...) {
            // Only building the message can fail here, for want of memory.
        }
    }

    const boost::shared_ptr<Client> client_;
    const std::int32_t id_;
    const Packer packer_;
    const Caller caller_;

private:
    // Stores into member a Delegate for the operation named name.
    template <class R, class Record>
    void bind(boost::function<R(const Record&)> Mirror::*member, const char* name)
    {
        this->*member = Delegate<R(const Record&)>{this, std::string(Interface::type_name()) + "." + name};
    }

    void bind_methods()
    {
        Mirror::for_each_member([this](auto member, const char* name) { bind(member, name); });
    }
};

}  // namespace Proxy

#endif
