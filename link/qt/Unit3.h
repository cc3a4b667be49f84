// TForm3: the link settings dialog shown before every transfer: serial port,
// baud rate and coordinate unit. OK applies them to the transfer's port and
// the job document's CoordUnit, then stores the port section of Commpara.
#pragma once

#include <QDialog>
#include <string>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TComPort;
class JobDocument;

class TForm3 : public QDialog {
    Q_OBJECT

public:
    // `settingsPath` is the settings file; the dialog loads its port section
    // into `port` when the file exists (FormCreate). `upload` names the
    // direction in the unit box's title.
    TForm3(TComPort& port, JobDocument& doc, bool upload, const std::string& settingsPath,
           QWidget* parent = nullptr);

    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* ComboBox1 = nullptr;  // port: typed, or picked from the system's ports
    QComboBox* ComboBox2 = nullptr;  // baud rates
    QGroupBox* RadioGroup1 = nullptr;
    QRadioButton* RadioItems[3] = {nullptr, nullptr, nullptr};
    QButtonGroup* RadioButtons = nullptr;
    QPushButton* BitBtn1 = nullptr;  // OK

    // The six rates of ComboBox2, in order.
    static const int kBaudTable[6];

    // Index selected in RadioGroup1 (-1: none).
    int RadioIndex() const;

public slots:
    void BitBtn1Click();

private:
    void FormCreate();

    TComPort& m_port;
    JobDocument& m_doc;
    bool m_upload;
    std::string m_settingsPath;
};
