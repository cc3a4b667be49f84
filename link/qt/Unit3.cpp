#include "link/qt/Unit3.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "interchange/Settings.h"
#include "link/qt/ComPort.h"
#include "records/JobDocument.h"
#include "records/qt/Prompter.h"
#include "records/qt/UiFonts.h"

const int TForm3::kBaudTable[6] = {600, 1200, 2400, 4800, 9600, 19200};

namespace {

// The port field: any device path may be typed (a pseudo-terminal, a
// /dev/serial/by-id link, /dev/rfcomm0); the list offers the system's
// serial ports as they are when it drops down, so an adapter plugged in
// after the dialog opened is there too.
class PortComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    void showPopup() override {
        const QString typed = currentText();
        const QStringList ports = EnumComPorts();
        QStringList items;
        for (int i = 0; i < count(); ++i) items << itemText(i);
        if (items != ports) {
            clear();
            addItems(ports);
            setEditText(typed);
        }
        QComboBox::showPopup();
    }
};

BaudRate BaudOfIndex(int index) {
    static const BaudRate rates[6] = {BaudRate::Br600,  BaudRate::Br1200, BaudRate::Br2400,
                                      BaudRate::Br4800, BaudRate::Br9600, BaudRate::Br19200};
    return rates[index < 0 || index > 5 ? 4 : index];
}

} // namespace

TForm3::TForm3(TComPort& port, JobDocument& doc, bool upload, const std::string& settingsPath,
               QWidget* parent)
    : QDialog(parent), m_port(port), m_doc(doc), m_upload(upload), m_settingsPath(settingsPath) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(tr("Settings"));
    // System menu only: the close box leaves without applying anything.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(300, 270);

    GroupBox1 = new QGroupBox(tr("Comm.Setting"), this);
    GroupBox1->setGeometry(16, 11, 260, 113);
    GroupBox1->setFont(UiFont(UiFontFamily::TimesNewRoman, 15));
    Label1 = new QLabel(tr("Port"), GroupBox1);
    Label1->setGeometry(13, 37, 25, 17);
    Label2 = new QLabel(tr("Baudrate"), GroupBox1);
    Label2->setGeometry(13, 72, 54, 17);
    ComboBox1 = new PortComboBox(GroupBox1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(89, 32, 145, 23);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    if (QCompleter* c = ComboBox1->completer()) c->setCaseSensitivity(Qt::CaseSensitive);
    ComboBox2 = new QComboBox(GroupBox1);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setGeometry(89, 68, 145, 23);
    ComboBox2->setEditable(false);

    RadioGroup1 = new QGroupBox(tr("Coord.Unit"), this);
    RadioGroup1->setGeometry(16, 135, 260, 58);
    RadioButtons = new QButtonGroup(this);
    const char* items[3] = {QT_TR_NOOP("Meter"), QT_TR_NOOP("Feet(Intl.)"), QT_TR_NOOP("Feet(US.)")};
    for (int i = 0; i < 3; ++i) {
        RadioItems[i] = new QRadioButton(tr(items[i]), RadioGroup1);
        RadioItems[i]->setGeometry(8 + i * 84, 24, 82, 22);
        RadioButtons->addButton(RadioItems[i], i);
    }

    BitBtn1 = new QPushButton(tr("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(104, 206, 75, 25);
    BitBtn1->setFont(UiFont(UiFontFamily::TimesNewRoman, 15));
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm3::BitBtn1Click);

    FormCreate();
}

int TForm3::RadioIndex() const { return RadioButtons->checkedId(); }

void TForm3::FormCreate() {
    bool loadedPort = false;
    if (SettingsFileExists(m_settingsPath)) {
        std::string error;
        PortSettings loaded = m_port.Settings;
        if (LoadPortSettings(m_settingsPath, loaded, error)) {
            m_port.Settings = loaded;
            loadedPort = true;
        } else {
            ShowErrorMessage(this, tr("Failed to load settings\n") +
                                       QString::fromLocal8Bit(error.c_str()));
        }
    }
    ComboBox1->addItems(EnumComPorts());
    // The stored port shows even when the system does not list it (a path);
    // the design default "COM1" only when the system has it.
    const QString port = QString::fromLocal8Bit(m_port.Settings.port.c_str());
    const int listed = ComboBox1->findText(port, Qt::MatchExactly);
    ComboBox1->setCurrentIndex(listed);
    ComboBox1->setEditText(listed >= 0 || loadedPort ? port : QString());
    int baudIndex = 4;
    for (int i = 0; i < 6; ++i) {
        ComboBox2->addItem(QString::number(kBaudTable[i]));
    }
    for (int i = 0; i < 6; ++i) {
        if (m_port.Settings.baudRate == BaudOfIndex(i)) {
            baudIndex = i;
            break;
        }
    }
    ComboBox2->setCurrentIndex(baudIndex);
    const int unit = m_doc.CoordUnit();
    if (unit >= 0 && unit <= 2) RadioItems[unit]->setChecked(true);
    RadioGroup1->setTitle(m_upload ? tr("Convert coord.unit from")
                                   : tr("Convert coord.unit to"));
}

void TForm3::BitBtn1Click() {
    const QString port = ComboBox1->currentText().trimmed();
    if (port.isEmpty()) {
        // Nothing is set, stored or changed; the transfer goes on with the
        // settings loaded when the dialog was made.
        ShowErrorMessage(this, tr("No serial port is selected."));
        reject();
        return;
    }
    // The choices take effect first, so a settings file that cannot be
    // written still leaves this transfer with what the user picked.
    m_port.Settings.port = port.toLocal8Bit().toStdString();
    m_port.Settings.baudRate = BaudOfIndex(ComboBox2->currentIndex());
    if (RadioIndex() >= 0) m_doc.SetCoordUnit(RadioIndex());
    std::string error;
    if (!StorePortSettings(m_settingsPath, m_port.Settings, error)) {
        ShowErrorMessage(this, tr("Failed to store settings\n") +
                                   QString::fromLocal8Bit(error.c_str()));
    }
    accept();
}
