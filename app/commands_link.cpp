// Download, Recover download and Upload commands of the main window.
#include <QString>

#include "app/RecordTable.h"
#include "app/TextCodec.h"
#include "app/rivare_main.h"
#include "app/UserPrefs.h"
#include "interchange/qt/AppSettings.h"
#include "job/Download.h"
#include "job/Upload.h"
#include "link/DownloadJournal.h"
#include "link/JournalHeader.h"
#include "link/LinkSession.h"
#include "link/qt/RecoverDialog.h"
#include "link/qt/trans.h"
#include "records/FileIO.h"
#include "records/qt/Prompter.h"

namespace {

// The job is still the one the user had: untitled and unchanged, a download
// starts on it as it is; otherwise on a new job, once the save prompt has
// been answered.
bool FreshJob(const JobDocument& doc, bool modified) { return doc.Untitled() == 1 && !modified; }

} // namespace

void TForm1::MenuReceiveClick() {
    // New's save prompt comes first; Cancel there stops the download before
    // any dialog opens. The job stays on screen until something has come.
    if (!FreshJob(m_doc, Modified()) && !AskSaveChanges()) return;

    UploadMode = 0;
    DownloadedJob received;
    int count = 0;
    std::string journal;
    {
        TForm2 dialog(m_doc, false, this);
        dialog.exec();
        received = dialog.Received();
        count = dialog.TransferCount();
        journal = dialog.JournalPath();
    }
    // Nothing came (the port would not open, Cancel, a silent instrument):
    // the job is the one the user had.
    if (count == 0) return;
    TakeDownload(std::move(received), journal);
}

void TForm1::TakeDownload(DownloadedJob received, const std::string& journal) {
    if (!FreshJob(m_doc, Modified())) StartNewJob();
    // The table holds kMaxRecordRows rows: what it cannot hold is never
    // dropped without a word.
    std::vector<std::string> all;
    if (received.coordMode == 1 && received.lines.size() > static_cast<std::size_t>(kMaxRecordRows)) {
        all = received.lines;
        received.lines.resize(static_cast<std::size_t>(kMaxRecordRows));
    }
    // What came from the instrument is unsaved work: one step, which marks
    // the job modified and can be undone.
    Do(m_doc.DownloadCommand(std::move(received)), [this]() {
        if (m_doc.CoordMode() == 1) {
            ShowTotal(static_cast<int>(m_doc.Lines().size()));
            SetCurrentCell(0, 1);
        }
    });
    if (all.empty()) return;

    QString text = tr("The instrument sent %1 points; the table holds %2, so the job has the first %2.")
                       .arg(all.size())
                       .arg(kMaxRecordRows);
    if (!journal.empty())
        text += tr("\nAll %1 points are kept in the download journal\n%2\n(tslink-cli recover writes them "
                   "to a file at any time).")
                    .arg(all.size())
                    .arg(BytesToPath(journal));
    text += tr("\n\nSave all %1 points to a file now?").arg(all.size());
    if (ShowMessage(this, tr("Message"), text, PromptIcon::Question, PromptYes | PromptNo) !=
        PromptAnswer::Yes)
        return;
    FileDialogRequest req;
    req.title = tr("Save all points");
    req.filter = tr("TS coord. data file(*.BDT)|*.BDT");
    req.defaultExt = QStringLiteral("*.BDT");
    req.initialDir = StartFolder();
    const FileDialogResult res = CurrentPrompter().SaveFile(this, req);
    if (!res.accepted) return;
    UserPrefs::RememberFolderOf(res.path);
    MemoryLinkJob everything = ReceivingJob(m_doc.CoordUnit());
    everything.lines = std::move(all);
    const std::string path = PathToBytes(res.path);
    std::string error;
    if (!WriteFileAtomic(path, DownloadFileBytes(everything, 1, path), error)) {
        QString s = tr("Cannot create file ") + res.path;
        if (!error.empty()) s += QStringLiteral(". ") + QString::fromLocal8Bit(error.c_str());
        ShowErrorMessage(this, s);
    }
}

void TForm1::MenuJobRecoverClick() {
    if (!FreshJob(m_doc, Modified()) && !AskSaveChanges()) return;
    std::string path;
    {
        RecoverDialog dialog(DownloadJournalFolder(), this);
        if (dialog.exec() != QDialog::Accepted) return;
        path = dialog.SelectedJournal();
    }
    if (path.empty()) return;
    RecoveredDownload got;
    std::string error;
    if (!RecoverJournal(path, m_doc.RawMode(), got, error)) {
        ShowErrorMessage(this, tr("Cannot recover the download: ") + BytesToPath(error));
        return;
    }
    m_doc.SetCoordUnit(got.journal.info.unit);
    DownloadedJob received = TakeReceived(got.job, got.coordMode);
    TakeDownload(std::move(received), path);
    // The lines the journal lost are named; the records around them are in
    // the job all the same.
    const Journal& journal = got.journal;
    if (!journal.Whole()) {
        std::string text = std::to_string(journal.damaged.size()) +
                           (journal.damaged.size() == 1 ? " line of the journal was" : " lines of the journal were") +
                           " left out; the records around them were recovered:";
        for (const DamagedJournalLine& line : journal.damaged) text += "\n" + DescribeDamagedLine(line);
        ShowMessage(this, QStringLiteral("Recover download"), QString::fromStdString(text), PromptIcon::Warning,
                    PromptOk);
    }
}

void TForm1::Menu_SendClick() {
    if (m_doc.CoordMode() == 0) return;
    // Values the instrument's number field cannot hold, or texts that are
    // not numbers, would go out as wrong bytes: refuse before anything opens.
    StringGrid1->CommitEditor();
    const UploadPlan plan = PrepareUpload(m_doc, m_doc.CoordUnit());
    if (m_doc.Lines().empty()) return;
    if (!plan.refusal.empty()) {
        ShowMessage(this, tr("Warning"), DecodeCp936(plan.refusal), PromptIcon::Warning, PromptOk);
        return;
    }
    UploadMode = 1;
    TForm2 dialog(m_doc, true, this);
    // The unit may change in the link settings: the same check again there.
    dialog.SetUploadCheck([rows = plan.rows](const std::vector<std::string>& lines, int unit) {
        return UploadRefusal(lines, unit, rows);
    });
    dialog.exec();
}
