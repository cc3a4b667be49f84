// The serial port on a POSIX terminal device (a USB-serial adapter, a
// built-in port or a pseudo-terminal). tslink-cli, the transfer dialog and
// the benchmarks all run their transfers over it, so every program behaves
// the same on the line.
//
// Every wait is bounded and abortable: reads keep the link's time-outs,
// writes give up after 5 s without progress, letting the output drain gives
// up after kOutputDrainLimitMs, and all of them look at the abort check at
// least every kAbortPollMs.
#pragma once

#include <functional>
#include <string>

#include "link/SerialPort.h"

// The device path for a port name: an absolute path stays as it is; a bare
// name (ttyUSB0, ttyS0) is looked up in /dev.
std::string SerialDevicePath(const std::string& name);

// What to tell a user who may not open the port `name` (permission
// denied): which group owns the device and how to join it, e.g.
//   /dev/ttyUSB0 belongs to the group "dialout". Add yourself to it with
//       sudo usermod -aG dialout $USER
//   then log out and log in again.
// For a device of the group root, or one that cannot be looked at, only
// who may open it.
std::string PortPermissionAdvice(const std::string& name);

class PosixSerialPort : public SerialPort {
public:
    PosixSerialPort() = default;
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    // Opens the port raw with `config`; DTR and RTS are lowered unless
    // hardware flow control uses them. False with a readable reason naming
    // the port when it cannot be opened or configured (the reason carries
    // the system's message).
    bool Open(const std::string& name, const SerialLineConfig& config, std::string& error);
    // The instrument's line (8N1, no flow control) at `baud`.
    bool Open(const std::string& name, int baud, std::string& error);
    // Lets the output drain (at most kOutputDrainLimitMs; what is still held
    // then is discarded, so closing cannot hang on it) and closes.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    void ClearBuffer(bool input, bool output) override;
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override;
    void Write(const std::uint8_t* buffer, std::size_t count) override;
    std::size_t BytesWaiting() override;
    bool WaitForBytes(int milliseconds) override;
    bool TakeLineError(std::string& reason) override;
    void SetAbortCheck(std::function<bool()> check) override { abortCheck_ = std::move(check); }

    // Waits until the driver has passed every byte written to the line, at
    // most `limitMs` (and, when `abortable`, only while the abort check is
    // false). True when the output emptied; false leaves the rest queued.
    bool DrainOutput(int limitMs, bool abortable);

    // Read time-outs in milliseconds (the link's 200 ms gap and
    // 100 ms per byte + 20000 ms in all unless changed).
    void SetReadTimeouts(int gapMs, int perByteMs, int constantMs);

protected:
    // Bytes written but not yet passed on by the driver (TIOCOUTQ); 0 when
    // the device cannot tell. Tests stand in a line that never drains.
    virtual int OutputQueued();

private:
    void NoteLineError(const std::string& reason);
    bool Aborted() const { return abortCheck_ && abortCheck_(); }

    int fd_ = -1;
    int gapMs_ = kReadGapMs;
    int perByteMs_ = kReadTotalPerByteMs;
    int constantMs_ = kReadTotalConstMs;
    bool lineError_ = false;
    bool lineErrorReported_ = false;
    std::string lineErrorReason_;
    std::function<bool()> abortCheck_;
};

// True when `baud` is a rate the POSIX layer can set (a standard rate, or
// on Linux any rate the driver accepts).
bool IsSupportedBaud(int baud);
