// Saves that fail: every writer tslink-cli has (import -o, export -o,
// list -o, polar -o, download -o) and the settings file writers, with the
// file-writing layer failing at each step; a real full file system; a
// read-only folder; and SIGKILL in the middle of a large save.
//
// After a failed save the old file must be exactly as it was, no temporary
// file may be left beside it, and the user must be told (exit status 1 and
// one line naming the file and the cause).
#include <random>

#include <sys/mount.h>

#include "interchange/Settings.h"
#include "records/FileIO.h"
#include "rel_support.h"
#include "tests/support/readonly_dir.h"

using rel::CallCommand;
using rel::ReadFile;
using rel::TempDir;
using rel::WriteFile;

namespace {

const std::string kData = TSLINK_TEST_DATA;
const std::string kOld = "OLD CONTENT\r\nkept when a save fails\r\n";

// ---------------------------------------------------------------------------
// The failing file-writing layer

enum class FailAt { None, Open, PartialWrite, ZeroWrite, Sync, Close, Rename };

struct Fault {
    const char* legend;
    FailAt at;
    int err;
};

const Fault kFaults[] = {
    {"temporary file cannot be created", FailAt::Open, EACCES},
    {"disk fills after part of the bytes", FailAt::PartialWrite, ENOSPC},
    {"write makes no progress", FailAt::ZeroWrite, 0},
    {"flush to disk fails", FailAt::Sync, EIO},
    {"close reports a deferred error", FailAt::Close, EIO},
    {"rename onto the target fails", FailAt::Rename, EXDEV},
};

FileWriteOps g_real;
FailAt g_failAt = FailAt::None;
int g_err = 0;
int g_writes = 0;

int FakeOpenTemp(char* tmpl) {
    if (g_failAt == FailAt::Open) {
        errno = g_err;
        return -1;
    }
    return g_real.openTemp(tmpl);
}
long FakeWrite(int fd, const void* data, std::size_t size) {
    ++g_writes;
    if (g_failAt == FailAt::ZeroWrite) return 0;
    if (g_failAt == FailAt::PartialWrite) {
        if (g_writes == 1) return g_real.write(fd, data, size > 1 ? size / 2 : size);
        errno = g_err;
        return -1;
    }
    return g_real.write(fd, data, size);
}
int FakeSync(int fd) {
    if (g_failAt == FailAt::Sync) {
        errno = g_err;
        return -1;
    }
    return g_real.sync(fd);
}
int FakeClose(int fd) {
    int r = g_real.close(fd);
    if (g_failAt == FailAt::Close) {
        errno = g_err;
        return -1;
    }
    return r;
}
int FakeRename(const char* from, const char* to) {
    if (g_failAt == FailAt::Rename) {
        errno = g_err;
        return -1;
    }
    return g_real.rename(from, to);
}
const FileWriteOps kFakeOps{FakeOpenTemp, FakeWrite, FakeSync, FakeClose, FakeRename};

// Makes every save in scope fail at one step.
class InjectFault {
public:
    InjectFault(FailAt at, int err) {
        SetFileWriteOps(nullptr);
        g_real = CurrentFileWriteOps();
        g_failAt = at;
        g_err = err;
        g_writes = 0;
        SetFileWriteOps(&kFakeOps);
    }
    ~InjectFault() {
        SetFileWriteOps(nullptr);
        g_failAt = FailAt::None;
    }
};

// The reason the user should read: the system's text for the error (a
// write that makes no progress reads as a full disk).
std::string ReasonText(const Fault& f) { return std::strerror(f.err ? f.err : ENOSPC); }

// ---------------------------------------------------------------------------
// The writers

struct Writer {
    const char* legend;
    int (*command)(int, char**);
    std::vector<std::string> args; // "IN" and "OUT" stand for the files
    const char* input;             // fixture copied to IN
    const char* out;               // name of the output file
};

std::vector<Writer> Writers() {
    return {
        {"import csv -o", CmdImport, {"import", "--format", "csv", "IN", "-o", "OUT"},
         "/interchange/points.csv", "job.BDT"},
        {"import pts -o", CmdImport, {"import", "--format", "pts", "IN", "-o", "OUT"},
         "/interchange/points.pts", "job.BDT"},
        {"export pts -o", CmdExport, {"export", "--format", "pts", "IN", "-o", "OUT"},
         "/interchange/job.BDT", "job.pts"},
        {"export dxf -o", CmdExport, {"export", "--format", "dxf", "IN", "-o", "OUT"},
         "/interchange/job.BDT", "job.DXF"},
        {"list -o", CmdList, {"list", "IN", "-o", "OUT"}, "/raw_sample.TSM", "job.TXT"},
        {"polar -o", CmdPolar, {"polar", "IN", "-o", "OUT"}, "/raw_sample.TSM", "job.dat"},
    };
}

std::vector<std::string> Substitute(std::vector<std::string> args, const std::string& in, const std::string& out) {
    for (std::string& a : args) {
        if (a == "IN") a = in;
        else if (a == "OUT") a = out;
    }
    return args;
}

class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Writer& w : Writers())
            ASSERT_TRUE(rel::FileExists(kData + w.input)) << "fixture missing: " << w.input;
    }
};

