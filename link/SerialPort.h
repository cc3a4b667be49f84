// The serial port as the link sees it: a small TComPort-style layer.
//
// The protocol engine talks only to this interface, so the same engine runs
// over QSerialPort in the GUI, over a POSIX terminal in tslink-cli and over a
// scripted fake in the tests. Line settings are fixed for the instrument:
// 8 data bits, no parity, one stop bit, no flow control, DTR and RTS off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Read time-outs of the link: a read ends when no byte has come for
// kReadGapMs after the first byte, or when kReadTotalPerByteMs per
// requested byte plus kReadTotalConstMs have passed in all.
constexpr int kReadGapMs = 200;
constexpr int kReadTotalPerByteMs = 100;
constexpr int kReadTotalConstMs = 20000;

// The total read limit for a read of `count` bytes, in milliseconds.
inline long ReadTotalLimitMs(std::size_t count) {
    return static_cast<long>(count) * kReadTotalPerByteMs + kReadTotalConstMs;
}

// A port that waits (a read, a write the driver cannot take yet, letting the
// output drain) looks at its abort check at least this often, so Cancel and
// Ctrl-C end even a stalled block read at once.
constexpr int kAbortPollMs = 50;

// Letting our bytes out never waits longer than this: with hardware flow
// control a line whose far end holds CTS down would keep them forever.
constexpr int kOutputDrainLimitMs = 2000;

// Line settings of the port. The instrument's are the defaults: 8 data bits,
// no parity, one stop bit, no flow control.
struct SerialLineConfig {
    enum class Parity { None, Odd, Even, Mark, Space };
    enum class StopBits { One, OnePointFive, Two };
    enum class Flow { None, Hardware, Software };
    int baud = 9600;
    int dataBits = 8; // 5..8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    Flow flow = Flow::None;
};

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Input: discards the bytes waiting in the input buffer. Output: every
    // byte the link writes is an answer the instrument waits for, so bytes
    // not yet sent are sent first, never discarded (on a pseudo-terminal a
    // discard would even take back bytes already written).
    virtual void ClearBuffer(bool input, bool output) = 0;

    // Blocks until `count` bytes have arrived or the read time-outs expire;
    // returns the number of bytes read (never more than `count`). A time-out
    // is not an error: it gives a short count.
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t count) = 0;

    // Sends the bytes and returns once they are handed to the driver.
    virtual void Write(const std::uint8_t* buffer, std::size_t count) = 0;

    // Number of bytes waiting in the input buffer now.
    virtual std::size_t BytesWaiting() = 0;

    // Waits up to `milliseconds` for at least one byte to be waiting (or a
    // line error); true when bytes are waiting. Used by event loops that have
    // no receive event of their own (tslink-cli).
    virtual bool WaitForBytes(int milliseconds) = 0;

    // A line error seen since the last call: device gone, I/O or resource
    // error. A read time-out is never a line error. Returns true once per
    // error with a readable reason in `reason`.
    virtual bool TakeLineError(std::string& reason) = 0;

    // Installs the abort check (an empty function removes it). While it
    // returns true every wait of the port ends early, as a time-out would:
    // a read returns the bytes it has. Ports that never wait ignore it.
    virtual void SetAbortCheck(std::function<bool()> check) { (void)check; }

    // Convenience: one byte.
    void WriteByte(std::uint8_t b) { Write(&b, 1); }
};
