// A forked child holds none of its parent's files. Its copy of a file
// object that held a file (a ZFile in each mode, a ZBF file writing or
// reading, a ".dbl" file) holds none, and no descriptor of the file is left
// in the child: a file the parent closes opens again at once, in the parent
// and then in the child, while the child still runs. A descriptor the
// parent attached stays open in the child, to its owner, but the child's
// copy of the object lets go of it. Threads that write files and read them
// back while another thread forks children without pause never find one
// locked.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZFile.h"
#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/ZarnDbl.h"
#include "ZarnIo/ZarnError.h"
#include "tests/support/temp_dir.h"
#include "tests/zbf/support/zbf_support.h"

namespace {

ZPropstring wide(const std::string& path)
{
    return ZPropstring(path, ZPropstring::utf8);
}

// The descriptors of the calling process that name path.
int descriptors_of(const std::string& path)
{
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) == nullptr)
        return -1;
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        char link[PATH_MAX];
        const std::string entry = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(entry.c_str(), link, sizeof link);
        if (n > 0 && std::string(link, size_t(n)) == real)
            ++count;
    }
    return count;
}

// "" when the file opens (and closes again), else why not.
std::string opens(const std::string& path, ZFile::mode mode)
{
    try {
        ZFile file(wide(path), mode);
        return "";
    } catch (const ZarnError& error) {
        return error.what();
    }
}

// What the child finds of a file object its parent held at the fork: ""
// when it holds no file and no descriptor of path is left.
std::string left_in_child(ZFile& file, const std::string& path)
{
    std::string report;
    if (file.is_open())
        report += "is_open; ";
    if (file.get_mode() != -1)
        report += "get_mode " + std::to_string(file.get_mode()) + "; ";
    if (const int fd = file.detach(); fd != -1)
        report += "detach " + std::to_string(fd) + "; ";
    if (const int n = descriptors_of(path); n != 0)
        report += std::to_string(n) + " descriptors of the file; ";
    return report;
}

// A child forked now that reports what first gives, then waits for the
// parent's word and reports what second gives, then ends. Reports are
// lines through a pipe.
class LiveChild {
public:
    LiveChild(const std::function<std::string()>& first, const std::function<std::string()>& second)
    {
        int reports[2], word[2];
        if (::pipe2(reports, O_CLOEXEC) != 0 || ::pipe2(word, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            report(reports[1], first());
            char c;
            if (::read(word[0], &c, 1) == 1)
                report(reports[1], second());
            ::_exit(0);
        }
        ::close(reports[1]);
        ::close(word[0]);
        reports_ = reports[0];
        word_ = word[1];
    }

    ~LiveChild()
    {
        if (word_ != -1)
            ::close(word_);
        if (reports_ != -1)
            ::close(reports_);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }

    std::string first_report() { return line(); }

    std::string go_on()
    {
        if (::write(word_, "g", 1) != 1)
            return "no word to the child";
        return line();
    }

private:
    static void report(int fd, std::string text)
    {
        text += '\n';
        if (::write(fd, text.data(), text.size()) != ssize_t(text.size()))
            ::_exit(1);
    }

    std::string line()
    {
        if (pid_ <= 0)
            return "no child";
        std::string text;
        char c;
        for (ssize_t n; (n = ::read(reports_, &c, 1)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || c == '\n')
                return text;
            text += c;
        }
        return text + "[child ended]";
    }

    pid_t pid_ = -1;
    int reports_ = -1;
    int word_ = -1;
};

// How the parent holds a file at the fork.
struct Holding {
    const char* name;
    const char* file;
    // Opens the file in the parent; the object as the ZFile it is.
    std::shared_ptr<ZFile> (*open)(const std::string& path);
};

std::shared_ptr<ZFile> zbf_file(const std::string& path, ZFile::mode mode)
{
    auto file = std::make_shared<ZBFFileImp>();
    file->open(wide(path), mode);
    if (mode == ZFile::write_mode)
        file->write_stack(sample_stack(ZARN_DT_UINT16, {16, 8}, 1).get(), 0);
    return file;
}

const Holding holdings[] = {
    {"ZFile_read", "file.bin", [](const std::string& p) { return std::make_shared<ZFile>(wide(p), ZFile::read_mode); }},
    {"ZFile_write", "file.bin",
     [](const std::string& p) { return std::make_shared<ZFile>(wide(p), ZFile::write_mode); }},
    {"ZFile_append", "file.bin",
     [](const std::string& p) { return std::make_shared<ZFile>(wide(p), ZFile::append_mode); }},
    {"ZBF_writing", "stacks.zbf", [](const std::string& p) { return zbf_file(p, ZFile::write_mode); }},
    {"ZBF_reading", "stacks.zbf", [](const std::string& p) { return zbf_file(p, ZFile::read_mode); }},
    {"dbl_reading", "stack.dbl", [](const std::string& p) { return zbf_file(p, ZFile::read_mode); }},
};

class ForkedDescriptors : public ::testing::TestWithParam<Holding> {
protected:
    TempDir dir;

