// rivare_main: the main window (TForm1). It shows the job document
// (records/JobDocument.h) in the record table or the text view and forwards
// the user's commands to the job (job/Job.h), whose history keeps the edits;
// the window renders what each command did and adapts the Edit menu to the
// history.
//
// Text is 8-bit bytes end to end: the line store is a list of byte strings,
// RawStream a byte string, cells are bytes. Code page 936 is decoded only
// to show the text (app/TextCodec.h).
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "job/OutputGuard.h"
#include "records/JobDocument.h"
#include "job/Job.h"

struct FieldFormat;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class QFrame;
class RecordTableModel;
class RecordGrid;

class TForm1 : public QMainWindow, private JobDocumentObserver {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The start-up steps that need the outside world: the About box splash
    // (shown modally before the window, closed after 1500 ms or a click) and
    // the command-line open of one file, read while the splash shows and
    // opened as File > Open opens it. `args` excludes the program name. The
    // constructor has done every other start-up step.
    void StartUp(const QStringList& args, bool splash);

    // Opens `path` as File > Open does once its dialog has chosen the file
    // (the command line, a dropped file and the recent files come here too):
    // by extension and content, with the same captions and messages. False
    // when the file cannot be read; the job is then unchanged.
    bool OpenJobFile(const QString& path);
    // Open of another instrument's field file (known by its content): its
    // listing, as tslink-cli list writes it, in the text view; the job is
    // untitled, its data from the file. False when the file cannot be read.
    bool OpenFieldFile(const QString& path);
    // The job shows a field file's listing (Compute coordinates reduces
    // the file it came from).
    bool ListsFieldFile() const;
    // The folder the file dialogs start in: the job's folder, for a new job
    // the last folder used (per user), else the home folder.
    QString StartFolder() const;

    // ---- The job -----------------------------------------------------------
    JobDocument& Doc() { return m_doc; }
    const JobDocument& Doc() const { return m_doc; }
    Job& TheJob() { return m_job; }
    // The job's undo history: every edit of the job is a step here, and
    // the job is modified exactly when the history is away from its saved
    // point.
    JobHistory& History() { return m_job.History(); }
    bool Modified() const { return m_job.Modified(); }

    std::uint8_t UploadMode = 0;  // 1 = the transfer being set up is an upload

    // Recount state of AppIdle.
    std::uint8_t TableEdited = 1;  // 1 = the table was edited since the last recount
    int LastCountedRow = 1;        // current row at the last recount
    bool CellTextChanged = false;  // a cell's text changed since the last recount

    // ---- Record table (row 0 is the header; records are rows 1..) ---------
    int RowCount() const;  // rows including the header row
    void SetRowCount(int rows);
    std::string Cell(int col, int row) const;  // "" outside the table
    // Sets a cell as the user's edit does (an undoable step; the cursor's
    // own cell then counts as changed since it was entered). Row 0 is the
    // header.
    void SetCell(int col, int row, const std::string& bytes);
    int Row() const;  // current record row (1..)
    int Col() const;  // current column 0..4
    // Moves the current cell as a user move would (the leave-cell check
    // runs and may refuse); returns whether the move took place.
    bool SetCurrentCell(int col, int row);
    int CountCompleteRows() const;  // complete rows among rows 1..15999

    // ---- Document operations ---------------------------------------------
    void ClearTable();
    void LinesToTable();
    void TableToLines();
    void ShowTableView();
    void ShowTextView();
    void RefreshTextView();  // redraws the text view from the line store
    // The save-changes prompt. Returns false when the calling command must
    // stop (Cancel, or Yes followed by a Save As that wrote nothing).
    bool AskSaveChanges();
    // Appends the listing of one raw record (42 bytes) to the line store.
    void ListRawRecord(const std::uint8_t* rec42);
    // Runs an edit of the job as a step of its history. `followUp` runs
    // right after the edit (views, totals, the cursor).
    void Do(std::unique_ptr<JobCommand> command, const std::function<void()>& followUp = {});
    // True, after saying so, when `path` is the open job's own file.
    // `outputs`: every file the export writes, the one chosen first;
    // `reads`: what it reads besides the job (the settings, a code table).
    bool IsJobsOwnFile(const std::vector<std::string>& outputs,
                       const std::vector<GuardedFile>& reads = std::vector<GuardedFile>());
    bool AskCsvColumns(const QString& why, std::vector<int>& columns);
    void ClearCurrentRow();
    int FindRecord(const std::string& text);  // found row, 0 when none
    // The caption the document gives: JobName + "--TS Coord. data file",
    // + "--TS Meas. Data File", or alone.
    void ShowCaption();

