// The serial port on Windows: a COM port (a built-in port, a USB-serial
// adapter) opened as \\.\COMn. tslink-cli runs its transfers over it as it
// does over PosixSerialPort on Linux, with the same waits: reads keep the
// link's time-outs, writes give up after 5 s without progress, letting the
// output drain gives up after kOutputDrainLimitMs, and every wait looks at
// the abort check at least every kAbortPollMs.
//
// The port is read without blocking (COMMTIMEOUTS: return at once with
// what has come) in short time slices, so Cancel and Ctrl-C end even a
// stalled block read at once.
#pragma once

#ifdef _WIN32

#include <functional>
#include <string>

#include "link/SerialPort.h"

// The device path for a port name: COM1 ... COM256 (any case) become
// \\.\COMn, which also reaches ports above COM9; \\.\NAME stays as it is.
// Any other name is returned as it is.
std::string SerialDevicePath(const std::string& name);

// True when `name` is COM1 ... COM256 (any case) or a \\.\ device path.
bool IsComPortName(const std::string& name);

class Win32SerialPort : public SerialPort {
public:
    Win32SerialPort() = default;
    ~Win32SerialPort() override;
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    // Opens the port for this program alone with `config` (DCB); DTR and
    // RTS are lowered unless hardware flow control uses them. False with a
    // readable reason naming the port and the system's message when it is
    // missing, busy or cannot be configured.
    bool Open(const std::string& name, const SerialLineConfig& config, std::string& error);
    // The instrument's line (8N1, no flow control) at `baud`.
    bool Open(const std::string& name, int baud, std::string& error);
    // Lets the output drain (at most kOutputDrainLimitMs; what is still held
    // then is discarded) and closes.
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }

    void ClearBuffer(bool input, bool output) override;
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override;
    void Write(const std::uint8_t* buffer, std::size_t count) override;
    std::size_t BytesWaiting() override;
    bool WaitForBytes(int milliseconds) override;
    bool TakeLineError(std::string& reason) override;
    void SetAbortCheck(std::function<bool()> check) override { abortCheck_ = std::move(check); }

    // Waits until the driver has sent every byte written, at most `limitMs`
    // (and, when `abortable`, only while the abort check is false).
    bool DrainOutput(int limitMs, bool abortable);

    void SetReadTimeouts(int gapMs, int perByteMs, int constantMs);

private:
    void NoteLineError(const std::string& reason);
    void NoteSystemError(const char* what);
    bool Aborted() const { return abortCheck_ && abortCheck_(); }
    // Bytes waiting in the driver's input and output queues; false (and a
    // line error) when the device has gone.
    bool QueueSizes(std::size_t& in, std::size_t& out);

    void* handle_ = nullptr; // HANDLE; null when closed
    void* guard_ = nullptr;  // the named mutex that marks the port taken
    int gapMs_ = kReadGapMs;
    int perByteMs_ = kReadTotalPerByteMs;
    int constantMs_ = kReadTotalConstMs;
    bool lineError_ = false;
    bool lineErrorReported_ = false;
    std::string lineErrorReason_;
    std::function<bool()> abortCheck_;
};

// True for any rate above 0: the DCB takes any rate and the port's driver
// refuses one it cannot set when the port is opened.
bool IsSupportedBaud(int baud);

// The text of a Windows error code, without its line end.
std::string WindowsErrorText(unsigned long code);

#endif