    // A file of the kind the case opens.
    std::string made_file()
    {
        const std::string path = dir.file(GetParam().file);
        const std::string name = GetParam().file;
        if (name == "stacks.zbf") {
            ZBFFile file(wide(path), ZFile::write_mode);
            file->write_stack(sample_stack(ZARN_DT_UINT16, {16, 8}, 2).get(), 0);
        } else if (name == "stack.dbl") {
            const auto stack = sample_stack(ZARN_DT_DOUBLE, {6, 5}, 3);
            const int extents[4] = {6, 5, 1, 1};
            const float lengths[4] = {1, 1, 1, 1};
            EXPECT_EQ(zarn_dbl_write(path.c_str(), extents, lengths, stack->get_data_ptr(), 0), 1);
        } else {
            write_whole_file(path, sample_bytes(100, 4));
        }
        return path;
    }
};

TEST_P(ForkedDescriptors, AFileTheParentClosesOpensAgainAtOnce)
{
    const std::string path = made_file();
    std::shared_ptr<ZFile> file = GetParam().open(path);
    LiveChild child([&] { return left_in_child(*file, path); }, [&] { return opens(path, ZFile::read_mode); });
    EXPECT_EQ(child.first_report(), "");

    // While the child runs: the parent's file is still its own and locked,
    // and once closed opens again here, then in the child.
    EXPECT_TRUE(file->is_open());
    EXPECT_NE(opens(path, ZFile::read_mode), "");
    file.reset();
    EXPECT_EQ(opens(path, ZFile::append_mode), "");
    EXPECT_EQ(child.go_on(), "");
}

INSTANTIATE_TEST_SUITE_P(Parents, ForkedDescriptors, ::testing::ValuesIn(holdings),
                         [](const ::testing::TestParamInfo<Holding>& info) { return std::string(info.param.name); });

// An attached descriptor is its owner's in the child too: it stays open
// there, but the child's copy of the file object no longer holds it.
TEST(ForkedAttachedDescriptors, TheChildsObjectLetsGoOfTheOwnersDescriptor)
{
    TempDir dir;
    const std::string path = dir.file("attached.bin");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ZFile file;
    file.attach(fd, ZFile::write_mode);
    LiveChild child(
        [&] {
            std::string report;
            if (file.is_open() || file.get_mode() != -1 || file.detach() != -1)
                report += "the object still holds the descriptor; ";
            if (::fcntl(fd, F_GETFD) == -1)
                report += "the owner's descriptor was closed; ";
            return report;
        },
        [] { return std::string(); });
    EXPECT_EQ(child.first_report(), "");
    EXPECT_EQ(child.go_on(), "");
    EXPECT_TRUE(file.is_open());
    EXPECT_EQ(file.detach(), fd);
    ::close(fd);
}

// Three threads each write a file and read it back, round after round,
// while another thread forks children, one whenever a thread has closed a
// file, each living until the next is forked. No open finds its file still
// locked by a child. (Stored stacks: the children of a process with
// compression workers allocate at the fork, which the sanitizers' allocator
// does not survive beside busy threads.)
TEST(ForkingThreads, FilesWrittenAndReadBackNeverFindThemselvesLocked)
{
    constexpr int writers = 3;
    constexpr int rounds = 40;
    TempDir dir;
    const boost::shared_ptr<ZStackImp> stack = sample_stack(ZARN_DT_UINT16, {64, 48, 3}, 1);
    const Bytes expected = samples_of(*stack);

    std::mutex mutex;
    std::condition_variable advanced;
    int closes = 0;
    int writing = writers;
    const auto step = [&](int left) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++closes;
            writing -= left;
        }
        advanced.notify_all();
    };

    std::vector<std::string> failures(writers);
    std::vector<std::thread> threads;
    for (int k = 0; k < writers; ++k)
        threads.emplace_back([&, k] {
            const ZPropstring path = dir.wide("stacks" + std::to_string(k) + ".zbf");
            for (int round = 0; round < rounds; ++round) {
                try {
                    {
                        ZBFFile file(path, ZFile::write_mode);
                        file->write_stack(stack.get(), 0);
                    }
                    step(0);
                    ZBFFile file(path, ZFile::read_mode);
                    if (samples_of(*file->read_stack(0, 0)) != expected)
                        failures[k] += "other samples read back; ";
                } catch (const ZarnError& error) {
                    failures[k] += error.get_msg() + "; ";
                }
                step(0);
            }
            step(1);
        });

    int forks = 0;
    int previous = -1;
    pid_t previous_child = -1;
    const auto release = [&] {
        if (previous == -1)
            return;
        if (::write(previous, "g", 1) != 1)
            ADD_FAILURE() << "no word to a child";
        ::close(previous);
        ::waitpid(previous_child, nullptr, 0);
    };
    for (;;) {
        int seen;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (writing == 0)
                break;
            seen = closes;
        }
        int word[2];
        ASSERT_EQ(::pipe2(word, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char c;
            ::_exit(::read(word[0], &c, 1) == 1 ? 0 : 1);
        }
        ::close(word[0]);
        release();
        previous = word[1];
        previous_child = child;
        ++forks;
        std::unique_lock<std::mutex> lock(mutex);
        advanced.wait(lock, [&] { return closes != seen || writing == 0; });
    }
    release();
    for (auto& thread : threads)
        thread.join();

    EXPECT_GT(forks, 0);
    for (int k = 0; k < writers; ++k)
        EXPECT_EQ(failures[k], "") << "writer " << k;
}

}  // namespace
