// Import, Export and Define Export Format commands of the main window.
// The formats are the format table's (interchange/FormatRegistry.h), the
// same entries tslink-cli export / import run, so both write the same bytes
// for the same job; this file wires them to the dialogs and the job
// document. The GIS formats are offered only when the GIS module (GDAL) can
// be loaded; they ask for the coordinate system with GisCrsDialog.
#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>

#include "records/qt/Prompter.h"
#include "app/rivare_main.h"
#include "app/UserPrefs.h"
#include "fieldfiles/FieldFormats.h"
#include "interchange/Data_format.h"
#include "interchange/FormatRegistry.h"
#include "interchange/Settings.h"
#include "interchange/qt/AppSettings.h"
#include "interchange/qt/Unit4.h"
#include "job/Export.h"
#include "job/Import.h"
#include "job/Job.h"
#include "job/OutputGuard.h"
#include "rawconv/RawFileText.h"
#include "records/FileIO.h"
#include "records/JobText.h"
#include "records/LineReader.h"

#ifdef TSLINK_HAVE_GIS
#include "interchange/gis/GisFormats.h"
#include "interchange/gis/GisModule.h"
#include "interchange/qt/GisCrsDialog.h"
#include "interchange/qt/GisReadProgress.h"
#endif

namespace {

QString FileErrorText(const char* what, const std::string& path, const std::string& reason) {
    QString s = QCoreApplication::translate("TForm1", what) + BytesToPath(path);
    if (!reason.empty()) s += QStringLiteral(". ") + QString::fromLocal8Bit(reason.c_str());
    return s;
}

// The format table's entries that export (or import) in table order, the
// GIS ones added the first time the GIS module loads; when it does not,
// they are not offered at all.
std::vector<const InterchangeFormat*> OfferedFormats(bool forExport) {
#ifdef TSLINK_HAVE_GIS
    static const bool gis = [] {
        std::string error;
        if (!GisModuleAvailable(error)) return false;
        RegisterGisFormats();
        return true;
    }();
    (void)gis;
#endif
    std::vector<const InterchangeFormat*> out;
    for (const InterchangeFormat& f : InterchangeFormats())
        if (forExport ? f.CanExport() : f.CanImport()) out.push_back(&f);
    return out;
}

// "desc|pattern|desc|pattern" for the file dialogs; a format of several
// patterns ("*.gpkg *.shp") has them separated by ";".
// The built-in formats' names are said in the window's language (the table
// of the core holds them in English; app/CoreTexts.cpp lists them).
QString FilterText(const std::vector<const InterchangeFormat*>& formats, const ExportSettings& settings) {
    QString text;
    for (const InterchangeFormat* f : formats) {
        std::string pattern = FormatPattern(*f, settings);
        for (char& c : pattern)
            if (c == ' ') c = ';';
        const std::string label = FormatLabel(*f, settings);
        const QString shown = label == f->label ? QCoreApplication::translate("Formats", f->label.c_str())
                                                : BytesToText(label);
        text += (text.isEmpty() ? QString() : QStringLiteral("|")) + shown + QLatin1Char('|') + BytesToText(pattern);
    }
    return text;
}

const InterchangeFormat& ChosenFormat(const std::vector<const InterchangeFormat*>& formats, int filterIndex) {
    const bool inRange = filterIndex >= 1 && filterIndex <= static_cast<int>(formats.size());
    return *formats[inRange ? static_cast<std::size_t>(filterIndex - 1) : 0];
}

#ifdef TSLINK_HAVE_GIS
// The GIS file type's name for the coordinate system dialog's caption.
QString GisTitle(const InterchangeFormat& format) {
    const GisFormatInfo* info = FindGisFormat(format.key);
    return QString::fromLatin1(info ? info->title : "GIS file");
}
#endif

} // namespace

