// The client against a C++ peer thread that gives canned replies: one call
// round trip beside a raw blocking-socket ping-pong of the same bytes with
// the same peer, a stack's sizes asked through its proxy beside the same
// request sent with the client directly, and a call whose reply is 4 MB of
// JSON beside nlohmann-json parsing the same text from memory.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonWriter.h"
#include "_korpy/client/Client.h"
#include "_korpy/client/Remote.h"

namespace {

const std::string small_result = R"("Korvel 1.0")";

// About 4 MB of records as a host's parameter tree would hold them.
std::string make_large_result()
{
    std::mt19937 rng(42);
    Json::List records;
    std::size_t size = 0;
    for (int i = 0; size < 4'000'000; ++i) {
        Json::Value r;
        r["index"] = i;
        r["name"] = "channel " + std::to_string(i) + " of the measurement";
        r["exposure"] = double(rng() % 100000) / 7.0;
        r["enabled"] = (rng() % 2) == 0;
        r["mode"] = (rng() % 2) == 0 ? "Fluorescence" : "Brightfield";
        r["position"]["x"] = double(rng()) / 1e3;
        r["position"]["unit"] = "\xc2\xb5m";
        std::ostringstream os;
        os << r;
        size += std::size_t(os.tellp()) + 1;
        records.push_back(std::move(r));
    }
    std::ostringstream os;
    os << Json::Value(std::move(records));
    return os.str();
}

const std::string& large_result()
{
    static const std::string text = make_large_result();
    return text;
}

bool send_all(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// What the peer answers a request with: R large when its method names
// "large", a stack's sizes for "sizes", the object id 2 for "active_stack",
// else a short text.
const std::string& result_for(const std::string& request)
{
    static const std::string sizes = "[512,512,64]", stack_id = "2";
    if (request.find("large") != std::string::npos)
        return large_result();
    if (request.find("sizes") != std::string::npos)
        return sizes;
    if (request.find("active_stack") != std::string::npos)
        return stack_id;
    return small_result;
}

// The peer: answers each request {"id":N,"method":M,...} with
// {"id":N,"result":R} (R by result_for) and each notification with nothing.
// Requests hold no braces inside strings, so counting braces frames them.
class Peer {
public:
    Peer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~Peer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        acceptor_.join();
        for (std::thread& t : served_)
            t.join();
    }
    unsigned short port() const { return port_; }

private:
    void accept_loop()
    {
        for (;;) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            served_.emplace_back([fd] { serve(fd); });
        }
    }
    static void serve(int fd)
    {
        std::string pending;
        char buffer[65536];
        int depth = 0;
        std::size_t scanned = 0;
        for (;;) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            pending.append(buffer, std::size_t(n));
            for (; scanned < pending.size(); ++scanned) {
                const char c = pending[scanned];
                depth += c == '{' ? 1 : c == '}' ? -1 : 0;
                if (c != '}' || depth != 0)
                    continue;
                const std::string request = pending.substr(0, scanned + 1);
                pending.erase(0, scanned + 1);
                scanned = std::size_t(-1);
                std::size_t id_at = request.find("\"id\":");
                if (id_at == std::string::npos)
                    continue;  // a notification: no reply
                id_at += 5;
                const std::string id = request.substr(id_at, request.find(',', id_at) - id_at);
                if (!send_all(fd, "{\"id\":" + id + ",\"result\":" + result_for(request) + "}"))
                    break;
            }
        }
        ::close(fd);
    }

    int listener_ = -1;
    unsigned short port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> served_;
};

Peer& peer()
{
    static Peer instance;
    return instance;
}

boost::shared_ptr<Proxy::Client> client()
{
    Proxy::ClientOptions options;
    options.service = std::to_string(peer().port());
    return Proxy::make_client("127.0.0.1", [](const std::string&) {}, options);
}

Json::Object request(const char* method)
{
    Json::Object r;
    r["method"] = method;
    r["params"] = Json::List{0};
    return r;
}

void BM_CallRoundTrip(benchmark::State& state)
{
    auto c = client();
    for (auto _ : state) {
        Json::Object r = request("Korvel.version");
        benchmark::DoNotOptimize(c->call<Json::Value>(r));
    }
}

// The same bytes, written and read by the calling thread itself.
void BM_RawPingPong(benchmark::State& state)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(peer().port());
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A request numbered like the client's would be at this point.
    const std::string text = R"({"id":1000,"method":"Korvel.version","params":[0]})";
    const std::size_t reply_size = std::string(R"({"id":1000,"result":)").size() + small_result.size() + 1;
    char buffer[256];
    for (auto _ : state) {
        send_all(fd, text);
        std::size_t got = 0;
        while (got < reply_size) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                state.SkipWithError("peer closed");
                break;
            }
            got += std::size_t(n);
        }
    }
    ::close(fd);
}

// A stack's sizes asked through its proxy, and the same request sent with
// the client directly: the proxy layers may cost little beside the round
// trip.
void BM_ProxySizes(benchmark::State& state)
{
    Proxy::ClientOptions options;
    options.service = std::to_string(peer().port());
    std::unique_ptr<Remote::Korvel> korvel(
        Remote::create_korvel_proxy("127.0.0.1", [](const std::string&) {}, options));
    const Remote::Stack::Shared stack = korvel->active_stack();
    for (auto _ : state)
        benchmark::DoNotOptimize(stack->sizes());
}

void BM_CallSizes(benchmark::State& state)
{
    auto c = client();
    for (auto _ : state) {
        Json::Object r;
        r["method"] = "Stack.sizes";
        r["params"] = Json::List{2};
        benchmark::DoNotOptimize(c->call<std::vector<std::size_t>>(r));
    }
}

void BM_CallLargeReply(benchmark::State& state)
{
    auto c = client();
    large_result();
    for (auto _ : state) {
        Json::Object r = request("Korvel.large");
        Json::Value result = c->call<Json::Value>(r);
        benchmark::DoNotOptimize(result.kind());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(large_result().size()));
}

void BM_NlohmannParseLargeReply(benchmark::State& state)
{
    const std::string text = "{\"id\":7,\"result\":" + large_result() + "}";
    for (auto _ : state) {
        nlohmann::json j = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(j.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(BM_CallRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RawPingPong)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CallSizes)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ProxySizes)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CallLargeReply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NlohmannParseLargeReply)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
