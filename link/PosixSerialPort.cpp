/*
 * Implements a serial port over a POSIX terminal device: it opens the device with raw line
 * settings and an optional non-table baud rate, reads and writes without blocking under poll(),
 * clears buffers and reports line errors. The descriptor is opened O_NONBLOCK with VMIN and VTIME
 * at zero, so read and write always return at once. All waiting is done here with poll() in slices
 * of at most kAbortPollMs, and Aborted() is checked between slices. I/O failures go through
 * NoteLineError, which keeps the first reason; TakeLineError hands it out once, and Open resets
 * it.
 */
#include "link/PosixSerialPort.h"

#if !defined(_WIN32)

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

// Rates outside the termios table, set by the driver's own divisor
// (PosixSerialBaud.cpp; Linux only).
bool SetOtherBaudRate(int fd, int baud);

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `t`, clamped to 0 once it has passed, so callers treat 0 as expired.
long MsUntil(Clock::time_point t) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return left < 0 ? 0 : static_cast<long>(left);
}

// Maps only the listed table rates; for any other rate it returns false and leaves `speed` as it
// was, which Open relies on.
bool SpeedFor(int baud, speed_t& speed) {
    switch (baud) {
    case 110: speed = B110; return true;
    case 300: speed = B300; return true;
    case 600: speed = B600; return true;
    case 1200: speed = B1200; return true;
    case 2400: speed = B2400; return true;
    case 4800: speed = B4800; return true;
    case 9600: speed = B9600; return true;
    case 19200: speed = B19200; return true;
    case 38400: speed = B38400; return true;
    case 57600: speed = B57600; return true;
    case 115200: speed = B115200; return true;
    default: return false;
    }
}

// Settles the line settings into `tio`; false with the reason when the
// terminal layer cannot express them.
bool LineTermios(const SerialLineConfig& c, termios& tio, std::string& why) {
    ::cfmakeraw(&tio);
    // Clears every bit the switches below may set, so flags left over from the device's earlier
    // settings cannot mix with the new ones.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
    tio.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
    // Input flow control and parity checking start off; software flow turns IXON and IXOFF back on
    // below.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    switch (c.dataBits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    case 8: tio.c_cflag |= CS8; break;
    default: why = "unsupported data bits " + std::to_string(c.dataBits); return false;
    }
    switch (c.parity) {
    case SerialLineConfig::Parity::None: break;
    case SerialLineConfig::Parity::Odd: tio.c_cflag |= PARENB | PARODD; break;
    case SerialLineConfig::Parity::Even: tio.c_cflag |= PARENB; break;
    case SerialLineConfig::Parity::Mark:
    case SerialLineConfig::Parity::Space:
#ifdef CMSPAR
        // With CMSPAR the parity bit is fixed: PARODD set gives mark, left clear gives space.
        tio.c_cflag |= PARENB | CMSPAR;
        if (c.parity == SerialLineConfig::Parity::Mark) tio.c_cflag |= PARODD;
        break;
#else
        why = "mark and space parity are not supported here";
        return false;
#endif
    }
    switch (c.stopBits) {
    case SerialLineConfig::StopBits::One: break;
    case SerialLineConfig::StopBits::Two: tio.c_cflag |= CSTOPB; break;
    case SerialLineConfig::StopBits::OnePointFive:
        why = "1.5 stop bits are not supported by the serial driver";
        return false;
    }
    switch (c.flow) {
    case SerialLineConfig::Flow::None: break;
    case SerialLineConfig::Flow::Hardware: tio.c_cflag |= CRTSCTS; break;
    case SerialLineConfig::Flow::Software: tio.c_iflag |= IXON | IXOFF; break;
    }
    // CLOCAL makes the port ignore the modem status lines, and CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    // VMIN and VTIME at 0 make read() return at once with whatever is buffered; Read does its own
    // timing.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return true;
}

} // namespace

bool IsSupportedBaud(int baud) {
    speed_t s;
#if defined(__linux__)
    // On Linux any positive rate is accepted, because SetOtherBaudRate can set it through the
    // driver; elsewhere only the table rates are accepted.
    return SpeedFor(baud, s) || baud > 0;
#else
    return SpeedFor(baud, s);
#endif
}

std::string SerialDevicePath(const std::string& name) {
    // A bare name is looked up under /dev, so "ttyUSB0" becomes "/dev/ttyUSB0".
    if (!name.empty() && name[0] == '/') return name;
    return "/dev/" + name;
}

