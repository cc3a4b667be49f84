// Whole-file reading and careful writing: every write step made to fail;
// links, modes, owners, read-only files and folders, FIFOs and descriptors;
// signals during a save; the output-is-input check; scratch files.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "records/FileIO.h"
#include "tests/support/readonly_dir.h"

namespace fs = std::filesystem;

namespace {

class FileIOTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tslink-fileio-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        SetFileWriteOps(nullptr);
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    std::string Read(const std::string& path) {
        std::string bytes, error;
        EXPECT_TRUE(ReadWholeFile(path, bytes, error)) << error;
        return bytes;
    }
    std::size_t FilesInDir() {
        std::size_t n = 0;
        for (auto& e : fs::directory_iterator(dir_)) { (void)e; ++n; }
        return n;
    }
    std::string dir_;
};

// Round trip through WriteFileAtomic and ReadWholeFile, including an empty save that must replace
// existing content.
TEST_F(FileIOTest, WritesAndReadsBytesExactly) {
    std::string path = dir_ + "/job.BDT";
    // The explicit length 6 keeps the embedded NUL, which a C-string constructor would stop at;
    // CR, LF, NUL and 0xff together show the bytes pass through with no text translation.
    std::string bytes("a\r\n\0\xff\r", 6);
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, bytes, error)) << error;
    EXPECT_EQ(Read(path), bytes);
    ASSERT_TRUE(WriteFileAtomic(path, "", error)) << error;
    EXPECT_EQ(Read(path), "");
    // One entry means neither save left a temporary file beside the target.
    EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(FileIOTest, MissingFileReportsTheSystemReason) {
    std::string bytes, error;
    EXPECT_FALSE(ReadWholeFile(dir_ + "/none.BDT", bytes, error));
    // The error text carries the system's reason for ENOENT, not only a generic failure.
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// Each step of the write fails in turn; the old file must stay as it was and
// no temporary file may be left behind.
int g_failAt = 0; // 1 open, 2 write, 3 short write then fail, 4 sync, 5 close, 6 rename
// Counts calls to FailingWrite within the current step; the loop resets it so the short-write case
// lets only the very first call through.
int g_writes = 0;

// Receives the writer's mkstemp template; on step 1 it fails before any file exists, so nothing
// can be left behind.
int FailingOpen(char* t) {
    if (g_failAt == 1) { errno = EACCES; return -1; }
    return ::mkstemp(t);
}
long FailingWrite(int fd, const void* d, std::size_t n) {
    ++g_writes;
    if (g_failAt == 2) { errno = EIO; return -1; }
    if (g_failAt == 3) {
        // Step 3 writes half of the first request (5000 of the 10000 bytes), so a writer that
        // calls again for the rest gets ENOSPC on that next call.
        if (g_writes == 1) return static_cast<long>(::write(fd, d, n / 2));
        errno = ENOSPC;
        return -1;
    }
    return static_cast<long>(::write(fd, d, n));
}
int FailingSync(int fd) {
    if (g_failAt == 4) { errno = EIO; return -1; }
    return ::fsync(fd);
}
int FailingClose(int fd) {
    // The real close runs before the fake failure, so the descriptor is released even on step 5.
    int r = ::close(fd);
    if (g_failAt == 5) { errno = EIO; return -1; }
    return r;
}
int FailingRename(const char* a, const char* b) {
    // EXDEV is the error rename gives across file systems; the real rename is skipped, so the
    // temporary file stays unless the writer removes it.
    if (g_failAt == 6) { errno = EXDEV; return -1; }
    return std::rename(a, b);
}
// Aggregate initialisation fills FileWriteOps in member order, so these must stay in that order.
const FileWriteOps kFailing{FailingOpen, FailingWrite, FailingSync, FailingClose, FailingRename};

TEST_F(FileIOTest, AFailureAtAnyStepLeavesTheOldFile) {
    std::string path = dir_ + "/job.BDT";
    std::string error;
    // Written before the hooks are installed, with the real system calls.
    ASSERT_TRUE(WriteFileAtomic(path, "old contents\r\n", error));
    SetFileWriteOps(&kFailing);
    for (int step = 1; step <= 6; ++step) {
        SCOPED_TRACE(step);
        g_failAt = step;
        g_writes = 0;
        error.clear();
        // The 10000-byte payload is large enough for step 3 to split it into a short write.
        EXPECT_FALSE(WriteFileAtomic(path, std::string(10000, 'n'), error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Read(path), "old contents\r\n");
        // Each failing step must both keep the old bytes and leave only the one file in the
        // folder.
        EXPECT_EQ(FilesInDir(), 1u);
    }
    // With g_failAt at 0 every hook passes straight to the real call, so this shows the failed
    // attempts left nothing that blocks a later save.
    g_failAt = 0;
    EXPECT_TRUE(WriteFileAtomic(path, "new", error)) << error;
    EXPECT_EQ(Read(path), "new");
}

TEST_F(FileIOTest, ReadOnlyFolderFailsWithoutTouchingTheFile) {
    std::string path = dir_ + "/job.BDT";
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, "old", error));
    ReadOnlyDir readOnly(dir_);
    // The skip is taken when ReadOnlyDir reports it could not make dir_ read-only.
    if (!readOnly.active()) GTEST_SKIP() << "cannot make a folder read-only here";
    EXPECT_FALSE(WriteFileAtomic(path, "new", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Read(path), "old");
}

TEST_F(FileIOTest, ReplacedFileKeepsItsPermissions) {
    std::string path = dir_ + "/job.BDT";
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, "old", error));
    // Sets 0640; a temporary from mkstemp starts at 0600, so a replacement that did not copy the
    // mode would fail the check below.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(WriteFileAtomic(path, "new", error));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}


