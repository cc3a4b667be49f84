// tslink-cli saves as a careful editor does, checked on the real program:
// through a symbolic link to its target, keeping mode, owner and group;
// refusing read-only files and folders (as a normal user, and as root for a
// file nobody may write); writing FIFOs and standard output in place;
// refusing an output that is its input; leaving no temporary file when a
// signal ends a save; and reading in bounded memory: a line over 64 KiB is
// refused by number, list and polar stream whatever the input.
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <random>

#include "rawconv/rawconv.h"
#include "rel_support.h"
#include "tests/core/test_raw_records.h"

using rel::ReadFile;
using rel::TempDir;
using rel::WriteFile;

namespace {

const std::string kData = TSLINK_TEST_DATA;
// Peak memory a command may use for its data, on top of what the program
// takes before it reads anything (its floor: `tslink-cli --version`, a few
// megabytes, or over 30 with the GIS libraries linked in). The sanitizer's
// runtime holds freed memory back, so its builds get more room; the bound
// still tells streaming from holding a gigabyte.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kDataRssLimitKb = 256 * 1024;
#else
constexpr long kDataRssLimitKb = 28 * 1024;
#endif
const std::string kOld = "OLD CONTENT\r\nkept when a save is refused\r\n";

struct Usage {
    int status = -1; // exit status; 128 + signal when killed; -1 when it ran out of time
    long maxRssKb = 0;
    std::string err;
};

// The peak RSS comes from /usr/bin/time, which starts tslink-cli itself: a
// child forked from this test process would report the test's own memory
// as its peak.
const char kTimePath[] = "/usr/bin/time";

// Runs tslink-cli with stdout to `out` (opened for appending when `append`),
// stdin from /dev/null; as user nobody when `asNobody` (the test runs as
// root). Reports the peak RSS the program reached.
Usage RunCli(const std::string& dir, const std::vector<std::string>& args, const std::string& out = "/dev/null",
             bool append = false, bool asNobody = false, int timeoutMs = 120000) {
    const std::string errPath = dir + "/.err", rssPath = dir + "/.rss";
    pid_t pid = ::fork();
    if (pid == 0) {
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
        int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int i = ::open("/dev/null", O_RDONLY);
        // time writes the figure itself, maybe as nobody.
        int r = ::open(rssPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (o < 0 || e < 0 || i < 0 || r < 0 || ::fchmod(r, 0666) != 0 || ::fchmod(e, 0666) != 0) ::_exit(126);
        ::close(r);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::dup2(i, 0);
        if (asNobody) {
            const passwd* pw = ::getpwnam("nobody");
            if (!pw || ::setgroups(0, nullptr) != 0 || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0)
                ::_exit(125);
        }
        std::vector<std::string> all = {kTimePath, "-f", "%M", "-o", rssPath, TSLINK_CLI_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Usage u;
    u.status = rel::WaitExit(pid, timeoutMs);
    u.err = ReadFile(errPath);
    const std::string rss = ReadFile(rssPath);
    // time's last line is the figure; a line before it says how the program
    // ended when a signal ended it.
    const std::size_t last = rss.find_last_of("0123456789");
    std::size_t first = last;
    while (first != std::string::npos && first > 0 && std::isdigit(static_cast<unsigned char>(rss[first - 1])))
        --first;
    if (last != std::string::npos) u.maxRssKb = std::stol(rss.substr(first, last - first + 1));
    std::remove(errPath.c_str());
    std::remove(rssPath.c_str());
    return u;
}

std::string Slurp(const std::string& path) { return ReadFile(path); }

// Entries a save may have left behind in `dir`.
std::vector<std::string> Temps(const std::string& dir) {
    std::vector<std::string> left;
    for (const std::string& n : TempDir::ListDir(dir))
        if (n.rfind(".tslink-", 0) == 0) left.push_back(n);
    return left;
}

struct Writer {
    const char* legend;
    std::vector<std::string> args; // "IN" and "OUT" stand for the files
    const char* input;             // fixture, relative to tests/data
};

const Writer kWriters[] = {
    {"import csv", {"import", "--format", "csv", "IN", "-o", "OUT"}, "/interchange/points.csv"},
    {"export pts", {"export", "--format", "pts", "IN", "-o", "OUT"}, "/interchange/job.BDT"},
    {"list", {"list", "IN", "-o", "OUT"}, "/raw_sample.TSM"},
    {"polar", {"polar", "IN", "-o", "OUT"}, "/raw_sample.TSM"},
};

std::vector<std::string> Args(const Writer& w, const std::string& in, const std::string& out) {
    std::vector<std::string> a = w.args;
    for (std::string& s : a) {
        if (s == "IN") s = in;
        else if (s == "OUT") s = out;
    }
    return a;
}

// What the writer gives on standard output: the bytes every -o target must get.
std::string Expected(const TempDir& dir, const Writer& w, const std::string& in) {
    std::vector<std::string> a = Args(w, in, "-");
    const std::string out = dir / "expected";
    Usage u = RunCli(dir.path, a, out);
    EXPECT_EQ(u.status, 0) << u.err;
    std::string bytes = Slurp(out);
    std::remove(out.c_str());
    return bytes;
}

bool IsRoot() { return ::geteuid() == 0; }

class CarefulSaves : public ::testing::Test {
protected:
    // A save that replaced /dev/stdout instead of writing through it would
    // leave a plain file there for every program on the machine: put the
    // link back (the test then fails on its own checks).
    void TearDown() override {
        struct stat st;
        if (::lstat("/dev/stdout", &st) == 0 && !S_ISLNK(st.st_mode) && S_ISREG(st.st_mode) && IsRoot()) {
            ::unlink("/dev/stdout");
            (void)::symlink("/proc/self/fd/1", "/dev/stdout");
            ADD_FAILURE() << "/dev/stdout had been replaced by a file";
        }
    }
    void SetUp() override {
        ASSERT_EQ(::access(kTimePath, X_OK), 0) << "the tests need " << kTimePath << " (Debian package time)";
        floorKb_ = RunCli(dir_.path, {"--version"}).maxRssKb;
        // The folder is open to every user, so the same files serve the runs
        // as user nobody.
        ::chmod(dir_.path.c_str(), 0755);
    }
    std::string Input(const Writer& w) {
        const std::string in = dir_ / "input";
        WriteFile(in, ReadFile(kData + w.input));
        ::chmod(in.c_str(), 0644);
        return in;
    }
    TempDir dir_;
    long floorKb_ = 0;
};

TEST_F(CarefulSaves, ALinkIsFollowedAndTheTargetKeepsModeOwnerAndGroup) {
    const passwd* nobody = ::getpwnam("nobody");
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.legend);
        const std::string in = Input(w);
        const std::string want = Expected(dir_, w, in);
        ::mkdir((dir_ / "real").c_str(), 0755);
        const std::string target = dir_ / "real/target";
        const std::string link = dir_ / "link";
        WriteFile(target, kOld);
        ::chmod(target.c_str(), 0640);
        if (IsRoot() && nobody) {
            ASSERT_EQ(::chown(target.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        std::remove(link.c_str());
        ASSERT_EQ(::symlink("real/target", link.c_str()), 0);

        Usage u = RunCli(dir_.path, Args(w, in, link));
        EXPECT_EQ(u.status, 0) << u.err;
        struct stat st;
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
        EXPECT_EQ(Slurp(target), want);
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        if (IsRoot() && nobody) {
            EXPECT_EQ(st.st_uid, nobody->pw_uid) << "the owner was lost";
            EXPECT_EQ(st.st_gid, nobody->pw_gid) << "the group was lost";
        }
        EXPECT_TRUE(Temps(dir_.path).empty());
        EXPECT_TRUE(Temps(dir_ / "real").empty());
    }
}

// A normal user may not replace a file without write permission nor any
// file in a folder without it; root leaves a file alone that nobody may
// write. Refused before anything is written, with the file or folder named.
TEST_F(CarefulSaves, ReadOnlyFilesAndFoldersAreRefusedAndLeftAsTheyWere) {
    const passwd* nobody = ::getpwnam("nobody");
    if (!IsRoot() || !nobody) GTEST_SKIP() << "needs root to run as another user";
    const struct {
        const char* legend;
        bool asNobody;
        uid_t fileOwner; // 0 root, 1 nobody
        mode_t fileMode;
        mode_t folderMode; // the folder is root's
        bool folderNamed;
    } kCases[] = {
        {"user's own file without write permission", true, 1, 0444, 0777, false},
        {"root's file, readable by the user", true, 0, 0644, 0777, false},
        {"user's own file in root's folder", true, 1, 0644, 0755, true},
        {"root and a file nobody may write", false, 0, 0444, 0755, false},
    };
    for (const Writer& w : kWriters) {
        const std::string in = Input(w);
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(w.legend) + ", " + c.legend);
            const std::string folder = dir_ / "folder";
            ::mkdir(folder.c_str(), 0755);
            const std::string out = folder + "/out.txt";
            ::chmod(folder.c_str(), 0755);
            std::remove(out.c_str());
            WriteFile(out, kOld);
            ASSERT_EQ(::chown(out.c_str(), c.fileOwner ? nobody->pw_uid : 0, c.fileOwner ? nobody->pw_gid : 0), 0);
            ASSERT_EQ(::chmod(out.c_str(), c.fileMode), 0);
            ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);

            Usage u = RunCli(dir_.path, Args(w, in, out), "/dev/null", false, c.asNobody);
            EXPECT_EQ(u.status, 1) << u.err;
            const std::string named = c.folderNamed ? folder : out;
            EXPECT_EQ(u.err, "tslink-cli " + std::string(w.args[0]) + ": " + out + ": " + named + " is read-only\n");
            EXPECT_EQ(Slurp(out), kOld);
            struct stat st;
            ASSERT_EQ(::stat(out.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.fileMode);
            EXPECT_TRUE(Temps(folder).empty());
            ::chmod(folder.c_str(), 0755);
        }
    }
}

TEST_F(CarefulSaves, FifosAndStandardOutputAreWrittenInPlace) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.legend);
        const std::string in = Input(w);
        const std::string want = Expected(dir_, w, in);

        const std::string fifo = dir_ / "fifo";
        std::remove(fifo.c_str());
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        // The test holds the FIFO open too, so the reader neither waits for
        // a program that never opens it (one that replaced it) nor sees its
        // end before the program has run.
        const int held = ::open(fifo.c_str(), O_RDWR);
        ASSERT_GE(held, 0);
        std::string got;
        std::thread reader([&] { got = Slurp(fifo); });
        Usage u = RunCli(dir_.path, Args(w, in, fifo));
        ::close(held);
        reader.join();
        EXPECT_EQ(u.status, 0) << u.err;
        EXPECT_EQ(got, want);
        struct stat st;
        ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";

        // -o /dev/stdout onto a file opened for appending (a shell's >>).
        const std::string log = dir_ / "log";
        WriteFile(log, "before\n");
        u = RunCli(dir_.path, Args(w, in, "/dev/stdout"), log, true);
        EXPECT_EQ(u.status, 0) << u.err;
        EXPECT_EQ(Slurp(log), "before\n" + want);
        EXPECT_TRUE(Temps(dir_.path).empty());
        EXPECT_TRUE(Temps("/dev").empty());
    }
}

