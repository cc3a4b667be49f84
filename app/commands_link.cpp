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

void TForm1::MenuReceiveClick() {
    // New's save prompt comes first; Cancel there stops the download before
    // any dialog opens. The job stays on screen until something has come.
    if (!m_job.Fresh() && !AskSaveChanges()) return;

    UploadMode = 0;
    // What comes is held apart from the job on screen until the transfer
    // has ended; then the job takes it as one step (on a new job).
    DownloadReceiver received(m_doc);
    int count = 0;
    int coordMode = 1;
    std::string journal;
    {
        TForm2 dialog(m_doc, received, false, this);
        dialog.exec();
        count = dialog.TransferCount();
        coordMode = dialog.CoordMode();
        journal = dialog.JournalPath();
    }
    // Nothing came (the port would not open, Cancel, a silent instrument):
    // the job is the one the user had.
    if (count == 0) return;
    // A coordinate download longer than the table keeps the table's rows
    // and says where the rest is, offering to save every point to a file.
    OfferAllPoints(m_job.TakeDownload(received, coordMode, [this]() { ShowDownloadTaken(); }), journal);
}

void TForm1::ShowDownloadTaken() {
    if (m_doc.CoordMode() == 1) {
        ShowTotal(static_cast<int>(m_doc.Lines().size()));
        SetCurrentCell(0, 1);
    }
}

void TForm1::OfferAllPoints(const DownloadResult& got, const std::string& journal) {
    if (got.allLines.empty()) return;

    const std::size_t all = got.allLines.size();
    QString text = tr("The instrument sent %1 points; the table holds %2, so the job has the first %2.")
                       .arg(all)
                       .arg(m_doc.RowLimit());
    if (!journal.empty())
        text += tr("\nAll %1 points are kept in the download journal\n%2\n(tslink-cli recover writes them "
                   "to a file at any time).")
                    .arg(all)
                    .arg(BytesToPath(journal));
    text += tr("\n\nSave all %1 points to a file now?").arg(all);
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
    const JobOutcome written = m_job.WriteAllPoints(got.allLines, PathToBytes(res.path));
    if (!written.ok) {
        QString s = tr("Cannot create file ") + res.path;
        if (!written.error.empty()) s += QStringLiteral(". ") + QString::fromLocal8Bit(written.error.c_str());
        ShowErrorMessage(this, s);
    }
}

void TForm1::MenuJobRecoverClick() {
    if (!m_job.Fresh() && !AskSaveChanges()) return;
    std::string path;
    {
        // The journal chosen at first is the one tslink-cli recover takes
        // when none is named: the newest that holds records (a download
        // killed before its first record leaves an empty one).
        std::string none;
        const std::string folder = DownloadJournalFolder();
        RecoverDialog dialog(folder, this, FindJournalToRecover(std::string(), folder, none));
        if (dialog.exec() != QDialog::Accepted) return;
        path = dialog.SelectedJournal();
    }
    if (path.empty()) return;
    const RecoverResult got = m_job.Recover(path, [this]() { ShowDownloadTaken(); });
    if (!got.ok) {
        ShowErrorMessage(this, tr("Cannot recover the download: ") + BytesToPath(got.error));
        return;
    }
    // A capture's journal leaves the job as it was: its bytes go to a file.
    if (got.journal.info.capture) {
        SaveRecoveredCapture(got);
        return;
    }
    OfferAllPoints(got, path);
    for (const std::string& notice : got.notices)
        ShowMessage(this, tr("Recover download"), QString::fromStdString(notice), PromptIcon::Warning, PromptOk);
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
    UploadSender lines(m_doc);
    TForm2 dialog(m_doc, lines, true, this);
    // The unit may change in the link settings: the same check again there.
    dialog.SetUploadCheck(
        [&lines, rows = plan.rows](int unit) { return UploadRefusal(lines.Lines(), unit, rows); });
    dialog.exec();
}
