// Other instruments' field files in the window: Open shows a field file's
// listing (the lines tslink-cli list writes), Import takes its coordinates
// (tslink-cli import's), Compute coordinates reduces its observations
// (tslink-cli reduce's), all by the job layer's operations; what
// tslink-cli tells on standard error comes up as a message in its words.
// Communication > Capture from another instrument... takes a file an
// instrument sends from its menu; File > Recover download... saves the
// bytes of a capture's journal.
#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include "app/UserPrefs.h"
#include "app/rivare_main.h"
#include "fieldfiles/FieldFormats.h"
#include "interchange/Settings.h"
#include "interchange/qt/AppSettings.h"
#include "job/FieldFileJobs.h"
#include "job/Download.h"
#include "job/Job.h"
#include "job/FieldImport.h"
#include "link/DownloadJournal.h"
#include "link/qt/CaptureDialog.h"
#include "records/FileIO.h"
#include "records/qt/Prompter.h"

namespace {

// Why a field file was not read, as the window says it.
QString ReadFailure(const std::string& path, const FieldReadOutcome& o) {
    if (o.end == FieldReadEnd::CannotRead)
        return QCoreApplication::translate("TForm1", "Cannot open file ") + BytesToPath(path) + QStringLiteral(". ") +
               QString::fromLocal8Bit(o.error.c_str());
    return BytesToPath(path) + QStringLiteral(": ") + BytesToText(o.error);
}

} // namespace

QString FieldFormatFilters() {
    QString text;
    for (const FieldFormat& f : FieldFormats()) {
        QString pattern;
        for (const QString& e : QString::fromStdString(f.extensions).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            pattern += (pattern.isEmpty() ? QString() : QStringLiteral(";")) + QStringLiteral("*.") + e;
        text += (text.isEmpty() ? QString() : QStringLiteral("|")) +
                QCoreApplication::translate("TForm1", "%1 field file").arg(QString::fromStdString(f.label)) +
                QLatin1Char('(') + QString(pattern).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')') +
                QLatin1Char('|') + pattern;
    }
    return text;
}

bool TForm1::OpenFieldFile(const QString& path) {
    const std::string bytes = PathToBytes(path);
    std::vector<std::string> lines;
    const FieldReadOutcome o = ListFieldPath(bytes, std::string(), [&lines](std::string_view line) {
        lines.emplace_back(line);
        return true;
    });
    if (!o.Ok()) {
        ShowErrorMessage(this, ReadFailure(bytes, o));
        return false;
    }
    m_job.OpenListing(bytes, std::move(lines));
    ShowCaption();
    NoteJobFile(path);
    ShowTextView();
    if (!o.notices.empty())
        ShowMessage(this, tr("Message"), BytesToText(JoinedNotices(o.notices)), PromptIcon::Information, PromptOk);
    return true;
}

bool TForm1::ListsFieldFile() const {
    return m_doc.CoordMode() == 0 && m_doc.RawMode() == 0 && m_doc.Untitled() == 1 && !m_doc.SourcePath().empty();
}

void TForm1::ImportFieldFile(const FieldFormat& format, const std::string& path) {
    const FieldImportResult got = m_job.ImportFieldFile(format, path, [this]() {
        ShowTotal(static_cast<int>(m_doc.Lines().size()));
        SetCurrentCell(0, 1);
    });
    if (!got.ok) {
        // The table is emptied as the import begins, file or not.
        m_job.ImportFailed();
        ShowMessage(this, tr("Warnning"), tr("Importing Error！"), PromptIcon::Warning, PromptOk);
        ShowErrorMessage(this, ReadFailure(path, got.read));
        return;
    }
    ShowCaption();
    if (!got.notices.empty())
        ShowMessage(this, tr("Import"), BytesToText(JoinedNotices(got.notices)),
                    got.read.refused.empty() && got.leftOut == 0 ? PromptIcon::Information : PromptIcon::Warning,
                    PromptOk);
}

void TForm1::ComputeFieldCoords() {
    const std::string path = m_doc.SourcePath();
    FieldTableLines got;
    const FieldReadOutcome o =
        ReduceFieldForTable(path, std::string(), m_doc.CoordUnit(), static_cast<std::size_t>(kMaxRecordRows), got);
    if (!o.Ok()) {
        ShowErrorMessage(this, ReadFailure(path, o));
        return;
    }
    // One step: undone, the listing is back.
    Do(m_doc.ComputedCoordinatesCommand(std::move(got.lines)), [this]() {
        ShowTotal(static_cast<int>(m_doc.Lines().size()));
        SetCurrentCell(0, 1);
    });
    // What tslink-cli reduce tells: the notices, then its report.
    ShowMessage(this, tr("Compute coordinates"), BytesToText(JoinedNotices(o.notices)), PromptIcon::Information, PromptOk);
}

