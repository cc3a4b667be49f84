#include "link/qt/ComPort.h"

#include <QElapsedTimer>
#include <QSerialPortInfo>
#include <algorithm>

#include <termios.h>

QStringList EnumComPorts() {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) names << info.portName();
    names.sort();
    names.removeDuplicates();
    return names;
}

TComPort::TComPort(QObject* parent) : QObject(parent) {
    connect(&m_port, &QSerialPort::readyRead, this, &TComPort::RxChar, Qt::QueuedConnection);
    connect(&m_port, &QSerialPort::errorOccurred, this, &TComPort::OnError, Qt::QueuedConnection);
}

TComPort::~TComPort() { Close(); }

bool TComPort::Open(std::string& error) {
    const QString name = QString::fromLocal8Bit(Settings.port.c_str());
    auto fail = [&](const QString& why) {
        error = "Cannot open port " + Settings.port + ": " + why.toLocal8Bit().toStdString();
        if (m_port.isOpen()) m_port.close();
        return false;
    };
    m_port.setPortName(name);
    if (!m_port.open(QIODevice::ReadWrite)) return fail(m_port.errorString());
    const int bps = PortBitsPerSecond(Settings);
    if (!m_port.setBaudRate(bps)) return fail(m_port.errorString());
    const QSerialPort::DataBits bits = Settings.dataBits == 5   ? QSerialPort::Data5
                                       : Settings.dataBits == 6 ? QSerialPort::Data6
                                       : Settings.dataBits == 7 ? QSerialPort::Data7
                                                                : QSerialPort::Data8;
    if (!m_port.setDataBits(bits)) return fail(m_port.errorString());
    QSerialPort::Parity parity = QSerialPort::NoParity;
    switch (Settings.parity) {
    case Parity::None: parity = QSerialPort::NoParity; break;
    case Parity::Odd: parity = QSerialPort::OddParity; break;
    case Parity::Even: parity = QSerialPort::EvenParity; break;
    case Parity::Mark: parity = QSerialPort::MarkParity; break;
    case Parity::Space: parity = QSerialPort::SpaceParity; break;
    }
    if (!m_port.setParity(parity)) return fail(m_port.errorString());
    QSerialPort::StopBits stop = QSerialPort::OneStop;
    switch (Settings.stopBits) {
    case StopBits::One: stop = QSerialPort::OneStop; break;
    case StopBits::OnePointFive: stop = QSerialPort::OneAndHalfStop; break;
    case StopBits::Two: stop = QSerialPort::TwoStop; break;
    }
    if (!m_port.setStopBits(stop)) return fail(m_port.errorString());
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    switch (Settings.flowControl) {
    case FlowControl::Hardware: flow = QSerialPort::HardwareControl; break;
    case FlowControl::Software: flow = QSerialPort::SoftwareControl; break;
    case FlowControl::None:
    case FlowControl::Custom: flow = QSerialPort::NoFlowControl; break;
    }
    if (!m_port.setFlowControl(flow)) return fail(m_port.errorString());
    // The cable needs neither handshake line; Linux raises both on open. A
    // pseudo-terminal has no modem lines and refuses: that is no error.
    if (flow != QSerialPort::HardwareControl) {
        m_port.setDataTerminalReady(false);
        m_port.setRequestToSend(false);
    }
    m_port.clearError();
    m_lineError = false;
    m_lineErrorTaken = false;
    return true;
}

void TComPort::Close() {
    if (m_port.isOpen()) m_port.close();
}

bool TComPort::IsOpen() const { return m_port.isOpen(); }

void TComPort::OnError(QSerialPort::SerialPortError error) {
    // Only a device, I/O or resource failure after opening is a line error;
    // a read time-out (every short block raises one) is not.
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::UnknownError:
        break;
    default:
        return;
    }
    if (!m_port.isOpen() && error != QSerialPort::ResourceError) return;
    if (m_lineError) return;
    m_lineError = true;
    m_lineErrorReason = m_port.errorString();
    emit LineError(m_lineErrorReason);
}

void TComPort::ClearBuffer(bool input, bool output) {
    if (!m_port.isOpen()) return;
    if (output) {
        // Our answers go out first; they are never thrown away.
        while (m_port.bytesToWrite() > 0)
            if (!m_port.waitForBytesWritten(5000)) break;
        if (m_port.handle() >= 0) ::tcdrain(m_port.handle());
    }
    if (input) m_port.clear(QSerialPort::Input);
}

std::size_t TComPort::Read(std::uint8_t* buffer, std::size_t count) {
    if (!m_port.isOpen() || count == 0) return 0;
    QElapsedTimer total;
    total.start();
    const qint64 totalLimit = ReadTotalLimitMs(count);
    QElapsedTimer gap;
    std::size_t got = 0;
    for (;;) {
        qint64 avail = m_port.bytesAvailable();
        if (avail > 0) {
            qint64 n = m_port.read(reinterpret_cast<char*>(buffer + got),
                                   static_cast<qint64>(count - got));
            if (n > 0) {
                got += static_cast<std::size_t>(n);
                gap.start();
            }
        }
        if (got >= count) break;
        qint64 wait = totalLimit - total.elapsed();
        if (got > 0) wait = std::min<qint64>(wait, kReadGapMs - gap.elapsed());
        if (wait <= 0) break;
        if (!m_port.waitForReadyRead(static_cast<int>(wait))) {
            const QSerialPort::SerialPortError e = m_port.error();
            if (e == QSerialPort::TimeoutError) m_port.clearError();
            if (m_port.bytesAvailable() > 0) continue;
            if (!m_port.isOpen() || (e != QSerialPort::NoError && e != QSerialPort::TimeoutError))
                break; // the device failed: the line error follows as an event
            // A time-out: the loop measures the limits itself.
            if (totalLimit - total.elapsed() <= 0) break;
            if (got > 0 && gap.elapsed() >= kReadGapMs) break;
        }
    }
    return got;
}

void TComPort::Write(const std::uint8_t* buffer, std::size_t count) {
    if (!m_port.isOpen() || count == 0) return;
    m_port.write(reinterpret_cast<const char*>(buffer), static_cast<qint64>(count));
    // Nothing may stay in Qt's own buffer across a later clear of the output.
    while (m_port.bytesToWrite() > 0) {
        if (!m_port.waitForBytesWritten(5000)) break;
    }
}

std::size_t TComPort::BytesWaiting() {
    if (!m_port.isOpen()) return 0;
    return static_cast<std::size_t>(m_port.bytesAvailable());
}

bool TComPort::WaitForBytes(int milliseconds) {
    if (!m_port.isOpen()) return false;
    if (m_port.bytesAvailable() > 0) return true;
    m_port.waitForReadyRead(milliseconds);
    return m_port.bytesAvailable() > 0;
}

bool TComPort::TakeLineError(std::string& reason) {
    if (!m_lineError || m_lineErrorTaken) return false;
    m_lineErrorTaken = true;
    reason = m_lineErrorReason.toStdString();
    return true;
}