std::string PortPermissionAdvice(const std::string& name) {
    const std::string path = SerialDevicePath(name);
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return "Ask the administrator of this computer for access to " + path + ".";
    std::string groupName;
    if (const struct group* g = ::getgrgid(st.st_gid)) groupName = g->gr_name;
    // Group membership cannot help when the group has no name, is gid 0, or has no permission
    // bits, so only the owner route is suggested.
    if (groupName.empty() || st.st_gid == 0 || (st.st_mode & S_IRWXG) == 0)
        return path + " can be opened only by its owner. Ask the administrator of this computer for access.";
    return path + " belongs to the group \"" + groupName + "\". Add yourself to it with\n    sudo usermod -aG " +
           groupName + " $USER\nthen log out and log in again.";
}

PosixSerialPort::~PosixSerialPort() { Close(); }

bool PosixSerialPort::Open(const std::string& name, int baud, std::string& error) {
    SerialLineConfig config;
    config.baud = baud;
    return Open(name, config, error);
}

bool PosixSerialPort::Open(const std::string& name, const SerialLineConfig& config,
                           std::string& error) {
    Close();
    const std::string prefix = "Cannot open port " + name + ": ";
    // For a non-table rate the termios speed stays B9600, and SetOtherBaudRate then overrides it.
    // For example, 14400 on Linux is set as 9600 and then replaced through termios2.
    speed_t speed = B9600;
    const bool standard = SpeedFor(config.baud, speed);
    if (!standard && !IsSupportedBaud(config.baud)) {
        error = prefix + "unsupported baud rate " + std::to_string(config.baud);
        return false;
    }
    const std::string path = SerialDevicePath(name);
    // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK makes every
    // later read and write return at once.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        error = prefix + std::strerror(err);
        if (err == EACCES) error += "\n" + PortPermissionAdvice(name);
        return false;
    }
    // fd_ is not set yet, so each failure path must close the new descriptor itself.
    auto fail = [&](const std::string& why) {
        error = prefix + why;
        ::close(fd);
        return false;
    };
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return fail(std::strerror(errno));
    std::string why;
    if (!LineTermios(config, tio, why)) return fail(why);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return fail(std::strerror(errno));
    if (!standard && !SetOtherBaudRate(fd, config.baud))
        return fail("the driver refused the baud rate " + std::to_string(config.baud) + " (" +
                    std::strerror(errno) + ")");
    // The instrument cable needs neither handshake line; Linux raises both
    // on open. Hardware flow control drives RTS itself. A pseudo-terminal
    // has no modem lines: ignore the refusal.
    if (config.flow != SerialLineConfig::Flow::Hardware) {
        int lines = TIOCM_DTR | TIOCM_RTS;
        (void)::ioctl(fd, TIOCMBIC, &lines);
    }
    // One program at a time on the line: a second open of the device fails
    // (EBUSY) instead of stealing half the bytes.
    (void)::ioctl(fd, TIOCEXCL);
    fd_ = fd;
    lineError_ = false;
    // The line-error state belongs to the previous descriptor and starts fresh here.
    lineErrorReported_ = false;
    lineErrorReason_.clear();
    return true;
}

void PosixSerialPort::Close() {
    if (fd_ < 0) return;
    // close() itself waits for held output (up to 30 s on a serial driver):
    // what has not gone in the drain limit is thrown away first.
    if (!DrainOutput(kOutputDrainLimitMs, false)) ::tcflush(fd_, TCOFLUSH);
    ::close(fd_);
    fd_ = -1;
}

void PosixSerialPort::SetReadTimeouts(int gapMs, int perByteMs, int constantMs) {
    gapMs_ = gapMs;
    perByteMs_ = perByteMs;
    constantMs_ = constantMs;
}

void PosixSerialPort::NoteLineError(const std::string& reason) {
    if (lineError_) return;
    lineError_ = true;
    lineErrorReason_ = reason;
}

int PosixSerialPort::OutputQueued() {
    int n = 0;
    // An ioctl failure reads as an empty queue, so DrainOutput then stops waiting.
    if (::ioctl(fd_, TIOCOUTQ, &n) != 0) return 0;
    return n;
}