namespace {

// What the capture dialog asks of the window: the user's last capture, or
// the link's port settings for a first one; the job's folder to start in.
class WindowCaptureHost : public CaptureHost {
public:
    explicit WindowCaptureHost(TForm1& form) : m_form(form) {}

    CaptureSetup StartingCaptureSetup() override {
        CaptureSetup setup;
        const std::string settings = AppSettingsPath();
        std::string error;
        if (SettingsFileExists(settings)) LoadPortSettings(settings, setup.port, error);
        bool ok = false;
        const QString port = UserPrefs::CaptureSetting("port");
        if (!port.isEmpty()) setup.port.port = port.toLocal8Bit().toStdString();
        const int baud = UserPrefs::CaptureSetting("baud").toInt(&ok);
        if (ok && baud > 0) {
            setup.port.baudRate = BaudRate::Custom;
            setup.port.customBaudRate = baud;
        }
        const int parity = UserPrefs::CaptureSetting("parity").toInt(&ok);
        if (ok && parity >= 0 && parity <= 4) setup.port.parity = static_cast<Parity>(parity);
        const int bits = UserPrefs::CaptureSetting("dataBits").toInt(&ok);
        if (ok && bits >= 5 && bits <= 8) setup.port.dataBits = bits;
        const int idle = UserPrefs::CaptureSetting("idle").toInt(&ok);
        if (ok && idle >= 0) setup.idleTimeoutS = idle;
        setup.output = UserPrefs::CaptureSetting("output");
        return setup;
    }

    void RememberCaptureSetup(const CaptureSetup& setup) override {
        UserPrefs::SetCaptureSetting("port", QString::fromLocal8Bit(setup.port.port.c_str()));
        UserPrefs::SetCaptureSetting("baud", QString::number(PortBitsPerSecond(setup.port)));
        UserPrefs::SetCaptureSetting("parity", QString::number(static_cast<int>(setup.port.parity)));
        UserPrefs::SetCaptureSetting("dataBits", QString::number(setup.port.dataBits));
        UserPrefs::SetCaptureSetting("idle", QString::number(setup.idleTimeoutS));
        UserPrefs::SetCaptureSetting("output", setup.output);
        UserPrefs::RememberFolderOf(setup.output);
    }

    QString CaptureFolder() override { return m_form.StartFolder(); }

private:
    TForm1& m_form;
};

} // namespace

void TForm1::MenuCaptureClick() {
    WindowCaptureHost host(*this);
    QString written;
    {
        CaptureDialog dialog(host, this);
        dialog.exec();
        written = dialog.WrittenFile();
    }
    if (written.isEmpty()) return;
    // The captured file is the user's next step: shown as File > Open
    // shows it, once the job on screen has been asked about.
    if (ShowMessage(this, tr("Capture from another instrument"), tr("Open %1 now?").arg(written),
                    PromptIcon::Question, PromptYes | PromptNo) != PromptAnswer::Yes)
        return;
    if (AskSaveChanges()) OpenJobFile(QFileInfo(written).absoluteFilePath());
}

// A capture's journal holds what another instrument sent, not records: as
// tslink-cli recover does, the bytes go to a file (the user names it here),
// the same notices are told, and the file is then offered to open as after
// a capture.
void TForm1::SaveRecoveredCapture(const RecoverResult& got) {
    std::string error;
    FileDialogRequest req;
    req.title = tr("Save as");
    req.filter = tr("Any file(*)|*");
    req.initialDir = StartFolder();
    req.fileName = QFileInfo(BytesToPath(got.journal.info.output)).fileName();
    const FileDialogResult res = CurrentPrompter().SaveFile(this, req);
    if (!res.accepted) return;
    UserPrefs::RememberFolderOf(res.path);
    const std::string out = PathToBytes(res.path);
    std::string bytes;
    if (!m_job.RecoveredFileBytes(got, out, out, bytes, error) || !WriteFileAtomic(out, bytes, error)) {
        QString s = tr("Cannot create file ") + res.path;
        if (!error.empty()) s += QStringLiteral(". ") + QString::fromLocal8Bit(error.c_str());
        ShowErrorMessage(this, s);
        return;
    }
    // The notices name the file by its path: shown as a path, not as
    // record text.
    ShowMessage(this, tr("Recover download"), BytesToPath(JoinedNotices(RecoverNotices(got.journal, out))),
                got.journal.Whole() ? PromptIcon::Information : PromptIcon::Warning, PromptOk);
    if (ShowMessage(this, tr("Recover download"), tr("Open %1 now?").arg(res.path), PromptIcon::Question,
                    PromptYes | PromptNo) == PromptAnswer::Yes)
        OpenJobFile(res.path);
}
