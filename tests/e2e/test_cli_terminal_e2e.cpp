// What tslink-cli tells the user on stderr during a transfer: that it waits
// for the instrument, and an upload's "N / M records" on a terminal (a
// pseudo-terminal here) but not in a file; and tslink-sim's own --help and
// --version.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sim_process.h"

namespace {

using e2e::ReadFile;
using e2e::Sim;
using e2e::TempDir;
using e2e::WaitExit;

const std::string kJob = std::string(TSLINK_TEST_DATA) + "/link/job.BDT"; // 4 points

struct TerminalRun {
    int status;
    std::string err;
};

// Runs tslink-cli with its stderr on a new pseudo-terminal and returns what
// the terminal showed.
TerminalRun RunOnTerminal(const TempDir& dir, std::vector<std::string> args) {
    std::string tty;
    const int master = e2e::OpenRawPty(tty);
    args.insert(args.begin(), TSLINK_CLI_PATH);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(tty.c_str(), O_RDWR);
        const int out = ::open((dir / "cli.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(err, 2);
        ::dup2(out, 1);
        ::dup2(in, 0);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = -1;
    // Read the terminal while the program runs (its writes would block on a
    // full terminal otherwise), then what is left.
    // A terminal nobody holds open reads as hung up at once, before the
    // program has opened it and after it has ended: then wait a little.
    std::string shown;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        char buf[512];
        const ssize_t n = ::poll(&p, 1, 50) > 0 ? ::read(master, buf, sizeof buf) : 0;
        if (n > 0) shown.append(buf, static_cast<std::size_t>(n));
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        int raw = 0;
        ended = ::waitpid(pid, &raw, WNOHANG) == pid;
        if (ended) status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    if (!ended) status = WaitExit(pid, 0); // killed: it did not end in time
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    char buf[512];
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<std::size_t>(n));
    ::close(master);
    return {status, shown};
}

} // namespace

TEST(CliTerminal, UploadShowsItsProgressOnATerminalOnly) {
    {
        TempDir dir;
        Sim sim(dir, {"upload", "-o", dir / "got.BDT", "--baud", "4800"});
        ASSERT_FALSE(sim.device.empty()) << sim.Log();
        const TerminalRun run = RunOnTerminal(dir, {"upload", "-p", sim.device, kJob});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(sim.Wait(), 0) << sim.Log();
        EXPECT_NE(run.err.find("Waiting for the instrument on " + sim.device + "... press Ctrl-C to stop"),
                  std::string::npos)
            << run.err;
        for (const char* step : {"\r1 / 4 records", "\r3 / 4 records", "\r4 / 4 records"})
            EXPECT_NE(run.err.find(step), std::string::npos) << step << " in " << run.err;
        EXPECT_NE(run.err.find("Transferred: 4"), std::string::npos) << run.err;
    }
    {
        // stderr in a file: the waiting line and the result, no progress.
        TempDir dir;
        Sim sim(dir, {"upload", "-o", dir / "got.BDT"});
        ASSERT_FALSE(sim.device.empty()) << sim.Log();
        const pid_t pid = e2e::Spawn({TSLINK_CLI_PATH, "upload", "-p", sim.device, kJob}, dir / "cli.out",
                                     dir / "cli.err");
        EXPECT_EQ(WaitExit(pid, 60000), 0);
        EXPECT_EQ(sim.Wait(), 0) << sim.Log();
        EXPECT_EQ(ReadFile(dir / "cli.err"), "Waiting for the instrument on " + sim.device +
                                                 "... press Ctrl-C to stop\nTransferred: 4\nTransfer terminated.\n");
    }
}

TEST(CliTerminal, DownloadSaysWhatItWaitsFor) {
    TempDir dir;
    std::string device;
    const int master = e2e::OpenRawPty(device);
    // A name without a folder is a device in /dev; the message names the
    // device opened.
    const std::string name = device.substr(5);
    const pid_t pid = e2e::Spawn({TSLINK_CLI_PATH, "download", "-p", name, "--idle-timeout", "1", "-o",
                                  dir / "got.BDT"},
                                 dir / "cli.out", dir / "cli.err");
    EXPECT_EQ(WaitExit(pid, 10000), 3);
    EXPECT_EQ(ReadFile(dir / "cli.err").rfind("Waiting for the instrument on " + device +
                                                  "... press Ctrl-C to stop\n",
                                              0),
              0u)
        << ReadFile(dir / "cli.err");
    const pid_t quiet = e2e::Spawn({TSLINK_CLI_PATH, "download", "-q", "-p", device, "--idle-timeout", "1", "-o",
                                    dir / "got.BDT"},
                                   dir / "cli.out", dir / "cli.err");
    EXPECT_EQ(WaitExit(quiet, 10000), 3);
    EXPECT_EQ(ReadFile(dir / "cli.err").find("Waiting"), std::string::npos) << "-q: errors only";
    ::close(master);
}

TEST(CliTerminal, SimulatorHelpAndVersion) {
    TempDir dir;
    for (const char* flag : {"--help", "-h"}) {
        const pid_t pid = e2e::Spawn({TSLINK_SIM_PATH, flag}, dir / "out", dir / "err");
        EXPECT_EQ(WaitExit(pid, 10000), 0);
        const std::string out = ReadFile(dir / "out");
        EXPECT_EQ(ReadFile(dir / "err"), "");
        for (const char* part : {"Usage: tslink-sim download FILE", "tslink-sim upload -o OUT.BDT", "--faults P",
                                 "Example:", "Exit status:"})
            EXPECT_NE(out.find(part), std::string::npos) << part;
    }
    pid_t pid = e2e::Spawn({TSLINK_SIM_PATH, "--version"}, dir / "out", dir / "err");
    EXPECT_EQ(WaitExit(pid, 10000), 0);
    EXPECT_EQ(ReadFile(dir / "out"), std::string("tslink-sim ") + TSLINK_VERSION + "\n");
    pid = e2e::Spawn({TSLINK_SIM_PATH, "download", "--bogus"}, dir / "out", dir / "err");
    EXPECT_EQ(WaitExit(pid, 10000), 2);
    EXPECT_EQ(ReadFile(dir / "out"), "");
    EXPECT_NE(ReadFile(dir / "err").find("unknown option --bogus"), std::string::npos);
}