// ---------------------------------------------------------------------------
// Saving as a careful editor does

struct stat StatOf(const std::string& path) {
    struct stat st{};
    // lstat rather than stat, so a symbolic link reports itself; the S_ISLNK check below depends
    // on that.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

bool Write(const std::string& path, const std::string& bytes, std::string& error) {
    return WriteFileAtomic(path, bytes, error);
}

// Names in `dir` that a save may have left behind.
std::vector<std::string> TempsIn(const std::string& dir) {
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // rfind with position 0 is a starts-with test for the ".tslink-" prefix.
        if (name.rfind(".tslink-", 0) == 0) left.push_back(name);
    }
    return left;
}

TEST_F(FileIOTest, SymbolicLinksAreFollowedAndStayLinks) {
    fs::create_directory(dir_ + "/a");
    fs::create_directory(dir_ + "/b");
    const struct {
        const char* legend;
        const char* link;   // relative to dir_
        const char* points; // what the link holds
        const char* target; // the file that must receive the bytes, relative to dir_
        const char* via;    // a second link in the chain ("" for none)
        const char* viaPoints;
    } kCases[] = {
        {"absolute link", "abs.BDT", "@/b/real.BDT", "b/real.BDT", "", ""},
        {"relative link in the same folder", "a/rel.BDT", "real.BDT", "a/real.BDT", "", ""},
        {"relative link resolved from the link's folder", "a/up.BDT", "../b/up_real.BDT", "b/up_real.BDT", "", ""},
        {"chain of two links", "chain1.BDT", "chain2.BDT", "b/chain_real.BDT", "chain2.BDT", "b/chain_real.BDT"},
        {"dangling link: its target is created", "a/dangling.BDT", "new_target.BDT", "a/new_target.BDT", "", ""},
    };
    // Each row builds its own link and target under dir_, so the cases do not interfere.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.legend);
        std::string points = c.points;
        // An '@' prefix marks an absolute link: "@/b/real.BDT" becomes dir_ + "/b/real.BDT".
        if (points[0] == '@') points = dir_ + points.substr(1);
        const std::string link = dir_ + "/" + c.link;
        const std::string target = dir_ + "/" + c.target;
        // Every case but the dangling one gets an existing target holding "old" with mode 0640, so
        // the mode check below has something to keep.
        if (std::string(c.legend).find("dangling") == std::string::npos) {
            std::string error;
            ASSERT_TRUE(Write(target, "old", error)) << error;
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
        fs::create_symlink(points, link);
        // For the chain, chain1.BDT points to chain2.BDT, which points to b/chain_real.BDT, both
        // relative to dir_.
        if (c.via[0]) fs::create_symlink(c.viaPoints, dir_ + "/" + c.via);

        std::string error;
        ASSERT_TRUE(Write(link, "new bytes\r\n", error)) << error;
        // The save must go through the link to its target: the link stays a link with the same
        // text.
        EXPECT_TRUE(S_ISLNK(StatOf(link).st_mode)) << "the link was replaced";
        EXPECT_EQ(fs::read_symlink(link).string(), points);
        EXPECT_EQ(Read(target), "new bytes\r\n");
        EXPECT_EQ(Read(link), "new bytes\r\n");
        if (std::string(c.legend).find("dangling") == std::string::npos) {
            EXPECT_EQ(StatOf(target).st_mode & 07777, 0640u) << "the target lost its mode";
        }
        // All three folders are checked because a temporary may sit beside the resolved target
        // rather than beside the link.
        for (const std::string& d : {dir_, dir_ + "/a", dir_ + "/b"}) EXPECT_TRUE(TempsIn(d).empty()) << d;
    }
}

