// TForm2: the transfer dialog. Runs one download or upload over its serial
// port: first the link settings dialog, then the port is opened and the
// protocol engine is fed the port's events, the poll timer and Cancel. The
// dialog closes when the engine is done, on a line error or on Cancel, and
// hands the document kind back to the main window.
#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class LinkProtocol;
class Sleeper;
class TComPort;
class TForm1;

class TForm2 : public QDialog {
    Q_OBJECT

public:
    // The main window's UploadMode says which direction this is.
    explicit TForm2(TForm1& main, QWidget* parent = nullptr);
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
    class Job;
    void QueueClose();
    void QueueDispatch();
    void TryClose();

    TForm1& m_main;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<Job> m_job;
    std::unique_ptr<LinkProtocol> m_engine;
    bool m_shown = false;
    bool m_started = false;
    bool m_closed = false;
    bool m_dispatchQueued = false;
};
