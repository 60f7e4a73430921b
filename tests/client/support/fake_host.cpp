// Runs fake_host.py as a child process: commands go to its standard input,
// its events (one JSON object a line) are collected by a thread.
#include "tests/client/support/fake_host.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "ZarnIo/JsonReader.h"
#include "ZarnIo/JsonWriter.h"

// Runs a Python script as a child process behind two pipes and lets tests wait for what it
// reports. A command goes out as one JSON line with a new sequence number, and the caller waits
// for the event that bears the same number. A reader thread appends each parsed line to events_
// under mutex_ and signals changed_; events are never removed, so every wait scans from the first
// one. Construction ends once the child has named its port, and shutdown must end the child before
// joining the reader. Small helpers for error reports, background threads and gates complete the
// fixture.
extern char** environ;

namespace ZarnTest {

namespace {

std::string script_path()
{
    // The environment variable wins. The fallback relies on the path seen at compile time still
    // leading to the sources at run time.
    if (const char* source = std::getenv("ZARN_SOURCE_DIR"))
        return std::string(source) + "/tests/client/support/fake_host.py";
    return (std::filesystem::path(__FILE__).parent_path() / "fake_host.py").string();
}

void write_all(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        // A pipe may take only part of the text: if 6 of 10 bytes go out, the next round sends the
        // remaining 4.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("fake host: cannot write a command");
        done += std::size_t(n);
    }
}

}  // namespace

FakeHost::FakeHost(const Options& options)
{
    int in[2], out[2];
    // O_CLOEXEC keeps these descriptors out of child processes. A child holding a copy of in[1]
    // would keep the host's input open after stop() closes it. The dup2 copies on 0 and 1 do not
    // carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("fake host: no pipes");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> args = {"/usr/bin/python3", script_path(), "--port", std::to_string(options.port)};
    if (options.ipv4_only)
        args.push_back("--ipv4-only");
    if (options.rcvbuf != 0) {
        args.push_back("--rcvbuf");
        args.push_back(std::to_string(options.rcvbuf));
    }
    // The pointers lead into the strings of args, so they are collected only after its last
    // push_back, which could have moved them.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Returns an error number instead of setting errno. A script that starts but exits early is
    // noticed later, when its output ends and the wait for "listening" throws.
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    // The child's pipe ends are closed here next: while this process held out[1], the reader would
    // never see the end of output and stop() would hang in join().
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_host_ = in[1];
    from_host_ = out[0];
    if (failed != 0) {
        ::close(to_host_);
        ::close(from_host_);
        throw std::runtime_error("fake host: cannot start /usr/bin/python3");
    }
    // Starts only after from_host_ is set, because the thread reads that member without the lock.
    reader_ = std::thread([this] { read_events(); });
    Json::Object listening;
    try {
        listening = wait_for([](const Json::Object& e) { return e.at("event") == Json::Value("listening"); });
    } catch (...) {
        // No destructor runs when a constructor throws, and destroying a thread that is still
        // joinable would terminate the program.
        stop();
        throw;
    }
    port_ = listening.at("port").as_int();
}

FakeHost::~FakeHost()
{
    stop();
}

void FakeHost::stop()
{
    if (to_host_ >= 0) {
        ::close(to_host_);
        to_host_ = -1;
    }
    if (pid_ > 0) {
        int status = 0;
        // Closing the input asks the host to end. It gets 100 polls 50 ms apart, about 5 seconds,
        // before it is killed.
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }
    // The reader ends when the child's exit closes the output pipe. Its descriptor is closed only
    // after the join, since the thread may still be reading from it.
    if (reader_.joinable())
        reader_.join();
    if (from_host_ >= 0) {
        ::close(from_host_);
        from_host_ = -1;
    }
}