bool PosixSerialPort::DrainOutput(int limitMs, bool abortable) {
    if (fd_ < 0) return true;
    // The driver's output queue is watched rather than waited on with
    // tcdrain(), which has no time limit: with hardware flow control a far
    // end that holds CTS down keeps it blocked for ever.
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        if (OutputQueued() <= 0) return true;
        // Close passes abortable=false, so a pending cancel cannot cut short the final drain; the
        // time limit still applies.
        if (Clock::now() >= end || (abortable && Aborted())) return false;
        ::poll(nullptr, 0, 1);
    }
}

void PosixSerialPort::ClearBuffer(bool input, bool output) {
    if (fd_ < 0) return;
    if (output) DrainOutput(kOutputDrainLimitMs, true); // let our answers out; never throw them away
    // Unread input is thrown away; output is only waited for.
    if (input) ::tcflush(fd_, TCIFLUSH);
}

std::size_t PosixSerialPort::Read(std::uint8_t* buffer, std::size_t count) {
    if (fd_ < 0 || count == 0) return 0;
    // Two deadlines apply: an overall one of count*perByteMs + constantMs, and once a byte has
    // come, gapMs after the last byte. For example, 43 bytes at 10 ms per byte plus 100 ms gives
    // 530 ms overall; with gapMs 50, a pause of 50 ms after some bytes returns a short count.
    const auto total = Clock::now() + std::chrono::milliseconds(
                                          static_cast<long>(count) * perByteMs_ + constantMs_);
    Clock::time_point gapEnd{};
    std::size_t got = 0;
    while (got < count && !Aborted()) {
        long wait = MsUntil(total);
        if (got > 0) wait = std::min(wait, MsUntil(gapEnd));
        if (wait <= 0) break; // time-out: a short count
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(std::min<long>(wait, kAbortPollMs)));
        if (r < 0) {
            if (errno == EINTR) continue; // a signal: look at the abort check again
            NoteLineError(std::strerror(errno));
            break;
        }
        // The slice ended with nothing to read: the deadlines and the abort check are looked at
        // again.
        if (r == 0) continue;
        if (p.revents & POLLIN) {
            ssize_t n = ::read(fd_, buffer + got, count - got);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
                gapEnd = Clock::now() + std::chrono::milliseconds(gapMs_);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // read() returning 0 after POLLIN means the device went away.
            NoteLineError(n == 0 ? "the device was disconnected" : std::strerror(errno));
            break;
        }
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            NoteLineError("the device was disconnected");
            break;
        }
    }
    return got;
}

void PosixSerialPort::Write(const std::uint8_t* buffer, std::size_t count) {
    if (fd_ < 0) return;
    std::size_t done = 0;
    // The 5-second stall limit restarts at each write that moved bytes, so it only trips when the
    // driver takes nothing for that long.
    auto stalled = Clock::now() + std::chrono::milliseconds(5000);
    while (done < count) {
        ssize_t n = ::write(fd_, buffer + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            stalled = Clock::now() + std::chrono::milliseconds(5000);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // The driver holds as much as it takes (flow control, or a far
            // end that does not read): wait for room, abortably.
            if (Aborted()) return;
            const long left = MsUntil(stalled);
            if (left <= 0) {
                NoteLineError("the line took no byte for 5 seconds");
                return;
            }
            pollfd p{fd_, POLLOUT, 0};
            int r = ::poll(&p, 1, static_cast<int>(std::min<long>(left, kAbortPollMs)));
            if (r < 0 && errno != EINTR) {
                NoteLineError(std::strerror(errno));
                return;
            }
            if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                NoteLineError("the device was disconnected");
                return;
            }
            continue;
        }
        NoteLineError(n < 0 ? std::strerror(errno) : "write failed");
        return;
    }
}

std::size_t PosixSerialPort::BytesWaiting() {
    if (fd_ < 0) return 0;
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0) return 0;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool PosixSerialPort::WaitForBytes(int milliseconds) {
    if (fd_ < 0) return false;
    if (BytesWaiting() > 0) return true;
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, milliseconds);
    // A hang-up counts as a disconnection only when no bytes remain, so bytes already buffered can
    // still be read first.
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && BytesWaiting() == 0)
        NoteLineError("the device was disconnected");
    return BytesWaiting() > 0;
}

bool PosixSerialPort::TakeLineError(std::string& reason) {
    // Each error is reported only once; NoteLineError keeps the first reason until Open resets it.
    if (!lineError_ || lineErrorReported_) return false;
    lineErrorReported_ = true;
    reason = lineErrorReason_;
    return true;
}

#endif
