// TComPort: the transfer dialog's serial port, named after the component
// the dialog has always had. It holds the port settings the link settings
// dialog edits (Settings) and runs the line over the same POSIX port as
// tslink-cli, so the window and the batch tool behave the same on the line:
// every wait bounded, and every wait ended at once by Cancel. The transfer
// runs on a worker thread (link/LinkWorker.h), which alone uses the port
// between Open and Close.
#pragma once

#include <QObject>
#include <QStringList>
#include <string>

#include "interchange/Settings.h"
#include "link/PosixSerialPort.h"

// The names of the system's serial ports (ttyS*, ttyUSB*, ttyACM*,
// rfcomm* ...), sorted. A full device path also opens, though it is not
// listed.
QStringList EnumComPorts();

// The line settings a port section asks for: the rate (a listed one or the
// custom rate), data bits, parity, stop bits and flow control ("Custom"
// flow control means none).
SerialLineConfig LineConfigOf(const PortSettings& settings);

class TComPort : public QObject, public SerialPort {
    Q_OBJECT

public:
    explicit TComPort(QObject* parent = nullptr);
    ~TComPort() override;

    // The port's settings: name, rate and the fixed line configuration
    // ("COM1", 9600 baud, 8N1, no flow control until loaded or changed).
    PortSettings Settings;

    // Opens the port with Settings; false with a readable reason (naming
    // the port and the system's message) when it cannot be opened.
    bool Open(std::string& error);
    // Lets the output drain (at most 2 s) and closes.
    void Close();
    bool IsOpen() const { return m_port.IsOpen(); }

    void ClearBuffer(bool input, bool output) override { m_port.ClearBuffer(input, output); }
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override { return m_port.Read(buffer, count); }
    void Write(const std::uint8_t* buffer, std::size_t count) override { m_port.Write(buffer, count); }
    std::size_t BytesWaiting() override { return m_port.BytesWaiting(); }
    bool WaitForBytes(int milliseconds) override { return m_port.WaitForBytes(milliseconds); }
    bool TakeLineError(std::string& reason) override { return m_port.TakeLineError(reason); }
    void SetAbortCheck(std::function<bool()> check) override { m_port.SetAbortCheck(std::move(check)); }

private:
    PosixSerialPort m_port;
};
