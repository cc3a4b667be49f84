// JobDocument: one job, owned in one place. The main window (TForm1) and
// tslink-cli both keep their job here: the line store, the record table's
// cells, the raw record stream, JobPath, JobName, Untitled, JobNumber, the
// coordinate unit, CoordMode, RawMode and the kind Save writes (whether the
// job is modified is its history's to say, job/History.h). Windows and the
// CLI ask the document and change it through its operations; none keeps a
// copy of its own.
//
// Edits that the user may take back are commands (JobCommand): cell edit,
// Erase, Update, Clear, Import and a finished download. Each one is made by
// the document, run with Redo() and taken back with Undo(); the job's
// history (job/History.h) keeps them.
//
// Plain C++17 and bytes end to end, like the rest of the core: no Qt here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "records/FileIO.h"

#include "records/JobText.h"

// The three caption endings of a job: JobName + "--TS Coord. data file",
// JobName + "--TS Meas. Data File", or JobName alone.
enum class JobCaption { Coord, Meas, Plain };

// What Open made of a file (by its extension).
enum class JobFileKind { Job, Measurement, Text };

struct OpenResult {
    JobFileKind kind = JobFileKind::Job;
    // A job file longer than the row limit: only the first rows were kept,
    // and the job is untitled so Save cannot shorten the file.
    bool cut = false;
    // A cut job file read by OpenFile: the bytes its kept lines take (the
    // rest of the file, never read, starts there) and the file's size.
    unsigned long long keptBytes = 0;
    unsigned long long fileBytes = 0;
    // A measurement file of a wrong size or first byte: an empty, untitled
    // text document.
    bool rejected = false;
};

// Told of every change of the cells, so a view can follow. Rows are record
// rows counted from 1 (row 0 is the table's header, not the document's).
class JobDocumentObserver {
public:
    virtual ~JobDocumentObserver() = default;
    // The table now has `recordRows` record rows.
    virtual void RowCountChanged(int recordRows) { (void)recordRows; }
    // The cells of rows firstRow..lastRow, columns firstCol..lastCol
    // (inclusive) changed.
    virtual void CellsChanged(int firstRow, int lastRow, int firstCol, int lastCol) {
        (void)firstRow, (void)lastRow, (void)firstCol, (void)lastCol;
    }
    // LinesToTable of more than 1000 lines: started; row `row` (every
    // hundredth line) has been filled; finished.
    virtual void FillStarted() {}
    virtual void FillProgress(int row) { (void)row; }
    virtual void FillFinished() {}
    // TableToLines: the 1000th line was made; the rebuild is finished.
    virtual void RebuildProgress() {}
    virtual void RebuildFinished() {}
    // An undo or redo put back a whole job state: mode, caption and
    // Untitled may have changed along with the cells.
    virtual void ContentReplaced() {}
};

class JobCommand;

class JobDocument {
public:
    static constexpr int kColumns = 5;
    using Row = std::array<std::string, kColumns>;
    // The record table's record rows before any load makes it larger (a
    // document without a row limit starts with one).
    static constexpr int kInitialRecordRows = 3000;
    // A row limit of 0: every row counts and Open keeps every line.
    static constexpr int kNoRowLimit = 0;

    // `rowLimit`: the rows that count (rebuild, recount) and the lines Open
    // and Import keep. The window's table counts 15999; the CLI has no table
    // and no limit.
    explicit JobDocument(int rowLimit = kMaxRecordRows);
    ~JobDocument();
    JobDocument(const JobDocument&) = delete;
    JobDocument& operator=(const JobDocument&) = delete;

    void SetObserver(JobDocumentObserver* observer) { m_observer = observer; }
    // Lists one raw record (42 bytes) by appending its listing lines; the
    // measurement listing lives above this floor, so the window and the CLI
    // hand it in. Without one a raw record adds no line.
    using RawLister = std::function<void(const std::string& record, std::vector<std::string>& lines)>;
    void SetRawLister(RawLister lister) { m_rawLister = std::move(lister); }
    int RowLimit() const { return m_rowLimit; }

    // ---- Job fields --------------------------------------------------------
    const std::string& JobPath() const { return m_jobPath; }  // "" until opened or saved
    const std::string& JobName() const { return m_content.jobName; }  // "Job<n>" or the file name
    // The file an untitled job's data came from (an Import, an Open cut at
    // the row limit), "" for one made here or received; its folder is
    // where Save As starts.
    const std::string& SourcePath() const { return m_content.sourcePath; }
    std::uint8_t Untitled() const { return m_content.untitled; }  // 1 = Save acts as Save As
    std::int32_t JobNumber() const { return m_jobNumber; }
    std::int32_t CoordUnit() const { return m_coordUnit; }  // 0 Meter, 1 Feet(Intl.), 2 Feet(US.)
    std::uint8_t CoordMode() const { return m_content.coordMode; }  // 1 table, 0 text
    std::uint8_t RawMode() const { return m_content.rawMode; }  // 1 = RawStream holds the records
    const std::string& RawStream() const { return m_content.rawStream; }
    // Which kind Save writes for a text document: true = RawStream, as the
    // last Open (of an accepted measurement file) or Save As decided.
    bool SaveWritesRaw() const { return m_content.saveWritesRaw; }
    JobCaption CaptionKind() const { return m_content.caption; }
    // JobName with the caption's ending.
    std::string Caption() const;
    // The line store: the job's content, one byte string per line.
    const std::vector<std::string>& Lines() const { return m_content.lines; }

