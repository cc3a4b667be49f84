// CaptureDialog: Communication > Capture from another instrument... takes
// what an instrument sends from its own menu in its own format (a GSI, SDR,
// RW5 or Nikon file), without tslink's handshake, as tslink-cli capture
// does and with its loop (link/Capture.h): every byte, in order, first into
// a download journal, then into the output file. The user sets the port,
// its rate, parity and data bits (the link's port settings to start with),
// the idle time-out and the file, and presses Start; the capture runs on a
// thread of its own, so the window stays live, and the dialog shows the
// bytes received as they come. It ends at the idle time-out, at a line
// error, or at Cancel (as Ctrl-C ends tslink-cli capture: what came is
// written); then it says how many bytes came and which format they are.
//
// The dialog knows nothing of the main window: what it needs from it (where
// to start, what to remember) comes through CaptureHost.
#pragma once

#include <QDialog>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "interchange/Settings.h"
#include "link/Capture.h"
#include "link/DownloadJournal.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class AtomicFileWriter;
class TComPort;
struct FieldFormat;

// What a capture is set up with.
struct CaptureSetup {
    PortSettings port;     // name, rate, parity, data bits (stop bits and flow as stored)
    int idleTimeoutS = 10; // 0: until Cancel
    QString output;        // the file to write
};

class CaptureHost {
public:
    virtual ~CaptureHost() = default;
    // What the dialog starts with.
    virtual CaptureSetup StartingCaptureSetup() = 0;
    // A capture starts with `setup`: the next one may start from it.
    virtual void RememberCaptureSetup(const CaptureSetup& setup) = 0;
    // The folder the output file's dialog starts in.
    virtual QString CaptureFolder() = 0;
};

class CaptureDialog : public QDialog {
    Q_OBJECT

public:
    explicit CaptureDialog(CaptureHost& host, QWidget* parent = nullptr);
    ~CaptureDialog() override;

    QComboBox* PortBox = nullptr;     // typed, or picked from the system's ports
    QComboBox* BaudBox = nullptr;
    QComboBox* ParityBox = nullptr;   // none, odd, even, mark, space
    QComboBox* DataBitsBox = nullptr; // 5 to 8
    QSpinBox* IdleBox = nullptr;      // seconds; 0: until Cancel
    QLineEdit* OutputEdit = nullptr;
    QPushButton* BrowseButton = nullptr;
    QLabel* StatusLabel = nullptr;
    QPushButton* StartButton = nullptr;
    QPushButton* CancelButton = nullptr; // Close once the capture has ended

    // The rates offered.
    static const int kBaudRates[9];

    // The setup the fields hold now.
    CaptureSetup Setup() const;
    bool Capturing() const { return m_worker.joinable(); }
    // Once a capture has ended: the file it wrote ("" when it wrote none),
    // the bytes that came and the format they are (nullptr: none known).
    QString WrittenFile() const { return m_written; }
    unsigned long long BytesReceived() const { return m_outcome.bytes; }
    const FieldFormat* Format() const;

public slots:
    void StartClick();
    void CancelClick();
    void BrowseClick();

public:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Poll();
    void Finish();
    void SetFieldsEnabled(bool enabled);

    CaptureHost& m_host;
    TComPort* m_port = nullptr;
    std::unique_ptr<AtomicFileWriter> m_file;
    std::unique_ptr<DownloadJournal> m_journal; // the capture's, made at Start
    bool m_journaled = false;                   // it was made and is not finished
    std::string m_journalError;                 // why none could be made
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<unsigned long long> m_count{0};
    CaptureOutcome m_outcome;
    QTimer* m_poll = nullptr;
    CaptureSetup m_setup;
    QString m_output;
    QString m_written;
};
