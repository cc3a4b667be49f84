// Import, Export and Define Export Format commands of the main window.
// The conversions are the core's (interchange/Data_format.h), the same ones
// tslink-cli export / import run; this file wires them to the dialogs and
// the job document.
#include <QFileInfo>

#include "records/qt/Prompter.h"
#include "app/rivare_main.h"
#include "interchange/Data_format.h"
#include "interchange/Settings.h"
#include "interchange/qt/AppSettings.h"
#include "interchange/qt/Unit4.h"
#include "records/FileIO.h"
#include "records/JobText.h"

namespace {

QString FileErrorText(const char* what, const std::string& path, const std::string& reason) {
    QString s = QString::fromLatin1(what) + BytesToPath(path);
    if (!reason.empty()) s += QStringLiteral(". ") + QString::fromLocal8Bit(reason.c_str());
    return s;
}

} // namespace

void TForm1::MenuJobImportClick() {
    if (!AskSaveChanges()) return;
    FileDialogRequest req;
    req.title = QStringLiteral("Import");
    req.filter = QString::fromLatin1(kImportFilterText);
    req.defaultExt = QStringLiteral("*.pts");
    req.initialDir = DialogFolder;
    const FileDialogResult res = CurrentPrompter().OpenFile(this, req);
    if (!res.accepted) return;

    const std::string path = PathToBytes(res.path);
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, error)) {
        // The table is emptied as the import begins, file or not; the step
        // can be undone like any other.
        Do(m_doc.ImportFailedCommand());
        ShowMessage(this, QStringLiteral("Warnning"), QStringLiteral("Importing Error！"), PromptIcon::Warning,
                    PromptOk);
        ShowErrorMessage(this, FileErrorText("Cannot open file ", path, error));
        return;
    }
    std::vector<std::string> lines = SplitTextLines(bytes);
    if (lines.size() > static_cast<size_t>(kMaxRecordRows)) lines.resize(static_cast<size_t>(kMaxRecordRows));
    lines = ImportLines(lines, res.filterIndex == 2 ? ImportFormat::Csv : ImportFormat::Pts);
    // The imported records live only in this window until saved: the step
    // marks the job modified, so Exit, New and Open ask before they drop
    // them.
    Do(m_doc.ImportCommand(std::move(lines)), [this]() {
        ShowTotal(static_cast<int>(m_doc.Lines().size()));
        SetCurrentCell(0, 1);
    });
}

void TForm1::MenuJobExportClick() {
    if (m_doc.CoordMode() == 0 && m_doc.RawMode() == 1) {
        FileDialogRequest req;
        req.title = QStringLiteral("Export");
        req.filter = QString::fromLatin1(kPolarFilterText);
        req.defaultExt = QStringLiteral("*.dat");
        req.initialDir = DialogFolder;
        const FileDialogResult res = CurrentPrompter().SaveFile(this, req);
        if (!res.accepted) return;
        std::vector<std::string> lines;
        ExportRawRecords(lines);
        const std::string path = PathToBytes(res.path);
        std::string error;
        if (!WriteFileAtomic(path, JoinLinesCRLF(lines), error))
            ShowErrorMessage(this, FileErrorText("Cannot create file ", path, error));
        return;
    }

    TableToLines();
    const std::string settings = AppSettingsPath();
    USER_DEF_FORMAT fmt = DefaultUserDefFormat();
    std::string error;
    if (!LoadUserDefFormat(settings, fmt, error)) {
        if (!error.empty()) {
            ShowErrorMessage(this, FileErrorText("Cannot open file ", settings, error));
            return;
        }
        fmt = DefaultUserDefFormat();
    }

    FileDialogRequest req;
    req.title = QStringLiteral("Export");
    req.filter = BytesToText(ExportFilterText(fmt));
    req.defaultExt = BytesToText(ExportDefaultExt(fmt));
    req.initialDir = DialogFolder;
    const FileDialogResult res = CurrentPrompter().SaveFile(this, req);
    if (!res.accepted) return;

    ExportFormat format = ExportFormat::Pts;
    switch (res.filterIndex) {
    case 2: format = ExportFormat::Csv; break;
    case 3: format = ExportFormat::Dxf; break;
    case 4: format = ExportFormat::User; break;
    default: format = ExportFormat::Pts; break;
    }
    // The whole file is built first and then put in place in one step: a
    // file that cannot be written is reported and any old file stays.
    const std::string path = PathToBytes(res.path);
    if (!WriteFileAtomic(path, ExportCoordFile(m_doc.Lines(), format, fmt), error))
        ShowErrorMessage(this, FileErrorText("Cannot create file ", path, error));
}

void TForm1::MenuDefDataFormClick() {
    const std::string settings = AppSettingsPath();
    TForm4 dialog(this, settings);
    if (!dialog.LoadError.empty()) {
        ShowErrorMessage(this, FileErrorText("Cannot open file ", settings, dialog.LoadError));
        return;
    }
    Form4 = &dialog;
    dialog.exec();
    Form4 = nullptr;
    if (!dialog.SaveError.empty())
        ShowErrorMessage(this, FileErrorText("Cannot create file ", settings, dialog.SaveError));
}
