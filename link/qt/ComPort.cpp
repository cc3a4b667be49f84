/*
 * Lists the system's serial port names and maps stored port settings onto the line configuration
 * the POSIX port is opened with. TComPort passes its own Settings through that mapping each time
 * it opens, and closes the port again when it is destroyed.
 */
#include "link/qt/ComPort.h"

#include <QSerialPortInfo>

QStringList EnumComPorts() {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) names << info.portName();
    // Sorting puts equal names side by side, so removeDuplicates leaves one of each and a port
    // reported twice is offered once.
    names.sort();
    names.removeDuplicates();
    return names;
}

SerialLineConfig LineConfigOf(const PortSettings& s) {
    SerialLineConfig c;
    c.baud = PortBitsPerSecond(s);
    c.dataBits = s.dataBits;
    switch (s.parity) {
    case Parity::None: c.parity = SerialLineConfig::Parity::None; break;
    case Parity::Odd: c.parity = SerialLineConfig::Parity::Odd; break;
    case Parity::Even: c.parity = SerialLineConfig::Parity::Even; break;
    case Parity::Mark: c.parity = SerialLineConfig::Parity::Mark; break;
    case Parity::Space: c.parity = SerialLineConfig::Parity::Space; break;
    }
    switch (s.stopBits) {
    case StopBits::One: c.stopBits = SerialLineConfig::StopBits::One; break;
    case StopBits::OnePointFive: c.stopBits = SerialLineConfig::StopBits::OnePointFive; break;
    case StopBits::Two: c.stopBits = SerialLineConfig::StopBits::Two; break;
    }
    switch (s.flowControl) {
    case FlowControl::Hardware: c.flow = SerialLineConfig::Flow::Hardware; break;
    case FlowControl::Software: c.flow = SerialLineConfig::Flow::Software; break;
    // Custom flow control gets the same line setting as None.
    case FlowControl::None:
    case FlowControl::Custom: c.flow = SerialLineConfig::Flow::None; break;
    }
    return c;
}

TComPort::TComPort(QObject* parent) : QObject(parent) {}

TComPort::~TComPort() { Close(); }

// Settings is read at each Open, so a change made to it after construction takes effect at the
// next open.
bool TComPort::Open(std::string& error) { return m_port.Open(Settings.port, LineConfigOf(Settings), error); }

void TComPort::Close() { m_port.Close(); }
