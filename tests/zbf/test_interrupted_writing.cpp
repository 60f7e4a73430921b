// A writer killed, or refused by the file, at any one of its write calls
// never costs the stacks completed before: the file opens with every one
// of them as written, whether the writer began a new file or appended to
// one that held seven stacks already.
//
// One run of the writer under strace records its write calls on the file.
// A kill at write N leaves the file with the first N - 1 of them, so every
// kill is replayed from the record. Refusals need the writer to react: it
// runs in a child process under a file-size limit at the start of every
// write that grows the file, kept (a full disk), and in its middle, lifted
// after the first refusal (space freed again, so that the finishing of the
// dropped file gets through); and under strace refusing once each write
// that lands inside the file (the patches of links, lengths and the map
// position).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZarnError.h"
#include "tests/support/temp_dir.h"
#include "tests/zbf/support/stack_writer.h"
#include "tests/zbf/support/zbf_support.h"

extern char** environ;

namespace {

struct WriterRun {
    int status = -1;      // as waitpid gives it
    std::string reports;  // 'S' per completed stack, 'C' for a closed file
    bool clean() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// A child process and the read end of its report pipe.
struct Child {
    pid_t pid = -1;
    int reports = -1;
};

// Starts a child that runs `body` with the report pipe's write end.
template <class Body>
Child start_child(Body body)
{
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        body(pipe_fds[1]);
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    return {pid, pipe_fds[0]};
}

// Collects the child's reports until it is gone.
WriterRun finish_child(const Child& child)
{
    WriterRun run;
    char buffer[64];
    ssize_t got;
    while ((got = ::read(child.reports, buffer, sizeof buffer)) > 0)
        run.reports.append(buffer, size_t(got));
    ::close(child.reports);
    ::waitpid(child.pid, &run.status, 0);
    return run;
}

// The writer program under strace with the given options, its reports on
// its descriptor 3.
Child start_traced(std::vector<std::string> options, const std::string& mode, const std::string& path)
{
    const char* build = std::getenv("ZARN_BUILD_DIR");
    std::vector<std::string> args = {"strace", "-f", "--seccomp-bpf"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {std::string(build != nullptr ? build : ".") + "/tests/zbf_stack_writer", mode, path});
    // LeakSanitizer cannot run under a tracer.
    std::vector<std::string> env_text = {"ASAN_OPTIONS=detect_leaks=0"};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0)
            env_text.push_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    for (std::string& e : env_text)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    return start_child([&](int report_fd) {
        if (report_fd == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(report_fd, 3);
        ::execvpe("strace", argv.data(), envp.data());
    });
}

// What the writer did to the file, call by call.
struct Write {
    uint64_t offset = 0;
    Bytes bytes;
    size_t reports_before = 0;  // stacks reported complete before this call
};

std::string hex_text(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        char x[5];
        std::snprintf(x, sizeof x, "\\x%02x", c);
        out += x;
    }
    return out;
}

Bytes unhex(const std::string& text)
{
    Bytes out;
    for (size_t i = 0; i + 4 <= text.size() && text.compare(i, 2, "\\x") == 0; i += 4)
        out.push_back(static_cast<unsigned char>(std::stoul(text.substr(i + 2, 2), nullptr, 16)));
    return out;
}

// Reads strace's record (-xx): the file's descriptor from its openat, then
// its lseek and write calls, and the writer's reports (writev on 3).
std::vector<Write> read_record(const std::string& record, const std::string& path)
{
    std::ifstream in(record);
    const std::string quoted_path = "\"" + hex_text(path) + "\"";
    std::string line, fd;
    uint64_t offset = 0;
    size_t reports = 0;
    std::vector<Write> writes;
    while (std::getline(in, line)) {
        // "PID  call(arguments)   = result", padded before the "=".
        const size_t call = line.find_first_not_of("0123456789 ");
        const size_t result_at = line.rfind(" = ");
        if (call == std::string::npos || result_at == std::string::npos)
            continue;
        const std::string rest = line.substr(call);
        const long long result = std::atoll(line.c_str() + result_at + 3);
        if (rest.rfind("openat(", 0) == 0 && rest.find(quoted_path) != std::string::npos) {
            fd = std::to_string(result);
        } else if (rest.rfind("writev(3, ", 0) == 0 && rest.find("\\x53") != std::string::npos) {
            ++reports;
        } else if (!fd.empty() && rest.rfind("lseek(" + fd + ", ", 0) == 0) {
            offset = uint64_t(result);
        } else if (!fd.empty() && rest.rfind("write(" + fd + ", \"", 0) == 0) {
            const size_t begin = rest.find('"') + 1;
            Bytes bytes = unhex(rest.substr(begin, rest.find('"', begin) - begin));
            bytes.resize(size_t(std::max(0LL, result)));
            writes.push_back({offset, bytes, reports});
            offset += bytes.size();
        }
    }
    return writes;
}

// A stack as a reader of the file finds it.
struct Held {
    int type = 0;
    std::vector<unsigned> sizes;
    Bytes samples;
    std::string name;
    std::map<std::string, std::string> tags;
};

std::vector<Held> contents(const std::string& path)
{
    ZBFFileImp file;
    file.open(ZPropstring(path, ZPropstring::utf8), ZFile::read_mode);
    std::vector<Held> stacks;
    for (unsigned i = 0; i < file.number_of_stacks(); ++i) {
        const auto stack = file.read_stack(i, 0);
        Held h{stack->get_dt(), stack->get_sizes(), samples_of(*stack), stack->get_name(), {}};
        const auto stored = file.stack(i);
        for (const std::string& key : stored->tag_keys())
            h.tags[key] = stored->tag_string(key);
        stacks.push_back(h);
    }
    return stacks;
}

// True when `found` holds what `written` holds, or (unless whole) the
// planes a growing stack had when the finishing of a dropped file
// completed it.
bool holds(const Held& found, const Held& written, bool whole)
{
    if (found.type != written.type || found.name != written.name || found.tags != written.tags ||
        found.sizes.size() != written.sizes.size() || found.sizes.empty() ||
        found.samples.size() > written.samples.size())
        return false;
    if (whole)
        return found.sizes == written.sizes && found.samples == written.samples;
    return std::equal(found.sizes.begin(), found.sizes.end() - 1, written.sizes.begin()) &&
           found.sizes.back() <= written.sizes.back() &&
           std::equal(found.samples.begin(), found.samples.end(), written.samples.begin());
}

// The file opens and holds at least the `completed` stacks, each as
// written, and nothing else but what the writer began after them.
void check_file(const std::string& path, size_t completed, const std::vector<Held>& reference,
                const std::string& where)
{
    std::vector<Held> found;
    try {
        found = contents(path);
    } catch (const ZarnError& e) {
        // A new file cut before its first stack has nothing to lose.
        if (completed > 0)
            ADD_FAILURE() << where << ": the file does not open: " << e.get_msg();
        return;
    }
    EXPECT_GE(found.size(), completed) << where;
    ASSERT_LE(found.size(), reference.size()) << where;
    for (size_t i = 0; i < found.size(); ++i)
        EXPECT_TRUE(holds(found[i], reference[i], i < completed)) << where << ": stack " << i;
}

// The limit stays for the rest of the run, or goes with the first refusal.
bool lift_limit_on_refusal = false;

void on_file_too_large(int)
{
    if (lift_limit_on_refusal) {
        const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
}

class InterruptedWriting : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (std::system("strace -f --seccomp-bpf -e trace=write -o /dev/null true >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "strace cannot run here (not installed, or tracing is not allowed)";
    }
    TempDir dir;
};

TEST_P(InterruptedWriting, EveryStackCompletedBeforeTheInterruptionReadsBack)
{
    const std::string mode = GetParam();
    const std::string path = dir.file("target.zbf");
    Bytes start;
    size_t before = 0;
    if (mode == "append") {
        {
            ZBFFile base(dir.wide("target.zbf"), ZFile::write_mode);
            for (unsigned k = 0; k < 7; ++k)
                base->write_stack(sample_stack(ZARN_DT_INT16, {9, 2 + k}, k).get(), 0);
        }
        start = read_whole_file(path);
        before = 7;
    }
    const auto restore = [&] {
        if (mode == "append")
            write_whole_file(path, start);
        else
            ::unlink(path.c_str());
    };

    // The writer's record, and what it wrote.
    restore();
    const std::string record = dir.file("record.txt");
    const WriterRun recorded = finish_child(
        start_traced({"-o", record, "-xx", "-s", "1048576", "-e", "trace=openat,lseek,write,writev"}, mode, path));
    ASSERT_TRUE(recorded.clean());
    ASSERT_EQ(recorded.reports, "SSSC");
    const std::vector<Held> reference = contents(path);
    ASSERT_EQ(reference.size(), before + 3);
    const std::vector<Write> writes = read_record(record, path);
    ASSERT_GT(writes.size(), 15u);

    // A kill at every write call.
    Bytes file = start;
    for (size_t n = 0; n <= writes.size(); ++n) {
        write_whole_file(path, file);
        const size_t completed = before + (n < writes.size() ? writes[n].reports_before : 3);
        check_file(path, completed, reference, mode + ", killed at write " + std::to_string(n + 1));
        if (n < writes.size()) {
            const Write& w = writes[n];
            if (file.size() < w.offset + w.bytes.size())
                file.resize(w.offset + w.bytes.size());
            std::copy(w.bytes.begin(), w.bytes.end(), file.begin() + long(w.offset));
        }
    }

    // Writers that react to a refusal, a few at a time, each on a file of
    // its own: a file-size limit for every write that grows the file, at
    // its start and kept (a full disk), and in its middle and lifted after
    // the first refusal (space freed again); strace refusing once each write
    // that lands inside the file.
    struct Refusal {
        std::string what;
        std::function<Child(const std::string& path)> start;
    };
    std::vector<Refusal> refusals;
    size_t patches = 0;
    uint64_t size = start.size();
    for (size_t n = 0; n < writes.size(); ++n) {
        const uint64_t end = writes[n].offset + writes[n].bytes.size();
        if (end <= size) {
            ++patches;
            refusals.push_back({"refused write " + std::to_string(n + 1), [&mode, n](const std::string& target) {
                                    return start_traced({"-o", "/dev/null", "-P", target, "-e", "trace=write", "-e",
                                                         "inject=write:error=ENOSPC:when=" + std::to_string(n + 1)},
                                                        mode, target);
                                }});
            continue;
        }
        for (const bool lift : {false, true}) {
            const uint64_t limit = lift ? size + (end - size) / 2 : size;
            refusals.push_back({(lift ? "one write refused at " : "writes refused from ") + std::to_string(limit),
                                [&mode, limit, lift](const std::string& target) {
                                    return start_child([&](int report_fd) {
                                        lift_limit_on_refusal = lift;
                                        std::signal(SIGXFSZ, on_file_too_large);
                                        const rlimit bound{limit, RLIM_INFINITY};
                                        ::setrlimit(RLIMIT_FSIZE, &bound);
                                        ::_exit(write_three_stacks(mode, target, report_fd));
                                    });
                                }});
        }
        size = end;
    }
    ASSERT_GE(patches, 6u);
    constexpr size_t in_flight = 4;
    for (size_t first = 0; first < refusals.size(); first += in_flight) {
        std::vector<std::pair<size_t, Child>> running;
        for (size_t k = first; k < std::min(refusals.size(), first + in_flight); ++k) {
            const std::string target = dir.file("run" + std::to_string(k) + ".zbf");
            if (mode == "append")
                write_whole_file(target, start);
            running.push_back({k, refusals[k].start(target)});
        }
        for (const auto& [k, child] : running) {
            const WriterRun run = finish_child(child);
            const std::string where = mode + ", " + refusals[k].what;
            ASSERT_TRUE(WIFEXITED(run.status)) << where;
            const size_t completed = before + size_t(std::count(run.reports.begin(), run.reports.end(), 'S'));
            check_file(dir.file("run" + std::to_string(k) + ".zbf"), completed, reference, where);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, InterruptedWriting, ::testing::Values("new", "append"));

}  // namespace
