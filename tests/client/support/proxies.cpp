// Helpers of the proxy tests.
#include "tests/client/support/proxies.h"

#include <sstream>
#include <stdexcept>

#include "ZarnIo/JsonWriter.h"
#include "_korpy/client/adapter.h"

namespace ZarnTest {

namespace {

// Turns what a proxy test gets back into text that it can compare, and prepares the host's side of
// such a test. connect_korvel opens the root proxy, script queues the host's answers and
// reply_with builds one of them. The shown overloads lead to JSON text or, for a proxy, through
// id_of to proxy_id, which casts the interface pointer down to the adapter and reads its id; a
// null pointer fails the cast too and ends in std::logic_error.
template <class I>
int proxy_id(const boost::shared_ptr<I>& proxy)
{
    const auto* adapter = dynamic_cast<const Proxy::Adapter<typename Proxy::MirrorOf<I>::type>*>(proxy.get());
    if (adapter == nullptr)
        throw std::logic_error("not a proxy");
    return adapter->id_;
}

}  // namespace

std::unique_ptr<Remote::Korvel> connect_korvel(FakeHost& host, Reports& reports, std::chrono::milliseconds limit)
{
    // Counted before the proxy connects, so the wait below is for one connection more, even on a
    // host that has some already.
    const std::size_t before = host.connections();
    std::unique_ptr<Remote::Korvel> korvel(
        Remote::create_korvel_proxy("127.0.0.1", reports.callback(), host.client_options(limit)));
    host.wait_connections(before + 1);
    return korvel;
}

int id_of(const Remote::Measurement::Shared& proxy) { return proxy_id(proxy); }
int id_of(const Remote::Configuration::Shared& proxy) { return proxy_id(proxy); }
int id_of(const Remote::Stack::Shared& proxy) { return proxy_id(proxy); }

std::string shown(const Json::Value& value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

std::string shown(const Json::Object& object) { return shown(Json::Value(object)); }
std::string shown(const std::string& text) { return shown(Json::Value(text)); }
std::string shown(int number) { return shown(Json::Value(number)); }
std::string shown(Remote::Type type) { return shown(Json::Value(std::int32_t(type))); }
std::string shown(std::size_t count) { return std::to_string(count); }
std::string shown(double number) { return shown(Json::Value(number)); }
std::string shown(const std::vector<std::string>& texts)
{
    return shown(Json::List(texts.begin(), texts.end()));
}
std::string shown(const std::vector<double>& numbers)
{
    return shown(Json::List(numbers.begin(), numbers.end()));
}

std::string shown(const std::vector<std::size_t>& counts)
{
    std::string text = "[";
    // The comma goes before each count but the first: 4 and 3 give [4,3], no counts give [].
    for (std::size_t i = 0; i < counts.size(); ++i)
        text += (i ? "," : "") + std::to_string(counts[i]);
    return text + "]";
}

std::string shown(const Remote::Measurement::Shared& proxy) { return "Measurement " + std::to_string(id_of(proxy)); }
std::string shown(const Remote::Configuration::Shared& proxy)
{
    return "Configuration " + std::to_string(id_of(proxy));
}
std::string shown(const Remote::Stack::Shared& proxy) { return "Stack " + std::to_string(id_of(proxy)); }

std::string without_id(const std::string& message)
{
    const std::size_t method = message.find("\"method\"");
    // An empty message fails the first test, so back() is not reached for it.
    if (message.rfind("{\"id\":", 0) != 0 || method == std::string::npos || message.back() != '}')
        return "not a request: " + message;
    // The final brace goes as well: {"id":3,"method":"m","params":[0]} becomes
    // "method":"m","params":[0].
    return message.substr(method, message.size() - method - 1);
}

void script(FakeHost& host, const std::vector<std::string>& replies)
{
    Json::List texts;
    for (const std::string& r : replies)
        texts.emplace_back(r);
    host.command({{"cmd", "script"}, {"replies", texts}});
}

// result is pasted in as it stands, so a string needs its own quotes.
std::string reply_with(const std::string& result) { return R"({"id":$ID,"result":)" + result + "}"; }

}  // namespace ZarnTest
