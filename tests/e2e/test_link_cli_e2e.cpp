// tslink-cli download/upload end to end: the real CLI against tslink-sim on a
// pseudo-terminal pair, compared with fixture files in tests/data/link.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "records/JobText.h"
#include "records/CoordLine.h"
#include "tests/support/sim_process.h"

namespace {

using e2e::ReadFile;
using e2e::Sim;
using e2e::Spawn;
using e2e::TempDir;
using e2e::WaitExit;

const std::string kData = TSLINK_TEST_DATA;
const std::string kLinkData = kData + "/link";

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A pseudo-terminal whose far end says nothing.
class SilentLine {
public:
    SilentLine() { master = e2e::OpenRawPty(device); }
    ~SilentLine() { Close(); }
    void Close() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    int master = -1;
    std::string device;
};

struct CliRun {
    int status;
    std::string err;
};

CliRun RunCli(const TempDir& dir, std::vector<std::string> args, int timeoutMs = 60000,
              const std::string& in = "/dev/null") {
    args.insert(args.begin(), TSLINK_CLI_PATH);
    pid_t pid = Spawn(args, dir / "cli.out", dir / "cli.err", in);
    int rc = WaitExit(pid, timeoutMs);
    return {rc, ReadFile(dir / "cli.err")};
}

long MsSince(std::chrono::steady_clock::time_point t0) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
}