// An export written over the file the job was opened from would replace the
// job with the export, and one over the settings or the code table it reads
// would replace them: refused (by name, link or hard link, any file of a
// Shapefile's set) with a message, by the guard every tslink-cli conversion
// runs.
bool TForm1::IsJobsOwnFile(const std::vector<std::string>& outputs, const std::vector<GuardedFile>& reads) {
    std::vector<GuardedFile> inputs{{m_doc.JobPath(), "the input file " + m_doc.JobPath()}};
    inputs.insert(inputs.end(), reads.begin(), reads.end());
    const std::string reason = OutputIsInputReason(inputs, OutputFiles(outputs, outputs.front()));
    if (reason.empty()) return false;
    ShowErrorMessage(this, FileErrorText("Cannot create file ", outputs.front(), reason));
    return true;
}

// Asks what each column of a CSV file holds, after `why` when given, until
// the answer reads or the user cancels.
bool TForm1::AskCsvColumns(const QString& why, std::vector<int>& columns) {
    QString text = columns.empty() ? QStringLiteral("PT,N,E,Z,CODE") : BytesToText(CsvColumnsText(columns));
    QString problem;
    for (;;) {
        QString label = why.isEmpty() ? QString() : why + QStringLiteral("\n\n");
        if (!problem.isEmpty()) label += problem + QStringLiteral("\n\n");
        label += tr("What each column holds, in the file's order\n(PT, N, E, Z, CODE; - for a column to leave "
                    "out):");
        if (!CurrentPrompter().AskText(this, tr("Import"), label, text)) return false;
        std::string error;
        if (ParseCsvColumns(text.toStdString(), columns, error)) return true;
        problem = QString::fromStdString(error);
    }
}

