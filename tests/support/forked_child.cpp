/*
 * Forks a process for the body and carries its text back through a pipe, which the parent drains
 * until end of file or the deadline before it reaps the child. The child leaves through _exit, so
 * exit handlers and stdio buffers inherited from the parent do not run or flush twice.
 */
#include "tests/support/forked_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

std::string in_child(const std::function<std::string()>& body, std::chrono::seconds limit)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0)
        return "no fork";
    if (pid == 0) {
        ::close(fds[0]);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& error) {
            report = std::string("unexpected error: ") + error.what();
        }
        const char* p = report.data();
        // A write to a pipe may take only part of the text, so the rest is offered again.
        for (size_t left = report.size(); left > 0;) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0)
                break;
            p += n;
            left -= size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    for (;;) {
        using std::chrono::milliseconds;
        // Recomputed on each pass, so neither signals nor a steady trickle of output can stretch
        // the limit.
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, int(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[256];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        // End of file comes once no write end is open, which is why the parent closed its own copy
        // before reading.
        if (n == 0) {
            ended = true;
            break;
        }
        if (n > 0)
            report.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    if (!ended) {
        ::kill(pid, SIGKILL);
        report += "[child hung]";
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Checked only after end of file, since a child killed for hanging would match too.
    if (ended && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        report += "[child died]";
    return report;
}