// The output is the input by its own name, through a link, as another hard
// link, or as the file standard output is appended to: refused before the
// input is read, and the input stays whole.
TEST_F(CarefulSaves, AnOutputThatIsTheInputIsRefused) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.legend);
        const std::string in = Input(w);
        const std::string original = Slurp(in);
        std::remove((dir_ / "link").c_str());
        std::remove((dir_ / "hard").c_str());
        ASSERT_EQ(::symlink("input", (dir_ / "link").c_str()), 0);
        ASSERT_EQ(::link(in.c_str(), (dir_ / "hard").c_str()), 0);
        const std::string command = w.args[0];
        for (const std::string& out : {in, dir_ / "link", dir_ / "hard", dir_ / "./input"}) {
            SCOPED_TRACE(out);
            Usage u = RunCli(dir_.path, Args(w, in, out));
            EXPECT_EQ(u.status, 1);
            EXPECT_EQ(u.err, "tslink-cli " + command + ": " + out + " is the input file " + in +
                                 "; nothing was written\n");
            EXPECT_EQ(Slurp(in), original);
        }
        // No -o: standard output, here appended to the input itself.
        std::vector<std::string> toStdout = w.args;
        toStdout.erase(toStdout.end() - 2, toStdout.end());
        for (std::string& a : toStdout)
            if (a == "IN") a = in;
        Usage u = RunCli(dir_.path, toStdout, in, true);
        EXPECT_EQ(u.status, 1);
        EXPECT_EQ(u.err, "tslink-cli " + command + ": standard output is the input file " + in +
                             "; nothing was written\n");
        EXPECT_EQ(Slurp(in), original);
        EXPECT_TRUE(Temps(dir_.path).empty());
    }
}

