// TComPort: the transfer dialog's serial port over QSerialPort.
//
// Receive and line-error events are queued to the GUI thread (RxChar,
// LineError signals), so a handler never runs inside another; blocking
// reads and writes follow the link's time-outs.
#pragma once

#include <QObject>
#include <QSerialPort>
#include <QStringList>
#include <string>

#include "interchange/Settings.h"
#include "link/SerialPort.h"

// The names of the system's serial ports (ttyS*, ttyUSB*, ttyACM*,
// rfcomm* ...), sorted. A full device path also opens, though it is not
// listed.
QStringList EnumComPorts();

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
    void Close();
    bool IsOpen() const;

    void ClearBuffer(bool input, bool output) override;
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override;
    void Write(const std::uint8_t* buffer, std::size_t count) override;
    std::size_t BytesWaiting() override;
    bool WaitForBytes(int milliseconds) override;
    bool TakeLineError(std::string& reason) override;

signals:
    // Bytes arrived (queued; the handler asks BytesWaiting for the count).
    void RxChar();
    // The device failed after opening (queued): unplugged, I/O error.
    void LineError(const QString& reason);

private:
    void OnError(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    bool m_lineError = false;
    bool m_lineErrorTaken = false;
    QString m_lineErrorReason;
};