TEST_F(FileIOTest, ALinkLoopIsReportedAndNothingIsWritten) {
    fs::create_symlink("loop2", dir_ + "/loop1");
    fs::create_symlink("loop1", dir_ + "/loop2");
    std::string error;
    EXPECT_FALSE(Write(dir_ + "/loop1", "x", error));
    // The message is exactly the system text for ELOOP, and the two links are the only entries
    // afterwards: no target and no temporary.
    EXPECT_EQ(error, std::strerror(ELOOP));
    EXPECT_EQ(FilesInDir(), 2u);
}

TEST_F(FileIOTest, NewFilesGetTheUmaskModeAndReplacedFilesKeepTheirMode) {
    const struct {
        mode_t umask;
        mode_t existing; // 0: a new file
        mode_t expected;
    } kCases[] = {
        {022, 0, 0644}, {027, 0, 0640}, {0, 0, 0666}, {077, 0, 0600},
        {022, 0600, 0600}, {022, 0664, 0664}, {077, 0755, 0755}, {022, 02640, 02640},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.umask) + " " + std::to_string(c.existing));
        const std::string path = dir_ + "/mode.BDT";
        // Removing first makes the rows with existing 0 save a new file.
        std::remove(path.c_str());
        std::string error;
        if (c.existing) {
            ASSERT_TRUE(Write(path, "old", error)) << error;
            ASSERT_EQ(::chmod(path.c_str(), c.existing), 0);
        }
        // The umask is changed only around this save and restored at once, so the setup write
        // above and later rows use the old mask.
        const mode_t old = ::umask(c.umask);
        const bool ok = Write(path, "new", error);
        ::umask(old);
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(StatOf(path).st_mode & 07777, c.expected);
    }
}

// A user with no special rights, for the checks root would pass.
struct Nobody {
    // 65534 is used when there is no passwd entry named nobody.
    uid_t uid = 65534;
    gid_t gid = 65534;
    Nobody() {
        if (const passwd* pw = ::getpwnam("nobody")) {
            uid = pw->pw_uid;
            gid = pw->pw_gid;
        }
    }
};

// Runs `save` in a child process as user nobody; returns its result and
// error text.
std::pair<bool, std::string> SaveAsNobody(const std::function<bool(std::string&)>& save) {
    // The pipe carries the child's error text back to the parent.
    int fds[2];
    if (::pipe(fds) != 0) return {false, "pipe"};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        Nobody who;
        // setgroups and setgid must come before setuid, while the child still has root's rights to
        // call them; exit code 3 marks this setup failure.
        if (::setgroups(0, nullptr) != 0 || ::setgid(who.gid) != 0 || ::setuid(who.uid) != 0) ::_exit(3);
        std::string error;
        // Exit codes 0 and 1 report the save's result, and _exit skips atexit handlers and static
        // destructors in the forked copy.
        const bool ok = save(error);
        (void)!::write(fds[1], error.data(), error.size());
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    std::string error;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) error.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Any exit status above 1, or death by a signal, means the child never ran the save as nobody.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return {false, "child failed to run as nobody"};
    return {WEXITSTATUS(status) == 0, error};
}

