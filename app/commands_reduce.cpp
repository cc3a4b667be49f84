// Tools > Compute coordinates: the measurement job's observations computed
// into a new untitled coordinate job by the job layer's reducer, the same
// bytes tslink-cli reduce writes; the report as a message. Tools > Code
// Table for Lines: the code table the Export dialog's lines use.
#include <QFileInfo>
#include <QString>

#include "app/UserPrefs.h"
#include "interchange/CodeLines.h"
#include "interchange/qt/AppSettings.h"

#include "app/rivare_main.h"
#include "job/Job.h"
#include "job/RawReduce.h"
#include "records/JobText.h"
#include "records/qt/Prompter.h"

void TForm1::MenuComputeCoordsClick() {
    if (ListsFieldFile()) {
        if (AskSaveChanges()) ComputeFieldCoords();
        return;
    }
    if (m_doc.CoordMode() != 0 || m_doc.RawMode() != 1) {
        ShowMessage(this, tr("Message"),
                    tr("Compute coordinates works on a measurement job (*.TSM) or another instrument's field "
                       "file: open or download one first."),
                    PromptIcon::Information, PromptOk);
        return;
    }
    // As New does: the measurement job is asked about before it goes.
    if (!AskSaveChanges()) return;
    // What the table cannot hold is told in the job layer's words.
    TableReduceOutcome outcome = ReduceRawStreamForTable(m_doc.RawStream(), static_cast<std::size_t>(kMaxRecordRows));
    // One step: undone, the measurement job is back.
    Do(m_doc.ComputedCoordinatesCommand(std::move(outcome.lines)), [this]() {
        ShowTotal(static_cast<int>(m_doc.Lines().size()));
        SetCurrentCell(0, 1);
    });
    const QString message = QString::fromLocal8Bit(JoinedNotices(outcome.notices).c_str());
    ShowMessage(this, tr("Compute coordinates"), message, PromptIcon::Information, PromptOk);
}

void TForm1::MenuCodeTableClick() {
    FileDialogRequest req;
    req.title = tr("Code Table for Lines");
    req.filter = tr("Code table code,layer,line(*.csv)|*.csv");
    req.defaultExt = QStringLiteral("*.csv");
    const QString current = UserPrefs::CodeTable();
    req.initialDir = current.isEmpty() ? StartFolder() : QFileInfo(current).absolutePath();
    const FileDialogResult res = CurrentPrompter().OpenFile(this, req);
    if (!res.accepted) return;
    UserPrefs::RememberFolderOf(res.path);
    // Checked now, so the export does not find a broken table later.
    CodeTable table;
    std::string error;
    if (!table.Load(PathToBytes(res.path), error)) {
        ShowErrorMessage(this, QStringLiteral("Cannot open file ") + res.path + QStringLiteral(". ") +
                                   QString::fromLocal8Bit(error.c_str()));
        return;
    }
    UserPrefs::SetCodeTable(res.path);
}
