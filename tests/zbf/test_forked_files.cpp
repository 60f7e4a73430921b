// A ZBF file belongs to the process that opened it. A forked child that
// calls on it (the members it has from ZFile included), or on its stacks
// (every setter of a stack it handed out included), is refused at once; one
// that lets go of it (as a child does that returns from main) writes
// nothing, leaves the shared file offset where the parent had it and the
// lock with the parent. The parent then goes on and its file reads back with
// every stack, whether it was writing (stored or compressed, between stacks
// or in a stack laid out or half written, compressed blocks still with the
// workers) or reading (a ZBF or a ".dbl" file). A file object left with no
// file open (closed, detached, never or not successfully opened) belongs to
// no process: a child opens a new file with it. A descendant that the
// system gives the opener's process id is not the opener either.
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QUuid>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/ZarnDbl.h"
#include "ZarnIo/ZarnError.h"
#include "ZarnIo/ZarnSharedMemory.h"
#include "tests/support/forked_child.h"
#include "tests/support/temp_dir.h"
#include "tests/zbf/support/zbf_support.h"

namespace {

const std::string not_ours = "The file belongs to the process that opened it!";

// What a parent holds at the fork: the file, a copy of its first stack, and
// perhaps a stack half written.
struct Parent {
    ZBFFile file;
    boost::shared_ptr<ZBFStackInterface> copy;
    boost::shared_ptr<ZBFStackInterface> open;