// What a normal user may not replace: a file without write permission, and
// any file (old or new) in a folder without it. The file stays as it was and
// the message names the file or the folder.
TEST_F(FileIOTest, ReadOnlyFilesAndFoldersAreRefusedForANormalUser) {
    // Only root can chown the files to two different users.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of two users";
    const Nobody nobody;
    const struct {
        const char* legend;
        bool fileExists;
        uid_t fileOwner; // 0 root, 1 nobody
        mode_t fileMode;
        mode_t folderMode; // folder owned by root
        bool refusedFolder; // the message names the folder, else the file
    } kCases[] = {
        {"own file without write permission", true, 1, 0444, 0777, false},
        {"root's file readable by all", true, 0, 0644, 0777, false},
        {"own file in a folder of root's", true, 1, 0644, 0755, true},
        {"new file in a folder of root's", false, 0, 0, 0755, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.legend);
        const std::string folder = dir_ + "/ro";
        fs::remove_all(folder);
        fs::create_directory(folder);
        const std::string path = folder + "/job.BDT";
        if (c.fileExists) {
            std::string error;
            ASSERT_TRUE(Write(path, "old", error)) << error;
            // fileOwner 1 gives the file to nobody's user and group, 0 to root.
            ASSERT_EQ(::chown(path.c_str(), c.fileOwner ? nobody.uid : 0, c.fileOwner ? nobody.gid : 0), 0);
            ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
        }
        // mkdtemp creates dir_ as 0700; 0755 lets nobody reach the folder inside it.
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        // Only the save runs as nobody; the parent stays root for the checks.
        auto [ok, error] = SaveAsNobody([&](std::string& e) { return Write(path, "new", e); });
        EXPECT_FALSE(ok);
        // The message is exactly "<path> is read-only", naming the folder or the file as the row
        // says.
        EXPECT_EQ(error, (c.refusedFolder ? folder : path) + " is read-only");
        if (c.fileExists) {
            EXPECT_EQ(Read(path), "old");
            // The refused save must leave the mode as well as the bytes.
            EXPECT_EQ(StatOf(path).st_mode & 07777, c.fileMode);
        } else {
            EXPECT_FALSE(fs::exists(path));
        }
        EXPECT_TRUE(TempsIn(folder).empty());
    }
}

// A file the user may write but whose owner or group the user cannot give
// a new file is written in place, so both stay.
TEST_F(FileIOTest, AWritableFileOfAnotherOwnerOrGroupKeepsThem) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of two users";
    const Nobody nobody;
    const struct {
        const char* legend;
        uid_t uid;
        gid_t gid;
        mode_t mode;
    } kCases[] = {
        {"root's file writable by all", 0, 0, 0666},
        {"own file of a group the user is not in", nobody.uid, 0, 0660},
    };
    // A 0777 dir_ lets nobody create files beside the target, so a temporary-and-rename save would
    // be possible; the test still expects the file written in place.
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.legend);
        const std::string path = dir_ + "/shared.BDT";
        std::remove(path.c_str());
        std::string error;
        // Root writes the file, then chown and chmod give it the row's owner, group and mode.
        ASSERT_TRUE(Write(path, "old contents", error)) << error;
        ASSERT_EQ(::chown(path.c_str(), c.uid, c.gid), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        // The inode number is recorded to prove the save did not replace the file.
        const ino_t inode = StatOf(path).st_ino;
        // A writer opened and given up (a download that received nothing)
        // leaves the file as it was.
        auto [opened, openError] = SaveAsNobody([&](std::string& e) { return AtomicFileWriter(path).Open(e); });
        EXPECT_TRUE(opened) << openError;
        EXPECT_EQ(Read(path), "old contents");
        auto [ok, err] = SaveAsNobody([&](std::string& e) { return Write(path, "new", e); });
        EXPECT_TRUE(ok) << err;
        EXPECT_EQ(Read(path), "new");
        const struct stat st = StatOf(path);
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(st.st_gid, c.gid);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        // The same inode means the bytes were written into the existing file.
        EXPECT_EQ(st.st_ino, inode) << "written in place";
        EXPECT_TRUE(TempsIn(dir_).empty());
    }
}

