// TForm2: the transfer dialog. Runs one download or upload over its serial
// port: first the link settings dialog, then the port is opened and the
// transfer runs on a worker thread (the protocol engine in the same session
// loop as tslink-cli), so the window stays live however the instrument
// behaves. The dialog shows the worker's status and count as they change;
// Cancel is a flag the worker sees within 50 ms, even in the middle of a
// block read. The dialog closes when the worker is done: the protocol
// ended, a line error, or Cancel.
//
// It works on the job side the window hands in (a LinkJob of the job
// layer), not on the main window: an upload sends its lines in the job's
// coordinate unit; a download hands each record to it and keeps each in a
// download journal as it comes, and tells the document kind the transfer
// handed back (CoordMode()), for the window's job to take what came as one
// step. The job document is the link settings' (its unit).
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/DownloadJournal.h"
#include "link/LinkSession.h"
#include "link/LinkWorker.h"
#include "records/JobDocument.h"

class QLabel;
class QProgressBar;
class QPushButton;
class Sleeper;
class TComPort;

class TForm2 : public QDialog {
    Q_OBJECT

public:
    // `upload`: send `job`'s lines; otherwise receive into `job`. `doc` is
    // the job whose unit the link settings show and set; `job` reads it.
    TForm2(JobDocument& doc, LinkJob& job, bool upload, QWidget* parent = nullptr);
    ~TForm2() override;

    QLabel* Label1 = nullptr;   // status text
    QLabel* Label2 = nullptr;   // "Transferred:"
    QLabel* Label3 = nullptr;   // the count
    QPushButton* Button1 = nullptr;  // Cancel
    // Upload only: lines acknowledged out of lines to send, below the
    // button (the dialog grows by the bar's height; a download has none).
    QProgressBar* ProgressBar1 = nullptr;
    TComPort* ComPort1 = nullptr;

    // Upload: the check of the lines to send in the unit they go in,
    // made again once the link settings are closed (the unit may have
    // changed there): "" lets them go, any other text refuses the upload
    // with that message. Without one nothing is checked here.
    using UploadCheck = std::function<std::string(int unit)>;
    void SetUploadCheck(UploadCheck check) { m_uploadCheck = std::move(check); }

    // The document kind a download handed back, once the dialog has closed
    // (1 when nothing changed it).
    int CoordMode() const { return m_coordMode; }
    // Records moved (Label3's last value), once the dialog has closed.
    int TransferCount() const { return m_count; }
    // The download's journal ("" when none could be made or none is kept:
    // nothing was received).
    std::string JournalPath() const;
    // The transfer is running on its worker (between the port's opening
    // and the end of the transfer).
    bool Transferring() const { return m_worker.Running() && !m_finished; }

    // Pauses of every transfer dialog (tests put a recording one here);
    // nullptr restores real waiting: the worker sleeps, the dialog waits
    // with its events running.
    static void SetSleeper(Sleeper* sleeper);
    static Sleeper& CurrentSleeper();

public slots:
    void FormShow();
    void Button1Click();
    // The worker told of a change (queued from the worker thread); closes
    // the dialog once the transfer has ended.
    void WorkerChanged();

public:
    void done(int result) override;
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void ShowStatus(const std::string& text);
    void ShowCount(int count);
    void StartJournal();
    void Finish();
    void QueueClose();
    void CloseNow();

    JobDocument& m_doc;
    const bool m_upload;
    // The transfer's job side: the lines to send, or where what comes goes.
    LinkJob& m_job;
    UploadCheck m_uploadCheck;
    DownloadJournal m_journal;
    bool m_journaled = false;
    LinkWorker m_worker;
    int m_coordMode = 1;
    int m_count = 0;
    bool m_shown = false;
    bool m_finished = false; // the worker is done; the dialog closes
    bool m_closed = false;
};
