// The four proxies, the conversion of their arguments, the making of a
// proxy for an object that a result names, and the root proxy's factory.
#include <memory>
#include <stdexcept>

#include "_korpy/client/Remote.h"
#include "_korpy/client/adapter.h"

namespace Proxy {

// Carries arguments and results of remote calls across a client connection. The Packer appends
// each argument to the parameter list, so the order of its calls is the order of the parameters;
// objects and callbacks go as integer ids. In the other direction, a Caller whose result is an
// object reads its id from the reply and wraps it in a new proxy on the same client. That shared
// client is also what a proxy is checked against before its id may be sent. The factory at the end
// builds the root proxy, and the queries after it recognize one by its dynamic type.
template class Adapter<Remote::KorvelMirror<Json::Null>>;
template class Adapter<Remote::MeasurementMirror<Json::Null>>;
template class Adapter<Remote::ConfigurationMirror<Json::Null>>;
template class Adapter<Remote::StackMirror<Json::Null>>;

namespace {

// The object id of a proxy of interface I made by client: an object of any
// other origin has none that the host would know it by.
template <class I>
std::int32_t object_id(const Client* client, const boost::shared_ptr<I>& object)
{
    // The cast gives null both for an empty pointer and for an object that is no proxy, so either
    // ends in the exception below.
    const auto* proxy = dynamic_cast<const Adapter<typename MirrorOf<I>::type>*>(object.get());
    // An id has meaning only on the connection that issued it: 2 from another client could name a
    // different object here.
    if (proxy == nullptr || proxy->client_.get() != client)
        throw std::invalid_argument("Object does not belong to this connection");
    return proxy->id_;
}

template <class I>
typename I::Shared make_proxy(const boost::shared_ptr<Client>& client, Json::Object& request)
{
    // The call completes before anything is allocated, so a call that throws leaves no proxy
    // behind.
    const ObjectId<I> object = client->call<ObjectId<I>>(request);
    return typename I::Shared(new Adapter<typename MirrorOf<I>::type>(client, object.id));
}

}  // namespace

void Packer::pack(Json::List& params, const std::string& text) const { params.emplace_back(text); }

void Packer::pack(Json::List& params, int number) const { params.emplace_back(number); }

void Packer::pack(Json::List& params, std::size_t index) const { params.emplace_back(index); }

void Packer::pack(Json::List& params, bool flag) const { params.emplace_back(flag); }

void Packer::pack(Json::List& params, double number) const { params.emplace_back(number); }

void Packer::pack(Json::List& params, Remote::Type type) const { params.emplace_back(std::int32_t(type)); }

void Packer::pack(Json::List& params, const Json::Value& value) const { params.push_back(value); }

void Packer::pack(Json::List& params, const Json::Object& object) const { params.emplace_back(object); }

void Packer::pack(Json::List& params, const std::vector<std::string>& texts) const
{
    params.emplace_back(Json::List(texts.begin(), texts.end()));
}

void Packer::pack(Json::List& params, const std::vector<double>& numbers) const
{
    params.emplace_back(Json::List(numbers.begin(), numbers.end()));
}

void Packer::pack(Json::List& params, const std::vector<std::size_t>& sizes) const
{
    params.emplace_back(Json::List(sizes.begin(), sizes.end()));
}

void Packer::pack(Json::List& params, const Remote::Measurement::Shared& that) const
{
    params.emplace_back(object_id(client_.get(), that));
}

void Packer::pack(Json::List& params, const Remote::Configuration::Shared& that) const
{
    params.emplace_back(object_id(client_.get(), that));
}

void Packer::pack(Json::List& params, const Zarn::Slot<void()>::Shared& slot) const
{
    // Only the id goes into the list. The registry holds the slot weakly, so the callback runs
    // only while someone else keeps it alive.
    params.emplace_back(client_->register_slot(slot));
}

template <>
Remote::Measurement::Shared Caller::call<Remote::Measurement::Shared>(Json::Object& request) const
{
    return make_proxy<Remote::Measurement>(client_, request);
}

template <>
Remote::Configuration::Shared Caller::call<Remote::Configuration::Shared>(Json::Object& request) const
{
    return make_proxy<Remote::Configuration>(client_, request);
}

template <>
Remote::Stack::Shared Caller::call<Remote::Stack::Shared>(Json::Object& request) const
{
    return make_proxy<Remote::Stack>(client_, request);
}

}  // namespace Proxy

namespace Remote {

Korvel* create_korvel_proxy(const std::string& host, ErrorCallback on_error)
{
    return create_korvel_proxy(host, std::move(on_error), Proxy::ClientOptions());
}

Korvel* create_korvel_proxy(const std::string& host, ErrorCallback on_error, const Proxy::ClientOptions& options)
{
    // The unique_ptr deletes the proxy if set_host() throws; after release() the caller owns the
    // raw pointer.
    std::unique_ptr<Korvel> proxy(new Proxy::Adapter<KorvelMirror<Json::Null>>(host, std::move(on_error), options));
    proxy->set_host(host);
    return proxy.release();
}

namespace {

const Proxy::Adapter<KorvelMirror<Json::Null>>* root_proxy(const Korvel& korvel)
{
    // Casting the pointer rather than the reference yields null for another kind of Korvel instead
    // of throwing std::bad_cast.
    return dynamic_cast<const Proxy::Adapter<KorvelMirror<Json::Null>>*>(&korvel);
}

}  // namespace

bool connection_lost(const Korvel& korvel)
{
    const auto* proxy = root_proxy(korvel);
    // A Korvel that is not a proxy has no connection to lose, hence false.
    return proxy != nullptr && proxy->client_->reading_stopped();
}

bool is_proxy(const Korvel& korvel)
{
    return root_proxy(korvel) != nullptr;
}

}  // namespace Remote
