// The serial port on a POSIX terminal device (a USB-serial adapter, a
// built-in port or a pseudo-terminal), for tslink-cli and the benchmarks.
// The GUI uses the QSerialPort port in link/qt instead; both give the
// protocol engine the same behaviour.
#pragma once

#include <string>

#include "link/SerialPort.h"

// The device path for a port name: an absolute path stays as it is; a bare
// name (ttyUSB0, ttyS0) is looked up in /dev.
std::string SerialDevicePath(const std::string& name);

class PosixSerialPort : public SerialPort {
public:
    PosixSerialPort() = default;
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    // Opens the port raw at `baud` (8N1, no flow control, DTR and RTS off).
    // False with a readable reason when it cannot be opened or configured
    // (the reason carries the system's message).
    bool Open(const std::string& name, int baud, std::string& error);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    void ClearBuffer(bool input, bool output) override;
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override;
    void Write(const std::uint8_t* buffer, std::size_t count) override;
    std::size_t BytesWaiting() override;
    bool WaitForBytes(int milliseconds) override;
    bool TakeLineError(std::string& reason) override;

    // Read time-outs in milliseconds (the link's 200 ms gap and
    // 100 ms per byte + 20000 ms in all unless changed).
    void SetReadTimeouts(int gapMs, int perByteMs, int constantMs);

private:
    void NoteLineError(const std::string& reason);

    int fd_ = -1;
    int gapMs_ = kReadGapMs;
    int perByteMs_ = kReadTotalPerByteMs;
    int constantMs_ = kReadTotalConstMs;
    bool lineError_ = false;
    bool lineErrorReported_ = false;
    std::string lineErrorReason_;
};

// True when `baud` is a rate the POSIX layer can set.
bool IsSupportedBaud(int baud);