    // Set by the link settings dialog before a transfer.
    void SetCoordUnit(std::int32_t unit) { m_coordUnit = unit; }

    // Direct state for tests and tools that build a job by hand (not
    // undoable, no view is told about lines or modes).
    void SetLines(std::vector<std::string> lines) { m_content.lines = std::move(lines); }
    void SetRawStream(std::string raw) { m_content.rawStream = std::move(raw); }
    void SetCoordMode(std::uint8_t mode) { m_content.coordMode = mode; }
    void SetRawMode(std::uint8_t mode) { m_content.rawMode = mode; }
    void SetUntitled(std::uint8_t untitled) { m_content.untitled = untitled; }

    // ---- Record table ------------------------------------------------------
    int RecordRows() const { return static_cast<int>(m_content.rows.size()); }
    // Grows or shrinks the table (at least one record row).
    void SetRecordRows(int rows);
    // The text of a cell, row from 1; "" outside the table.
    const std::string& Cell(int col, int row) const;
    const Row& RowCells(int row) const;  // row from 1, inside the table
    // Complete rows among the rows that count.
    int CountCompleteRows() const;
    // Empties every cell (the row count stays).
    void ClearTable();
    // Fills the table from the line store: rows 1..n from lines 0..n-1,
    // growing the table to n rows when n is 3000 or more (or, without a row
    // limit, when the table has fewer rows).
    void LinesToTable();
    // Rebuilds the line store from the complete rows among the rows that
    // count, in table order.
    void TableToLines();

    // ---- File commands (not undoable: they start a new history) -----------
    // New: an empty untitled coordinate job named "Job" + the next number.
    // RawMode and RawStream stay as they are.
    void NewJob();
    // Open: reads `path` and loads it by its extension. False when the file
    // cannot be read (`error` holds the reason); the job is then unchanged.
    // Of a job file only the lines the row limit keeps are read (a line
    // over kMaxTextLineBytes among them makes the file unreadable), so a
    // file of any size opens in bounded memory.
    bool OpenFile(const std::string& path, OpenResult& result, std::string& error);
    // Open with the file's bytes already read.
    OpenResult OpenBytes(const std::string& path, const std::string& bytes);
    // Open of a job file whatever its name says (tslink-cli, which is told
    // the input is a job, and may read it from standard input as "-").
    OpenResult OpenJobBytes(const std::string& path, const std::string& bytes);
    // Open of a job file's lines already read (and cut to the table when
    // `cut`); the job is named after `path`.
    OpenResult OpenJobLines(const std::string& path, std::vector<std::string> lines, bool cut);
    // Open of a file shown as the listing of its records (another
    // instrument's field file, listed above this floor): a text document of
    // `lines` named after `path`. It is untitled, so Save cannot write the
    // listing over the file it lists, and its data come from `path`
    // (SourcePath), where Save As starts.
    OpenResult OpenListing(const std::string& path, std::vector<std::string> lines);
    // The bytes Save writes: the coordinate lines (rebuilt from the table),
    // or for a text document RawStream or the lines, as SaveWritesRaw says.
    std::string SaveBytes();
    // Save to JobPath (an untitled job has none: the caller runs Save As).
    bool Save(std::string& error);
    // True when the file at JobPath was written by someone else since this
    // job opened or last saved it (a file since removed does not count:
    // saving loses nothing of it).
    bool ChangedOnDisk() const;
    // Save As to `path`. `firstType`: the save dialog's first file type was
    // chosen, which for a measurement document means the raw records; an
    // extension the name carries decides first (SaveAsWritesRaw). A text
    // document without raw records keeps its plain caption.
    bool SaveAs(const std::string& path, bool firstType, std::string& error);
    // The bytes that Save As writes for that choice (tslink-cli writes them
    // wherever its output goes).
    std::string SaveAsBytes(bool firstType);

    // Appends the listing of one raw record (42 bytes) to the line store,
    // or to `lines`.
    void ListRawRecord(const std::string& record);
    void ListRawRecord(const std::string& record, std::vector<std::string>& lines) const;

