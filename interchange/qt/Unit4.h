// Unit4: the define-export-format dialog (TForm4). It shows the user-defined
// export format stored in the settings file (or the default format when
// none loads), lets the user choose the field of each of the five output
// columns, the sequence number, the title and the extension, and saves the
// format on OK. Cancel leaves the settings file untouched.
#pragma once

#include <QDialog>
#include <string>

#include "interchange/Settings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm4 : public QDialog {
    Q_OBJECT

public:
    // Fills the controls from the format stored at `settingsPath`.
    TForm4(QWidget* owner, const std::string& settingsPath);

    // Set when the settings file exists but could not be read; the reason.
    // The dialog then shows the default format.
    std::string LoadError;
    // Set when OK could not write the settings file; the reason.
    std::string SaveError;

    // The format the controls describe now.
    USER_DEF_FORMAT FormatFromControls() const;

    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QComboBox* ComboBox4 = nullptr;
    QComboBox* ComboBox5 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // OK
    QPushButton* BitBtn2 = nullptr;  // Cancel

public slots:
    // OK: reads the controls and saves the format, then closes with the OK
    // result. A failed save closes with the Cancel result (SaveError set).
    void BitBtn1Click();

private:
    void FillControls();

    std::string m_settingsPath;
};

// The dialog's global instance while it is open.
extern TForm4* Form4;
