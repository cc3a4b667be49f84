// rivare_main: the main window (TForm1) and the job document it owns: the
// line store, the record table, the raw record stream and the job fields.
//
// Text is 8-bit bytes end to end: the line store is a list of byte strings,
// RawStream a byte string, cells are bytes shown as Latin-1. Code page 936
// is decoded only to show the text view.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class QFrame;
class RecordTableModel;
class RecordGrid;

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The start-up steps that need the outside world: the About box splash
    // (shown modally before the window, closed after 1500 ms or a click) and
    // the command-line open of one "*.BDT" argument. `args` excludes the
    // program name. The constructor has done every other start-up step.
    void StartUp(const QStringList& args, bool splash);

    // ---- Job fields -------------------------------------------------------
    std::string JobPath;        // file of the job; "" until opened or saved
    std::string JobName;        // "Job<n>" or the file name (no folder)
    std::uint8_t Untitled = 1;  // 1 = no file yet: Save acts as Save As
    std::int32_t JobNumber = 1;
    std::uint8_t UploadMode = 0;  // 1 = the transfer being set up is an upload
    std::uint8_t CoordMode = 1;   // 1 = coordinate document (table view), 0 = text
    std::int32_t CoordUnit = 0;   // 0 Meter, 1 Feet(Intl.), 2 Feet(US.)
    std::uint8_t RawMode = 0;     // 1 = RawStream holds the job's raw records
    std::string RawStream;        // raw measurement records, 42 bytes each

    // The line store: the job's content, one byte string per line.
    std::vector<std::string> Lines;
    bool Modified() const { return m_modified; }
    // The job's modified flag. Commands that change the job without a key
    // in the table (Import, a download) set it so Exit/Open/New ask first.
    void SetModified(bool modified) { m_modified = modified; }

    // Recount state of AppIdle.
    std::uint8_t TableEdited = 1;  // 1 = the table was edited since the last recount
    int LastCountedRow = 1;        // current row at the last recount

    // Which kind Save writes for a text document: true = RawStream, as the
    // last Open (of an accepted measurement file) or Save As decided.
    bool SaveWritesRaw = false;

    // ---- Record table (row 0 is the header; records are rows 1..) ---------
    int RowCount() const;  // rows including the header row
    void SetRowCount(int rows);
    std::string Cell(int col, int row) const;  // "" outside the table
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
    // Fills `lines` (handed in empty) with the polar export lines of RawStream.
    void ExportRawRecords(std::vector<std::string>& lines);
    void ClearCurrentRow();
    int FindRecord(const std::string& text);  // found row, 0 when none
    // Captions: JobName + "--TS Coord. data file" / "--TS Meas. Data File" / alone.
    void SetCoordCaption();
    void SetMeasCaption();
    void SetPlainCaption();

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
    void Menu_SendClick();        // link
    void MenuDefDataFormClick();  // interchange
    void HelpAboutClick();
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
    // Exit: false when the prompt was cancelled (the program goes on).
    bool ExitJob();
    void PrintCoordList(class QPrinter& printer);
    void PrintMeasList(class QPrinter& printer);

    // Record-table events (called by the table and its cell editor).
    void StringGrid1KeyDown(int key);
    bool StringGrid1KeyPress(int col, const QString& text);  // false = drop the character
    bool StringGrid1SelectCell(int newCol, int newRow);        // false = refuse the move
    void StringGrid1Click();

    // ---- Components -------------------------------------------------------
    QMenu* MenuFile = nullptr;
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
    QAction* MenuJobExit = nullptr;
    QAction* MenuSortRec = nullptr;
    QAction* MenuDelRec = nullptr;
    QAction* MenuClearRec = nullptr;
    QAction* MenuReceive = nullptr;
    QAction* Menu_Send = nullptr;
    QAction* MenuDefDataForm = nullptr;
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

    // Folder the file dialogs start in (the executable's folder).
    QString DialogFolder;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    QToolButton* MakeButton(const QString& hint, int x, int width);
    void SetTableCommandsEnabled(bool enabled);
    // The move made by LinesToTable while it fills: no leave-cell check.
    void ScrollToRowUnchecked(int row);
    // Reads a job file into the line store as Open does (15999 cut with its
    // notice); false when it cannot be read (message shown).
    bool LoadJobFile(const QString& path, bool& cut);
    bool WriteJobBytes(const std::string& path, const std::string& bytes);
    void ClearAllRecords();

    bool m_modified = false;
    bool m_simplePanel = false;
    bool m_fillingTable = false;     // LinesToTable is moving the current row
    bool m_inSelectCheck = false;    // a leave-cell check (maybe its message) is running
    bool m_closing = false;
    QString m_simpleText;
    QList<QKeySequence> m_menuKeys;  // sequences that win over the cell editor
    friend class RecordGrid;
    friend class GridSelectionModel;
};

// Program-wide access to the main window (set while one exists), for the
// dialogs that work on the job (transfer, import, export).
TForm1* Form1();