// Each writer, once without a fault (so it does write the target), then
// with a fault at each step.
TEST_F(SaveFaults, EveryCliWriterKeepsTheOldFileAtEveryFailingStep) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.legend);
        TempDir dir;
        const std::string in = dir / "input";
        const std::string out = dir / w.out;
        WriteFile(in, ReadFile(kData + w.input));
        WriteFile(out, kOld);
        const std::vector<std::string> before = dir.List();

        for (const Fault& f : kFaults) {
            SCOPED_TRACE(f.legend);
            rel::InProcessResult r;
            {
                InjectFault inject(f.at, f.err);
                r = CallCommand(w.command, Substitute(w.args, in, out));
            }
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(out), std::string::npos) << "message does not name the file: " << r.err;
            EXPECT_NE(r.err.find(ReasonText(f)), std::string::npos) << "message lacks the cause: " << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(ReadFile(out), kOld);
            EXPECT_EQ(dir.List(), before) << "a temporary file was left";
        }

        rel::InProcessResult ok = CallCommand(w.command, Substitute(w.args, in, out));
        EXPECT_EQ(ok.status, 0) << ok.err;
        EXPECT_NE(ReadFile(out), kOld);
        EXPECT_EQ(dir.List(), before);
    }
}

#ifdef TSLINK_SIM_PATH
// download -o makes its temporary file before the transfer and renames it
// over the file once the transfer has ended: a failing save must still leave
// the old file and say which file could not be written. When the temporary
// file cannot be made, the download stops before the port is opened: no
// record was taken, so nothing is lost (the instrument is never served).
TEST_F(SaveFaults, DownloadKeepsTheOldFileAtEveryFailingStep) {
    TempDir dir;
    const std::string src = dir / "instrument.BDT";
    WriteFile(src, ReadFile(kData + "/interchange/job.BDT"));
    const std::string out = dir / "got.BDT";
    WriteFile(out, kOld);
    const std::vector<std::string> before = dir.List();

    for (const Fault& f : kFaults) {
        SCOPED_TRACE(f.legend);
        rel::Sim sim({"download", src});
        ASSERT_FALSE(sim.device.empty());
        rel::InProcessResult r;
        {
            InjectFault inject(f.at, f.err);
            r = CallCommand(CmdDownload, {"download", "--port", sim.device, "-o", out});
        }
        if (f.at != FailAt::Open) {
            EXPECT_EQ(sim.Wait(), 0);
        }
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Cannot create file " + out), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(ReasonText(f)), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(out), kOld);
        EXPECT_EQ(dir.List(), before) << "a temporary file was left";
    }

    rel::Sim sim({"download", src});
    rel::InProcessResult ok = CallCommand(CmdDownload, {"download", "--port", sim.device, "-o", out});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ReadFile(out), kOld);
    EXPECT_EQ(dir.List(), before);
}
#endif