void FakeHost::read_events()
{
    // Holds the unfinished end of a read. After {"a":1}, a line break and {"b" arrive together,
    // the first line is parsed and {"b" waits for more.
    std::string pending;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(from_host_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, std::size_t(n));
        std::size_t line_end;
        while ((line_end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, line_end);
            pending.erase(0, line_end + 1);
            Json::Reader reader;
            const char* begin = line.data();
            const char* end = begin + line.size();
            try {
                if (!reader.read(begin, end))
                    continue;
            } catch (const std::exception&) {
                // Output that is not a JSON object is skipped; an exception leaving this thread
                // would terminate the program.
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(reader.take_object());
            changed_.notify_all();
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Set after the last event is stored, so a waiter still scans all events before it learns of
    // the end.
    ended_ = true;
    changed_.notify_all();
}

Proxy::ClientOptions FakeHost::client_options(std::chrono::milliseconds limit) const
{
    Proxy::ClientOptions options;
    options.service = std::to_string(port_);
    options.limit = limit;
    return options;
}

Json::Object FakeHost::command(Json::Object command)
{
    // Neither the counter nor the write is locked, so commands must come from one thread at a
    // time.
    const int seq = ++seq_;
    command["seq"] = seq;
    std::ostringstream os;
    os << command;
    // One command a line: a line break can only stand inside a string,
    // where its escape means the same.
    std::string line;
    for (char c : os.str())
        line += c == '\n' ? std::string("\\n") : std::string(1, c);
    write_all(to_host_, line + "\n");
    // Events without a "seq" may come in between; they are passed over here and stay in the list
    // for other waits.
    Json::Object outcome = wait_for([seq](const Json::Object& e) {
        auto s = e.find("seq");
        return s != e.end() && s->second == Json::Value(seq);
    });
    if (outcome.at("event") != Json::Value("done"))
        throw std::runtime_error("fake host refused " + os.str() + ": " + outcome.at("error").as_string());
    return outcome;
}

Json::Object FakeHost::wait_for(const std::function<bool(const Json::Object&)>& predicate,
                                std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Fixed once, so unrelated events that wake the loop do not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Kept across wakeups so that the predicate sees each event once and in order; the counting
    // predicates below depend on this. The predicate runs with mutex_ held and must not call
    // members that lock it.
    std::size_t checked = 0;
    for (;;) {
        for (; checked < events_.size(); ++checked) {
            if (predicate(events_[checked]))
                return events_[checked];
        }
        if (ended_)
            throw std::runtime_error("fake host ended");
        // An event can arrive just as the time runs out; then checked is behind the size and the
        // loop scans once more before giving up.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && checked == events_.size())
            throw std::runtime_error("fake host: the awaited event did not come");
    }
}

std::vector<std::string> FakeHost::received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> texts;
    for (const Json::Object& e : events_) {
        if (e.at("event") == Json::Value("message"))
            texts.push_back(*e.at("text").if_string());
    }
    return texts;
}

std::vector<std::string> FakeHost::wait_received(std::size_t n, std::chrono::milliseconds timeout)
{
    std::size_t seen = 0;
    // Counts from the start of the log, not from this call: with 2 messages already there and n =
    // 3, one more is enough.
    wait_for(
        [&seen, n](const Json::Object& e) { return e.at("event") == Json::Value("message") && ++seen >= n; },
        timeout);
    return received();
}

std::vector<Json::Object> FakeHost::events() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::size_t FakeHost::connections() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = 0;
    // Counts connections ever accepted, so the number does not fall when one closes.
    for (const Json::Object& e : events_)
        n += e.at("event") == Json::Value("connected");
    return n;
}

void FakeHost::wait_connections(std::size_t n, std::chrono::milliseconds timeout)
{
    std::size_t seen = 0;
    wait_for([&seen, n](const Json::Object& e) { return e.at("event") == Json::Value("connected") && ++seen >= n; },
             timeout);
}

Proxy::Client::ErrorCallback Reports::callback()
{
    // The callback keeps a pointer to this object, which must outlive whatever may still call it.
    return [this](const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(text);
        changed_.notify_all();
    };
}

std::vector<std::string> Reports::texts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
}

std::vector<std::string> Reports::wait(std::size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Running out of time is not an error here: fewer than n texts come back, and the caller has
    // to check.
    changed_.wait_for(lock, timeout, [this, n] { return texts_.size() >= n; });
    return texts_;
}

Background::Background(std::function<void()> run)
    : thread_([run = std::move(run)] {
          try {
              run();
          } catch (const std::exception& e) {
              ADD_FAILURE() << "in the background: " << e.what();
          }
      })
{
}

void Background::join()
{
    // Lets a test join early, after which the destructor's own join does nothing.
    if (thread_.joinable())
        thread_.join();
}

void Gate::open()
{
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
}

void Gate::pass()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Passes at once if the gate was opened earlier, and it never closes again. There is no time
    // limit, so a test must open it before joining a thread that waits here.
    changed_.wait(lock, [this] { return open_; });
}

Zarn::Slot<void()>::Shared make_slot(std::function<void()> run)
{
    return boost::make_shared<Zarn::Slot<void()>>(std::move(run));
}

boost::shared_ptr<Proxy::Client> connect(FakeHost& host, Reports& reports, std::chrono::milliseconds limit)
{
    // Taken before the client exists, so older connections do not satisfy the wait: with 2 present
    // it waits for the third.
    const std::size_t before = host.connections();
    auto client = Proxy::make_client("127.0.0.1", reports.callback(), host.client_options(limit));
    host.wait_connections(before + 1);
    return client;
}

Json::Object request(const std::string& method, Json::List params)
{
    Json::Object r;
    r["method"] = method;
    r["params"] = std::move(params);
    return r;
}

}  // namespace ZarnTest
