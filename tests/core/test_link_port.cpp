// The POSIX serial port on a pseudo-terminal: the read time-outs, clearing,
// and what counts as a line error.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "link/PosixSerialPort.h"

namespace {

using Clock = std::chrono::steady_clock;
using ms = std::chrono::milliseconds;

// The far end of the line.
struct PtyPair {
    // The master side's descriptor, -1 once closed.
    int master = -1;
    std::string device;
    PtyPair() {
        // grantpt and unlockpt must run before the slave named by ptsname can be opened. That
        // slave path is what the port under test opens.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master);
        ::unlockpt(master);
        device = ::ptsname(master);
    }
    ~PtyPair() { CloseMaster(); }
    // The write's result is discarded; the `(void)!` form keeps an unused-result warning quiet.
    void Send(const std::string& bytes) { (void)!::write(master, bytes.data(), bytes.size()); }
    // Closing the master is how a test makes the far end go away. Since `master` is reset to -1, a
    // second call closes nothing.
    void CloseMaster() {
        if (master >= 0) ::close(master);
        master = -1;
    }
};

// Milliseconds on the steady clock, which wall-clock changes cannot move.
long ElapsedMs(Clock::time_point t0) {
    return static_cast<long>(std::chrono::duration_cast<ms>(Clock::now() - t0).count());
}

TEST(LinkPort, DevicePathOfAName) {
    // A bare name gets /dev/ in front; a path starting with / is kept as it is.
    EXPECT_EQ(SerialDevicePath("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(SerialDevicePath("/dev/pts/3"), "/dev/pts/3");
}

TEST(LinkPort, OpenFailureNamesThePortAndTheReason) {
    PosixSerialPort port;
    std::string error;
    // COM1 has no device here, so the error must carry the port's name and the system's "No such
    // file" reason.
    EXPECT_FALSE(port.Open("COM1", 9600, error));
    EXPECT_NE(error.find("COM1"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    // /dev/null exists and opens, but it is no terminal, so Open must still fail and name it.
    EXPECT_FALSE(port.Open("/dev/null", 9600, error)) << "not a terminal";
    EXPECT_NE(error.find("/dev/null"), std::string::npos) << error;
}

// A folder of the test's own that every user may look into.
const std::string& ScratchFolder() {
    // Built once on first use and shared by every test; if mkdtemp fails, the gtest temp directory
    // itself is used.
    static const std::string dir = [] {
        std::string templ = ::testing::TempDir() + "/tslink-port-XXXXXX";
        if (!::mkdtemp(&templ[0])) return std::string(::testing::TempDir());
        ::chmod(templ.c_str(), 0755);
        return templ;
    }();
    return dir;
}

// A scratch "device" owned by root and the group `group`, with `mode`.
std::string ScratchDevice(const std::string& name, gid_t group, mode_t mode) {
    // Any older file of the same name is removed first, so the new one gets fresh ownership and
    // mode.
    const std::string path = ScratchFolder() + "/" + name;
    ::unlink(path.c_str());
    // The file is created with 0600 and then set by chmod, so the exact `mode` holds whatever the
    // umask is.
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd >= 0) ::close(fd);
    // A uid of -1 leaves the owner alone, which is root because both callers run only as root. A
    // failed chown gives an empty path.
    if (::chown(path.c_str(), static_cast<uid_t>(-1), group) != 0) return std::string();
    ::chmod(path.c_str(), mode);
    return path;
}

TEST(LinkPort, PermissionAdviceNamesTheDevicesGroupAndHowToJoinIt) {
    const struct group* dialout = ::getgrnam("dialout");
    // Handing a file to dialout needs root, and the group must exist.
    if (!dialout || ::geteuid() != 0) GTEST_SKIP() << "needs the group dialout and root to hand files to it";
    const std::string dev = ScratchDevice("ttyADVICE0", dialout->gr_gid, 0660);
    ASSERT_FALSE(dev.empty());
    const std::string link = ScratchFolder() + "/by-id-advice";
    ::unlink(link.c_str());
    // The symlink checks that advice for a link names the link itself but reports its target's
    // group.
    ASSERT_EQ(::symlink(dev.c_str(), link.c_str()), 0);
    // Each case lists phrases the advice must contain. Group 0 is root's group, which must never
    // be offered, so with 0660 it falls back to owner and administrator, as dialout with 0600
    // does.
    const struct {
        std::string port;
        std::vector<std::string> says;
    } cases[] = {
        {dev, {dev + " belongs to the group \"dialout\"", "sudo usermod -aG dialout $USER", "log in again"}},
        // A /dev/serial/by-id link: the link is named, its device's group told.
        {link, {link + " belongs to the group \"dialout\"", "usermod -aG dialout"}},
        {ScratchDevice("ttyADVICE1", 0, 0660), {"only by its owner", "administrator"}},
        {ScratchDevice("ttyADVICE2", dialout->gr_gid, 0600), {"only by its owner"}},
        {"/nonexistent/ttyX", {"administrator", "/nonexistent/ttyX"}},
    };
    for (const auto& c : cases) {
        const std::string advice = PortPermissionAdvice(c.port);
        for (const std::string& s : c.says) EXPECT_NE(advice.find(s), std::string::npos) << c.port << ": " << advice;
        // Never the advice to join root.
        EXPECT_EQ(advice.find("usermod -aG root"), std::string::npos) << advice;
    }
}

TEST(LinkPort, OpeningWithoutPermissionGivesTheAdvice) {
    const struct group* dialout = ::getgrnam("dialout");
    const struct passwd* nobody = ::getpwnam("nobody");
    // The open must run as an unprivileged user, and only root can switch to one.
    if (!dialout || !nobody || ::geteuid() != 0) GTEST_SKIP() << "needs root to open as the user nobody";
    const std::string dev = ScratchDevice("ttyDENIED0", dialout->gr_gid, 0660);
    // The open as a user outside the group, in a child process.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // Forking lets the child drop root while the test process keeps it.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        // Supplementary groups are dropped and the gid is set before the uid, because after setuid
        // the process may no longer change its groups. Exit code 2 means the switch failed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) _exit(2);
        PosixSerialPort port;
        std::string error;
        const bool opened = port.Open(dev, 9600, error);
        (void)!::write(out[1], error.data(), error.size());
        // _exit skips the exit handlers and buffered output inherited from the test process. Exit
        // code 0 means the open was refused, 1 that it opened.
        _exit(opened ? 1 : 0);
    }
    ::close(out[1]);
    std::string error;
    char buf[512];
    // The parent's copy of the write end is closed first, so this read sees end of file once the
    // child exits.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) error.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only exit status 0, a refused open, passes; the piped text explains any other status.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status << ": " << error;
    EXPECT_NE(error.find("Cannot open port " + dev + ": Permission denied"), std::string::npos) << error;
    EXPECT_NE(error.find("sudo usermod -aG dialout $USER"), std::string::npos) << error;
}

TEST(LinkPort, ShortBlockEndsAfterTheGapWithoutALineError) {
    PtyPair pty;
    PosixSerialPort port;
    std::string error;
    ASSERT_TRUE(port.Open(pty.device, 19200, error)) << error;
    pty.Send(std::string(10, '\x5A'));
    std::uint8_t buf[33];
    auto t0 = Clock::now();
    // With the defaults, a read for 33 bytes ends 200 ms after the last of the 10 bytes rather
    // than waiting for the rest.
    std::size_t got = port.Read(buf, sizeof buf);
    long took = ElapsedMs(t0);
    EXPECT_EQ(got, 10u);
    EXPECT_GE(took, 190);  // the 200 ms gap after the last byte
    EXPECT_LT(took, 2000); // not the 23.3 s total limit
    std::string reason;
    EXPECT_FALSE(port.TakeLineError(reason)) << "a time-out is no line error";
}

TEST(LinkPort, ReadReturnsAtMostTheBytesAskedFor) {
    PtyPair pty;
    PosixSerialPort port;
    std::string error;
    ASSERT_TRUE(port.Open(pty.device, 9600, error)) << error;
    pty.Send("\x01\x02\x03\x04\x05");
    // The pause lets the bytes written on the master reach the slave's input queue before they are
    // counted.
    std::this_thread::sleep_for(ms(50));
    EXPECT_EQ(port.BytesWaiting(), 5u);
    std::uint8_t b[2] = {0, 0};
    EXPECT_EQ(port.Read(b, 2), 2u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(port.BytesWaiting(), 3u);
    // The first argument clears the input side: the three unread bytes are dropped.
    port.ClearBuffer(true, false);
    EXPECT_EQ(port.BytesWaiting(), 0u);
}

TEST(LinkPort, NothingComingWaitsForTheTotalLimit) {
    PtyPair pty;
    PosixSerialPort port;
    std::string error;
    ASSERT_TRUE(port.Open(pty.device, 9600, error)) << error;
    // The expected 350 ms is 300 plus 10 for each of the 5 bytes asked for. With no byte arriving,
    // only that total limit ends the read.
    port.SetReadTimeouts(200, 10, 300); // 5 bytes: 350 ms in all
    std::uint8_t buf[5];
    auto t0 = Clock::now();
    EXPECT_EQ(port.Read(buf, 5), 0u);
    long took = ElapsedMs(t0);
    EXPECT_GE(took, 340);
    EXPECT_LT(took, 1500);
}

TEST(LinkPort, SecondOpenOfTheSameDeviceIsRefused) {
    PtyPair pty;
    PosixSerialPort first;
    PosixSerialPort second;
    std::string error;
    ASSERT_TRUE(first.Open(pty.device, 9600, error)) << error;
    // Root is not refused a second open, so the check is skipped for it. `first` stays open
    // throughout, so the device is held when `second` tries.
    if (::geteuid() == 0) GTEST_SKIP() << "root may open an exclusive terminal again";
    EXPECT_FALSE(second.Open(pty.device, 9600, error));
    EXPECT_NE(error.find(pty.device), std::string::npos) << error;
}

TEST(LinkPort, WritesReachTheLine) {
    PtyPair pty;
    PosixSerialPort port;
    std::string error;
    ASSERT_TRUE(port.Open(pty.device, 9600, error)) << error;
    // The byte must appear on the master side, the instrument's end of the line.
    port.WriteByte(0xBB);
    char b = 0;
    ASSERT_EQ(::read(pty.master, &b, 1), 1);
    EXPECT_EQ(static_cast<unsigned char>(b), 0xBB);
}

TEST(LinkPort, ClearingTheOutputNeverTakesBackAnAnswer) {
    // The download answers 0x00 and may clear both buffers right after
    // (a stray byte waits): the instrument must still get the 0x00.
    PtyPair pty;
    PosixSerialPort port;
    std::string error;
    ASSERT_TRUE(port.Open(pty.device, 9600, error)) << error;
    pty.Send("\x41");
    std::this_thread::sleep_for(ms(20));
    port.WriteByte(0x00);
    // Clearing both sides still lets the written 0x00 out; only received bytes are thrown away.
    port.ClearBuffer(true, true);
    EXPECT_EQ(port.BytesWaiting(), 0u) << "the stray byte is gone";
    char b = 0x55;
    ASSERT_EQ(::read(pty.master, &b, 1), 1);
    EXPECT_EQ(b, 0x00);
}

TEST(LinkPort, FarEndGoneIsALineErrorOnce) {
    PtyPair pty;
    PosixSerialPort port;
    std::string error;
    ASSERT_TRUE(port.Open(pty.device, 9600, error)) << error;
    pty.CloseMaster();
    // The wait notices the hang-up of the closed master and records it as a line error.
    port.WaitForBytes(100);
    std::string reason;
    EXPECT_TRUE(port.TakeLineError(reason));
    EXPECT_FALSE(reason.empty());
    // TakeLineError hands the error out once and clears it.
    EXPECT_FALSE(port.TakeLineError(reason));
}

// Cancel reaches a read that waits: nothing at all, or a block stopped
// half-way. The read ends within the abort poll, not after the 200 ms gap
// or the 23 s total limit, and keeps what it had.
TEST(LinkPort, AbortCheckEndsAStalledReadAtOnce) {
    const struct {
        const char* legend;
        std::string sent;
    } cases[] = {{"nothing came", ""}, {"half a block came", std::string(16, '\x33')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        PtyPair pty;
        PosixSerialPort port;
        std::string error;
        ASSERT_TRUE(port.Open(pty.device, 9600, error)) << error;
        // The gap, per-byte and total limits are far beyond the test's run time, so only the abort
        // check can end the read.
        port.SetReadTimeouts(100000, 100, 20000); // only the abort can end it
        std::atomic<bool> cancel{false};
        // The check reads the flag that the canceller thread sets after 300 ms.
        port.SetAbortCheck([&cancel] { return cancel.load(); });
        pty.Send(c.sent);
        std::thread canceller([&cancel] {
            std::this_thread::sleep_for(ms(300));
            cancel = true;
        });
        std::uint8_t buf[33];
        auto t0 = Clock::now();
        std::size_t got = port.Read(buf, sizeof buf);
        long took = ElapsedMs(t0);
        // The thread is joined before the checks and before `cancel` leaves scope, since the
        // thread holds a reference to it.
        canceller.join();
        // The read keeps what it had: 0 bytes, or the 16 sent.
        EXPECT_EQ(got, c.sent.size());
        EXPECT_GE(took, 290);
        // The upper bound allows two abort polls after the flag turns true, plus 100 ms of slack.
        EXPECT_LT(took, 300 + 2 * kAbortPollMs + 100);
    }
}

// A line whose driver never passes our bytes on (hardware flow control
// with CTS held down by the far end): a pseudo-terminal cannot hold bytes
// back, so the port is told the queue stays full.
class StuckOutputPort : public PosixSerialPort {
protected:
    // Always reports output still queued, so every drain wait runs to its limit.
    int OutputQueued() override { return 1; }
};

TEST(LinkPort, HeldOutputIsWaitedForAtMostTheDrainLimit) {
    PtyPair pty;
    StuckOutputPort port;
    std::string error;
    ASSERT_TRUE(port.Open(pty.device, 9600, error)) << error;
    port.WriteByte(0xEE);
    auto t0 = Clock::now();
    // Clearing the output waits for the queue to drain, here for the whole kOutputDrainLimitMs.
    port.ClearBuffer(true, true);
    long took = ElapsedMs(t0);
    EXPECT_GE(took, kOutputDrainLimitMs - 10);
    EXPECT_LT(took, kOutputDrainLimitMs + 500);
    // Cancelled, the wait ends at once.
    std::atomic<bool> cancel{true};
    // The check is already true, so the next drain wait ends within two polls.
    port.SetAbortCheck([&cancel] { return cancel.load(); });
    t0 = Clock::now();
    port.ClearBuffer(false, true);
    EXPECT_LT(ElapsedMs(t0), 2 * kAbortPollMs);
    // Closing waits the limit once, however the transfer ended, then lets go.
    t0 = Clock::now();
    // Close waits the full limit even with the abort check still true, and the port is closed
    // afterwards.
    port.Close();
    took = ElapsedMs(t0);
    EXPECT_GE(took, kOutputDrainLimitMs - 10);
    EXPECT_LT(took, kOutputDrainLimitMs + 500);
    EXPECT_FALSE(port.IsOpen());
}

TEST(LinkPort, LineSettingsReachTheTerminal) {
    // Bits in `cflagSet` must be on, bits in `cflagClear` off, and bits in `iflagSet` on in the
    // input flags. The empty config `{}` must give 8N1 with no flow control.
    const struct {
        const char* legend;
        SerialLineConfig config;
        tcflag_t cflagSet;
        tcflag_t cflagClear;
        tcflag_t iflagSet;
    } cases[] = {
        {"8N1, no flow control", {}, CS8 | CREAD | CLOCAL, PARENB | CSTOPB | CRTSCTS, 0},
        {"7E2, hardware flow control",
         {9600, 7, SerialLineConfig::Parity::Even, SerialLineConfig::StopBits::Two,
          SerialLineConfig::Flow::Hardware},
         CS7 | PARENB | CSTOPB | CRTSCTS, PARODD, 0},
        {"8O1, software flow control",
         {4800, 8, SerialLineConfig::Parity::Odd, SerialLineConfig::StopBits::One,
          SerialLineConfig::Flow::Software},
         CS8 | PARENB | PARODD, CSTOPB | CRTSCTS, IXON | IXOFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        PtyPair pty;
        PosixSerialPort port;
        std::string error;
        ASSERT_TRUE(port.Open(pty.device, c.config, error)) << error;
        // A second descriptor on the slave reads back the settings the port applied. Where the
        // port holds the slave exclusively, as it does against users other than root, the test is
        // skipped.
        int fd = ::open(pty.device.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0) GTEST_SKIP() << "the terminal is held exclusively";
        termios tio{};
        ASSERT_EQ(::tcgetattr(fd, &tio), 0);
        ::close(fd);
        // A pseudo-terminal keeps every bit but the parity enable.
        EXPECT_EQ(tio.c_cflag & c.cflagSet & ~tcflag_t(PARENB), c.cflagSet & ~tcflag_t(PARENB));
        EXPECT_EQ(tio.c_cflag & c.cflagClear, 0u);
        EXPECT_EQ(tio.c_iflag & c.iflagSet, c.iflagSet);
    }
}

TEST(LinkPort, OneAndAHalfStopBitsAreRefusedByName) {
    PtyPair pty;
    PosixSerialPort port;
    SerialLineConfig config;
    // POSIX termios offers only one or two stop bits, so 1.5 must be refused by name, and the port
    // stays closed.
    config.stopBits = SerialLineConfig::StopBits::OnePointFive;
    std::string error;
    EXPECT_FALSE(port.Open(pty.device, config, error));
    EXPECT_NE(error.find(pty.device), std::string::npos) << error;
    EXPECT_NE(error.find("1.5 stop bits"), std::string::npos) << error;
    EXPECT_FALSE(port.IsOpen());
}

} // namespace