// SIGINT, SIGTERM and SIGHUP while a save is under way: the program ends as
// the signal's default action has it, the old file stays, and the temporary
// file goes with the program. The input comes through a FIFO the test holds
// open, so the save waits half-way for the rest of it.
TEST_F(CarefulSaves, ASignalDuringASaveLeavesNoTemporaryFile) {
    std::string csv;
    for (int i = 0; i < 2000; ++i) csv += "P" + std::to_string(i) + ",1.5,2.5,3.5,C\r\n";
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string fifo = dir_ / "points.csv";
        const std::string out = dir_ / "job.BDT";
        std::remove(fifo.c_str());
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
        WriteFile(out, kOld);
        const std::string errPath = dir_ / "err";
        pid_t pid = rel::Spawn({TSLINK_CLI_PATH, "import", "--format", "csv", fifo, "-o", out}, "/dev/null", errPath);
        int feed = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(feed, 0);
        ASSERT_EQ(::write(feed, csv.data(), csv.size()), static_cast<ssize_t>(csv.size()));
        // The temporary file appears once the output is open.
        for (int i = 0; i < 500 && Temps(dir_.path).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(Temps(dir_.path).size(), 1u) << "the save did not begin";
        ::kill(pid, sig);
        const int status = rel::WaitExit(pid, 10000);
        ::close(feed);
        EXPECT_EQ(status, 128 + sig);
        EXPECT_TRUE(Temps(dir_.path).empty()) << "a temporary file was left";
        EXPECT_EQ(Slurp(out), kOld);
    }
}

