// A ZBF file belongs to the process that opened it. A forked child that
// calls on it, or on its stacks, is refused at once; one that lets go of it
// (as a child does that returns from main) writes nothing, leaves the shared
// file offset where the parent had it and the lock with the parent. The
// parent then goes on and its file reads back with every stack, whether it
// was writing (stored or compressed, between stacks or with a stack half
// written, compressed blocks still with the workers) or reading (a ZBF or a
// ".dbl" file).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QUuid>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/ZarnDbl.h"
#include "ZarnIo/ZarnError.h"
#include "tests/support/temp_dir.h"
#include "tests/zbf/support/zbf_support.h"

namespace {

const std::string not_ours = "The file belongs to the process that opened it!";

// Runs body in a forked child and returns what it reports (empty: all went
// as expected), with a note when the child died or had not ended within a
// minute (it is killed then, so a hang fails instead of stalling the run).
std::string in_child(const std::function<std::string()>& body)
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool ended = false;
    for (;;) {
        using std::chrono::milliseconds;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, int(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[256];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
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
    if (ended && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        report += "[child died]";
    return report;
}

// What a parent holds at the fork: the file, a copy of its first stack, and
// perhaps a stack half written.
struct Parent {
    ZBFFile file;
    boost::shared_ptr<ZBFStackInterface> copy;
    boost::shared_ptr<ZBFStackInterface> open;

    ZBFFileImp& imp() { return dynamic_cast<ZBFFileImp&>(*file.shared()); }
};

using Call = std::function<void(Parent&)>;

// Every operation of the file and of its stacks, as a child would try it.
std::vector<std::pair<const char*, Call>> calls(const TempDir& dir, const ZStackInterface& stack,
                                                bool half_written)
{
    const ZPropstring other = dir.wide("other.zbf");
    const ZStackInterface* const given = &stack;
    std::vector<std::pair<const char*, Call>> table = {
        {"number_of_stacks", [](Parent& p) { p.file->number_of_stacks(); }},
        {"stack", [](Parent& p) { p.file->stack(0); }},
        {"read_stack", [](Parent& p) { p.file->read_stack(0, 0); }},
        {"write_stack", [given](Parent& p) { p.file->write_stack(given, 0); }},
        {"new_stack", [](Parent& p) { p.file->new_stack(false); }},
        {"flush", [](Parent& p) { p.file->flush(); }},
        {"close", [](Parent& p) { p.file->close(); }},
        {"detach", [](Parent& p) { p.file->detach(); }},
        {"open", [other](Parent& p) { p.file->open(other, ZFile::write_mode); }},
        {"attach", [](Parent& p) { p.file->attach(0, ZFile::read_mode); }},
        {"seek_stack_end", [](Parent& p) { p.file->seek_stack_end(0); }},
        {"set_description", [](Parent& p) { p.file->set_description("child"); }},
        {"description", [](Parent& p) {
             std::string out;
             p.file->description(out);
         }},
        {"set_creator", [](Parent& p) { p.file->set_creator("child"); }},
        {"set_uuid", [](Parent& p) { p.file->set_uuid(QUuid::createUuid()); }},
        {"set_chunk_size", [](Parent& p) { p.file->set_chunk_size(4096); }},
        {"set_compression", [](Parent& p) { p.file->set_compression(0, 1); }},
        {"set_progress_callback", [](Parent& p) { p.file->set_progress_callback(nullptr, nullptr); }},
        {"is_open", [](Parent& p) { p.file->is_open(); }},
        {"is_attached", [](Parent& p) { p.file->is_attached(); }},
        {"get_mode", [](Parent& p) { p.file->get_mode(); }},
        {"meta_data", [](Parent& p) { p.file->meta_data(); }},
        {"copy read_all", [](Parent& p) {
             std::vector<unsigned char> out(p.copy->get_size(0));
             p.copy->read_all(p.copy->get_dt(), out.data(), nullptr);
         }},
    };
    if (half_written) {
        table.emplace_back("open stack write", [given](Parent& p) {
            p.open->write(given->get_dt(), given->get_data_ptr(), nullptr, 1);
        });
        table.emplace_back("open stack commit", [](Parent& p) { p.open->commit(0); });
    }
    return table;
}

// Runs each call in the child; returns the ones that did not fail with the
// ownership error.
std::string refused_calls(Parent& parent, const std::vector<std::pair<const char*, Call>>& table)
{
    std::string report;
    for (const auto& [name, call] : table) {
        try {
            call(parent);
            report += std::string(name) + ": no error; ";
        } catch (const ZarnError& error) {
            if (error.get_msg() != not_ours || error.get_id() != -1)
                report += std::string(name) + ": " + error.get_msg() + "; ";
        }
    }
    return report;
}

uint64_t size_of(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

enum class ChildDoes { lets_go, calls };

struct Case {
    const char* name;
    int mode;           // of the parent's file
    int compression;    // writing parents
    bool half_written;  // writing parents: the fork comes inside a stack
    bool dbl;           // reading parents: a ".dbl" file
};

class ForkedFiles : public ::testing::TestWithParam<Case> {
protected:
    // Stacks a writing parent writes: a whole one, one half at the fork, a
    // last one after it. The middle one is large enough, in flush blocks of
    // 512 KiB at level 9, to leave blocks with the workers at the fork.
    const boost::shared_ptr<ZStackImp> first = sample_stack(ZARN_DT_UINT16, {64, 48, 3}, 1);
    const boost::shared_ptr<ZStackImp> middle = sample_stack(ZARN_DT_UINT16, {512, 512, 16}, 2);
    const boost::shared_ptr<ZStackImp> last = sample_stack(ZARN_DT_SINGLE, {32, 16}, 3);
    TempDir dir;

    std::string path() const { return dir.file(GetParam().dbl ? "stacks.dbl" : "stacks.zbf"); }

    // The stacks the parent's file holds when all is done.
    std::vector<boost::shared_ptr<ZStackImp>> expected() const
    {
        if (GetParam().mode != ZFile::read_mode)
            return {first, middle, last};
        if (GetParam().dbl)
            return {dbl_stack};
        return {first, middle};
    }

    std::unique_ptr<Parent> open_parent()
    {
        const Case& c = GetParam();
        if (c.mode == ZFile::read_mode)
            make_read_file();
        auto parent = std::make_unique<Parent>();
        parent->file = ZBFFile(ZPropstring(path(), ZPropstring::utf8), ZFile::mode(c.mode));
        if (c.mode == ZFile::read_mode) {
            // Reading leaves the offset somewhere inside the file.
            parent->file->read_stack(0, 0);
        } else {
            parent->file->set_compression(c.compression, 9);
            parent->file->write_stack(first.get(), 0);
            if (c.half_written) {
                parent->open = parent->file->new_stack(false);
                parent->open->create(middle.get(), 0);
                parent->open->set_flush_block_size(512 * 1024);
                parent->open->write(ZARN_DT_UINT16, middle->get_data_ptr(), nullptr, half());
            }
        }
        parent->copy = parent->file->stack(0);
        return parent;
    }

    // The parent goes on after the child: it completes its stacks and
    // closes the file.
    void finish(Parent& parent)
    {
        if (parent.open)
            parent.open->write(ZARN_DT_UINT16, middle->get_data_ptr() + 2 * half(), nullptr,
                               middle->get_number_of_elements() - half());
        else if (GetParam().mode != ZFile::read_mode)
            parent.file->write_stack(middle.get(), 0);
        if (GetParam().mode != ZFile::read_mode)
            parent.file->write_stack(last.get(), 0);
        parent.file->close();
    }

    void expect_whole_file()
    {
        ZBFFile file(ZPropstring(path(), ZPropstring::utf8), ZFile::read_mode);
        const auto stacks = expected();
        ASSERT_EQ(file->number_of_stacks(), stacks.size());
        for (unsigned i = 0; i < stacks.size(); ++i)
            EXPECT_EQ(samples_of(*file->read_stack(i, 0)), samples_of(*stacks[i])) << "stack " << i;
    }

    void run(ChildDoes does)
    {
        std::unique_ptr<Parent> parent = open_parent();
        const auto table = calls(dir, *first, GetParam().half_written);
        const uint64_t offset = parent->imp().tell();
        const uint64_t size = size_of(path());

        const std::string report = in_child([&] {
            std::string refused;
            if (does == ChildDoes::calls)
                refused = refused_calls(*parent, table);
            // Every reference goes, as when the child returns from main.
            parent.reset();
            return refused;
        });
        EXPECT_EQ(report, "");

        // The child moved nothing and wrote nothing, and the lock is still
        // the parent's.
        EXPECT_EQ(parent->imp().tell(), offset);
        EXPECT_EQ(size_of(path()), size);
        EXPECT_THROW({ ZBFFile second(ZPropstring(path(), ZPropstring::utf8), ZFile::read_mode); }, ZarnError);
        finish(*parent);
        parent.reset();
        expect_whole_file();
    }

private:
    boost::shared_ptr<ZStackImp> dbl_stack;

    unsigned half() const { return middle->get_number_of_elements() / 2; }

    void make_read_file()
    {
        if (GetParam().dbl) {
            dbl_stack = sample_stack(ZARN_DT_DOUBLE, {6, 5, 4}, 4);
            const int extents[4] = {6, 5, 4, 1};
            const float lengths[4] = {1, 1, 1, 1};
            ASSERT_EQ(zarn_dbl_write(path().c_str(), extents, lengths, dbl_stack->get_data_ptr(), 0), 1);
            return;
        }
        ZBFFile file(ZPropstring(path(), ZPropstring::utf8), ZFile::write_mode);
        file->set_compression(1, 6);
        file->write_stack(first.get(), 0);
        file->set_compression(0, 1);
        file->write_stack(middle.get(), 0);
    }
};

TEST_P(ForkedFiles, AChildThatLetsGoWritesAndMovesNothing)
{
    run(ChildDoes::lets_go);
}

TEST_P(ForkedFiles, EveryCallOfAChildIsRefused)
{
    run(ChildDoes::calls);
}

INSTANTIATE_TEST_SUITE_P(Parents, ForkedFiles,
                         ::testing::Values(Case{"writing_stored", ZFile::write_mode, 0, false, false},
                                           Case{"writing_compressed", ZFile::write_mode, 1, false, false},
                                           Case{"inside_a_stored_stack", ZFile::write_mode, 0, true, false},
                                           Case{"inside_a_compressed_stack", ZFile::write_mode, 1, true, false},
                                           Case{"reading", ZFile::read_mode, 0, false, false},
                                           Case{"reading_dbl", ZFile::read_mode, 0, false, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
