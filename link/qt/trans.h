// TForm2: the transfer dialog. Runs one download or upload over its serial
// port: first the link settings dialog, then the port is opened and the
// protocol engine is fed the port's events, the poll timer and Cancel. The
// dialog closes when the engine is done, on a line error or on Cancel.
//
// It works on the job document, not on the main window: an upload sends
// the document's lines in its coordinate unit; a download collects what
// comes in a job of its own and hands it back (Received()) with the
// document kind, for the window to add to the job as one step.
#pragma once

#include <QDialog>
#include <memory>

#include "link/LinkSession.h"
#include "records/JobDocument.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class LinkProtocol;
class Sleeper;
class TComPort;

class TForm2 : public QDialog {
    Q_OBJECT

public:
    // `upload`: send the document's lines; otherwise receive.
    TForm2(JobDocument& doc, bool upload, QWidget* parent = nullptr);
    ~TForm2() override;

    QLabel* Label1 = nullptr;   // status text
    QLabel* Label2 = nullptr;   // "Transferred:"
    QLabel* Label3 = nullptr;   // the count
    QPushButton* Button1 = nullptr;  // Cancel
    // Upload only: lines acknowledged out of lines to send, below the
    // button (the dialog grows by the bar's height; a download has none).
    QProgressBar* ProgressBar1 = nullptr;
    TComPort* ComPort1 = nullptr;
    QTimer* Timer1 = nullptr;   // 100 ms upload poll

    LinkProtocol& Engine() { return *m_engine; }

    // What a download brought, once the dialog has closed: the lines,
    // RawStream and RawMode as the transfer left them and the document kind
    // handed back (1 when nothing changed it).
    DownloadedJob Received() const;

    // Pauses of every transfer dialog (tests put a recording one here);
    // nullptr restores real waiting.
    static void SetSleeper(Sleeper* sleeper);
    static Sleeper& CurrentSleeper();

public slots:
    void FormShow();
    void ComPort1RxChar();
    void Timer1Timer();
    void Button1Click();
    void ComPort1Error(const QString& reason);

public:
    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    class Host;
    void QueueClose();
    void QueueDispatch();
    void TryClose();

    JobDocument& m_doc;
    const bool m_upload;
    std::unique_ptr<Host> m_host;
    // The transfer's job: the lines to send, or what is received.
    MemoryLinkJob m_job;
    int m_coordMode = 1;
    std::unique_ptr<LinkProtocol> m_engine;
    bool m_shown = false;
    bool m_started = false;
    bool m_closed = false;
    bool m_dispatchQueued = false;
};