void TForm1::MenuJobImportClick() {
    if (!AskSaveChanges()) return;
    const std::vector<const InterchangeFormat*> formats = OfferedFormats(false);
    FileDialogRequest req;
    req.title = tr("Import");
    // Then other instruments' field files, and last a CSV file whose
    // columns the user names.
    req.filter = FilterText(formats, ExportSettings()) + QLatin1Char('|') + FieldFormatFilters() + QLatin1Char('|') +
                 tr("CSV File, columns chosen(*.CSV)") + QStringLiteral("|*.CSV");
    req.defaultExt = QStringLiteral("*.pts");
    req.initialDir = StartFolder();
    const FileDialogResult res = CurrentPrompter().OpenFile(this, req);
    if (!res.accepted) return;
    UserPrefs::RememberFolderOf(res.path);
    const int fieldTypes = static_cast<int>(FieldFormats().size());
    const int firstField = static_cast<int>(formats.size()) + 1;
    if (res.filterIndex >= firstField && res.filterIndex < firstField + fieldTypes) {
        ImportFieldFile(FieldFormats()[static_cast<std::size_t>(res.filterIndex - firstField)], PathToBytes(res.path));
        return;
    }
    const bool chooseColumns = res.filterIndex == firstField + fieldTypes;
    const InterchangeFormat& format = chooseColumns ? *FindInterchangeFormat("csv") : ChosenFormat(formats, res.filterIndex);
    const std::string path = PathToBytes(res.path);

    // The table is emptied as the import begins, file or not; the step
    // can be undone like any other.
    auto failed = [this](const QString& text) {
        m_job.ImportFailed();
        ShowMessage(this, tr("Warnning"), tr("Importing Error！"), PromptIcon::Warning,
                    PromptOk);
        ShowErrorMessage(this, text);
    };
    ImportSettings settings;
    std::string error;
    // A GIS reader stopped (time limit, crash, Cancel) leaves the job as it
    // was; a file it read and refused empties the table like any import.
    ReaderStop stop = ReaderStop::None;
    auto readerFailed = [&]() {
        const QString text = BytesToPath(path) + QStringLiteral(": ") + QString::fromStdString(error);
        if (stop == ReaderStop::None) failed(text);
        else if (stop != ReaderStop::Cancelled) ShowErrorMessage(this, text);
    };
#ifdef TSLINK_HAVE_GIS
    std::unique_ptr<GisReadProgress> progress;
    if (format.fileImport) {
        // A GIS file: its layer and the system to write the points in are
        // asked first; the whole file is read before the job is replaced,
        // so a refused feature leaves nothing half imported.
        // GDAL reads in a process of its own, watched: a reader stopped at
        // its time limit, crashed or cancelled leaves the job as it was.
        progress = std::make_unique<GisReadProgress>(this, res.path);
        std::vector<GisLayerInfo> layers;
        if (!ListGisFileLayers(path, progress->Watch(GisCrsDialog::TimeLimit()), layers, error)) {
            stop = progress->Stop();
            readerFailed();
            return;
        }
        QStringList pointLayers;
        for (const GisLayerInfo& l : layers)
            if (l.points) pointLayers << QString::fromStdString(l.name);
        GisCrsDialog dialog(this, GisCrsDialog::Purpose::Import, GisTitle(format), true, pointLayers);
        if (dialog.exec() != QDialog::Accepted) return;
        settings.crs = dialog.Crs().toStdString();
        settings.layer = dialog.Layer().toStdString();
        settings.watch = progress->Watch(GisCrsDialog::TimeLimit());
    }
#endif
    // The format table's reader, the one tslink-cli import runs, so both
    // make the same job of the same file and tell the same; what the
    // table cannot hold is counted and told.
    // A CSV header the reader cannot settle alone (X and Y, names it does
    // not know) is asked about, then the file is read again.
    if (chooseColumns && !AskCsvColumns(QString(), settings.csv.columns)) return;
    // The job's Import makes the job of the file and tells what the reader
    // told; the imported records live only in the job until saved (the step
    // marks it modified, so Exit, New and Open ask before they drop them).
    ImportResult got;
    for (;;) {
        got = m_job.Import(format, path, settings, [this]() {
            ShowTotal(static_cast<int>(m_doc.Lines().size()));
            SetCurrentCell(0, 1);
        });
        if (!got.ok) {
            error = got.error;
#ifdef TSLINK_HAVE_GIS
            if (progress) stop = progress->Stop();
#endif
            if (format.fileImport) readerFailed();
            else failed(FileErrorText("Cannot open file ", path, error));
            return;
        }
        const ImportOutcome& outcome = got.read;
        if (outcome.refusal == CsvFileRefusal::XYUndecided && settings.csv.xIsNorth < 0) {
            const PromptAnswer a =
                ShowMessage(this, tr("Import"),
                            BytesToText(outcome.refusalText) + QStringLiteral("\n\n") +
                                tr("Is X the north (N) column?\nYes: X is north and Y east.\nNo: X is east and Y "
                                   "north."),
                            PromptIcon::Question, PromptYes | PromptNo | PromptCancel);
            if (a == PromptAnswer::Cancel) return;
            settings.csv.xIsNorth = a == PromptAnswer::Yes ? 1 : 0;
            continue;
        }
        if (outcome.refusal != CsvFileRefusal::None) {
            if (!AskCsvColumns(BytesToText(outcome.refusalText), settings.csv.columns)) return;
            continue;
        }
        break;
    }
    ShowCaption();
    if (!got.notices.empty())
        ShowMessage(this, tr("Import"),
                    format.fileImport ? QString::fromStdString(JoinedNotices(got.notices))
                                      : BytesToText(JoinedNotices(got.notices)),
                    got.read.leftOut ? PromptIcon::Warning : PromptIcon::Information, PromptOk);
    // Records the reader refused are named, line by line.
    if (!got.refusedNotice.empty())
        ShowMessage(this, tr("Import"), BytesToText(got.refusedNotice), PromptIcon::Warning, PromptOk);
}

