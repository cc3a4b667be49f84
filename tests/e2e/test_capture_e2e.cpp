// tslink-cli capture end to end: the real CLI on a pseudo-terminal whose far
// end plays an instrument sending its own field file, every byte value
// included; the file written, the journal and tslink-cli recover.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/sim_process.h"

namespace {

using e2e::ReadFile;
using e2e::Spawn;
using e2e::TempDir;
using e2e::WaitExit;

const std::string kData = TSLINK_TEST_DATA;

// Waits until the CLI says it is listening (its port is open and set).
bool WaitListening(const std::string& errPath) {
    for (int i = 0; i < 500; ++i) {
        if (ReadFile(errPath).find("Waiting for the instrument") != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void WriteAll(int fd, const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        ASSERT_GT(n, 0);
        at += static_cast<std::size_t>(n);
    }
}

// The journals of the capture runs of this test: in a data folder of its own.
std::vector<std::string> Journals(const std::string& home) {
    std::vector<std::string> all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(home + "/tslink/downloads", ec))
        all.push_back(e.path().string());
    return all;
}

} // namespace

// The field file, then every byte value (NUL, XON/XOFF, CR, 0xFF ...), sent
// in pieces with pauses between them: the file and the journal's recovery
// hold them all, in order; the format is told by the content.
TEST(CaptureCli, KeepsEveryByteAndTellsTheFormat) {
    struct Case {
        const char* legend;
        bool interrupt; // end with Ctrl-C instead of the idle time-out
    } cases[] = {{"idle time-out", false}, {"Ctrl-C", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        std::string device;
        const int master = e2e::OpenRawPty(device);
        ASSERT_GE(master, 0);
        std::string sent = ReadFile(kData + "/gsi/gsi16_angles.gsi");
        for (int b = 0; b < 256; ++b) sent += static_cast<char>(b);
        std::vector<std::string> args = {TSLINK_CLI_PATH, "capture", "-p", device, "-b", "19200", "-o", dir / "out.gsi"};
        if (!c.interrupt) {
            args.push_back("--idle-timeout");
            args.push_back("2");
        }
        const pid_t pid = Spawn(args, dir / "stdout", dir / "stderr");
        ASSERT_TRUE(WaitListening(dir / "stderr")) << ReadFile(dir / "stderr");
        for (std::size_t at = 0; at < sent.size(); at += 700) {
            WriteAll(master, sent.substr(at, 700));
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        if (c.interrupt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ::kill(pid, SIGINT);
        }
        const int rc = WaitExit(pid, 15000);
        ::close(master);
        const std::string err = ReadFile(dir / "stderr");
        EXPECT_EQ(rc, 0) << err;
        EXPECT_EQ(ReadFile(dir / "out.gsi"), sent);
        EXPECT_NE(err.find("Received: " + std::to_string(sent.size()) + " bytes, Leica GSI-8/GSI-16 (gsi)"),
                  std::string::npos)
            << err;

        // The journal gives the same bytes back.
        const std::vector<std::string> journals = Journals(dir / "data");
        ASSERT_EQ(journals.size(), 1u);
        const pid_t rec = Spawn({TSLINK_CLI_PATH, "recover", journals[0], "-o", dir / "back.gsi"}, dir / "rout",
                                dir / "rerr");
        EXPECT_EQ(WaitExit(rec, 10000), 0) << ReadFile(dir / "rerr");
        EXPECT_EQ(ReadFile(dir / "back.gsi"), sent);
        EXPECT_NE(ReadFile(dir / "rerr").find(std::to_string(sent.size()) + " bytes (capture started"),
                  std::string::npos);
        ::unsetenv("XDG_DATA_HOME");
    }
}

// Nothing comes: exit 3, the output is not made and no journal is left.
TEST(CaptureCli, NothingReceived) {
    TempDir dir;
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    std::string device;
    const int master = e2e::OpenRawPty(device);
    const pid_t pid = Spawn({TSLINK_CLI_PATH, "capture", "-p", device, "--idle-timeout", "1", "-o", dir / "out.gsi"},
                            dir / "stdout", dir / "stderr");
    const int rc = WaitExit(pid, 15000);
    ::close(master);
    const std::string err = ReadFile(dir / "stderr");
    EXPECT_EQ(rc, 3) << err;
    EXPECT_NE(err.find("nothing came from the instrument for the idle time"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.gsi"));
    EXPECT_TRUE(Journals(dir / "data").empty());
    ::unsetenv("XDG_DATA_HOME");
}
