#include "link/PosixSerialPort.h"

#if !defined(_WIN32)

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

long MsUntil(Clock::time_point t) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
    return left < 0 ? 0 : static_cast<long>(left);
}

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

} // namespace

bool IsSupportedBaud(int baud) {
    speed_t s;
    return SpeedFor(baud, s);
}

std::string SerialDevicePath(const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    return "/dev/" + name;
}

PosixSerialPort::~PosixSerialPort() { Close(); }

bool PosixSerialPort::Open(const std::string& name, int baud, std::string& error) {
    Close();
    speed_t speed;
    if (!SpeedFor(baud, speed)) {
        error = "Cannot open port " + name + ": unsupported baud rate " + std::to_string(baud);
        return false;
    }
    const std::string path = SerialDevicePath(name);
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "Cannot open port " + name + ": " + std::strerror(errno);
        return false;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        error = "Cannot open port " + name + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        error = "Cannot open port " + name + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // The instrument cable needs neither handshake line; Linux raises both
    // on open. A pseudo-terminal has no modem lines: ignore the refusal.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd, TIOCMBIC, &lines);
    // One program at a time on the line: a second open of the device fails
    // (EBUSY) instead of stealing half the bytes.
    (void)::ioctl(fd, TIOCEXCL);
    fd_ = fd;
    lineError_ = false;
    lineErrorReported_ = false;
    lineErrorReason_.clear();
    return true;
}

void PosixSerialPort::Close() {
    if (fd_ >= 0) ::close(fd_);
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

void PosixSerialPort::ClearBuffer(bool input, bool output) {
    if (fd_ < 0) return;
    if (output) ::tcdrain(fd_); // let our answers out; never throw them away
    if (input) ::tcflush(fd_, TCIFLUSH);
}

std::size_t PosixSerialPort::Read(std::uint8_t* buffer, std::size_t count) {
    if (fd_ < 0 || count == 0) return 0;
    const auto total = Clock::now() + std::chrono::milliseconds(
                                          static_cast<long>(count) * perByteMs_ + constantMs_);
    Clock::time_point gapEnd{};
    std::size_t got = 0;
    while (got < count) {
        long wait = MsUntil(total);
        if (got > 0) {
            long gapLeft = MsUntil(gapEnd);
            if (gapLeft < wait) wait = gapLeft;
        }
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(wait));
        if (r < 0) {
            if (errno == EINTR) continue; // a block read is not cut short by a signal
            NoteLineError(std::strerror(errno));
            break;
        }
        if (r == 0) break; // time-out: a short count
        if (p.revents & POLLIN) {
            ssize_t n = ::read(fd_, buffer + got, count - got);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
                gapEnd = Clock::now() + std::chrono::milliseconds(gapMs_);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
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
    while (done < count) {
        ssize_t n = ::write(fd_, buffer + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 5000) > 0 && !(p.revents & (POLLHUP | POLLERR | POLLNVAL))) continue;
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
    if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && BytesWaiting() == 0)
        NoteLineError("the device was disconnected");
    return BytesWaiting() > 0;
}

bool PosixSerialPort::TakeLineError(std::string& reason) {
    if (!lineError_ || lineErrorReported_) return false;
    lineErrorReported_ = true;
    reason = lineErrorReason_;
    return true;
}

#endif
