// Whole-file reading and atomic writing, with every write step made to fail.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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

TEST_F(FileIOTest, WritesAndReadsBytesExactly) {
    std::string path = dir_ + "/job.BDT";
    std::string bytes("a\r\n\0\xff\r", 6);
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, bytes, error)) << error;
    EXPECT_EQ(Read(path), bytes);
    ASSERT_TRUE(WriteFileAtomic(path, "", error)) << error;
    EXPECT_EQ(Read(path), "");
    EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(FileIOTest, MissingFileReportsTheSystemReason) {
    std::string bytes, error;
    EXPECT_FALSE(ReadWholeFile(dir_ + "/none.BDT", bytes, error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

// Each step of the write fails in turn; the old file must stay as it was and
// no temporary file may be left behind.
int g_failAt = 0; // 1 open, 2 write, 3 short write then fail, 4 sync, 5 close, 6 rename
int g_writes = 0;

int FailingOpen(char* t) {
    if (g_failAt == 1) { errno = EACCES; return -1; }
    return ::mkstemp(t);
}
long FailingWrite(int fd, const void* d, std::size_t n) {
    ++g_writes;
    if (g_failAt == 2) { errno = EIO; return -1; }
    if (g_failAt == 3) {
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
    int r = ::close(fd);
    if (g_failAt == 5) { errno = EIO; return -1; }
    return r;
}
int FailingRename(const char* a, const char* b) {
    if (g_failAt == 6) { errno = EXDEV; return -1; }
    return std::rename(a, b);
}
const FileWriteOps kFailing{FailingOpen, FailingWrite, FailingSync, FailingClose, FailingRename};

TEST_F(FileIOTest, AFailureAtAnyStepLeavesTheOldFile) {
    std::string path = dir_ + "/job.BDT";
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, "old contents\r\n", error));
    SetFileWriteOps(&kFailing);
    for (int step = 1; step <= 6; ++step) {
        SCOPED_TRACE(step);
        g_failAt = step;
        g_writes = 0;
        error.clear();
        EXPECT_FALSE(WriteFileAtomic(path, std::string(10000, 'n'), error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Read(path), "old contents\r\n");
        EXPECT_EQ(FilesInDir(), 1u);
    }
    g_failAt = 0;
    EXPECT_TRUE(WriteFileAtomic(path, "new", error)) << error;
    EXPECT_EQ(Read(path), "new");
}

TEST_F(FileIOTest, ReadOnlyFolderFailsWithoutTouchingTheFile) {
    std::string path = dir_ + "/job.BDT";
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, "old", error));
    ReadOnlyDir readOnly(dir_);
    if (!readOnly.active()) GTEST_SKIP() << "cannot make a folder read-only here";
    EXPECT_FALSE(WriteFileAtomic(path, "new", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Read(path), "old");
}

TEST_F(FileIOTest, ReplacedFileKeepsItsPermissions) {
    std::string path = dir_ + "/job.BDT";
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, "old", error));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(WriteFileAtomic(path, "new", error));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

} // namespace
