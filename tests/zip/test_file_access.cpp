// ZFile and the string helpers: opening modes and their errors, the lock
// that refuses a second open, paths that must not name another file, FIFOs
// and folders, attach/detach/close ownership, transfers over pipes and at
// the end of a file, and the length-prefixed strings with their bound.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ZarnIo/ZFile.h"
#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/ZarnError.h"
#include "tests/support/temp_dir.h"
#include "tests/stack/support/zarn_failure.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A default value is what zarn_failure yields for a call that raises nothing, so success and
// failure are compared in the same way.
const ZarnFailure no_failure{};
const ZarnFailure could_not_open{"Could not open file!", -1};

Bytes bytes_of(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Runs the call and hands back a copy of its ZarnError, for tests that check the system error as
// well as message and code. When nothing is raised it records a non-fatal failure and returns a
// default ZarnError, so the caller's checks still run. Exceptions of other types pass through.
ZarnError caught(const std::function<void()>& run)
{
    try {
        run();
    } catch (const ZarnError& e) {
        return e;
    }
    ADD_FAILURE() << "no ZarnError";
    return ZarnError();
}

TEST(FileOpen, ModesCreateTruncateOrNeedAnExistingFile)
{
    struct Case {
        const char* name;
        bool exists;
        int mode;
        ZarnFailure failure;
        // Compared just when the file should exist afterwards; for the missing files of modes 0
        // and 2 the empty value is a placeholder.
        Bytes after;  // the file's bytes after open and close
    };
    const Bytes old = bytes_of("old bytes");
    const std::vector<Case> cases = {
        {"read existing", true, 0, no_failure, old},
        {"write existing truncates", true, 1, no_failure, {}},
        {"append existing keeps", true, 2, no_failure, old},
        {"read missing", false, 0, could_not_open, {}},
        {"write missing creates", false, 1, no_failure, {}},
        {"append missing", false, 2, could_not_open, {}},
        {"mode 3", true, 3, {"Invalid file mode when opening file.", -1}, old},
        {"mode -1", true, -1, {"Invalid file mode when opening file.", -1}, old},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.exists)
            write_whole_file(dir.file("f"), old);
        ZFile f;
        // The cast lets 3 and -1 through to open(), whose own check has to refuse them before the
        // file is touched: both cases expect the old bytes afterwards.
        EXPECT_EQ(zarn_failure([&] { f.open(dir.wide("f"), ZFile::mode(c.mode)); }), c.failure);
        EXPECT_EQ(f.is_open(), c.failure == no_failure);
        if (f.is_open()) {
            EXPECT_EQ(f.get_mode(), c.mode);
            EXPECT_EQ(f.tell(), 0u) << "every mode starts at the file's start";
        }
        // Also runs after a refused open, where close() has nothing to do and must not raise.
        f.close();
        // A missing file may come into being in mode 1 alone; a failed read or append open must
        // not leave an empty file behind.
        EXPECT_EQ(access(dir.file("f").c_str(), F_OK) == 0, c.exists || c.mode == 1);
        if (c.exists || c.mode == 1) {
            EXPECT_EQ(read_whole_file(dir.file("f")), c.after);
        }
    }
}