    // ---- Undoable edits ----------------------------------------------------
    // Each returns the command; nothing changes until it is run (Redo). A
    // command that turns out to change nothing reports Obsolete() after its
    // first Redo, and the history drops it.
    //
    // Sets one cell. Edits of the same cell in the same `session` (one
    // stay of the cursor in it) merge into one step.
    std::unique_ptr<JobCommand> SetCellCommand(int col, int row, std::string text, int session) const;
    // Erase: empties every cell of one row; the rows below stay.
    std::unique_ptr<JobCommand> EraseRowCommand(int row) const;
    // Update: the table rebuilt from its complete rows (TableToLines,
    // ClearTable, LinesToTable).
    std::unique_ptr<JobCommand> UpdateCommand() const;
    // Clear: the table and the line store emptied.
    std::unique_ptr<JobCommand> ClearCommand() const;
    // Import: the table emptied, the line store replaced by `coordLines`
    // (already converted and cut to the row limit), the table filled,
    // the job untitled under the next untitled name, its data from
    // `sourcePath`. RawMode and RawStream stay.
    std::unique_ptr<JobCommand> ImportCommand(std::vector<std::string> coordLines,
                                              std::string sourcePath = std::string()) const;
    // Computed coordinates (Tools > Compute coordinates): the job becomes an
    // untitled coordinate job of `coordLines` (cut to the row limit), its
    // measurement records dropped; undone, the measurement job is back.
    std::unique_ptr<JobCommand> ComputedCoordinatesCommand(std::vector<std::string> coordLines) const;
    // An import whose file could not be read: the table emptied, nothing
    // else changed.
    std::unique_ptr<JobCommand> ImportFailedCommand() const;
    // A finished download: the `lines` it added appended to the line store,
    // RawStream and RawMode as it left them, the document kind it handed
    // back (`coordMode`), and the table filled (coordinates) or emptied
    // with the measurement caption (a text document).
    std::unique_ptr<JobCommand> DownloadCommand(std::vector<std::string> lines, std::string rawStream, int rawMode,
                                                int coordMode) const;
    // Runs a command without keeping it (the CLI): a whole-job step keeps
    // no copy of the job before it, so a job of any size takes no more
    // memory than it holds.
    void Apply(std::unique_ptr<JobCommand> command);

    // Which columns the commands name in their texts.
    static const char* ColumnName(int col);

private:
    // The commands' access to the document's state (JobDocument.cpp).
    friend struct JobEdits;

    // What an undo of a whole-job step puts back.
    struct Content {
        std::vector<Row> rows;
        std::vector<std::string> lines;
        std::string rawStream;
        std::uint8_t untitled = 1;
        std::uint8_t coordMode = 1;
        std::uint8_t rawMode = 0;
        bool saveWritesRaw = false;
        JobCaption caption = JobCaption::Coord;
        std::string jobName;
        std::string sourcePath;
    };

    int CountedRows() const;  // rows that count: the table's size up to the limit
    void SetCellText(int col, int row, const std::string& text);
    void SetRowCells(int row, const Row& cells);
    void SwapContent(Content& other);
    void NotifyAllCells(int rowsBefore);
    void CutToLimit(std::vector<std::string>& lines) const;
    // Open's steps: the job named after the file, the flags set once the
    // file is in.
    void BeginOpen(const std::string& path);
    void FinishOpen(const OpenResult& result);
    // The next untitled name: "Job" + the job number advanced.
    void NameUntitled();

    int m_rowLimit;
    Content m_content;
    std::string m_jobPath;
    FileStamp m_diskStamp; // JobPath as last opened or saved
    std::int32_t m_jobNumber = 1;
    std::int32_t m_coordUnit = 0;
    JobDocumentObserver* m_observer = nullptr;
    RawLister m_rawLister;
};

// One undoable step of a job. The document makes them; the history keeps
// them.
class JobCommand {
public:
    // Commands that merge: every cell edit has this id.
    static constexpr int kCellEditId = 1;

    virtual ~JobCommand() = default;
    virtual void Redo(JobDocument& doc) = 0;
    virtual void Undo(JobDocument& doc) = 0;
    // Does the step once with no undo to follow (JobDocument::Apply): no
    // state is kept to put back.
    virtual void Run(JobDocument& doc) { Redo(doc); }
    // What the step did, for "Undo <text>": "Erase row 12".
    const std::string& Text() const { return m_text; }
    // -1: never merges.
    virtual int Id() const { return -1; }
    // Takes `next` (a later command with the same id) into this one.
    virtual bool MergeWith(const JobCommand& next) { (void)next; return false; }
    // True when the step, as it now stands, changes nothing.
    bool Obsolete() const { return m_obsolete; }

protected:
    std::string m_text;
    bool m_obsolete = false;
};

// The file name part of a path (after the last '/').
std::string PathFileName(const std::string& path);
// The extension of a path's file name (after its last '.'), "" without one.
std::string PathSuffix(const std::string& path);
// Whether Save As of a measurement document to `path` writes the raw
// records: the name's own extension decides (".TSM"/".tsm" the records,
// ".TXT"/".txt" the listing, compared exactly); any other name follows the
// chosen file type (`firstType`: the records).
bool SaveAsWritesRaw(const std::string& path, bool firstType);