// A text input with a line far over 64 KiB (here a gigabyte of NUL bytes
// with no line end, which takes no disk space) is refused by its number with
// the memory flat; an output file stays as it was.
TEST_F(CarefulSaves, AnOverLongLineIsRefusedInFlatMemory) {
    const std::string big = dir_ / "big.txt";
    WriteFile(big, "P1,1,2,3\r\nP2,4,5,6\r\n");
    ::truncate(big.c_str(), 1ll << 30);
    const std::string out = dir_ / "out";
    const struct {
        const char* legend;
        std::vector<std::string> args;
    } kCases[] = {
        {"import pts", {"import", "--format", "pts", big, "-o", out}},
        {"import csv to standard output", {"import", "--format", "csv", big}},
        {"export dxf", {"export", "--format", "dxf", big, "-o", out}},
        {"upload", {"upload", "--port", dir_ / "no-port", big}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.legend);
        WriteFile(out, kOld);
        Usage u = RunCli(dir_.path, c.args);
        EXPECT_EQ(u.status, 1);
        EXPECT_NE(u.err.find(big + ": line 3 is longer than 65536 bytes\n"), std::string::npos) << u.err;
        EXPECT_LT(u.maxRssKb - floorKb_, kDataRssLimitKb) << "peak RSS " << u.maxRssKb << " kB, floor " << floorKb_;
        EXPECT_EQ(Slurp(out), kOld);
        EXPECT_TRUE(Temps(dir_.path).empty());
    }
}