// Waits until the text shows up in tslink-sim's log (at most 10 s).
bool SimSays(const Sim& sim, const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
        if (sim.Log().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits until the program has the port open and Ctrl-C set to cancel: it
// says so on standard error (at most 20 s, for a loaded machine).
bool CliWaits(const std::string& errPath) {
    for (int i = 0; i < 2000; ++i) {
        if (ReadFile(errPath).find("Waiting for the instrument") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(LinkCliE2E, Download) {
    const struct {
        const char* legend;
        std::vector<std::string> sim; // after "download"
        std::vector<std::string> cli; // after the port
        const char* out;
        std::string expected; // fixture path
    } cases[] = {
        {"binary records, metres", {kLinkData + "/job.BDT"}, {"--unit", "0"}, "a.BDT",
         kLinkData + "/job.down_m.BDT"},
        {"binary records, intl. feet", {kLinkData + "/job.BDT"}, {"--unit", "1"}, "b.BDT",
         kLinkData + "/job.down_ft_intl.BDT"},
        {"binary records, US feet", {kLinkData + "/job.BDT"}, {"--unit", "2"}, "c.BDT",
         kLinkData + "/job.down_ft_us.BDT"},
        {"intl. feet by name", {kLinkData + "/job.BDT"}, {"-u", "ft"}, "b2.BDT",
         kLinkData + "/job.down_ft_intl.BDT"},
        {"US feet by name", {kLinkData + "/job.BDT"}, {"--unit=usft"}, "c2.BDT",
         kLinkData + "/job.down_ft_us.BDT"},
        {"metres by name, to standard output", {kLinkData + "/job.BDT"}, {"-um"}, "-",
         kLinkData + "/job.down_m.BDT"},
        {"text records", {kLinkData + "/job.BDT", "--as", "text"}, {}, "d.BDT",
         kLinkData + "/job.down_text.BDT"},
        {"observation records become a listing", {kLinkData + "/observations.txt"}, {}, "e.TXT",
         kLinkData + "/observations.list.txt"},
        {"raw records to a measurement file, byte for byte", {kData + "/raw_sample.TSM"}, {},
         "f.TSM", kData + "/raw_sample.TSM"},
        {"raw records to a text file: the listing", {kData + "/raw_sample.TSM"}, {}, "g.TXT",
         kData + "/raw_sample.list.txt"},
        {"faults injected: bad checksums, short blocks, noise",
         {kLinkData + "/job.BDT", "--faults", "0.6", "--seed", "11"}, {}, "h.BDT",
         kLinkData + "/job.down_m.BDT"},
        {"text records with faults", {kLinkData + "/job.BDT", "--as", "text", "--faults", "0.6",
                                      "--seed", "5"},
         {}, "i.BDT", kLinkData + "/job.down_text.BDT"},
        {"paced at 19200 baud", {kLinkData + "/job.BDT", "--baud", "19200"}, {"--baud", "19200"},
         "j.BDT", kLinkData + "/job.down_m.BDT"},
        {"paced at 4800 baud, short option", {kLinkData + "/job.BDT", "--baud", "4800"}, {"-b", "4800"},
         "k.BDT", kLinkData + "/job.down_m.BDT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        std::vector<std::string> simArgs = {"download"};
        simArgs.insert(simArgs.end(), c.sim.begin(), c.sim.end());
        Sim sim(dir, simArgs);
        ASSERT_FALSE(sim.device.empty()) << sim.Log();
        // "-o -": the job on standard output.
        const bool toStdout = std::string(c.out) == "-";
        std::vector<std::string> cli = {"download", "--port", sim.device, "-o", toStdout ? "-" : dir / c.out};
        cli.insert(cli.end(), c.cli.begin(), c.cli.end());
        CliRun run = RunCli(dir, cli);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(sim.Wait(), 0) << sim.Log();
        EXPECT_EQ(ReadFile(toStdout ? dir / "cli.out" : dir / c.out), ReadFile(c.expected));
    }
}

TEST(LinkCliE2E, Upload) {
    const struct {
        const char* legend;
        std::vector<std::string> sim; // after "upload -o OUT"
        std::vector<std::string> cli;
        std::string expected;
        std::string job = kLinkData + "/job.BDT";
    } cases[] = {
        {"binary form", {}, {}, kLinkData + "/job.up_binary.BDT"},
        {"text form", {"--form", "text"}, {}, kLinkData + "/job.up_text.BDT"},
        {"binary form, wrong echoes and noise", {"--faults", "0.5", "--seed", "3"}, {},
         kLinkData + "/job.up_binary.BDT"},
        {"text form, wrong echoes and noise", {"--form", "text", "--faults", "0.5", "--seed", "4"},
         {}, kLinkData + "/job.up_text.BDT"},
        // The intl.-feet download of the job, sent back as feet, reaches the
        // instrument as metres again (to the two decimals of a foot).
        {"feet converted to metres", {}, {"--unit", "1"},
         kLinkData + "/job.up_from_ft_intl.BDT", kLinkData + "/job.down_ft_intl.BDT"},
        {"feet by name, the job from standard input", {}, {"-u", "ft", "-"},
         kLinkData + "/job.up_from_ft_intl.BDT", kLinkData + "/job.down_ft_intl.BDT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        std::vector<std::string> simArgs = {"upload", "-o", dir / "got.BDT"};
        simArgs.insert(simArgs.end(), c.sim.begin(), c.sim.end());
        Sim sim(dir, simArgs);
        ASSERT_FALSE(sim.device.empty()) << sim.Log();
        // A job given as "-" comes on standard input.
        const bool fromStdin = !c.cli.empty() && c.cli.back() == "-";
        std::vector<std::string> cli = {"upload", "-p", sim.device};
        cli.insert(cli.end(), c.cli.begin(), c.cli.end());
        if (!fromStdin) cli.push_back(c.job);
        CliRun run = RunCli(dir, cli, 60000, fromStdin ? c.job : "/dev/null");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(sim.Wait(), 0) << sim.Log();
        EXPECT_EQ(ReadFile(dir / "got.BDT"), ReadFile(c.expected));
    }
}

TEST(LinkCliE2E, RefusesAJobTheInstrumentCannotHold) {
    TempDir dir;
    WriteFile(dir / "big.BDT",
              "P1                1.000       2.000       3.000\r\n"
              "FAR               10000000    2.000       3.000\r\n"
              "TXT               1.000       abc         3.000\r\n");
    SilentLine line;
    CliRun run = RunCli(dir, {"upload", "--port", line.device, dir / "big.BDT"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Warning"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\nline 2 (FAR), N \"10000000\": outside the range\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\nline 3 (TXT), E \"abc\": not a plain decimal number\n"), std::string::npos) << run.err;
    // Nothing reached the line.
    int flags = ::fcntl(line.master, F_GETFL);
    ::fcntl(line.master, F_SETFL, flags | O_NONBLOCK);
    char b;
    EXPECT_LT(::read(line.master, &b, 1), 1);
}

TEST(LinkCliE2E, PortThatWillNotOpenIsNamed) {
    TempDir dir;
    for (const char* command : {"download", "upload"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {command, "--port", "/dev/tslink-no-such-port"};
        if (std::string(command) == "download") {
            args.push_back("-o");
            args.push_back(dir / "x.BDT");
        } else {
            args.push_back(kLinkData + "/job.BDT");
        }
        CliRun run = RunCli(dir, args);
        EXPECT_EQ(run.status, 3) << "a port that will not open is a link failure";
        EXPECT_NE(run.err.find("/dev/tslink-no-such-port"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("No such file"), std::string::npos) << run.err;
    }
}

// The files of a folder, by name.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A download that receives nothing (the idle time-out, Ctrl-C, an
// instrument that ends at once or stalls at its first block) leaves the file
// as it was, or makes none, says so and exits 3.
TEST(LinkCliE2E, NothingReceivedLeavesTheFileAsItWas) {
    enum class Stop { IdleTimeout, Interrupt, ItEnds };
    const struct {
        const char* legend;
        std::vector<std::string> sim; // empty: a silent line
        Stop stop;
    } cases[] = {
        {"silent line, idle time-out", {}, Stop::IdleTimeout},
        {"silent line, Ctrl-C", {}, Stop::Interrupt},
        {"the instrument ends at once", {"download", "EMPTY"}, Stop::ItEnds},
        {"the instrument stalls at its first block, Ctrl-C",
         {"download", kLinkData + "/job.BDT", "--stall-at", "1"}, Stop::Interrupt},
    };
    for (const auto& c : cases) {
        for (bool existing : {true, false}) {
            SCOPED_TRACE(std::string(c.legend) + (existing ? ", file there" : ", no file"));
            TempDir dir;
            TempDir work;
            const std::string out = dir / "site.BDT";
            if (existing) WriteFile(out, "OLD JOB\r\n");
            const std::vector<std::string> before = Listing(dir.path);
            SilentLine line;
            std::vector<std::string> simArgs = c.sim;
            if (!simArgs.empty() && simArgs[1] == "EMPTY") {
                WriteFile(work / "empty.BDT", "");
                simArgs[1] = work / "empty.BDT";
            }
            std::unique_ptr<Sim> sim;
            if (!simArgs.empty()) sim = std::make_unique<Sim>(work, simArgs);
            const std::string device = sim ? sim->device : line.device;
            std::vector<std::string> args = {TSLINK_CLI_PATH, "download", "-p", device, "-o", out};
            if (c.stop == Stop::IdleTimeout) args.insert(args.end(), {"--idle-timeout", "1"});
            pid_t pid = Spawn(args, work / "cli.out", work / "cli.err");
            if (c.stop == Stop::Interrupt) {
                EXPECT_TRUE(CliWaits(work / "cli.err"));
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                ::kill(pid, SIGINT);
            }
            EXPECT_EQ(WaitExit(pid, 20000), 3) << ReadFile(work / "cli.err");
            EXPECT_NE(ReadFile(work / "cli.err").find("nothing received; " + out + " left unchanged"),
                      std::string::npos)
                << ReadFile(work / "cli.err");
            EXPECT_EQ(Listing(dir.path), before) << "a file was made or a temporary file left";
            if (existing) {
                EXPECT_EQ(ReadFile(out), "OLD JOB\r\n");
            }
        }
    }
}

// An output that cannot be written stops the download before the port is
// opened: exit 1 at once, and the instrument never hears that a record was
// taken (it would delete what it sent, or go on to the next record).
TEST(LinkCliE2E, UnwritableOutputStopsBeforeAnyRecordIsTaken) {
    TempDir dir;
    WriteFile(dir / "a-file", "x");
    const struct {
        const char* legend;
        std::string out;
        const char* reason;
    } cases[] = {
        {"the folder does not exist", dir / "no-such-folder/site.BDT", "No such file or directory"},
        {"the folder is a file", dir / "a-file/site.BDT", "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir work;
        Sim sim(work, {"download", kLinkData + "/job.BDT", "--verbose"});
        ASSERT_FALSE(sim.device.empty());
        const auto t0 = std::chrono::steady_clock::now();
        CliRun run = RunCli(work, {"download", "-p", sim.device, "-o", c.out});
        EXPECT_LT(MsSince(t0), 2000);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("Cannot create file " + c.out + ": " + c.reason), std::string::npos)
            << run.err;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        sim.Kill();
        EXPECT_EQ(sim.Log().find("taken"), std::string::npos) << sim.Log();
    }
}

// A file has no row limit: every record the instrument was told was taken
// is written, past the window table's 15999 rows.
TEST(LinkCliE2E, EveryRecordIsWrittenPastTheTableLimit) {
    TempDir dir;
    std::string job;
    const int n = kMaxRecordRows + 51;
    for (int i = 1; i <= n; ++i)
        job += MakeCoordLine("P" + std::to_string(i), i % 3 ? "" : "KERB", std::to_string(1000 + i) + ".125",
                             std::to_string(-i) + ".500", "12.345") +
               "\r\n";
    WriteFile(dir / "instrument.BDT", job);
    Sim sim(dir, {"download", dir / "instrument.BDT"});
    ASSERT_FALSE(sim.device.empty());
    CliRun run = RunCli(dir, {"download", "-p", sim.device, "-o", dir / "all.BDT"}, 240000);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(sim.Wait(), 0) << sim.Log();
    const std::vector<std::string> got = SplitTextLines(ReadFile(dir / "all.BDT"));
    const std::vector<std::string> want = SplitTextLines(job);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "line " << i + 1;
}

// Runs tslink-cli with its journals in `dataHome`.
CliRun RunCliWithData(const TempDir& dir, const std::string& dataHome, std::vector<std::string> args,
                      int timeoutMs = 60000) {
    args.insert(args.begin(), {"/usr/bin/env", "XDG_DATA_HOME=" + dataHome, TSLINK_CLI_PATH});
    pid_t pid = Spawn(args, dir / "cli.out", dir / "cli.err");
    int rc = WaitExit(pid, timeoutMs);
    return {rc, ReadFile(dir / "cli.err")};
}

// Every download keeps a journal; recover turns it into exactly the file
// the download wrote, whatever the records and the file's kind.
TEST(LinkCliE2E, RecoverWritesWhatTheDownloadWrote) {
    const struct {
        const char* legend;
        std::vector<std::string> sim;
        std::vector<std::string> cli;
        const char* out;
        const char* kind;
    } cases[] = {
        {"binary coordinates in US feet", {kLinkData + "/job.BDT"}, {"-u", "usft"}, "a.BDT", "coordinates"},
        {"text coordinates", {kLinkData + "/job.BDT", "--as", "text"}, {}, "b.BDT", "coordinates"},
        {"observations as a listing", {kLinkData + "/observations.txt"}, {}, "c.TXT", "observations"},
        {"raw records byte for byte", {kData + "/raw_sample.TSM"}, {}, "d.TSM", "raw measurements"},
        {"raw records as a listing", {kData + "/raw_sample.TSM"}, {}, "e.TXT", "raw measurements"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        const std::string dataHome = dir / "data";
        std::vector<std::string> simArgs = {"download"};
        simArgs.insert(simArgs.end(), c.sim.begin(), c.sim.end());
        Sim sim(dir, simArgs);
        ASSERT_FALSE(sim.device.empty());
        std::vector<std::string> cli = {"download", "-p", sim.device, "-o", dir / c.out};
        cli.insert(cli.end(), c.cli.begin(), c.cli.end());
        CliRun run = RunCliWithData(dir, dataHome, cli);
        ASSERT_EQ(run.status, 0) << run.err;
        run = RunCliWithData(dir, dataHome, {"recover", "-o", dir / (std::string("rec-") + c.out)});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFile(dir / (std::string("rec-") + c.out)), ReadFile(dir / c.out));
        run = RunCliWithData(dir, dataHome, {"recover", "--list"});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string list = ReadFile(dir / "cli.out");
        EXPECT_NE(list.find(std::string(c.kind) + ", finished, for " + dir / c.out), std::string::npos) << list;
    }
}

// A journal with damaged lines (one byte changed in the second record, a
// line of garbage before the fourth): recover writes every intact record,
// names each damaged line by its entry and the byte it starts at, and exits
// 1; the same journal whole exits 0.
TEST(LinkCliE2E, RecoverKeepsTheRecordsAroundDamagedLines) {
    TempDir dir;
    const std::string dataHome = dir / "data";
    Sim sim(dir, {"download", kLinkData + "/job.BDT"});
    ASSERT_FALSE(sim.device.empty());
    CliRun run = RunCliWithData(dir, dataHome, {"download", "-p", sim.device, "-o", dir / "all.BDT"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string folder = dataHome + "/tslink/downloads";
    DIR* d = ::opendir(folder.c_str());
    ASSERT_NE(d, nullptr);
    std::string journalPath;
    while (dirent* e = ::readdir(d))
        if (std::string(e->d_name).find(".journal") != std::string::npos) journalPath = folder + "/" + e->d_name;
    ::closedir(d);
    ASSERT_FALSE(journalPath.empty());
    const std::string bytes = ReadFile(journalPath);
    std::vector<std::size_t> starts; // entry lines
    for (std::size_t p = bytes.find("\n\n") + 2; p < bytes.size(); p = bytes.find('\n', p) + 1) starts.push_back(p);
    ASSERT_GE(starts.size(), 5u);
    std::string damaged = bytes;
    damaged[starts[1] + 6] = damaged[starts[1] + 6] == 'a' ? 'b' : 'a';
    damaged.insert(starts[3], "#garbage\n");
    {
        std::ofstream(dir / "damaged.journal", std::ios::binary) << damaged;
    }
    run = RunCliWithData(dir, dataHome, {"recover", dir / "damaged.journal", "-o", dir / "rec.BDT"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("entry 2 (the line at byte " + std::to_string(starts[1]) + ") is damaged"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("entry 4 (the line at byte " + std::to_string(starts[3]) + ") is damaged"),
              std::string::npos)
        << run.err;
    std::vector<std::string> want = SplitTextLines(ReadFile(dir / "all.BDT"));
    want.erase(want.begin() + 1);
    EXPECT_EQ(SplitTextLines(ReadFile(dir / "rec.BDT")), want);
    run = RunCliWithData(dir, dataHome, {"recover", journalPath, "-o", dir / "whole.BDT"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "whole.BDT"), ReadFile(dir / "all.BDT"));
}

// The program dies in the middle of a download (killed: a crash or a
// power cut): the file is never written, but the journal holds every
// record taken, and recover gives them as the download would have.
TEST(LinkCliE2E, RecoverAfterTheProgramWasKilled) {
    TempDir dir;
    const std::string dataHome = dir / "data";
    Sim sim(dir, {"download", kLinkData + "/job.BDT", "--baud", "600", "--verbose"});
    ASSERT_FALSE(sim.device.empty());
    pid_t pid = Spawn({"/usr/bin/env", "XDG_DATA_HOME=" + dataHome, TSLINK_CLI_PATH, "download", "-p",
                       sim.device, "-b", "600", "-o", dir / "site.BDT"},
                      dir / "cli.out", dir / "cli.err");
    ASSERT_TRUE(SimSays(sim, "record 2 taken")) << sim.Log();
    ::kill(pid, SIGKILL);
    WaitExit(pid, 5000);
    sim.Kill();
    EXPECT_NE(::access((dir / "site.BDT").c_str(), F_OK), 0) << "the killed download wrote its file";
    CliRun run = RunCliWithData(dir, dataHome, {"recover", "-o", dir / "rec.BDT"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("cut off"), std::string::npos) << run.err;
    const std::vector<std::string> got = SplitTextLines(ReadFile(dir / "rec.BDT"));
    const std::vector<std::string> all = SplitTextLines(ReadFile(kLinkData + "/job.down_m.BDT"));
    ASSERT_GE(got.size(), 2u);
    ASSERT_LT(got.size(), all.size());
    EXPECT_EQ(got, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(got.size())));
}

// A file of one kind never takes another kind of data: observations or raw
// records to a job file, coordinates to a measurement file are refused
// after the transfer, before the old file is touched, naming what came and
// where it is kept; recover then writes it to a file of its kind.
TEST(LinkCliE2E, DownloadRefusesAFileOfAnotherKind) {
    const struct {
        const char* legend;
        std::vector<std::string> sim;
        const char* out;
        const char* kind;
        const char* files;
        const char* recoverTo;
        std::string expected; // what recover writes there
    } cases[] = {
        {"observations to a job file", {kLinkData + "/observations.txt"}, "obs.BDT", "observations",
         "a .TXT file", "obs.TXT", kLinkData + "/observations.list.txt"},
        {"raw records to a job file", {kData + "/raw_sample.TSM"}, "raw.bdt", "raw measurements",
         "a .TSM or .TXT file", "raw.TSM", kData + "/raw_sample.TSM"},
        {"observations to a measurement file", {kLinkData + "/observations.txt"}, "obs.TSM", "observations",
         "a .TXT file", "obs.txt", kLinkData + "/observations.list.txt"},
        {"coordinates to a measurement file", {kLinkData + "/job.BDT"}, "site.TSM", "coordinates",
         "a .BDT or .TXT file", "site.BDT", kLinkData + "/job.down_m.BDT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        const std::string dataHome = dir / "data";
        const std::string out = dir / c.out;
        WriteFile(out, "OLD FILE\r\n");
        std::vector<std::string> simArgs = {"download"};
        simArgs.insert(simArgs.end(), c.sim.begin(), c.sim.end());
        Sim sim(dir, simArgs);
        ASSERT_FALSE(sim.device.empty());
        CliRun run = RunCliWithData(dir, dataHome, {"download", "-p", sim.device, "-o", out});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(sim.Wait(), 0) << sim.Log();
        EXPECT_EQ(ReadFile(out), "OLD FILE\r\n");
        EXPECT_NE(run.err.find(std::string("the instrument sent ") + c.kind + "; " + out + " is a"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(std::string("tslink-cli recover writes them to ") + c.files + " from the journal " +
                               dataHome + "/tslink/downloads/download-"),
                  std::string::npos)
            << run.err;
        // Nothing received is lost: the journal gives it to a file of its
        // kind, and refuses the wrong kind as the download did.
        run = RunCliWithData(dir, dataHome, {"recover", "-o", out});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(std::string("the journal holds ") + c.kind), std::string::npos) << run.err;
        EXPECT_EQ(ReadFile(out), "OLD FILE\r\n");
        run = RunCliWithData(dir, dataHome, {"recover", "-o", dir / c.recoverTo});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFile(dir / c.recoverTo), ReadFile(c.expected));
    }
}

// recover without a journal named takes the newest that holds records (a
// download killed before its first record leaves an empty one behind);
// it never writes over the journal it reads, and a word it does not take
// is a usage error.
TEST(LinkCliE2E, RecoverPicksTheJournalWithRecordsAndNeverWritesOverIt) {
    TempDir dir;
    const std::string dataHome = dir / "data";
    Sim sim(dir, {"download", kLinkData + "/job.BDT"});
    ASSERT_FALSE(sim.device.empty());
    CliRun run = RunCliWithData(dir, dataHome, {"download", "-p", sim.device, "-o", dir / "site.BDT"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string folder = dataHome + "/tslink/downloads";
    const std::vector<std::string> journals = Listing(folder);
    ASSERT_EQ(journals.size(), 1u);
    const std::string full = folder + "/" + journals[0];
    const std::string bytes = ReadFile(full);
    // A newer journal holding only its header, as a killed download leaves.
    const std::string header = bytes.substr(0, bytes.find("\n\n") + 2);
    const std::string empty = folder + "/download-29991231-235959-999-1.journal";
    WriteFile(empty, header);

    run = RunCliWithData(dir, dataHome, {"recover", "-o", dir / "rec.BDT"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "rec.BDT"), ReadFile(kLinkData + "/job.down_m.BDT"));

    for (const std::string& journal : {full, empty}) {
        SCOPED_TRACE(journal);
        const std::string before = ReadFile(journal);
        run = RunCliWithData(dir, dataHome, {"recover", journal, "-o", journal});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(journal + " is the input file " + journal + "; nothing was written"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(ReadFile(journal), before);
    }
    // The journal named by its name in the folder is the same file.
    run = RunCliWithData(dir, dataHome, {"recover", journals[0], "-o", full});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(ReadFile(full), bytes);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"recover", "--list", "extra"},
          std::vector<std::string>{"recover", "a.journal", "b.journal", "-o", dir / "x.BDT"}}) {
        run = RunCliWithData(dir, dataHome, args);
        EXPECT_EQ(run.status, 2) << args[1] << " " << args[2] << "\n" << run.err;
    }
}

TEST(LinkCliE2E, InterruptCancels) {
    for (const char* command : {"download", "upload"}) {
        SCOPED_TRACE(command);
        TempDir dir;
        SilentLine line;
        std::vector<std::string> args = {TSLINK_CLI_PATH, command, "--port", line.device};
        if (std::string(command) == "download") {
            args.push_back("-o");
            args.push_back(dir / "part.BDT");
        } else {
            args.push_back(kLinkData + "/job.BDT");
        }
        pid_t pid = Spawn(args, dir / "cli.out", dir / "cli.err");
        EXPECT_TRUE(CliWaits(dir / "cli.err"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid, SIGINT);
        EXPECT_EQ(WaitExit(pid, 10000), 3) << ReadFile(dir / "cli.err");
        if (std::string(command) == "upload") {
            // Only polls went out; a cancel between exchanges sends nothing else.
            int flags = ::fcntl(line.master, F_GETFL);
            ::fcntl(line.master, F_SETFL, flags | O_NONBLOCK);
            char buf[256];
            ssize_t n = ::read(line.master, buf, sizeof buf);
            ASSERT_GT(n, 0);
            for (ssize_t i = 0; i < n; ++i) EXPECT_EQ(static_cast<unsigned char>(buf[i]), 0xAA);
        }
    }
}

TEST(LinkCliE2E, InterruptMidDownloadWritesWhatCame) {
    TempDir dir;
    // 600 baud: a record takes about 0.6 s on the line.
    Sim sim(dir, {"download", kLinkData + "/job.BDT", "--baud", "600"});
    ASSERT_FALSE(sim.device.empty());
    std::vector<std::string> args = {TSLINK_CLI_PATH, "download", "--port", sim.device,
                                     "--baud", "600", "-o", dir / "part.BDT"};
    pid_t pid = Spawn(args, dir / "cli.out", dir / "cli.err");
    ASSERT_TRUE(CliWaits(dir / "cli.err"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    ::kill(pid, SIGINT);
    EXPECT_EQ(WaitExit(pid, 10000), 3) << ReadFile(dir / "cli.err");
    const std::string part = ReadFile(dir / "part.BDT");
    const std::string all = ReadFile(kLinkData + "/job.down_m.BDT");
    EXPECT_LT(part.size(), all.size());
    EXPECT_EQ(all.compare(0, part.size(), part), 0) << "the records taken, in order, whole";
    EXPECT_EQ(part.size() % 56, 0u);
    EXPECT_GT(part.size(), 0u) << "at least one record came in 1.6 s";
}

// The instrument stops right after 0xBB, so the program sits in a block read
// whose limit is 23 s. Ctrl-C ends it at once: the block is rejected (0xFF),
// the transfer ends as cancelled.
TEST(LinkCliE2E, InterruptDuringAStalledBlockReadEndsWithinHalfASecond) {
    TempDir dir;
    Sim sim(dir, {"download", kLinkData + "/job.BDT", "--stall-at", "2"});
    ASSERT_FALSE(sim.device.empty());
    pid_t pid = Spawn({TSLINK_CLI_PATH, "download", "--port", sim.device, "-o", dir / "part.BDT"},
                      dir / "cli.out", dir / "cli.err");
    ASSERT_TRUE(SimSays(sim, "stalled")) << sim.Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto t0 = std::chrono::steady_clock::now();
    ::kill(pid, SIGINT);
    const int rc = WaitExit(pid, 30000);
    const long took = MsSince(t0);
    EXPECT_EQ(rc, 3) << ReadFile(dir / "cli.err");
    EXPECT_LT(took, 500);
    EXPECT_TRUE(SimSays(sim, "the program sent 0xFF")) << sim.Log();
}

// With hardware flow control a far end that holds CTS down keeps our bytes
// in the driver for ever, and waiting for them to drain never ends. Each
// such wait is bounded: the download still runs to its end and the program
// exits (the line is played by a preloaded stand-in for the driver).
TEST(LinkCliE2E, OutputThatNeverDrainsHoldsATransferAtMostTwoSecondsAWait) {
    TempDir dir;
    Sim sim(dir, {"download", kLinkData + "/job.BDT"});
    ASSERT_FALSE(sim.device.empty());
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = Spawn({"/usr/bin/env", std::string("LD_PRELOAD=") + TSLINK_STUCK_OUTPUT_SHIM, asanOptions,
                       TSLINK_CLI_PATH, "download", "--port", sim.device, "-o", dir / "all.BDT"},
                      dir / "cli.out", dir / "cli.err");
    const int rc = WaitExit(pid, 30000);
    const long took = MsSince(t0);
    EXPECT_EQ(rc, 0) << ReadFile(dir / "cli.err");
    // Two waits: clearing the line at the start and closing it at the end.
    EXPECT_LT(took, 9000);
    EXPECT_EQ(ReadFile(dir / "all.BDT"), ReadFile(kLinkData + "/job.down_m.BDT"));
}

// An upload to an instrument that never answers ends after --idle-timeout;
// one that keeps refusing the echo of a record gives up after ten tries,
// naming the record (its line in the job and its point).
TEST(LinkCliE2E, UploadGivesUpOnASilentOrRefusingInstrument) {
    {
        SCOPED_TRACE("silent instrument");
        TempDir dir;
        SilentLine line;
        const auto t0 = std::chrono::steady_clock::now();
        CliRun run = RunCli(dir, {"upload", "-p", line.device, "--idle-timeout", "1", kLinkData + "/job.BDT"},
                            20000);
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_GE(MsSince(t0), 1000);
        EXPECT_LT(MsSince(t0), 5000);
        EXPECT_NE(run.err.find("nothing came from the instrument"), std::string::npos) << run.err;
    }
    {
        SCOPED_TRACE("the third record's echo always wrong");
        TempDir dir;
        Sim sim(dir, {"upload", "-o", dir / "got.BDT", "--refuse-echo", "3"});
        ASSERT_FALSE(sim.device.empty());
        CliRun run = RunCli(dir, {"upload", "-p", sim.device, kLinkData + "/job.BDT"}, 20000);
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_NE(run.err.find("gave up on line 3 (CP-3): the instrument refused its echo 10 times"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(sim.Wait(), 3);
        EXPECT_EQ(SplitTextLines(ReadFile(dir / "got.BDT")).size(), 2u) << "the first two were taken";
    }
}

TEST(LinkCliE2E, InstrumentGoneIsACommunicationError) {
    TempDir dir;
    Sim sim(dir, {"upload", "-o", dir / "got.BDT"});
    ASSERT_FALSE(sim.device.empty());
    std::vector<std::string> args = {TSLINK_CLI_PATH, "download", "--port", sim.device, "-o",
                                     dir / "part.BDT"};
    pid_t pid = Spawn(args, dir / "cli.out", dir / "cli.err");
    ASSERT_TRUE(CliWaits(dir / "cli.err"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sim.Kill();
    EXPECT_EQ(WaitExit(pid, 10000), 3);
    EXPECT_NE(ReadFile(dir / "cli.err").find("Communication error!"), std::string::npos)
        << ReadFile(dir / "cli.err");
}

TEST(LinkCliE2E, UsageErrors) {
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {"download", "-o", "x.BDT"},
        {"download", "--port", "/dev/null"},
        {"upload", "--port", "/dev/null"},
        {"download", "--port", "/dev/null", "--baud", "14400", "-o", "x"},
        {"download", "--port", "/dev/null", "--unit", "3", "-o", "x"},
    };
    for (const auto& args : cases) {
        CliRun run = RunCli(dir, args);
        EXPECT_EQ(run.status, 2) << args[0] << " " << args[1] << " " << args[2];
    }
}

} // namespace