    ZBFFileImp& imp() { return dynamic_cast<ZBFFileImp&>(*file.shared()); }
};

using Call = std::function<void(Parent&)>;
using Calls = std::vector<std::pair<std::string, Call>>;
using HeldStack = boost::shared_ptr<ZBFStackInterface> Parent::*;

// Every call that changes a stack the parent handed out, on that stack
// (named which), as a child would try it.
void add_stack_setters(Calls& table, const std::string& which, HeldStack held, const ZStackInterface* given)
{
    const Calls setters = {
        {"set_tag", [held](Parent& p) {
             const int value = 7;
             (p.*held)->set_tag("child", ZARN_DT_INT32, &value);
         }},
        {"set_tag_string", [held](Parent& p) { (p.*held)->set_tag_string("child", "child"); }},
        {"create sizes", [held](Parent& p) { (p.*held)->create({4, 4}, ZARN_DT_UINT8); }},
        {"create like", [held, given](Parent& p) { (p.*held)->create(given, 0); }},
        {"create region", [held, given](Parent& p) {
             ZStackRegion region;
             region.create(given, 0);
             (p.*held)->create(given, region);
         }},
        {"set_info", [held, given](Parent& p) { (p.*held)->set_info(given); }},
        {"set_name", [held](Parent& p) { (p.*held)->set_name("child"); }},
        {"set_acquisition_date", [held](Parent& p) { (p.*held)->set_acquisition_date(); }},
        {"set_description", [held](Parent& p) { (p.*held)->set_description("child"); }},
        {"set_len axis", [held](Parent& p) { (p.*held)->set_len(0, 2.0); }},
        {"set_len", [held](Parent& p) { (p.*held)->set_len({2.0, 2.0, 2.0}); }},
        {"set_off axis", [held](Parent& p) { (p.*held)->set_off(0, 2.0); }},
        {"set_off", [held](Parent& p) { (p.*held)->set_off({2.0, 2.0, 2.0}); }},
        {"set_labels", [held](Parent& p) { (p.*held)->set_labels({"X", "Y", "Z"}); }},
        {"set_label", [held](Parent& p) { (p.*held)->set_label(0, "X"); }},
        {"set_stack_position", [held](Parent& p) {
             ZStackPosition position;
             position.create((p.*held).get(), 0);
             (p.*held)->set_stack_position(position);
         }},
        {"set_col_labels", [held](Parent& p) { (p.*held)->set_col_labels(0, {}); }},
        {"set_col_positions", [held](Parent& p) { (p.*held)->set_col_positions(0, {}); }},
        {"set_units", [held](Parent& p) { (p.*held)->set_units(0, si::value()); }},
        {"set_data_units", [held](Parent& p) { (p.*held)->set_data_units(si::value()); }},
        {"set_compression", [held](Parent& p) { (p.*held)->set_compression(0, 1); }},
        {"set_flush_block_size", [held](Parent& p) { (p.*held)->set_flush_block_size(65536); }},
    };
    for (const auto& [name, call] : setters)
        table.emplace_back(which + " " + name, call);
}

// Every operation of the file and of its stacks, as a child would try it.
Calls calls(const TempDir& dir, const ZStackInterface& stack, bool open_stack)
{
    const ZPropstring other = dir.wide("other.zbf");
    const ZStackInterface* const given = &stack;
    Calls table = {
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
        {"string_map", [](Parent& p) { p.imp().string_map(); }},
        {"format_version", [](Parent& p) { p.imp().format_version(); }},
        // What the file has from ZFile. seek(0) comes first: a write that
        // got through after it would overwrite the parent's header.
        {"ZFile seek", [](Parent& p) { p.imp().seek(0); }},
        {"ZFile write", [](Parent& p) {
             const unsigned char zeros[16] = {};
             p.imp().write(zeros, sizeof zeros);
         }},
        {"ZFile write_str", [](Parent& p) { p.imp().write_str("child", true); }},
        {"ZFile write_str of nothing", [](Parent& p) { p.imp().write_str("", false); }},
        {"ZFile tell", [](Parent& p) { p.imp().tell(); }},
        {"ZFile read", [](Parent& p) {
             unsigned char bytes[16];
             p.imp().read(bytes, sizeof bytes);
         }},
        {"ZFile read_str", [](Parent& p) {
             std::string text;
             p.imp().read_str(text, 0xFFFFFFFFu);
         }},
        {"ZFile read_str of a length", [](Parent& p) {
             std::string text;
             p.imp().read_str(text, 4);
         }},
        {"ZFile get_chunk_size", [](Parent& p) { p.imp().get_chunk_size(); }},
        {"copy read_all", [](Parent& p) {
             std::vector<unsigned char> out(p.copy->get_size(0));
             p.copy->read_all(p.copy->get_dt(), out.data(), nullptr);
         }},
    };
    add_stack_setters(table, "copy", &Parent::copy, given);
    if (open_stack) {
        table.emplace_back("open stack write", [given](Parent& p) {
            p.open->write(given->get_dt(), given->get_data_ptr(), nullptr, 1);
        });
        table.emplace_back("open stack commit", [](Parent& p) { p.open->commit(0); });
        add_stack_setters(table, "open stack", &Parent::open, given);
    }
    return table;
}

// Runs each call in the child; returns the ones that did not fail with the
// ownership error.
std::string refused_calls(Parent& parent, const Calls& table)
{
    std::string report;
    for (const auto& [name, call] : table) {
        try {
            call(parent);
            report += name + ": no error; ";
        } catch (const ZarnError& error) {
            if (error.get_msg() != not_ours || error.get_id() != -1)
                report += name + ": " + error.get_msg() + "; ";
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

// Where a writing parent is at the fork: between stacks, or in a stack laid
// out (its description still unlocked) or half written.
enum class Open { none, laid_out, half_written };

struct Case {
    const char* name;
    int mode;           // of the parent's file
    int compression;    // writing parents
    Open open;          // writing parents: the stack open at the fork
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
            if (c.open != Open::none) {
                parent->open = parent->file->new_stack(false);
                parent->open->create(middle.get(), 0);
                parent->open->set_flush_block_size(512 * 1024);
                if (c.open == Open::half_written)
                    parent->open->write(ZARN_DT_UINT16, middle->get_data_ptr(), nullptr, written());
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
            parent.open->write(ZARN_DT_UINT16, middle->get_data_ptr() + 2 * written(), nullptr,
                               middle->get_number_of_elements() - written());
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
        const auto table = calls(dir, *first, GetParam().open != Open::none);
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

        // The child moved nothing and wrote nothing (its seek(0) and write
        // did not reach the header, or the file would not open below), and
        // the lock is still the parent's.
        EXPECT_EQ(parent->imp().tell(), offset);
        EXPECT_EQ(size_of(path()), size);
        EXPECT_THROW({ ZBFFile second(ZPropstring(path(), ZPropstring::utf8), ZFile::read_mode); }, ZarnError);
        finish(*parent);
        parent.reset();
        expect_whole_file();
    }

private:
    boost::shared_ptr<ZStackImp> dbl_stack;

    // The samples of the middle stack written at the fork.
    unsigned written() const
    {
        return GetParam().open == Open::half_written ? middle->get_number_of_elements() / 2 : 0;
    }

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
                         ::testing::Values(
                             Case{"writing_stored", ZFile::write_mode, 0, Open::none, false},
                             Case{"writing_compressed", ZFile::write_mode, 1, Open::none, false},
                             Case{"in_a_stack_laid_out", ZFile::write_mode, 1, Open::laid_out, false},
                             Case{"inside_a_stored_stack", ZFile::write_mode, 0, Open::half_written, false},
                             Case{"inside_a_compressed_stack", ZFile::write_mode, 1, Open::half_written, false},
                             Case{"reading", ZFile::read_mode, 0, Open::none, false},
                             Case{"reading_dbl", ZFile::read_mode, 0, Open::none, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// How a parent leaves a file object before the fork: with no file open,
// and no tie to the parent left.
struct Left {
    const char* name;
    void (*leave)(ZBFFileImp& file, const TempDir& dir, const ZStackInterface& stack);
};

const Left left_objects[] = {
    {"never opened", [](ZBFFileImp&, const TempDir&, const ZStackInterface&) {}},
    {"closed after writing",
     [](ZBFFileImp& file, const TempDir& dir, const ZStackInterface& stack) {
         file.open(dir.wide("parent.zbf"), ZFile::write_mode);
         file.write_stack(&stack, 0);
         file.close();
     }},
    {"closed after reading",
     [](ZBFFileImp& file, const TempDir& dir, const ZStackInterface& stack) {
         {
             ZBFFile written(dir.wide("parent.zbf"), ZFile::write_mode);
             written->write_stack(&stack, 0);
         }
         file.open(dir.wide("parent.zbf"), ZFile::read_mode);
         file.read_stack(0, 0);
         file.close();
     }},
    {"detached",
     [](ZBFFileImp& file, const TempDir& dir, const ZStackInterface& stack) {
         const int fd = ::open(dir.file("parent.zbf").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
         ASSERT_GE(fd, 0);
         file.attach(fd, ZFile::write_mode);
         file.write_stack(&stack, 0);
         EXPECT_EQ(file.detach(), fd);
         ::close(fd);
     }},
    {"failed to open",
     [](ZBFFileImp& file, const TempDir& dir, const ZStackInterface&) {
         EXPECT_THROW(file.open(dir.wide("missing.zbf"), ZFile::read_mode), ZarnError);
     }},
};

// A file object that the parent left with no file open belongs to no
// process: a forked child opens a new file with it, writes and reads a stack
// there, and the parent afterwards does the same.
TEST(ForkedFileObjects, AnObjectLeftWithoutAFileOpensInAChild)
{
    const boost::shared_ptr<ZStackImp> stack = sample_stack(ZARN_DT_UINT16, {64, 48, 3}, 1);
    for (const Left& left : left_objects) {
        SCOPED_TRACE(left.name);
        TempDir dir;
        ZBFFile file;
        ZBFFileImp& imp = dynamic_cast<ZBFFileImp&>(*file.shared());
        left.leave(imp, dir, *stack);

        // Writes a stack to a new file with the object and reads it back.
        const auto round_trip = [&](const std::string& name) -> std::string {
            try {
                imp.open(dir.wide(name), ZFile::write_mode);
                imp.write_stack(stack.get(), 0);
                imp.close();
                imp.open(dir.wide(name), ZFile::read_mode);
                const bool same = samples_of(*imp.read_stack(0, 0)) == samples_of(*stack);
                imp.close();
                return same ? "" : "other samples read back";
            } catch (const ZarnError& error) {
                return error.get_msg();
            }
        };
        const std::string child = in_child([&] { return round_trip("child.zbf"); });
        EXPECT_EQ(child, "");
        EXPECT_EQ(round_trip("parent again.zbf"), "");
        if (!child.empty())
            continue;
        ZBFFile child_file(dir.wide("child.zbf"), ZFile::read_mode);
        ASSERT_EQ(child_file->number_of_stacks(), 1u);
        EXPECT_EQ(samples_of(*child_file->read_stack(0, 0)), samples_of(*stack));
    }
}

// Writes text to fd, a pipe that several processes share: a short text
// arrives whole.
void tell(int fd, const std::string& text)
{
    if (::write(fd, text.data(), text.size()) != ssize_t(text.size()))
        ::_exit(1);
}

bool write_text(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return done;
}

// Puts the calling process into a new pid namespace, whose first child is
// its process 1 and where process ids can be chosen: as root, or as
// anybody where user namespaces are allowed. "" when done, else why not.
std::string enter_pid_namespace()
{
    if (::unshare(CLONE_NEWPID) == 0)
        return "";
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0)
        return std::string("no pid namespace here: ") + std::strerror(errno);
    // Root inside, the caller outside, so that files can still be made.
    if (!write_text("/proc/self/setgroups", "deny") ||
        !write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return std::string("no id map in the user namespace: ") + std::strerror(errno);
    return "";
}

// Process 1 of the namespace. The opener writes a stack, makes a
// shared-memory block and forks a child that holds the open file object and
// the block; the opener closes its file and ends; once the opener's id is
// free again, the child has its next child made with that id, and that
// grandchild writes a stack through the inherited object and lets go of
// the block. Each reports through the pipe report: "" when the grandchild
// was refused with the ownership error and the block's name stayed.
void opener_and_descendant(int report, const std::string& path, const ZStackInterface& stack)
{
    int reaped[2];
    if (::pipe2(reaped, O_CLOEXEC) != 0)
        return tell(report, "no pipe");
    const pid_t opener = ::fork();
    if (opener == 0) {
        ::close(reaped[1]);
        ZBFFile file;
        try {
            file.open(ZPropstring(path, ZPropstring::utf8), ZFile::write_mode);
            file->write_stack(&stack, 0);
        } catch (const ZarnError& error) {
            tell(report, "opener: " + error.get_msg());
            ::_exit(0);
        }
        // A block of the opener's, which it leaves behind: its name is the
        // opener's to remove, never the descendant's.
        auto block = std::make_unique<Zarn::SharedMemory>(64u);
        const std::string block_name = block->id();
        const pid_t own_id = ::getpid();
        if (::fork() == 0) {
            char c;
            if (::read(reaped[0], &c, 1) != 1)
                tell(report, "the opener was not reaped");
            else if (!write_text("/proc/sys/kernel/ns_last_pid", std::to_string(own_id - 1)))
                tell(report, std::string("skipped: ids cannot be chosen here: ") + std::strerror(errno));
            else if (const pid_t descendant = ::fork(); descendant == 0) {
                if (::getpid() != own_id) {
                    tell(report, "skipped: the opener's id was not given again");
                    ::_exit(0);
                }
                try {
                    file->write_stack(&stack, 0);
                    tell(report, "write_stack: no error; ");
                } catch (const ZarnError& error) {
                    if (error.get_msg() != not_ours)
                        tell(report, "write_stack: " + error.get_msg() + "; ");
                }
                // Let go as a process does that returns from main.
                file.reset();
                block.reset();
                if (::access(("/dev/shm/" + block_name).c_str(), F_OK) != 0)
                    tell(report, "the block's name went; ");
                ::_exit(0);
            } else {
                ::waitpid(descendant, nullptr, 0);
            }
            ::shm_unlink(block_name.c_str());
            ::_exit(0);
        }
        file.reset();
        ::_exit(0);
    }
    ::close(reaped[0]);
    ::waitpid(opener, nullptr, 0);
    if (::write(reaped[1], "r", 1) != 1)
        tell(report, "no word to the child");
    ::close(reaped[1]);
    // The opener's child, orphaned, is this process's now.
    while (::wait(nullptr) > 0 || errno == EINTR) {
    }
}

// A pid namespace gives an ended process's id to the next process at once
// when asked to; elsewhere the same happens once the ids wrap around. The
// descendant with the opener's id is refused, and the file the opener closed
// keeps the one stack it wrote.
TEST(ForkedFileObjects, ADescendantGivenTheOpenersIdIsRefused)
{
    const boost::shared_ptr<ZStackImp> stack = sample_stack(ZARN_DT_UINT16, {64, 48, 3}, 1);
    TempDir dir;
    const std::string path = dir.file("stacks.zbf");
    const std::string report = in_child([&]() -> std::string {
        const std::string refused = enter_pid_namespace();
        if (!refused.empty())
            return "skipped: " + refused;
        int reports[2];
        if (::pipe2(reports, O_CLOEXEC) != 0)
            return "no pipe";
        const pid_t init = ::fork();
        if (init == 0) {
            ::close(reports[0]);
            opener_and_descendant(reports[1], path, *stack);
            ::_exit(0);
        }
        ::close(reports[1]);
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = ::read(reports[0], buffer, sizeof buffer)) != 0;)
            if (n > 0)
                text.append(buffer, size_t(n));
            else if (errno != EINTR)
                break;
        ::close(reports[0]);
        int status = 0;
        ::waitpid(init, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            text += "[a process of the namespace died]";
        return text;
    });
    if (report.find("skipped: ") != std::string::npos)
        GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
    ZBFFile file(ZPropstring(path, ZPropstring::utf8), ZFile::read_mode);
    ASSERT_EQ(file->number_of_stacks(), 1u);
    EXPECT_EQ(samples_of(*file->read_stack(0, 0)), samples_of(*stack));
}

}  // namespace