// A stream in the shape an instrument writes: stations, each followed by
// its backsights and distances, a few other kinds between. The link byte
// has only 256 values: the first 200 stations own the observations, later
// stations use the other 56 values, which no observation carries, so the
// export stays near the stream's size.
std::string SurveyStream(std::size_t records, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s = RawInst("TS-602    ");
    s.reserve(records * 42);
    for (std::size_t i = 1; i < records; ++i) {
        const std::size_t station = i / 20;
        const int owner = static_cast<int>(station % 200);
        const std::string name = "P" + std::to_string(i);
        if (i % 20 == 1)
            s += RawStn(name, "", 1.5f, 1000 + static_cast<int>(rng() % 9000), 2000, 50,
                        station < 200 ? owner : 200 + static_cast<int>(station % 56));
        else if (i % 20 == 2) s += RawBs(name, "BS", 1.5f, 1100, 2000, 51, owner);
        else if (i % 20 == 3) s += RawRecordBuilder(0).Frame(name, "", 1.5f, 0).Fixed(23, 1, 500).str();
        else s += RawDist(name, i % 3 ? "" : "TREE", 1.5f, static_cast<float>(rng() % 500000) / 1000.0f,
                          rng() % 1296000, rng() % 1296000, owner);
    }
    return s;
}

// `pairs` stations and as many distances all on one link byte: every
// station lists every distance, pairs * pairs lines from a small file.
std::string SharedLinkStream(int pairs) {
    std::string s = RawInst("TS-602    ");
    for (int i = 0; i < pairs; ++i) {
        s += RawStn("S" + std::to_string(i), "", 1.6f, 1000, 2000, 50, 7);
        s += RawDist("P" + std::to_string(i), "", 1.5f, 123.456f, 324005, 163800, 7);
    }
    return s;
}

// The texts a measurement file gives, byte for byte as the whole-file
// conversions give them, and the peak memory whatever the file's size or
// the export's.
TEST_F(CarefulSaves, ListAndPolarStreamInFixedMemory) {
    const struct {
        const char* legend;
        std::string stream;
        bool compare; // the whole text is small enough to build here
    } kCases[] = {
        {"a million records", SurveyStream(1000000, 3), true},
        {"a thousand stations sharing one link", SharedLinkStream(1000), true},
        {"four thousand stations sharing one link (16 million lines)", SharedLinkStream(4000), false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.legend);
        const std::string in = dir_ / "job.TSM";
        WriteFile(in, c.stream);
        for (const char* command : {"list", "polar"}) {
            SCOPED_TRACE(command);
            const std::string out = c.compare ? dir_ / "out.txt" : "/dev/null";
            Usage u = RunCli(dir_.path, {command, in}, out);
            EXPECT_EQ(u.status, 0) << u.err;
            EXPECT_LT(u.maxRssKb - floorKb_, kDataRssLimitKb) << "peak RSS " << u.maxRssKb << " kB, floor " << floorKb_;
            if (!c.compare) continue;
            ResetRawDecodeState();
            std::string want = RawListingFileText(c.stream);
            if (std::string(command) == "polar") want = RawExportFileText(c.stream);
            const std::string got = Slurp(out);
            EXPECT_EQ(got.size(), want.size());
            EXPECT_TRUE(got == want) << "the text differs from the whole-file conversion";
            std::remove(out.c_str());
        }
    }
}

} // namespace
