#include "link/qt/trans.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "interchange/TextCp936.h"
#include "interchange/qt/AppSettings.h"
#include "link/JournalHeader.h"
#include "link/LinkProtocol.h"
#include "link/qt/ComPort.h"
#include "link/qt/Unit3.h"
#include "records/qt/Prompter.h"
#include "records/qt/UiFonts.h"

namespace {
Sleeper* g_sleeper = nullptr;

// The refusal names points by their code page 936 names.
QString Utf8Text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
} // namespace

void TForm2::SetSleeper(Sleeper* sleeper) { g_sleeper = sleeper; }

Sleeper& TForm2::CurrentSleeper() { return g_sleeper ? *g_sleeper : RealSleeper::Instance(); }

TForm2::TForm2(JobDocument& doc, LinkJob& job, bool upload, QWidget* parent)
    : QDialog(parent), m_doc(doc), m_upload(upload), m_job(job) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(tr("Transfer data"));
    // No close box; stays on top while the instrument talks.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setFixedSize(331, 153);

    Label1 = new QLabel(QString::fromLatin1(kStatusTransferring), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(25, 16, 290, 17);
    Label1->setFont(UiFont(UiFontFamily::Arial, 15));
    Label2 = new QLabel(tr("Transferred:"), this);
    Label2->setGeometry(25, 48, 100, 17);
    Label2->setFont(UiFont(UiFontFamily::Arial, 15));
    Label3 = new QLabel(QStringLiteral("0"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(128, 48, 7, 16);
    Label3->adjustSize();
    Button1 = new QPushButton(tr("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(128, 80, 75, 27);
    QFont bold = UiFont(UiFontFamily::SansSerif, 13);
    bold.setBold(true);
    Button1->setFont(bold);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);

    // A download starts on a new job, a coordinate document; the job on
    // screen stays until something has come.
    m_coordMode = upload ? doc.CoordMode() : 1;
    if (upload) {
        const int toSend = static_cast<int>(m_job.LineCount());
        ProgressBar1 = new QProgressBar(this);
        ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
        ProgressBar1->setGeometry(25, 122, 281, 20);
        ProgressBar1->setRange(0, toSend > 0 ? toSend : 1);
        ProgressBar1->setValue(0);
        ProgressBar1->setFormat(QStringLiteral("%v / %m"));
        setFixedSize(331, 153 + 24);
    }

    ComPort1 = new TComPort(this);
}

TForm2::~TForm2() {
    // A dialog destroyed in the middle of a transfer (the program ends)
    // stops its worker first: LinkWorker's destructor cancels and waits.
    if (m_worker.Running()) {
        m_worker.Cancel();
        m_worker.Join();
    }
    if (m_journaled) m_journal.Finish(JournalEnd::Cancelled);
    ComPort1->Close();
}

void TForm2::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (m_shown) return;
    m_shown = true;
    // The settings dialog opens over the visible transfer dialog.
    QTimer::singleShot(0, this, &TForm2::FormShow);
}

void TForm2::StartJournal() {
    const JournalInfo info = DownloadJournalInfo("tslink", m_doc.CoordUnit(), std::string());
    std::string error;
    m_journaled = m_journal.Create(DownloadJournalFolder(), info, error);
    // The download goes on without one; what comes still lands in the job.
    if (!m_journaled) qWarning("tslink: the download keeps no journal: %s", error.c_str());
}

void TForm2::FormShow() {
    const bool upload = m_upload;
    {
        TForm3 settings(*ComPort1, m_doc, upload, AppSettingsPath(), this);
        // The transfer dialog stays on top of other windows; its settings
        // dialog must share that layer, or a window manager keeps it
        // behind the transfer dialog where it cannot be seen.
        settings.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        settings.exec();
    }
    if (upload && m_uploadCheck) {
        // The unit may have changed in the settings: check the values in
        // the unit that will be sent.
        const std::string refusal = m_uploadCheck(m_doc.CoordUnit());
        if (!refusal.empty()) {
            ShowMessage(this, tr("Warning"), Utf8Text(Cp936ToUtf8(refusal)), PromptIcon::Warning, PromptOk);
            QueueClose();
            return;
        }
    }
    std::string error;
    if (!ComPort1->Open(error)) {
        ShowMessage(this, tr("Message"), QString::fromLocal8Bit(error.c_str()),
                    PromptIcon::Warning, PromptOk);
        QueueClose();
        return;
    }
    LinkSessionOptions options;
    options.upload = upload;
    if (!upload) {
        StartJournal();
        if (m_journaled) options.records = &m_journal;
    }
    // Every status text and count the worker shows is posted to this
    // dialog's thread in order, then the end; a post to a dialog already
    // gone is dropped by Qt.
    options.onStatus = [this](const std::string& text) {
        QMetaObject::invokeMethod(this, [this, text] { ShowStatus(text); }, Qt::QueuedConnection);
    };
    options.onCount = [this](int count) {
        QMetaObject::invokeMethod(this, [this, count] { ShowCount(count); }, Qt::QueuedConnection);
    };
    // The end is posted once, after the last count (the worker marks itself
    // done after everything it shows).
    m_worker.Start(*ComPort1, m_job, CurrentSleeper(), m_coordMode, options, [this] {
        if (m_worker.Progress().done)
            QMetaObject::invokeMethod(this, &TForm2::WorkerChanged, Qt::QueuedConnection);
    });
}

void TForm2::ShowStatus(const std::string& text) { Label1->setText(QString::fromLatin1(text.c_str())); }

void TForm2::ShowCount(int count) {
    Label3->setText(QString::number(count));
    Label3->adjustSize();
    if (ProgressBar1) ProgressBar1->setValue(count);
}

void TForm2::WorkerChanged() {
    if (!m_finished && m_worker.Progress().done) Finish();
}

void TForm2::Finish() {
    m_finished = true;
    const LinkSessionResult r = m_worker.Join();
    if (m_journaled) {
        m_journal.Finish(JournalEndOf(r.end));
        m_journaled = false;
    }
    ComPort1->Close();
    m_count = r.transferCount;
    m_coordMode = r.coordMode;
    // FormClose: the last label is painted, then the 2-second pause, with
    // the window's events running (it repaints; Cancel has nothing left to
    // do).
    QCoreApplication::processEvents();
    if (g_sleeper) {
        g_sleeper->Sleep(2000);
    } else {
        QEventLoop pause;
        QTimer::singleShot(2000, &pause, &QEventLoop::quit);
        pause.exec();
    }
    CloseNow();
}

void TForm2::Button1Click() {
    if (m_worker.Running()) m_worker.Cancel();
    else if (!m_finished) QueueClose();
}

void TForm2::QueueClose() {
    QMetaObject::invokeMethod(this, &TForm2::CloseNow, Qt::QueuedConnection);
}

void TForm2::CloseNow() {
    if (m_closed) return;
    m_closed = true;
    QDialog::done(QDialog::Accepted);
}

void TForm2::done(int) {
    // Only the end of the transfer closes the dialog; any other request to
    // close acts as Cancel.
    Button1Click();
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

std::string TForm2::JournalPath() const { return m_count > 0 ? m_journal.Path() : std::string(); }
