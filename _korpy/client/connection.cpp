// The socket, the reader thread, and time-limited writes.
#include "_korpy/client/connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/system_error.hpp>
#include <cerrno>
#include <climits>
#include <mutex>
#include <thread>

namespace Proxy {

namespace asio = boost::asio;
using asio::ip::tcp;

struct Connection::Io {
    asio::io_context context;
    tcp::socket socket{context};
    int fd = -1;  // fixed once connected, so other threads may read it
    std::array<char, read_size> buffer;
    BytesHandler on_bytes;
    EndHandler on_end;
    std::atomic<bool> stopping{false};
    std::thread reader;

    void connect(const std::vector<tcp::endpoint>& endpoints);
    void read();
};

void Connection::Io::connect(const std::vector<tcp::endpoint>& endpoints)
{
    boost::system::error_code failure = asio::error::host_not_found;
    for (const tcp::endpoint& endpoint : endpoints) {
        // Close-on-exec from the start: a child process that another thread
        // starts must not hold the connection open.
        const int s = ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        if (s < 0) {
            failure.assign(errno, boost::system::system_category());
            continue;
        }
        boost::system::error_code ec;
        socket.assign(endpoint.protocol(), s, ec);
        if (ec) {
            ::close(s);
            failure = ec;
            continue;
        }
        socket.connect(endpoint, ec);
        if (!ec) {
            fd = s;
            break;
        }
        failure = ec;
        socket.close(ec);
    }
    if (fd < 0)
        throw boost::system::system_error(failure, "connect");
    // Each message goes out in one piece and waits for its answer: holding
    // a small write back for an acknowledgement would only add latency.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The reader thread's loop. The socket stays blocking for reads: the thread
// has nothing else to wait for, and a blocking read costs one system call a
// message where a readiness wait costs three. Writes do not block (see
// write()); stop() ends a read in progress by shutting the socket down.
void Connection::Io::read()
{
    for (;;) {
        boost::system::error_code ec;
        const std::size_t n = socket.read_some(asio::buffer(buffer), ec);
        if (stopping)
            return;
        if (ec) {
            on_end(ec.message());
            return;
        }
        if (!on_bytes(buffer.data(), n))
            return;
    }
}

Connection::Connection(const std::string& host, const std::string& service) : io_(new Io)
{
    tcp::resolver resolver(io_->context);
    boost::system::error_code ec;
    tcp::resolver::results_type results = resolver.resolve(host, service, tcp::resolver::address_configured, ec);
    if (ec)
        throw boost::system::system_error(ec, "resolve");
    std::vector<tcp::endpoint> endpoints;
    for (const auto& entry : results)
        endpoints.push_back(entry.endpoint());
    io_->connect(endpoints);
}

Connection::Connection(const std::vector<std::string>& addresses, unsigned short port) : io_(new Io)
{
    std::vector<tcp::endpoint> endpoints;
    for (const std::string& address : addresses)
        endpoints.emplace_back(asio::ip::make_address(address), port);
    io_->connect(endpoints);
}

Connection::~Connection()
{
    stop();
}

void Connection::start(BytesHandler on_bytes, EndHandler on_end)
{
    io_->on_bytes = std::move(on_bytes);
    io_->on_end = std::move(on_end);
    Io* io = io_.get();
    io_->reader = std::thread([io] {
        try {
            io->read();
        } catch (const std::exception& e) {
            io->on_end(e.what());
        }
    });
}

void Connection::stop()
{
    if (!io_->reader.joinable())
        return;
    io_->stopping = true;
    shut_down();
    io_->reader.join();
}

void Connection::abandon()
{
    // Neither joined nor detached: the thread does not exist here, and the
    // memory its handle names may serve another thread of this process.
    static std::mutex mutex;
    static std::vector<std::thread>* const forsaken = new std::vector<std::thread>;
    std::lock_guard<std::mutex> lock(mutex);
    if (io_->reader.joinable())
        forsaken->push_back(std::move(io_->reader));
}

int Connection::write(const std::string& text, std::chrono::steady_clock::time_point deadline, bool& sent_some)
{
    sent_some = false;
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::send(io_->fd, data, left, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            left -= std::size_t(n);
            sent_some = true;
            continue;
        }
        const int error = n < 0 ? errno : EPIPE;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK)
            return error;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return ETIMEDOUT;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd ready{io_->fd, POLLOUT, 0};
        if (::poll(&ready, 1, wait > INT_MAX ? INT_MAX : int(wait)) < 0 && errno != EINTR)
            return errno;
    }
    return 0;
}

void Connection::shut_down()
{
    ::shutdown(io_->fd, SHUT_RDWR);
}

int Connection::descriptor() const
{
    return io_->fd;
}

}  // namespace Proxy