    // ---- Status bar -------------------------------------------------------
    // Panels 0..2 of the table view. Panel 1 "Total:<n>", panel 2 "Row:<n>".
    void SetStatusPanel(int panel, const QString& text);
    QString StatusPanelText(int panel) const;
    QString SimpleStatusText() const;  // the text view's single panel
    bool SimplePanel() const { return m_simplePanel; }
    void ShowTotal(int count);  // panel 1 = "Total:" + count

    // Hints and idle recount (run by the application; public for tests).
    void AppHint(const QString& hint);
    void AppIdle();

    // ---- Commands ---------------------------------------------------------
public slots:
    void MenuJobNewClick();
    void MenuJobOpenClick();
    void MenuJobSaveClick();
    void MenuJobSaveAsClick();
    void MenuJobPrintClick();
    void MenuJobImportClick();    // interchange
    void MenuJobExportClick();    // interchange
    void MenuJobExitClick();
    void MenuSortRecClick();
    void MenuDelRecClick();
    void MenuClearRecClick();
    void MenuReceiveClick();      // link
    void MenuJobRecoverClick();   // link: a download journal made into the job
    void Menu_SendClick();        // link
    void MenuDefDataFormClick();  // interchange
    void MenuComputeCoordsClick(); // coordinates from the measurement job's observations
    void MenuCaptureClick();       // link: another instrument's own file, as it sends it
    // Recover download of a capture's journal (`got`): its bytes saved to a
    // file the user names, then offered to open.
    void SaveRecoveredCapture(const RecoverResult& got);
    void MenuCodeTableClick();     // the code table of the lines drawn on export
    void HelpAboutClick();
    void MenuUndoClick();
    void MenuRedoClick();
    void Button_SortClick();
    void Button_DelClick();
    void Button_ClearClick();
    void Button_FindClick();
    void Button_ImportClick();
    void Button_ExportClick();

public:
    // New; returns false when the save-changes prompt stopped it. An
    // untitled, unmodified job is left as it is (returns true).
    bool NewJob();
    // Save As; returns whether a file was written.
    bool SaveAs();
    // Save; returns whether a file was written.
    bool Save();
    bool SaveOverChangedFileOk(const QString& path);
    // Exit: false when the prompt was cancelled (the program goes on).
    bool ExitJob();
    void PrintCoordList(class QPrinter& printer);
    void PrintMeasList(class QPrinter& printer);

    // Record-table events (called by the table and its cell editor).
    void StringGrid1KeyDown(int key);
    bool StringGrid1KeyPress(int col, const QString& text);  // false = drop the character
    bool StringGrid1SelectCell(int newCol, int newRow);        // false = refuse the move
    void StringGrid1Click();
    // Escape in the cell editor: the cell gets back the text it had when
    // the cursor entered it.
    void StringGrid1Escape();
    // The cursor entered a cell (or a step changed the job under it): the
    // leave-cell check now looks at changes from here on, and typing here
    // is one step.
    void BeginCellSession();
    // Whether the current cell's text differs from when it was entered.
    bool CellChangedSinceEntered() const;

    // ---- Components -------------------------------------------------------
    QMenu* MenuFile = nullptr;
    QMenu* MenuEdit = nullptr;
    QMenu* MenuRecord = nullptr;
    QMenu* MenuComm = nullptr;
    QMenu* MenuTools = nullptr;
    QMenu* MenuHelp = nullptr;
    QAction* MenuJobNew = nullptr;
    QAction* MenuJobOpen = nullptr;
    QAction* MenuJobSave = nullptr;
    QAction* MenuJobSaveAs = nullptr;
    QAction* MenuJobPrint = nullptr;
    QAction* MenuJobImport = nullptr;
    QAction* MenuJobExport = nullptr;
    QAction* MenuJobRecover = nullptr;
    QAction* MenuJobExit = nullptr;
    QAction* MenuUndo = nullptr;
    QAction* MenuRedo = nullptr;
    QAction* MenuSortRec = nullptr;
    QAction* MenuDelRec = nullptr;
    QAction* MenuClearRec = nullptr;
    QAction* MenuReceive = nullptr;
    QAction* Menu_Send = nullptr;
    QAction* MenuDefDataForm = nullptr;
    QAction* MenuComputeCoords = nullptr;
    QAction* MenuCapture = nullptr;
    QAction* MenuCodeTable = nullptr;
    QAction* HelpAbout = nullptr;

