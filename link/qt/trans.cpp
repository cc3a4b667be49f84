#include "link/qt/trans.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "interchange/qt/AppSettings.h"
#include "link/LinkProtocol.h"
#include "link/qt/ComPort.h"
#include "link/qt/Unit3.h"
#include "records/String_func.h"
#include "records/qt/Prompter.h"
#include "records/qt/UiFonts.h"

namespace {
Sleeper* g_sleeper = nullptr;
}

void TForm2::SetSleeper(Sleeper* sleeper) { g_sleeper = sleeper; }

Sleeper& TForm2::CurrentSleeper() { return g_sleeper ? *g_sleeper : RealSleeper::Instance(); }

// The dialog's side of the engine: labels, the pump, the close request and
// the poll timer.
class TForm2::Host : public LinkHost {
public:
    explicit Host(TForm2& d) : dlg(d) {}
    TForm2& dlg;
    void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
    void RequestClose() override { dlg.QueueClose(); }
    void ShowStatus(const std::string& text) override {
        dlg.Label1->setText(QString::fromLatin1(text.c_str()));
        // The text must be on the screen before the pause that follows.
        dlg.Label1->repaint();
    }
    void ShowCount(int count) override {
        dlg.Label3->setText(QString::number(count));
        dlg.Label3->adjustSize();
        if (dlg.ProgressBar1) dlg.ProgressBar1->setValue(count);
    }
    void SetPollTimer(bool enabled) override {
        if (enabled) dlg.Timer1->start();
        else dlg.Timer1->stop();
    }
};

TForm2::TForm2(JobDocument& doc, bool upload, QWidget* parent)
    : QDialog(parent), m_doc(doc), m_upload(upload), m_coordMode(doc.CoordMode()) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Transfer data"));
    // No close box; stays on top while the instrument talks.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setFixedSize(331, 153);

    Label1 = new QLabel(QString::fromLatin1(kStatusTransferring), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(25, 16, 290, 17);
    Label1->setFont(UiFont(UiFontFamily::Arial, 15));
    Label2 = new QLabel(QStringLiteral("Transferred:"), this);
    Label2->setGeometry(25, 48, 100, 17);
    Label2->setFont(UiFont(UiFontFamily::Arial, 15));
    Label3 = new QLabel(QStringLiteral("0"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(128, 48, 7, 16);
    Label3->adjustSize();
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(128, 80, 75, 27);
    QFont bold = UiFont(UiFontFamily::SansSerif, 13);
    bold.setBold(true);
    Button1->setFont(bold);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);

    // A download starts from the job as New left it: RawMode and RawStream
    // as they were (the transfer empties RawStream when it starts).
    m_job.coordUnit = doc.CoordUnit();
    m_job.rawMode = doc.RawMode();
    m_job.rawStream = doc.RawStream();
    if (upload) {
        m_job.lines = doc.Lines();
    } else {
        m_job.listRawRecord = [&doc](const std::string& record) {
            std::vector<std::string> lines;
            doc.ListRawRecord(record, lines);
            return lines;
        };
    }
    if (upload) {
        const int toSend = static_cast<int>(m_job.lines.size());
        ProgressBar1 = new QProgressBar(this);
        ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
        ProgressBar1->setGeometry(25, 122, 281, 20);
        ProgressBar1->setRange(0, toSend > 0 ? toSend : 1);
        ProgressBar1->setValue(0);
        ProgressBar1->setFormat(QStringLiteral("%v / %m"));
        setFixedSize(331, 153 + 24);
    }

    ComPort1 = new TComPort(this);
    connect(ComPort1, &TComPort::RxChar, this, &TForm2::ComPort1RxChar);
    connect(ComPort1, &TComPort::LineError, this, &TForm2::ComPort1Error);
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);

    m_host = std::make_unique<Host>(*this);
    m_engine = std::make_unique<LinkProtocol>(*ComPort1, m_job, *m_host, CurrentSleeper(), doc.CoordMode());
}

TForm2::~TForm2() {
    Timer1->stop();
    ComPort1->Close();
}

void TForm2::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (m_shown) return;
    m_shown = true;
    // The settings dialog opens over the visible transfer dialog.
    QTimer::singleShot(0, this, &TForm2::FormShow);
}

void TForm2::FormShow() {
    const bool upload = m_upload;
    {
        TForm3 settings(*ComPort1, m_doc, upload, AppSettingsPath(), this);
        settings.exec();
    }
    m_job.coordUnit = m_doc.CoordUnit();
    if (upload) {
        // The unit may have changed in the settings: check the values in
        // the unit that will be sent.
        const std::vector<UnsendableValue> refused = FindUnsendableLines(m_job.lines, m_job.coordUnit);
        if (!refused.empty()) {
            ShowMessage(this, QStringLiteral("Warning"),
                        QString::fromLocal8Bit(UploadRefusalMessage(refused).c_str()),
                        PromptIcon::Warning, PromptOk);
            QueueClose();
            return;
        }
    }
    std::string error;
    if (!ComPort1->Open(error)) {
        ShowMessage(this, QStringLiteral("Message"), QString::fromLocal8Bit(error.c_str()),
                    PromptIcon::Warning, PromptOk);
        QueueClose();
        return;
    }
    m_started = true;
    m_engine->Start(upload);
    if (m_engine->NeedsDispatch()) QueueDispatch();
}

void TForm2::ComPort1RxChar() {
    m_dispatchQueued = false;
    if (!m_started || m_closed) return;
    m_engine->RxChar(ComPort1->BytesWaiting());
    // The port raises no new event for bytes that came while the handler
    // was busy: look again once it waits.
    if (m_engine->NeedsDispatch()) QueueDispatch();
}

void TForm2::QueueDispatch() {
    if (m_dispatchQueued) return;
    m_dispatchQueued = true;
    QMetaObject::invokeMethod(this, &TForm2::ComPort1RxChar, Qt::QueuedConnection);
}

void TForm2::Timer1Timer() {
    if (m_started && !m_closed) m_engine->TimerTick();
}

void TForm2::Button1Click() {
    if (m_started) m_engine->CancelClick();
    else QueueClose();
}

void TForm2::ComPort1Error(const QString&) {
    if (m_started && !m_closed) m_engine->LineError();
}

void TForm2::QueueClose() {
    QMetaObject::invokeMethod(this, &TForm2::TryClose, Qt::QueuedConnection);
}

void TForm2::TryClose() { done(QDialog::Accepted); }

void TForm2::done(int result) {
    // A close is honoured only between blocks and records.
    if (m_closed || !m_engine->CloseAllowed()) return;
    m_closed = true;
    Timer1->stop();
    // FormClose: the last label is painted, the pause, the document kind
    // handed back.
    m_coordMode = m_engine->FormClose();
    ComPort1->Close();
    QDialog::done(result);
}

void TForm2::reject() {
    // Escape acts as Cancel.
    Button1Click();
}

void TForm2::closeEvent(QCloseEvent* e) {
    // A window-manager close acts as Cancel.
    e->ignore();
    if (!m_closed) Button1Click();
}

DownloadedJob TForm2::Received() const {
    DownloadedJob got;
    if (m_upload) return got;
    got.lines = m_job.lines;
    got.rawStream = m_job.rawStream;
    got.rawMode = m_job.rawMode;
    got.coordMode = m_coordMode;
    return got;
}
