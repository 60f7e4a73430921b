#ifndef KORPY_CLIENT_CONNECTION_H
#define KORPY_CLIENT_CONNECTION_H

// The TCP connection to the host and the reader thread that reads it.
// Reads go to a handler on the reader thread; writes are made by the
// calling thread, whole and within a time limit, next to the reads.
//
// Thread safety: write() and shut_down() may be called from any thread at
// once with the reader running; start() and stop() by the owner only.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Proxy {

class Connection {
public:
    // Returns false to stop reading.
    typedef std::function<bool(const char* data, std::size_t size)> BytesHandler;
    // The message of a failed read or of the end of the stream.
    typedef std::function<void(const std::string& message)> EndHandler;

    // The bytes of one read at most.
    static constexpr std::size_t read_size = 8192;

    // Resolves host and service (the address families that this machine has
    // configured) and connects to the first address that takes the
    // connection, trying each in order. Throws boost::system::system_error
    // "resolve: ..." or "connect: ..." with the last address's failure.
    Connection(const std::string& host, const std::string& service);
    // The same over numeric addresses, in the order given.
    Connection(const std::vector<std::string>& addresses, unsigned short port);
    // Stops the reader, then closes the socket.
    ~Connection();

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Starts the reader thread. Each piece read goes to on_bytes; a failed
    // read or the end of the stream goes to on_end, and reading stops.
    void start(BytesHandler on_bytes, EndHandler on_end);

    // Shuts the socket down and waits for the reader thread; what it reads
    // from then on goes nowhere. Not on the reader thread.
    void stop();

    // In a process forked from the one that started the reader: puts the
    // reader's handle aside for good (its thread is not in this process),
    // so that destroying the connection only closes the descriptors. The
    // socket is not shut down: that would end the other process's
    // connection too.
    void abandon();

    // Writes every byte of text unless the deadline passes first or the
    // socket fails; never raises SIGPIPE. Returns 0, or the error number
    // (ETIMEDOUT when the deadline passed); `sent_some` tells whether bytes
    // went out before a failure.
    int write(const std::string& text, std::chrono::steady_clock::time_point deadline, bool& sent_some);

    // Shuts the socket down both ways: writes fail, and the reader sees the
    // end of the stream.
    void shut_down();

    // The socket's descriptor, for tests.
    int descriptor() const;

private:
    struct Io;
    std::unique_ptr<Io> io_;
};

}  // namespace Proxy

#endif