    QFrame* Panel1 = nullptr;  // tool bar
    QToolButton* Button_New = nullptr;
    QToolButton* Button_Save = nullptr;
    QToolButton* Button_Open = nullptr;
    QToolButton* Button_Print = nullptr;
    QToolButton* Button_Sort = nullptr;
    QToolButton* Button_Del = nullptr;
    QToolButton* Button_Clear = nullptr;
    QToolButton* Button_Find = nullptr;
    QToolButton* Button_Import = nullptr;
    QToolButton* Button_Export = nullptr;
    QLineEdit* Edit1 = nullptr;  // find box

    RecordGrid* StringGrid1 = nullptr;
    RecordTableModel* GridModel = nullptr;
    QPlainTextEdit* RichEdit1 = nullptr;  // shows the line store in the text view
    QLabel* StatusLabel[3] = {nullptr, nullptr, nullptr};

    // File menu: the most recent job files (per user), above Exit.
    QList<QAction*> RecentFileActions;
    void RefreshRecentFiles();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // A file dropped on the window opens as File > Open opens it.
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildRecentFilesMenu();
    void OpenRecentFile(const QString& path);
    // A job file was opened or saved: its folder is the last one used and
    // it heads the recent files.
    void NoteJobFile(const QString& path);
    // Column widths that show 8 characters of PT and CODE and 11 of N, E
    // and Z in the table's font; the window widens to show them all.
    void FitColumnsToFont();
    QToolButton* MakeButton(const QString& hint, int x, int width);
    void SetTableCommandsEnabled(bool enabled);
    // The move made by LinesToTable while it fills: no leave-cell check.
    void ScrollToRowUnchecked(int row);
    // The cursor as a step records it.
    JobHistory::Place Cursor() const;
    // After an undo or redo: the cursor back where the step had it.
    void RestoreCursor(JobHistory::Place cursor);
    // An edit of one cell by the user (typing, the cell check, SetCell).
    void EditCell(int col, int row, const std::string& bytes);
    // The cell editor's text changed (typing or a paste): the edit mapped
    // back onto the cell's bytes, or refused with a message when the
    // pasted text has no code page 936 form or does not fit.
    void EditorChanged(int col, int row, const QString& text);
    // Views, caption and the text view as the document now is.
    void SyncViewWithDocument();
    void UpdateUndoActions();

    // JobDocumentObserver: the document's changes reach the table.
    void RowCountChanged(int recordRows) override;
    void CellsChanged(int firstRow, int lastRow, int firstCol, int lastCol) override;
    void FillStarted() override;
    void FillProgress(int row) override;
    void FillFinished() override;
    void RebuildProgress() override;
    void RebuildFinished() override;
    void ContentReplaced() override;

    // New's steps after the save prompt.
    void StartNewJob();
    // Import of a field file as `format` (the file type chosen), and
    // Compute coordinates of the field file the job lists.
    void ImportFieldFile(const FieldFormat& format, const std::string& path);
    void ComputeFieldCoords();
    // A download taken into the job: the table's total and cursor.
    void ShowDownloadTaken();
    // A download the table cut: says where every point is and offers to
    // save them all.
    void OfferAllPoints(const DownloadResult& got, const std::string& journal);

    Job m_job;
    JobDocument& m_doc = m_job.Doc();
    QElapsedTimer m_sinceScroll;  // LinesToTable scrolls the view at most once a frame
    bool m_fillShown = false;     // the fill under way has let the window repaint once
    bool m_simplePanel = false;
    bool m_fillingTable = false;     // LinesToTable is moving the current row
    bool m_inSelectCheck = false;    // a leave-cell check (maybe its message) is running
    bool m_closing = false;
    bool m_userEdit = false;         // EditCell is changing a cell
    int m_cellSession = 0;           // counts the cursor's stays in a cell
    std::string m_enteredText;       // the current cell's text when entered
    QString m_simpleText;
    QList<QKeySequence> m_menuKeys;  // sequences that win over the cell editor
    friend class RecordGrid;
    friend class GridSelectionModel;
};

// The Import dialog's file types of the field file formats, "desc|pattern"
// pairs in the formats' table order.
QString FieldFormatFilters();
