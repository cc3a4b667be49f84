// tslink-cli download/upload end to end: the real CLI against tslink-sim on a
// pseudo-terminal pair, compared with fixture files in tests/data/link.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

TEST(LinkCliE2E, IdleTimeoutWritesWhatCameAndExits3) {
    TempDir dir;
    SilentLine line;
    auto t0 = std::chrono::steady_clock::now();
    CliRun run = RunCli(dir, {"download", "--port", line.device, "--idle-timeout", "1", "-o",
                              dir / "none.BDT"});
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_GE(took, std::chrono::milliseconds(1000));
    EXPECT_EQ(::access((dir / "none.BDT").c_str(), F_OK), 0);
    EXPECT_EQ(ReadFile(dir / "none.BDT"), "");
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
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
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

TEST(LinkCliE2E, InstrumentGoneIsACommunicationError) {
    TempDir dir;
    Sim sim(dir, {"upload", "-o", dir / "got.BDT"});
    ASSERT_FALSE(sim.device.empty());
    std::vector<std::string> args = {TSLINK_CLI_PATH, "download", "--port", sim.device, "-o",
                                     dir / "part.BDT"};
    pid_t pid = Spawn(args, dir / "cli.out", dir / "cli.err");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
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