void TForm1::MenuJobExportClick() {
    if (m_doc.CoordMode() == 0 && m_doc.RawMode() == 1) {
        FileDialogRequest req;
        req.title = tr("Export");
        req.filter = QString::fromLatin1(kPolarFilterText);
        req.defaultExt = QStringLiteral("*.dat");
        req.initialDir = StartFolder();
        const FileDialogResult res = CurrentPrompter().SaveFile(this, req);
        if (!res.accepted) return;
        UserPrefs::RememberFolderOf(res.path);
        const std::string path = PathToBytes(res.path);
        if (IsJobsOwnFile({path})) return;
        const JobOutcome written = m_job.ExportMeasurements(path);
        if (!written.ok) ShowErrorMessage(this, FileErrorText("Cannot create file ", path, written.error));
        return;
    }

    TableToLines();
    const std::string settingsPath = AppSettingsPath();
    ExportSettings settings;
    std::string error;
    if (!LoadExportUserFormat(settingsPath, settings.userFormat, error)) {
        ShowErrorMessage(this, FileErrorText("Cannot open file ", settingsPath, error));
        return;
    }
    // A GIS layer is named after the job, as tslink-cli names it after the
    // job file.
    settings.layer = ExportLayerName(m_doc.JobName());

    const std::vector<const InterchangeFormat*> formats = OfferedFormats(true);
    FileDialogRequest req;
    req.title = tr("Export");
    req.filter = FilterText(formats, settings);
    req.defaultExt = BytesToText(ExportDefaultExt(settings.userFormat));
    req.initialDir = StartFolder();
    req.option = tr("&Draw lines from field codes (DXF, GIS)");
    req.optionChecked = UserPrefs::ExportLines();
    const FileDialogResult res = CurrentPrompter().SaveFile(this, req);
    if (!res.accepted) return;
    UserPrefs::RememberFolderOf(res.path);
    UserPrefs::SetExportLines(res.optionChecked);
    const InterchangeFormat& format = ChosenFormat(formats, res.filterIndex);
    // Lines with the code table last chosen (Tools > Code Table for Lines).
    if (res.optionChecked && format.drawsLines) {
        settings.lines = true;
        const QString table = UserPrefs::CodeTable();
        if (!table.isEmpty() && !settings.codeTable.Load(PathToBytes(table), error)) {
            ShowErrorMessage(this, FileErrorText("Cannot open file ", PathToBytes(table), error));
            return;
        }
    }
    // No file the export writes (every file of a Shapefile) may be one it
    // reads; refused before anything more is asked.
    const std::string path = PathToBytes(res.path);
    std::vector<GuardedFile> reads{{settingsPath, "the settings file " + settingsPath}};
    if (settings.lines && !UserPrefs::CodeTable().isEmpty()) {
        const std::string table = PathToBytes(UserPrefs::CodeTable());
        reads.push_back({table, "the code table " + table});
    }
    if (IsJobsOwnFile(ExportedFiles(format, path, settings), reads)) return;
#ifdef TSLINK_HAVE_GIS
    if (const GisFormatInfo* gis = FindGisFormat(format.key)) {
        GisCrsDialog dialog(this, GisCrsDialog::Purpose::Export, GisTitle(format), !gis->wgs84Only);
        if (dialog.exec() != QDialog::Accepted) return;
        settings.crs = dialog.Crs().toStdString();
    }
#endif

    // The job's lines go through the exporter tslink-cli runs on the job
    // file; a file that cannot be written is reported and any old file
    // stays.
    const ExportResult written = m_job.Export(format, settings, path);
    if (!written.ok) {
        ShowErrorMessage(this, FileErrorText("Cannot create file ", path, written.error));
        return;
    }
    if (!written.leftOutNotice.empty())
        ShowMessage(this, tr("Export"), BytesToText(written.leftOutNotice), PromptIcon::Warning, PromptOk);
    if (!written.notices.empty())
        ShowMessage(this, tr("Export"), QString::fromStdString(JoinedNotices(written.notices, true)),
                    PromptIcon::Information, PromptOk);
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