// The settings file has two writers (the link settings dialog's port
// section and the user format); both must report and keep the old file.
TEST_F(SaveFaults, SettingsWritersKeepTheOldFileAtEveryFailingStep) {
    const std::string oldSettings =
        "[ComPort1]\r\nPort=ttyS1\r\nBaudRate=4800\r\n\r\n[UserDefFormat1]\r\nDefName=Mine\r\n"
        "DefFileExt=txt\r\nDefOrderWord=210341\r\n";
    USER_DEF_FORMAT fmt = DefaultUserDefFormat();
    fmt.DefName = "Other";
    PortSettings port;
    port.port = "ttyUSB3";
    port.baudRate = BaudRate::Br19200;

    const struct {
        const char* legend;
        bool (*save)(const std::string&, const USER_DEF_FORMAT&, const PortSettings&, std::string&);
    } kSavers[] = {
        {"user format", [](const std::string& p, const USER_DEF_FORMAT& f, const PortSettings&,
                           std::string& e) { return SaveUserDefFormat(p, f, e); }},
        {"port section", [](const std::string& p, const USER_DEF_FORMAT&, const PortSettings& s,
                            std::string& e) { return StorePortSettings(p, s, e); }},
    };
    for (const auto& saver : kSavers) {
        SCOPED_TRACE(saver.legend);
        TempDir dir;
        const std::string path = dir / "Commpara";
        WriteFile(path, oldSettings);
        const std::vector<std::string> before = dir.List();
        for (const Fault& f : kFaults) {
            SCOPED_TRACE(f.legend);
            std::string error;
            bool saved;
            {
                InjectFault inject(f.at, f.err);
                saved = saver.save(path, fmt, port, error);
            }
            EXPECT_FALSE(saved);
            EXPECT_NE(error.find(ReasonText(f)), std::string::npos) << error;
            EXPECT_EQ(ReadFile(path), oldSettings);
            EXPECT_EQ(dir.List(), before);
        }
        std::string error;
        EXPECT_TRUE(saver.save(path, fmt, port, error)) << error;
        EXPECT_NE(ReadFile(path), oldSettings);
    }
}

// ---------------------------------------------------------------------------
// Real file systems: a full one and a read-only folder, with the real
// tslink-cli program.