TEST(FileOpen, NewFilesGetTheUsualPermissions)
{
    TempDir dir;
    // The mask belongs to the whole process, so it is fixed here to be independent of the
    // environment and put back before the assertions, which could leave the test early. A file
    // requested with 0666 under mask 022 ends up as 0644.
    const mode_t old_mask = umask(022);
    {
        ZFile f(dir.wide("f"), ZFile::write_mode);
    }
    umask(old_mask);
    struct stat st;
    ASSERT_EQ(stat(dir.file("f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(FileOpen, ASecondOpenIsRefusedAndTouchesNothing)
{
    const Bytes stored = bytes_of("stored measurement");
    // Covers the nine pairs of modes. Even two readers exclude each other, and the lock has to
    // work between two ZFile objects of one process, not just between processes.
    for (int first = 0; first < 3; ++first) {
        for (int second = 0; second < 3; ++second) {
            SCOPED_TRACE("first " + std::to_string(first) + ", second " + std::to_string(second));
            TempDir dir;
            write_whole_file(dir.file("f"), stored);
            ZFile a;
            if (first == 1) {
                // A writer that has written its own bytes already.
                a.open(dir.wide("f"), ZFile::write_mode);
                // Opening in write mode has just emptied the file. Writing the same bytes again
                // lets the check below expect `stored` whichever mode came first.
                a.write(stored.data(), unsigned(stored.size()));
            } else {
                a.open(dir.wide("f"), ZFile::mode(first));
            }
            ZFile b;
            EXPECT_EQ(zarn_failure([&] { b.open(dir.wide("f"), ZFile::mode(second)); }), could_not_open);
            EXPECT_FALSE(b.is_open());
            // With second == 1 this shows the order inside open(): the lock must be won before the
            // file is truncated, or the refused writer would already have emptied it.
            EXPECT_EQ(read_whole_file(dir.file("f")), stored);
            a.close();
            // Closing releases the lock.
            EXPECT_EQ(zarn_failure([&] { b.open(dir.wide("f"), ZFile::mode(second)); }), no_failure);
        }
    }
}

TEST(FileOpen, FoldersFifosAndDevicesFailAtOnce)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    const std::vector<std::string> paths = {dir.file("fifo"), dir.file("folder"), "/dev/null"};
    for (const std::string& path : paths) {
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(path + " mode " + std::to_string(mode));
            ZFile f;
            // A plain open(2) of a FIFO blocks while nobody holds the other end, so the time
            // matters as much as the error. The clock is read after open() returns: the bound
            // catches a slow refusal, whereas an open that blocked for good would hang the test.
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(zarn_failure([&] { f.open(ZPropstring(path, ZPropstring::utf8), ZFile::mode(mode)); }),
                      could_not_open);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
            EXPECT_FALSE(f.is_open());
        }
    }
    struct stat st;
    ASSERT_EQ(stat(dir.file("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "nothing replaced the FIFO";
}

// The system's error number that opening path in mode attaches (0 for
// none), or -2 when the open does not fail with "Could not open file!".
int open_error(const std::string& path, int mode)
{
    try {
        ZFile f(ZPropstring(path, ZPropstring::utf8), ZFile::mode(mode));
    } catch (const ZarnError& e) {
        if (e.get_msg() != "Could not open file!" || e.get_id() != -1)
            return -2;
        // The report must repeat the number and text that the getters give, in the form
        // "os_error(2): No such file or directory" for ENOENT. With number 0 there is no such line
        // to look for.
        const std::string report = e.what();
        const std::string line = "os_error(" + std::to_string(e.get_oserr_id()) + "): " + e.get_oserr();
        if (e.get_oserr_id() != 0 && report.find(line) == std::string::npos)
            return -2;
        return e.get_oserr_id();
    }
    // Reached when the open succeeds, after f is destroyed. System error numbers are positive and
    // 0 means none, so -2 cannot be mistaken for either; the check after the lock is released
    // expects this value.
    return -2;
}

// The same as an unprivileged user: root passes every permission check, so
// it opens in a child that has given up root first.
int open_error_unprivileged(const std::string& path, int mode)
{
    if (geteuid() != 0)
        return open_error(path, mode);
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group any more. 255 reports that dropping the rights failed.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(255);
        // _exit skips the exit handlers and buffered output the child inherited from the test
        // process. An exit status carries 8 bits: EACCES (13) arrives unchanged, while -2 arrives
        // as 254, which matches no expected error.
        _exit(open_error(path, mode) & 0xFF);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // -3 stands for a child that did not exit normally, for example one killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

TEST(FileOpen, FailuresCarryTheSystemsReason)
{
    TempDir dir;
    write_whole_file(dir.file("file"), bytes_of("x"));
    write_whole_file(dir.file("private"), bytes_of("x"));
    ASSERT_EQ(chmod(dir.file("private").c_str(), 0), 0);
    // Let the unprivileged child reach the folder, not the file.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    write_whole_file(dir.file("locked"), bytes_of("x"));

    // Another process holds the lock until it is told to let go.
    int ready[2], release[2];
    // Two pipes order the processes: the holder reports on `ready` once it has tried to lock, then
    // waits on `release`. The byte is the signal to let go; the holder has its own copy of
    // release[1], so closing the parent's end would not wake it.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = ::open(dir.file("locked").c_str(), O_RDONLY);
        char c = flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1 || read(release[0], &c, 1) < 0)
            _exit(1);
        _exit(0);
    }
    char locked = 0;
    // Blocks until the holder has answered. Without this wait the cases below could open the file
    // before it is locked. 'n' means the holder did not get the lock.
    ASSERT_EQ(read(ready[0], &locked, 1), 1);
    ASSERT_EQ(locked, 'y');

    struct Case {
        const char* what;
        std::string path;
        int mode;
        int os_error;
        bool unprivileged;
    };
    // On Linux a read-only open(2) of a folder succeeds, so EISDIR in the "folder, read" case
    // cannot come from such a call alone.
    const Case cases[] = {
        {"missing file", dir.file("missing"), 0, ENOENT, false},
        {"missing file, append", dir.file("missing"), 2, ENOENT, false},
        {"folder, read", dir.file("folder"), 0, EISDIR, false},
        {"folder, write", dir.file("folder"), 1, EISDIR, false},
        {"no permission, read", dir.file("private"), 0, EACCES, true},
        {"no permission, write", dir.file("private"), 1, EACCES, true},
        {"missing parent folder", dir.file("none/file"), 1, ENOENT, false},
        {"a file as parent folder", dir.file("file/x"), 1, ENOTDIR, false},
        {"locked by another process, read", dir.file("locked"), 0, EWOULDBLOCK, false},
        {"locked by another process, write", dir.file("locked"), 1, EWOULDBLOCK, false},
        // Opened by the system but refused here: no system error to give.
        {"FIFO", dir.file("fifo"), 0, 0, false},
        {"device", "/dev/null", 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.unprivileged ? open_error_unprivileged(c.path, c.mode) : open_error(c.path, c.mode),
                  c.os_error);
    }
    EXPECT_EQ(std::strerror(EWOULDBLOCK), std::string("Resource temporarily unavailable"));
    EXPECT_EQ(read_whole_file(dir.file("locked")), bytes_of("x")) << "a locked file is never emptied";

    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    // The holder's exit closes its descriptor and thereby drops the lock. Waiting for that exit
    // keeps the next open from racing with it.
    waitpid(holder, &status, 0);
    EXPECT_EQ(open_error(dir.file("locked"), 0), -2) << "opens once the other process let go";
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
}

TEST(FileOpen, PathsThatWouldNameAnotherFileTouchNothing)
{
    TempDir dir;
    const Bytes stored = bytes_of("keep");
    write_whole_file(dir.file("a"), stored);
    const std::u16string base(dir.wide("a"));
    // Each path turns into a plausible other name if converted carelessly. Cut at U+0000, the
    // first becomes "a", the existing file; with the surrogate dropped, the second becomes "a" and
    // the third "ax". Write mode would then empty "a" or create "ax", and remove() would delete
    // "a".
    const std::vector<std::pair<const char*, ZPropstring>> paths = {
        {"embedded U+0000", ZPropstring(base + u'\0' + u"b")},
        {"lone high surrogate", ZPropstring(base + u'\xD800')},
        {"lone low surrogate", ZPropstring(base + u'\xDC00' + u"x")},
    };
    for (const auto& [name, path] : paths) {
        SCOPED_TRACE(name);
        for (int mode = 0; mode < 3; ++mode) {
            ZFile f;
            EXPECT_EQ(zarn_failure([&] { f.open(path, ZFile::mode(mode)); }), could_not_open);
        }
        EXPECT_EQ(zarn_failure([&] { ZFile::remove(path); }), (ZarnFailure{"Could not remove file.", -1}));
        EXPECT_EQ(read_whole_file(dir.file("a")), stored);
    }
    // Only the named file exists: nothing was created beside it.
    int entries = 0;
    // The iterator leaves out "." and "..", so the count is 1 when "a" is alone. This catches
    // files created under altered names, which reading "a" cannot show.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(FileOpen, NonAsciiPathsAreUtf8)
{
    TempDir dir;
    // Holds UTF-8 sequences of two, three and four bytes; the four-byte one needs a surrogate pair
    // in UTF-16. The file is written through the wide path and read through the raw bytes, so both
    // must name the same file.
    const std::string name = "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x94\xAC";
    {
        ZFile f(dir.wide(name), ZFile::write_mode);
        f.write("x", 1);
    }
    EXPECT_EQ(read_whole_file(dir.file(name)), bytes_of("x"));
    ZFile::remove(dir.wide(name));
    EXPECT_NE(access(dir.file(name).c_str(), F_OK), 0);
}

TEST(FileRemove, AMissingFileReportsTheSystemError)
{
    TempDir dir;
    const ZarnError e = caught([&] { ZFile::remove(dir.wide("missing")); });
    EXPECT_EQ(e.get_msg(), "Could not remove file.");
    EXPECT_EQ(e.get_id(), -1);
    EXPECT_EQ(e.get_oserr_id(), ENOENT);
    EXPECT_EQ(e.get_oserr(), std::strerror(ENOENT));
}

TEST(FileOwnership, CloseAttachAndDetach)
{
    TempDir dir;
    write_whole_file(dir.file("f"), bytes_of("0123456789"));

    ZFile closed;
    EXPECT_EQ(zarn_failure([&] { closed.close(); }), no_failure) << "closing nothing does nothing";
    EXPECT_FALSE(closed.is_open());
    EXPECT_EQ(closed.get_mode(), -1);

    // Detach after open: the descriptor, its position and its lock go to the
    // caller; the destructor leaves them alone.
    int fd;
    {
        ZFile f(dir.wide("f"), ZFile::read_mode);
        f.seek(4);
        fd = f.detach();
        EXPECT_FALSE(f.is_open());
        EXPECT_EQ(f.detach(), -1);
    }
    ASSERT_GE(fd, 0);
    // Moving by 0 from the current position just reports it, and would give -1 had the destructor
    // closed the descriptor.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 4) << "still open, still at its position";

    // Attach: the mode is taken as given, close refuses, the handle stays.
    {
        ZFile f;
        // The descriptor was opened for reading, yet append_mode is accepted and reported.
        // Attaching does not move the position either, which stays at 4.
        f.attach(fd, ZFile::append_mode);
        EXPECT_TRUE(f.is_open());
        EXPECT_EQ(f.get_mode(), 2);
        EXPECT_EQ(f.tell(), 4u);
        EXPECT_EQ(zarn_failure([&] { f.close(); }),
                  (ZarnFailure{"File not opened with open(), cannot close.", -1}));
        EXPECT_TRUE(f.is_open());
        EXPECT_EQ(zarn_failure([&] { f.attach(fd, ZFile::read_mode); }),
                  (ZarnFailure{"File already open or attached!", -1}));
        EXPECT_EQ(zarn_failure([&] { f.open(dir.wide("f"), ZFile::read_mode); }),
                  (ZarnFailure{"File already open or attached!", -1}));
        char c;
        // Position 4 of "0123456789" holds '4', so the refused close, attach and open above left
        // the descriptor usable and unmoved.
        f.read(&c, 1);
        EXPECT_EQ(c, '4');
    }
    // fcntl gives -1 for a closed descriptor. The exact value also requires that open() marked the
    // descriptor close-on-exec, so programs started later do not inherit it and its lock.
    EXPECT_EQ(fcntl(fd, F_GETFD), FD_CLOEXEC) << "the destructor left the attached descriptor open";
    for (int mode = 0; mode < 3; ++mode) {
        ZFile f;
        f.attach(fd, ZFile::mode(mode));
        EXPECT_TRUE(f.is_open());
        EXPECT_EQ(f.get_mode(), mode);
        EXPECT_EQ(f.detach(), fd);
        EXPECT_FALSE(f.is_open());
    }
    // The lock went with the descriptor: another open is still refused.
    ZFile other;
    EXPECT_EQ(zarn_failure([&] { other.open(dir.wide("f"), ZFile::read_mode); }), could_not_open);
    close(fd);
    EXPECT_EQ(zarn_failure([&] { other.open(dir.wide("f"), ZFile::read_mode); }), no_failure);
}

TEST(FileTransfer, WithoutAFileEverythingSaysNotOpen)
{
    ZFile f;
    char c = 0;
    const ZarnFailure not_open{"File not open!", -1};
    EXPECT_EQ(zarn_failure([&] { f.tell(); }), not_open);
    EXPECT_EQ(zarn_failure([&] { f.seek(0); }), not_open);
    EXPECT_EQ(zarn_failure([&] { f.read(&c, 1); }), not_open);
    EXPECT_EQ(zarn_failure([&] { f.write(&c, 1); }), not_open);
}

TEST(FileTransfer, SeekTellReadWrite)
{
    TempDir dir;
    // Write mode must open for reading too, since the test reads its own bytes back through the
    // same object.
    ZFile f(dir.wide("f"), ZFile::write_mode);
    f.write("hello world", 11);
    EXPECT_EQ(f.tell(), 11u);
    EXPECT_EQ(f.seek(~uint64_t(0)), 11u) << "all ones seeks to the end and gives the size";
    EXPECT_EQ(f.seek(6), 6u);
    char buf[5];
    f.read(buf, 0);
    EXPECT_EQ(f.tell(), 6u) << "a read of 0 bytes moves nothing";
    f.read(buf, 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    // Beyond the end is a position, and writing there fills the gap.
    EXPECT_EQ(f.seek(20), 20u);
    f.write("!", 1);
    // The "!" at position 20 makes the size 21; positions 11 to 19 are the gap.
    EXPECT_EQ(f.seek(~uint64_t(0)), 21u);
    // A position the system cannot take: all ones, nothing raised.
    errno = 0;
    // As a signed offset this value is negative, so the system refuses it. seek() passes that on
    // through its result and errno instead of an exception; errno is cleared first so that EINVAL
    // must stem from this call.
    EXPECT_EQ(f.seek(uint64_t(1) << 63), ~uint64_t(0));
    EXPECT_EQ(errno, EINVAL);
}

TEST(FileTransfer, AShortReadAtTheEndFailsWithNoSystemError)
{
    TempDir dir;
    write_whole_file(dir.file("f"), bytes_of("12345"));
    ZFile f(dir.wide("f"), ZFile::read_mode);
    f.seek(2);
    char buf[10];
    // From position 2 three of the five bytes remain. The message names the 10 bytes asked for,
    // not the 3 available, and system error 0 tells the end of the file from a failed read.
    const ZarnError e = caught([&] { f.read(buf, 10); });
    EXPECT_EQ(e.get_msg(), "Failed reading 10 bytes from file!");
    EXPECT_EQ(e.get_id(), -3);
    EXPECT_EQ(e.get_oserr_id(), 0);
}

TEST(FileTransfer, WritingThroughAReadOnlyDescriptorReportsTheSystemError)
{
    TempDir dir;
    write_whole_file(dir.file("f"), bytes_of("12345"));
    ZFile f(dir.wide("f"), ZFile::read_mode);
    const ZarnError e = caught([&] { f.write("x", 1); });
    EXPECT_EQ(e.get_msg(), "Failed writing 1 bytes to file!");
    EXPECT_EQ(e.get_id(), -3);
    EXPECT_EQ(e.get_oserr_id(), EBADF);
}

TEST(FileTransfer, AnAttachedPipeFedInSmallPiecesReadsWhole)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const Bytes sent = sample_bytes(200000, 7);
    // The data exceeds the usual Linux pipe capacity of 64 KiB, so the writer blocks until the
    // reader drains it and needs its own thread. It pauses at 0, 50000, 100000 and 150000 bytes,
    // which makes the reader meet a pipe with less than it asked for.
    std::thread writer([&] {
        for (size_t i = 0; i < sent.size(); i += 1000) {
            const size_t n = std::min<size_t>(1000, sent.size() - i);
            ASSERT_EQ(::write(fds[1], sent.data() + i, n), ssize_t(n));
            if (i % 50000 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::close(fds[1]);
    });
    ZFile f;
    f.attach(fds[0], ZFile::read_mode);
    EXPECT_EQ(f.tell(), ~uint64_t(0)) << "a pipe has no position";
    Bytes got(sent.size());
    // One call must gather the 200000 bytes over many partial reads; a short read from a pipe is
    // not its end.
    f.read(got.data(), unsigned(got.size()));
    EXPECT_EQ(got, sent);
    char c;
    // Waits until the writer closes its end, then meets the end of the data. Were the write end
    // left open, this read would block.
    EXPECT_EQ(zarn_failure([&] { f.read(&c, 1); }), (ZarnFailure{"Failed reading 1 bytes from file!", -3}));
    // Joined after the reading, because a writer stuck on a full pipe would never finish.
    writer.join();
    ::close(f.detach());
}

TEST(FileChunkSize, BelowSixteenIsRefusedAndTheOldSizeKept)
{
    ZFile f;
    EXPECT_EQ(f.get_chunk_size(), 4194304u);
    f.set_chunk_size(16);
    EXPECT_EQ(f.get_chunk_size(), 16u);
    // 15 is the largest refused value and 16, set above, the smallest accepted one. The size stays
    // 16 rather than returning to the default.
    for (unsigned bad : {0u, 1u, 15u}) {
        EXPECT_EQ(zarn_failure([&] { f.set_chunk_size(bad); }), (ZarnFailure{"Invalid chunk size!", -1}));
        EXPECT_EQ(f.get_chunk_size(), 16u);
    }
}

TEST(FileStrings, LengthPrefixedAndBare)
{
    TempDir dir;
    ZFile f(dir.wide("f"), ZFile::write_mode);
    f.write_str("abc", true);
    f.write_str("abc", false);
    f.write_str("", true);
    f.write_str("", false);
    // `true` puts a 4-byte length, lowest byte first, before the text; `false` writes the text
    // alone. That makes 7 + 3 + 4 + 0 = 14 bytes. They are read while f is still open, so the
    // writes must be visible without a close.
    EXPECT_EQ(read_whole_file(dir.file("f")),
              (Bytes{0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'a', 'b', 'c', 0x00, 0x00, 0x00, 0x00}));
    f.seek(0);
    std::string text = "previous";
    // All ones means that the length is stored in the file; another value is itself the number of
    // bytes to read, with no prefix expected.
    f.read_str(text, 0xFFFFFFFFu);
    EXPECT_EQ(text, "abc");
    f.read_str(text, 3);
    EXPECT_EQ(text, "abc");
    text = "previous";
    f.read_str(text, 0xFFFFFFFFu);
    EXPECT_EQ(text, "") << "a stored length of 0";
    text = "previous";
    // The position is already the end of the file, 14. Asking for 0 bytes there must succeed and
    // still replace the old text.
    f.read_str(text, 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(f.tell(), 14u);
}

TEST(FileStrings, AStoredLengthBeyondTheFileFailsBeforeReserving)
{
    // Stored lengths up to 4 GiB: each must fail as the read would, at once.
    for (uint32_t stored : {9u, 1000u, 0x7FFFFFFFu, 0xFFFFFFF0u}) {
        SCOPED_TRACE(stored);
        TempDir dir;
        // The length is stored lowest byte first: 1000 (0x3E8) becomes E8 03 00 00. With 8 bytes
        // behind it, 9 is the smallest length that cannot be met.
        Bytes bytes = {uint8_t(stored), uint8_t(stored >> 8), uint8_t(stored >> 16), uint8_t(stored >> 24)};
        bytes.resize(12, 'x');  // 8 bytes follow
        write_whole_file(dir.file("f"), bytes);
        ZFile f(dir.wide("f"), ZFile::read_mode);
        std::string text = "kept";
        const ZarnError e = caught([&] { f.read_str(text, 0xFFFFFFFFu); });
        EXPECT_EQ(e.get_msg(), "Failed reading " + std::to_string(stored) + " bytes from file!");
        EXPECT_EQ(e.get_id(), -3);
        EXPECT_EQ(e.get_oserr_id(), 0);
        // The caller's string may change only once the read is known to be possible.
        EXPECT_EQ(text, "kept");
    }
    // Exactly what remains still reads.
    TempDir dir;
    write_whole_file(dir.file("f"), {8, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
    ZFile f(dir.wide("f"), ZFile::read_mode);
    std::string text;
    f.read_str(text, 0xFFFFFFFFu);
    EXPECT_EQ(text, "abcdefgh");
}

}  // namespace