// Root passes permission bits; it still keeps the owner, group and mode of
// the file it saves and leaves alone a file nobody may write.
TEST_F(FileIOTest, RootKeepsOwnerAndGroupAndRefusesAFileWithoutWriteBits) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const Nobody nobody;
    const std::string path = dir_ + "/theirs.BDT";
    std::string error;
    ASSERT_TRUE(Write(path, "old", error)) << error;
    ASSERT_EQ(::chown(path.c_str(), nobody.uid, nobody.gid), 0);
    // nobody owns the file with mode 0600; root may still write it.
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(Write(path, "new", error)) << error;
    struct stat st = StatOf(path);
    EXPECT_EQ(st.st_uid, nobody.uid);
    EXPECT_EQ(st.st_gid, nobody.gid);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Read(path), "new");

    // None of these modes has any write bit, and root's save is refused with the read-only
    // message.
    for (mode_t mode : {0444, 0400, 0000}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        EXPECT_FALSE(Write(path, "newer", error));
        EXPECT_EQ(error, path + " is read-only");
        EXPECT_EQ(Read(path), "new");
    }
    // Mode 0644 is restored so that only the immutable flag can block the next save.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // chattr may be missing or unsupported on this file system; its error is discarded and the
    // check is skipped.
    if (std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0) {
        EXPECT_FALSE(Write(path, "newer", error));
        EXPECT_EQ(error, path + " is read-only");
        // Clears the immutable flag so the file can be read and TearDown can delete it.
        std::system(("chattr -i '" + path + "'").c_str());
        EXPECT_EQ(Read(path), "new");
    }
    EXPECT_TRUE(TempsIn(dir_).empty());
}