// A 64 KiB tmpfs mounted for the test; active() is false when mounting is
// not permitted here.
class SmallTmpfs {
public:
    SmallTmpfs() {
        char tmpl[] = "/tmp/tslink-full-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        if (!made) return;
        path = made;
        mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
    }
    ~SmallTmpfs() {
        if (mounted_) ::umount2(path.c_str(), MNT_DETACH);
        if (!path.empty()) ::rmdir(path.c_str());
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool active() const { return mounted_; }
    // Fills what is left of the file system with one file.
    void Fill() {
        int fd = ::open((path + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::write(fd, block.data(), 1); // the last partial page
        while (::write(fd, "x", 1) > 0) {
        }
        ::close(fd);
    }
    std::string path;

private:
    bool mounted_ = false;
};

struct CliWriter {
    const char* legend;
    std::vector<std::string> args; // "IN" and "OUT" stand for the files
    const char* input;
    const char* out;
};

const CliWriter kCliWriters[] = {
    {"import csv", {"import", "--format", "csv", "IN", "-o", "OUT"}, "/interchange/points.csv", "job.BDT"},
    {"export user", {"export", "--format", "user", "--settings", "/nonexistent/Commpara", "IN", "-o", "OUT"},
     "/interchange/job.BDT", "job.dat"},
    {"list", {"list", "IN", "-o", "OUT"}, "/raw_sample.TSM", "job.TXT"},
    {"polar", {"polar", "IN", "-o", "OUT"}, "/raw_sample.TSM", "job.dat"},
};

TEST(SaveOnRealFileSystems, FullFileSystemKeepsTheOldFileAndSaysWhy) {
    SmallTmpfs fs;
    if (!fs.active()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    TempDir inputs;
    for (const CliWriter& w : kCliWriters) {
        SCOPED_TRACE(w.legend);
        const std::string in = inputs / "input";
        WriteFile(in, ReadFile(kData + w.input));
        const std::string out = fs.path + "/" + w.out;
        WriteFile(out, kOld);
        fs.Fill();
        const std::vector<std::string> before = TempDir::ListDir(fs.path);

        rel::ProcResult r = rel::RunCli(inputs.path, Substitute(w.args, in, out));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(out), kOld);
        EXPECT_EQ(TempDir::ListDir(fs.path), before);
        std::remove((fs.path + "/filler").c_str());
        std::remove(out.c_str());
    }

    // The settings file on a full disk.
    const std::string settings = fs.path + "/Commpara";
    const std::string oldSettings = "[ComPort1]\r\nPort=ttyS0\r\n";
    WriteFile(settings, oldSettings);
    fs.Fill();
    USER_DEF_FORMAT fmt = DefaultUserDefFormat();
    fmt.DefName = std::string(8192, 'N');
    std::string error;
    EXPECT_FALSE(SaveUserDefFormat(settings, fmt, error));
    EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
    EXPECT_EQ(ReadFile(settings), oldSettings);
}

#ifdef TSLINK_SIM_PATH
TEST(SaveOnRealFileSystems, DownloadOntoAFullFileSystemSaysWhichFile) {
    SmallTmpfs fs;
    if (!fs.active()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    TempDir work;
    const std::string src = work / "instrument.BDT";
    WriteFile(src, ReadFile(kData + "/interchange/job.BDT"));
    const std::string out = fs.path + "/got.BDT";
    WriteFile(out, kOld);
    fs.Fill();
    rel::Sim sim({"download", src});
    ASSERT_FALSE(sim.device.empty());
    rel::ProcResult r = rel::RunCli(work.path, {"download", "--port", sim.device, "-o", out}, 60000);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Cannot create file " + out), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(out), kOld);
}
#endif

TEST(SaveOnRealFileSystems, ReadOnlyFolderKeepsTheOldFileAndSaysWhy) {
    TempDir inputs, target;
    for (const CliWriter& w : kCliWriters) {
        SCOPED_TRACE(w.legend);
        const std::string in = inputs / "input";
        WriteFile(in, ReadFile(kData + w.input));
        const std::string out = target / w.out;
        WriteFile(out, kOld);
        const std::vector<std::string> before = target.List();
        rel::ProcResult r;
        {
            ReadOnlyDir readOnly(target.path);
            if (!readOnly.active()) GTEST_SKIP() << "cannot make a folder read-only here";
            r = rel::RunCli(inputs.path, Substitute(w.args, in, out));
        }
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(out), kOld);
        EXPECT_EQ(target.List(), before);
    }
    // The settings writers too.
    const std::string settings = target / "Commpara";
    const std::string oldSettings = "[ComPort1]\r\nPort=ttyS0\r\n";
    WriteFile(settings, oldSettings);
    ReadOnlyDir readOnly(target.path);
    if (!readOnly.active()) GTEST_SKIP() << "cannot make a folder read-only here";
    std::string error;
    EXPECT_FALSE(SaveUserDefFormat(settings, DefaultUserDefFormat(), error));
    EXPECT_FALSE(error.empty());
    PortSettings port;
    error.clear();
    EXPECT_FALSE(StorePortSettings(settings, port, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFile(settings), oldSettings);
}

// A name may be as long as the file system allows (255 bytes here); the
// temporary file beside it must not make a legal name fail to save.
TEST(SaveOnRealFileSystems, TheLongestLegalFileNameCanBeSaved) {
    TempDir dir;
    const long nameMax = ::pathconf(dir.path.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0 || nameMax > 4096) GTEST_SKIP() << "no name length limit here";
    for (long length : {nameMax - 9, nameMax - 4, nameMax}) {
        SCOPED_TRACE("name of " + std::to_string(length) + " bytes");
        const std::string name = std::string(static_cast<std::size_t>(length) - 4, 'j') + ".BDT";
        const std::string path = dir / name;
        std::string error;
        EXPECT_TRUE(WriteFileAtomic(path, "P1\r\n", error)) << error;
        EXPECT_EQ(ReadFile(path), "P1\r\n");
        EXPECT_TRUE(WriteFileAtomic(path, "P2\r\n", error)) << error;
        EXPECT_EQ(ReadFile(path), "P2\r\n");
        rel::ProcResult r = rel::RunCli(dir.path, {"import", "--format", "csv",
                                                   std::string(TSLINK_TEST_DATA) + "/interchange/points.csv",
                                                   "-o", path});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(dir.List(), std::vector<std::string>{name});
        std::remove(path.c_str());
    }
}

// ---------------------------------------------------------------------------
// SIGKILL in the middle of a large save.

// A CSV of `n` points; different seeds give different jobs.
std::string BigCsv(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    s.reserve(static_cast<std::size_t>(n) * 48);
    for (int i = 0; i < n; ++i) {
        s += "\"P" + std::to_string(i) + "\",";
        for (int k = 0; k < 3; ++k) s += std::to_string(rng() % 1000000) + "." + std::to_string(rng() % 1000) + ",";
        s += "CODE" + std::to_string(rng() % 100) + "\r\n";
    }
    return s;
}

// tslink-cli import -o replaces a job file while it is killed at random
// moments: the file must always be the old job or the new one, whole.
TEST(SaveUnderSigkill, ImportOntoAnExistingJobIsOldOrNewNeverPartial) {
    const char* loopsEnv = std::getenv("TSLINK_KILL_LOOPS");
    const int loops = loopsEnv ? std::max(1, std::atoi(loopsEnv)) : 40;
    TempDir dir;
    const std::string in = dir / "big.csv";
    const std::string out = dir / "job.BDT";
    WriteFile(in, BigCsv(120000, 7));

    // The new job, and how long a whole run takes (the quickest of three).
    auto fullRun = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 3; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        rel::ProcResult first = rel::RunCli(dir.path, {"import", "--format", "csv", in, "-o", out});
        fullRun = std::min(fullRun, std::chrono::steady_clock::now() - t0);
        ASSERT_EQ(first.status, 0) << first.err;
    }
    const std::string newJob = ReadFile(out);
    ASSERT_GT(newJob.size(), 1000000u);
    // The old job: another valid job, of a different size.
    const std::string oldJob = newJob.substr(0, newJob.size() / 3);

    const long fullUs = std::chrono::duration_cast<std::chrono::microseconds>(fullRun).count();
    std::mt19937 rng(20261215);
    // Most of a run is reading and converting; aim the kills at its second
    // half, where the save happens.
    std::uniform_int_distribution<long> when(fullUs / 2, fullUs + fullUs / 5);
    int killedMidRun = 0, finished = 0, leftTemps = 0;
    for (int i = 0; i < loops; ++i) {
        SCOPED_TRACE("loop " + std::to_string(i));
        WriteFile(out, oldJob);
        pid_t pid = rel::Spawn({TSLINK_CLI_PATH, "import", "--format", "csv", in, "-o", out}, "/dev/null",
                               dir / "err");
        std::this_thread::sleep_for(std::chrono::microseconds(when(rng)));
        ::kill(pid, SIGKILL);
        int status = rel::WaitExit(pid, 60000);
        const std::string now = ReadFile(out);
        EXPECT_TRUE(now == oldJob || now == newJob)
            << "partial file of " << now.size() << " bytes (old " << oldJob.size() << ", new " << newJob.size()
            << ")";
        std::vector<std::string> temps = rel::StrayEntries(dir.List(), {"big.csv", "err", "job.BDT"});
        if (status == 0) {
            ++finished;
            EXPECT_TRUE(temps.empty()) << "a finished save left " << temps.front();
        } else {
            EXPECT_EQ(status, 128 + SIGKILL);
            ++killedMidRun;
            leftTemps += static_cast<int>(temps.size());
        }
        for (const std::string& t : temps) std::remove((dir / t).c_str());
    }
    // A kill can leave the temporary file of the unfinished save; only a
    // finished save must leave none.
    RecordProperty("killed_mid_run", killedMidRun);
    RecordProperty("finished", finished);
    RecordProperty("stray_temps_after_kill", leftTemps);
    std::printf("SIGKILL loop: %d runs, %d killed mid-run (%d left a temporary file), %d finished\n", loops,
                killedMidRun, leftTemps, finished);
    EXPECT_GT(killedMidRun, 0) << "no kill landed inside a run";
}

} // namespace
