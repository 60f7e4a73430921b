// Opening the connection: resolution and connection failures, every
// resolved address tried in order, a socket that no child process inherits,
// and writes to a vanished peer that raise no SIGPIPE.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/system/system_error.hpp>
#include <cerrno>
#include <string>
#include <vector>

#include "_korpy/client/Client.h"
#include "_korpy/client/connection.h"
#include "tests/client/support/fake_host.h"

namespace {

using namespace ZarnTest;

// A port that nothing listens on (as long as nobody takes it meanwhile).
unsigned short free_port()
{
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(s);
    return ntohs(address.sin_port);
}

template <class F>
std::string failure_of(F f)
{
    try {
        f();
    } catch (const boost::system::system_error& e) {
        return e.what();
    }
    return "no failure";
}

TEST(Connect, FailuresNameTheStepThatFailed)
{
    Reports reports;
    Proxy::ClientOptions options;
    options.service = std::to_string(free_port());
    EXPECT_EQ(failure_of([&] { Proxy::make_client("127.0.0.1", reports.callback(), options); }),
              "connect: Connection refused");
    const std::string unresolved =
        failure_of([&] { Proxy::make_client("no-such-host.invalid", reports.callback(), options); });
    EXPECT_EQ(unresolved.rfind("resolve: ", 0), 0u) << unresolved;
    EXPECT_TRUE(reports.texts().empty());
}

TEST(Connect, EachAddressIsTriedInOrder)
{
    FakeHost::Options only_ipv4;
    only_ipv4.ipv4_only = true;
    FakeHost host(only_ipv4);
    const unsigned short port = static_cast<unsigned short>(host.port());
    {
        // ::1 refuses (the host listens on IPv4 only); 127.0.0.1 takes it.
        Proxy::Connection connection({"::1", "127.0.0.1"}, port);
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        ASSERT_EQ(::getpeername(connection.descriptor(), reinterpret_cast<sockaddr*>(&peer), &size), 0);
        EXPECT_EQ(peer.ss_family, AF_INET);
    }
    // When none takes it, the last address's failure is the one reported.
    const unsigned short nobody = free_port();
    EXPECT_EQ(failure_of([&] { Proxy::Connection({"127.0.0.1", "::1"}, nobody); }), "connect: Connection refused");
    EXPECT_EQ(failure_of([&] { Proxy::Connection({"::1"}, port); }), "connect: Connection refused");
}

TEST(Connect, NoChildProcessInheritsTheConnection)
{
    FakeHost host;
    Reports reports;
    auto client = connect(host, reports);
    int sockets = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    ASSERT_NE(fds, nullptr);
    while (dirent* entry = ::readdir(fds)) {
        char target[256] = {};
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        if (::readlink(path.c_str(), target, sizeof target - 1) <= 0 || std::string(target).rfind("socket:", 0) != 0)
            continue;
        ++sockets;
        const int fd = std::stoi(entry->d_name);
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "socket " << fd;
    }
    ::closedir(fds);
    EXPECT_GE(sockets, 1);
}

TEST(Connect, WritingToAVanishedHostRaisesNoSignal)
{
    FakeHost host;
    Proxy::Connection connection({"127.0.0.1"}, static_cast<unsigned short>(host.port()));
    host.wait_connections(1);
    host.command({{"cmd", "drop"}});
    const std::string message(65536, 'x');
    int error = 0;
    for (int i = 0; i < 200 && error == 0; ++i) {
        bool sent_some = false;
        error = connection.write(message, std::chrono::steady_clock::now() + 1s, sent_some);
        if (error == 0)
            std::this_thread::sleep_for(10ms);
    }
    // Without MSG_NOSIGNAL the process would have ended with SIGPIPE.
    EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << error;
}

}  // namespace