// A FIFO, a device and an open descriptor are written through in place.
TEST_F(FileIOTest, FifosDevicesAndDescriptorsAreWrittenInPlace) {
    // 200000 bytes is more than a pipe buffer holds, so the writer blocks until the reader drains
    // it.
    const std::string bytes = std::string(200000, 'f') + "\r\n";

    const std::string fifo = dir_ + "/pipe.BDT";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::string got;
    // The reader starts first because opening a FIFO for writing waits until a reader has it open.
    std::thread reader([&] { got = Read(fifo); });
    std::string error;
    EXPECT_TRUE(Write(fifo, bytes, error)) << error;
    reader.join();
    EXPECT_EQ(got, bytes);
    // The FIFO is still a FIFO, not replaced by a regular file.
    EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));

    EXPECT_TRUE(Write("/dev/null", bytes, error)) << error;
    EXPECT_TRUE(S_ISCHR(StatOf("/dev/null").st_mode));

    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    // The drain reads until end of file, which only comes once p[1] is closed after the save, so
    // it is joined after that close.
    std::thread drain([&] {
        got.clear();
        char buf[4096];
        ssize_t n;
        while ((n = ::read(p[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    });
    // /dev/fd/N names the write end of this test's own pipe.
    EXPECT_TRUE(Write("/dev/fd/" + std::to_string(p[1]), bytes, error)) << error;
    ::close(p[1]);
    drain.join();
    ::close(p[0]);
    EXPECT_EQ(got, bytes);

    // A descriptor opened for appending (a shell's >>) appends.
    const std::string log = dir_ + "/log.txt";
    ASSERT_TRUE(Write(log, "first\n", error)) << error;
    // Opened with O_APPEND, so a save through /proc/self/fd must append to "first\n", not
    // overwrite it.
    int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(Write("/proc/self/fd/" + std::to_string(fd), "second\n", error)) << error;
    ::close(fd);
    EXPECT_EQ(Read(log), "first\nsecond\n");
    EXPECT_TRUE(TempsIn(dir_).empty());
}

TEST_F(FileIOTest, OutputIsInputByPathLinkOrHardLink) {
    const std::string in = dir_ + "/in.BDT";
    std::string error;
    ASSERT_TRUE(Write(in, "job", error));
    ASSERT_TRUE(Write(dir_ + "/other.BDT", "job", error));
    fs::create_symlink("in.BDT", dir_ + "/link.BDT");
    fs::create_hard_link(in, dir_ + "/hard.BDT");
    const struct {
        std::string output;
        bool same;
    } kCases[] = {
        {in, true},
        {dir_ + "/./in.BDT", true},
        {dir_ + "/link.BDT", true},
        {dir_ + "/hard.BDT", true},
        {dir_ + "/other.BDT", false},
        {dir_ + "/missing.BDT", false},
        {"/dev/null", false},
    };
    // A path, a dotted path, a symbolic link and a hard link all count as the input; a different
    // file, a missing file and /dev/null do not.
    for (const auto& c : kCases) EXPECT_EQ(IsSameFile(in, c.output), c.same) << c.output;
    // Even /dev/null against itself is false.
    EXPECT_FALSE(IsSameFile("/dev/null", "/dev/null")) << "only a regular file can be overwritten by its output";
}

// SIGINT, SIGTERM and SIGHUP in the middle of a save end the program as
// before, and the temporary file goes with it.
TEST_F(FileIOTest, ASignalDuringASaveRemovesTheTemporaryFile) {
    const std::string path = dir_ + "/job.BDT";
    std::string error;
    ASSERT_TRUE(Write(path, "old", error));
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        int ready[2];
        // The ready pipe lets the parent wait until the child's save has begun and its temporary
        // file exists.
        ASSERT_EQ(::pipe(ready), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            InstallSaveSignalCleanup();
            AtomicFileWriter w(path);
            std::string e;
            // Exit code 2 marks a child that could not begin the save.
            if (!w.Open(e) || !w.Write(std::string(100000, 'n'), e)) ::_exit(2);
            (void)!::write(ready[1], "r", 1);
            // pause loops so the child stays in the middle of the save until the signal arrives.
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char c;
        // Blocks until the child has written its "r" byte.
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(TempsIn(dir_).size(), 1u) << "the save had begun";
        ::kill(pid, sig);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The child must die by the same signal, not exit normally.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "ends as the signal's default action";
        EXPECT_TRUE(TempsIn(dir_).empty());
        // The unfinished save must not have touched the old file.
        EXPECT_EQ(Read(path), "old");
    }
}

TEST(ScratchFileTest, ReadsBackWhatWasWrittenAndLeavesNoName) {
    char tmpl[] = "/tmp/tslink-scratch-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    // The old TMPDIR is copied into saved because setenv may invalidate the pointer getenv
    // returned.
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string saved = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", dir.c_str(), 1);
    {
        ScratchFile f;
        std::string error;
        ASSERT_TRUE(f.Open(error)) << error;
        // An empty folder right after Open shows the scratch file has no directory entry.
        EXPECT_TRUE(fs::is_empty(dir)) << "the scratch file has no name";
        // Writing at 100000 before offset 0 leaves a gap of unwritten bytes between the two
        // pieces.
        ASSERT_TRUE(f.WriteAt(100000, "tail", 4, error)) << error;
        ASSERT_TRUE(f.WriteAt(0, "head", 4, error)) << error;
        char buf[4];
        ASSERT_TRUE(f.ReadAt(100000, buf, 4, error)) << error;
        EXPECT_EQ(std::string(buf, 4), "tail");
        ASSERT_TRUE(f.ReadAt(0, buf, 4, error)) << error;
        EXPECT_EQ(std::string(buf, 4), "head");
        // Offset 100002 asks for bytes 100002 to 100005, but the file ends at 100004, so the short
        // read must fail with an error message.
        EXPECT_FALSE(f.ReadAt(100002, buf, 4, error));
        EXPECT_FALSE(error.empty());
    }
    if (oldTmp) ::setenv("TMPDIR", saved.c_str(), 1);
    else ::unsetenv("TMPDIR");
    // The folder must still be empty once f has gone out of scope.
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

} // namespace
