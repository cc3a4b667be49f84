/*
 * Keeps a job as one Content value: a table of five-cell rows, a line store, a raw measurement
 * stream, mode flags, caption and names. Opening runs BeginOpen, fills the content by file kind,
 * then FinishOpen, which records the file's stamp and marks shortened or rejected jobs untitled.
 * Saving builds bytes from the table, the lines or the raw stream, writes them with
 * WriteFileAtomic and refreshes the stamp that ChangedOnDisk compares. Edits are commands, and
 * whole-job commands keep a snapshot of Content that later undos and redos swap in. The observer,
 * when set, is told which rows, cells or row counts changed.
 */
#include "records/JobDocument.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "records/EditRules.h"
#include "records/FileIO.h"
#include "records/LineReader.h"
#include "records/Utf8Path.h"

namespace {

// Out-of-range lookups return references to these shared empty values, so callers always get a
// valid reference.
const std::string kEmptyCell;
const JobDocument::Row kEmptyRow{};

// Appended to the job name by Caption() for coordinate and measurement documents.
const char kCoordSuffix[] = "--TS Coord. data file";
const char kMeasSuffix[] = "--TS Meas. Data File";

// The cells of a row as the record views them.
RecordView CellsView(const JobDocument::Row& cells) {
    // Field k of the view takes cell k, in column order PT, N, E, Z, CODE.
    RecordView r;
    for (int k = 0; k < JobDocument::kColumns; ++k) r.f[k] = cells[static_cast<std::size_t>(k)];
    return r;
}

// A row is complete by IsCompleteRecord's rule applied to its five cells.
bool RowComplete(const JobDocument::Row& cells) { return IsCompleteRecord(CellsView(cells)); }

// ".BDT" and ".bdt" make a job file; mixed case is text.
bool IsJobFileSuffix(const std::string& suffix) { return suffix == "BDT" || suffix == "bdt"; }

// For example Plural(1, "record", "records") gives "1 record" and Plural(0, ...) gives "0
// records".
std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// The text after the last '/', or the whole path when there is none: "jobs/a.BDT" gives "a.BDT",
// and a trailing slash gives an empty name.
std::string PathFileName(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name's suffix wins over the chosen file type: "x.tsm" is raw even with firstType false,
// "x.TXT" is a listing even with firstType true, and any other suffix follows firstType.
bool SaveAsWritesRaw(const std::string& path, bool firstType) {
    const std::string suffix = PathSuffix(path);
    if (suffix == "TSM" || suffix == "tsm") return true;
    if (suffix == "TXT" || suffix == "txt") return false;
    return firstType;
}

// Only the file name is searched, so a dot in a folder name is ignored: "dir.v2/file" gives "",
// "a.tar.gz" gives "gz", and a name ending in '.' gives "".
std::string PathSuffix(const std::string& path) {
    const std::string name = PathFileName(path);
    const std::string::size_type dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// ---------------------------------------------------------------------------
JobDocument::JobDocument(int rowLimit) : m_rowLimit(rowLimit < 0 ? 0 : rowLimit) {
    // The window's table starts with its 3000 empty rows; a document
    // without a row limit (the CLI, which shows no table) holds rows only
    // for the job's lines.
    m_content.rows.resize(m_rowLimit == kNoRowLimit ? 1 : kInitialRecordRows);
    // Untitled jobs are named "Job" plus the job number; NameUntitled moves on to the next number.
    m_content.jobName = "Job" + std::to_string(m_jobNumber);
}

JobDocument::~JobDocument() = default;

std::string JobDocument::Caption() const {
    switch (m_content.caption) {
    case JobCaption::Coord: return m_content.jobName + kCoordSuffix;
    case JobCaption::Meas: return m_content.jobName + kMeasSuffix;
    case JobCaption::Plain: return m_content.jobName;
    }
    // Reached only for a caption value outside the three listed.
    return m_content.jobName;
}

const char* JobDocument::ColumnName(int col) {
    static const char* const names[kColumns] = {"PT", "N", "E", "Z", "CODE"};
    // An out-of-range column has an empty name, so command texts never index past the table.
    return col >= 0 && col < kColumns ? names[col] : "";
}

// ---------------------------------------------------------------------------
// Record table.
void JobDocument::SetRecordRows(int rows) {
    // At least one row is always kept, so a request of zero or less gives one row.
    rows = std::max(1, rows);
    if (rows == RecordRows()) return;
    m_content.rows.resize(static_cast<std::size_t>(rows));
    // Memory is returned only when the table becomes smaller than its initial size; larger shrinks
    // keep their capacity.
    if (rows < kInitialRecordRows) m_content.rows.shrink_to_fit();
    // The early return above means the observer hears only of real changes in the count.
    if (m_observer) m_observer->RowCountChanged(rows);
}

const std::string& JobDocument::Cell(int col, int row) const {
    // Rows are numbered from 1 and columns from 0.
    if (row < 1 || row > RecordRows() || col < 0 || col >= kColumns) return kEmptyCell;
    return m_content.rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col)];
}

const JobDocument::Row& JobDocument::RowCells(int row) const {
    if (row < 1 || row > RecordRows()) return kEmptyRow;
    return m_content.rows[static_cast<std::size_t>(row - 1)];
}

int JobDocument::CountedRows() const {
    const int rows = RecordRows();
    // Rows past the row limit are not counted, so completeness counts and rebuilt lines stop at
    // the limit.
    return m_rowLimit == kNoRowLimit ? rows : std::min(m_rowLimit, rows);
}

int JobDocument::CountCompleteRows() const {
    const int last = CountedRows();
    int count = 0;
    for (int r = 0; r < last; ++r)
        if (RowComplete(m_content.rows[static_cast<std::size_t>(r)])) ++count;
    return count;
}

void JobDocument::ClearTable() {
    // The last row that held any text, so the observer gets one range from row 1 down to it.
    int last = 0;
    for (std::size_t r = 0; r < m_content.rows.size(); ++r) {
        bool any = false;
        for (std::string& c : m_content.rows[r]) {
            if (!c.empty()) {
                c.clear();
                any = true;
            }
        }
        // For example, with text only in rows 3 and 7 the observer is told of rows 1 to 7.
        if (any) last = static_cast<int>(r) + 1;
    }
    // An already empty table sends no notice; the row count itself never changes here.
    if (last > 0 && m_observer) m_observer->CellsChanged(1, last, 0, kColumns - 1);
}

void JobDocument::LinesToTable() {
    const int n = static_cast<int>(m_content.lines.size());
    // With at least kInitialRecordRows lines the table is set to exactly one row per line, growing
    // or shrinking. With fewer lines only a document without a row limit grows to fit, and a
    // limited one keeps its rows. Lines past the table's rows are not shown.
    if (n >= kInitialRecordRows ? RecordRows() != n : m_rowLimit == kNoRowLimit && RecordRows() < n) SetRecordRows(n);
    // Above 1000 lines the observer gets start, progress and finish notices around the fill.
    const bool progress = n > 1000;
    if (progress && m_observer) m_observer->FillStarted();
    const int rows = RecordRows();
    // The first row not yet reported to the observer.
    int notified = 1;
    for (int i = 0; i < n && i < rows; ++i) {
        const RecordRow rec = CoordLineToRow(m_content.lines[static_cast<std::size_t>(i)]);
        Row& row = m_content.rows[static_cast<std::size_t>(i)];
        row[kColPT] = rec.pt;
        row[kColN] = rec.n;
        row[kColE] = rec.e;
        row[kColZ] = rec.z;
        row[kColCode] = rec.code;
        // Every 100th line (i = 0, 100, 200, ...) reports the rows filled since the last report.
        // Trace: i=0 reports rows 1..1 and sets notified to 2; i=100 reports 2..101 and sets it to
        // 102.
        if (progress && i % 100 == 0 && m_observer) {
            // The rows filled so far are shown, then the view may scroll
            // along and repaint.
            m_observer->CellsChanged(notified, i + 1, 0, kColumns - 1);
            notified = i + 2;
            m_observer->FillProgress(i + 1);
        }
    }
    // Rows past the lines are not touched here, so callers clear the table first when stale rows
    // must go.
    const int lastFilled = std::min(n, rows);
    // The rows filled since the last report; nothing is sent when every row has already been
    // reported.
    if (m_observer && lastFilled >= notified) m_observer->CellsChanged(notified, lastFilled, 0, kColumns - 1);
    if (progress && m_observer) m_observer->FillFinished();
}

// Rebuilds the line store from the counted rows only, so lines beyond them are dropped.
void JobDocument::TableToLines() {
    std::vector<std::string>& lines = m_content.lines;
    lines.clear();
    const int last = CountedRows();
    for (int r = 0; r < last; ++r) {
        const Row& cells = m_content.rows[static_cast<std::size_t>(r)];
        std::string line;
        // A row for which no line is built gives no line at all, so empty rows leave no gaps in
        // the store.
        if (!AppendRebuiltLine(line, CellsView(cells))) continue;
        lines.push_back(std::move(line));
        // RebuildProgress fires once, when the 1000th line is added; RebuildFinished always fires.
        if (lines.size() == 1000 && m_observer) m_observer->RebuildProgress();
    }
    if (m_observer) m_observer->RebuildFinished();
}

void JobDocument::SetCellText(int col, int row, const std::string& text) {
    // Out-of-range targets are ignored without a notice.
    if (row < 1 || row > RecordRows() || col < 0 || col >= kColumns) return;
    m_content.rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col)] = text;
    if (m_observer) m_observer->CellsChanged(row, row, col, col);
}

void JobDocument::SetRowCells(int row, const Row& cells) {
    if (row < 1 || row > RecordRows()) return;
    m_content.rows[static_cast<std::size_t>(row - 1)] = cells;
    if (m_observer) m_observer->CellsChanged(row, row, 0, kColumns - 1);
}

void JobDocument::SwapContent(Content& other) {
    // The row count is taken before the swap so that NotifyAllCells can report a change in it.
    const int before = RecordRows();
    std::swap(m_content, other);
    NotifyAllCells(before);
    if (m_observer) m_observer->ContentReplaced();
}

void JobDocument::NotifyAllCells(int rowsBefore) {
    if (!m_observer) return;
    if (RecordRows() != rowsBefore) m_observer->RowCountChanged(RecordRows());
    // A change in the row count is reported first, then rows 1 to the smaller of the old and new
    // counts (at least 1): swapping 3000 rows for 50 gives RowCountChanged(50), then rows 1..50.
    m_observer->CellsChanged(1, std::max(1, std::min(rowsBefore, RecordRows())), 0, kColumns - 1);
}

void JobDocument::CutToLimit(std::vector<std::string>& lines) const {
    // Lines past the row limit are dropped, and a document without a limit keeps all of them.
    if (m_rowLimit != kNoRowLimit && lines.size() > static_cast<std::size_t>(m_rowLimit))
        lines.resize(static_cast<std::size_t>(m_rowLimit));
}

// ---------------------------------------------------------------------------
// File commands.
void JobDocument::NameUntitled() {
    // The number rises on every call, so each untitled job gets a new name.
    ++m_jobNumber;
    m_content.jobName = "Job" + std::to_string(m_jobNumber);
}

void JobDocument::NewJob() {
    // The table keeps its row count; only its cells are emptied.
    ClearTable();
    m_content.lines.clear();
    NameUntitled();
    m_content.sourcePath.clear();
    m_content.caption = JobCaption::Coord;
    m_content.untitled = 1;
    m_content.coordMode = 1;
}

bool JobDocument::OpenFile(const std::string& path, OpenResult& result, std::string& error) {
    // Read first: a file that cannot be read leaves the job as it was.
    if (IsJobFileSuffix(PathSuffix(path)) && m_rowLimit != kNoRowLimit) {
        // A job file is read only as far as the table holds, so a file of
        // any size opens in the memory its first rows take; the rest is
        // not read at all.
        std::vector<std::string> lines;
        bool more = false;
        unsigned long long kept = 0;
        // ReadTextLines stops at m_rowLimit lines, sets `more` when the file goes on and gives in
        // `kept` the bytes it read.
        if (!ReadTextLines(path, static_cast<std::size_t>(m_rowLimit), lines, more, error, &kept)) return false;
        result = OpenJobLines(path, std::move(lines), more);
        if (more) {
            std::error_code ec;
            // The full size is used only for the report; if it cannot be read, the kept bytes
            // stand in for it.
            const std::uintmax_t size = std::filesystem::file_size(PathFromUtf8(path), ec);
            result.keptBytes = kept;
            result.fileBytes = ec ? kept : static_cast<unsigned long long>(size);
        }
        return true;
    }
    std::string bytes;
    if (!ReadWholeFile(path, bytes, error)) return false;
    result = OpenBytes(path, bytes);
    return true;
}

OpenResult JobDocument::OpenBytes(const std::string& path, const std::string& bytes) {
    // Job files go to the table. Every other suffix is read as measurement records or as text
    // below.
    if (IsJobFileSuffix(PathSuffix(path))) return OpenJobBytes(path, bytes);
    OpenResult result;
    Content& c = m_content;
    BeginOpen(path);
    c.coordMode = 0;
    c.rawMode = 0;
    c.rawStream.clear();
    c.lines.clear();
    c.saveWritesRaw = false;
    const std::string suffix = PathSuffix(path);
    if (suffix == "TSM" || suffix == "tsm") {
        result.kind = JobFileKind::Measurement;
        // A measurement file must be a whole number of 42-byte records, and its first byte must
        // equal 0x81.
        const bool wrongSize = bytes.size() % 42 != 0;
        const bool wrongFirst = !bytes.empty() && static_cast<std::uint8_t>(bytes[0]) != 0x81;
        if (wrongSize || wrongFirst) {
            // An empty file is no measurement either, but there is
            // nothing to lose by saving over it.
            result.rejected = !bytes.empty();
        } else {
            c.rawStream = bytes;
            // Each 42-byte record is handed to the raw lister, which may add listing lines.
            // rawMode becomes 1 only when there is at least one record, so an empty file stays a
            // plain document.
            for (std::size_t off = 0; off + 42 <= bytes.size(); off += 42) {
                ListRawRecord(bytes.substr(off, 42));
                c.rawMode = 1;
            }
        }
        // Save writes the records back only when records were actually read.
        c.saveWritesRaw = c.rawMode == 1;
    } else {
        result.kind = JobFileKind::Text;
        // Any other file is shown as text lines, with coordMode 0 so no table is filled.
        c.lines = SplitTextLines(bytes);
    }
    c.caption = c.rawMode == 1 ? JobCaption::Meas : JobCaption::Plain;
    FinishOpen(result);
    return result;
}

OpenResult JobDocument::OpenListing(const std::string& path, std::vector<std::string> lines) {
    OpenResult result;
    result.kind = JobFileKind::Text;
    Content& c = m_content;
    BeginOpen(path);
    c.coordMode = 0;
    c.rawMode = 0;
    c.rawStream.clear();
    c.saveWritesRaw = false;
    c.caption = JobCaption::Plain;
    // The listing is shown as text, and the file it was made from becomes sourcePath. Clearing
    // m_jobPath after FinishOpen keeps Save from overwriting that file and turns ChangedOnDisk
    // off.
    c.lines = std::move(lines);
    FinishOpen(result);
    c.untitled = 1;
    c.sourcePath = m_jobPath;
    m_jobPath.clear();
    return result;
}

OpenResult JobDocument::OpenJobLines(const std::string& path, std::vector<std::string> lines, bool cut) {
    OpenResult result;
    Content& c = m_content;
    BeginOpen(path);
    result.kind = JobFileKind::Job;
    result.cut = cut;
    c.coordMode = 1;
    c.caption = JobCaption::Coord;
    c.lines = std::move(lines);
    // BeginOpen has already cleared the table, so rows past the file's lines come out empty.
    LinesToTable();
    // RawMode and RawStream stay as they are.
    FinishOpen(result);
    return result;
}

OpenResult JobDocument::OpenJobBytes(const std::string& path, const std::string& bytes) {
    std::vector<std::string> lines = SplitTextLines(bytes);
    // The cut is judged before CutToLimit: a limit of 3000 and 3500 lines give cut true with 3000
    // lines kept.
    const bool cut = m_rowLimit != kNoRowLimit && lines.size() > static_cast<std::size_t>(m_rowLimit);
    CutToLimit(lines);
    return OpenJobLines(path, std::move(lines), cut);
}

void JobDocument::BeginOpen(const std::string& path) {
    ClearTable();
    m_jobPath = path;
    // The job takes the file's name; FinishOpen may rename it when the file was cut.
    m_content.jobName = PathFileName(path);
    m_content.sourcePath.clear();
    m_content.untitled = 0;
}

void JobDocument::FinishOpen(const OpenResult& result) {
    // Taken from the file just opened, so a later outside write to it shows up in ChangedOnDisk.
    m_diskStamp = ReadFileStamp(m_jobPath);
    if (result.cut || result.rejected) {
        // Saving the shortened or emptied job over the file would lose what
        // it holds: the next Save asks for a name.
        m_content.untitled = 1;
        // A rejected file keeps its file name as the job name, while a cut job gets a new untitled
        // name and keeps the file as its source.
        if (result.cut) {
            // What the table holds is not the file: the job is untitled,
            // its data from the file.
            m_content.sourcePath = m_jobPath;
            NameUntitled();
        }
        m_jobPath.clear();
    }
}

std::string JobDocument::SaveBytes() {
    if (m_content.coordMode == 1) {
        // This rebuilds the line store from the table as a side effect, so the lines match what is
        // written.
        TableToLines();
        return JoinLinesCRLF(m_content.lines);
    }
    // Raw records are written only when the document was opened or last saved as raw; otherwise
    // the listing lines are.
    if (m_content.rawMode == 1 && m_content.saveWritesRaw) return m_content.rawStream;
    return JoinLinesCRLF(m_content.lines);
}

bool JobDocument::Save(std::string& error) {
    // On failure nothing in the document changes, and WriteFileAtomic leaves the old file as it
    // was.
    if (!WriteFileAtomic(m_jobPath, SaveBytes(), error)) return false;
    // Refreshed after the save, so the program's own write is not taken for an outside change.
    m_diskStamp = ReadFileStamp(m_jobPath);
    return true;
}

bool JobDocument::ChangedOnDisk() const {
    // False with no path, or when the file did not exist at the last open or save.
    if (m_jobPath.empty() || !m_diskStamp.exists) return false;
    const FileStamp now = ReadFileStamp(m_jobPath);
    // A file deleted since then also gives false.
    return now.exists && now != m_diskStamp;
}

std::string JobDocument::SaveAsBytes(bool firstType) {
    const Content& c = m_content;
    if (c.coordMode == 1) {
        // Both file types of a coordinate job receive the coordinate lines.
        TableToLines();
        return JoinLinesCRLF(c.lines);
    }
    // Here firstType is the raw decision SaveAs has already made.
    return firstType && c.rawMode == 1 ? c.rawStream : JoinLinesCRLF(c.lines);
}

bool JobDocument::SaveAs(const std::string& path, bool firstType, std::string& error) {
    Content& c = m_content;
    // For a measurement document the name's own extension decides between
    // the records and the listing before the chosen file type does.
    const bool raw = c.coordMode != 1 && c.rawMode == 1 && SaveAsWritesRaw(path, firstType);
    // On failure the document keeps its name, path and modes.
    if (!WriteFileAtomic(path, SaveAsBytes(raw), error)) return false;
    if (c.coordMode == 1) {
        c.caption = JobCaption::Coord;
    } else {
        // A plain text document stays plain: only raw records make a
        // measurement document.
        c.caption = c.rawMode == 1 ? JobCaption::Meas : JobCaption::Plain;
        // Later plain Saves follow the form chosen here.
        c.saveWritesRaw = raw;
    }
    // The saved file becomes the document's file, and the stamp taken below belongs to it.
    m_jobPath = path;
    m_content.jobName = PathFileName(path);
    c.sourcePath.clear();
    c.untitled = 0;
    m_diskStamp = ReadFileStamp(path);
    return true;
}

void JobDocument::ListRawRecord(const std::string& record) { ListRawRecord(record, m_content.lines); }

void JobDocument::ListRawRecord(const std::string& record, std::vector<std::string>& lines) const {
    // Without a lister the record adds no line, though it stays in rawStream.
    if (m_rawLister) m_rawLister(record, lines);
}

// ---------------------------------------------------------------------------
// Commands.

// What the commands may touch of the document.
struct JobEdits {
    using Content = JobDocument::Content;
    static Content& State(JobDocument& doc) { return doc.m_content; }
    static void SetCell(JobDocument& doc, int col, int row, const std::string& text) {
        doc.SetCellText(col, row, text);
    }
    static void SetRow(JobDocument& doc, int row, const JobDocument::Row& cells) { doc.SetRowCells(row, cells); }
    static void Swap(JobDocument& doc, Content& other) { doc.SwapContent(other); }
    static void Replaced(JobDocument& doc) {
        if (doc.m_observer) doc.m_observer->ContentReplaced();
    }
    // Whether two job states look the same to the user. The line store of
    // a coordinate document is rebuilt from the table before every use, so
    // there only the table counts.
    static bool Same(const Content& a, const Content& b) {
        // Every field but the line store is compared; for a non-coordinate document the lines
        // decide last.
        if (a.rows != b.rows || a.coordMode != b.coordMode || a.untitled != b.untitled ||
            a.rawMode != b.rawMode || a.rawStream != b.rawStream || a.caption != b.caption ||
            a.saveWritesRaw != b.saveWritesRaw || a.jobName != b.jobName || a.sourcePath != b.sourcePath)
            return false;
        return a.coordMode == 1 || a.lines == b.lines;
    }
};

namespace {

class CellEditCommand : public JobCommand {
public:
    CellEditCommand(int col, int row, std::string text, int session)
        : m_col(col), m_row(row), m_new(std::move(text)), m_session(session) {
        m_text = std::string("Edit ") + JobDocument::ColumnName(col) + " of row " + std::to_string(row);
    }
    void Redo(JobDocument& doc) override {
        // The old text is kept on the first Redo only, so later Redos after an Undo restore the
        // same value.
        if (!m_started) {
            m_old = doc.Cell(m_col, m_row);
            m_started = true;
        }
        JobEdits::SetCell(doc, m_col, m_row, m_new);
        // An edit that leaves the cell as it was is marked obsolete.
        m_obsolete = m_old == m_new;
    }
    void Undo(JobDocument& doc) override { JobEdits::SetCell(doc, m_col, m_row, m_old); }
    int Id() const override { return kCellEditId; }
    bool MergeWith(const JobCommand& next) override {
        const auto* edit = dynamic_cast<const CellEditCommand*>(&next);
        // Only a later edit of the same cell in the same session merges in; any other edit stays
        // its own step.
        if (!edit || edit->m_col != m_col || edit->m_row != m_row || edit->m_session != m_session)
            return false;
        // The first old text is kept and the latest new text taken: "1" to "12" to "1" merges into
        // one obsolete step.
        m_new = edit->m_new;
        m_obsolete = m_old == m_new;
        return true;
    }

private:
    int m_col, m_row;
    std::string m_old, m_new;
    int m_session;
    bool m_started = false;
};

class EraseRowCommand : public JobCommand {
public:
    explicit EraseRowCommand(int row) : m_row(row) { m_text = "Erase row " + std::to_string(row); }
    void Redo(JobDocument& doc) override {
        if (!m_started) {
            m_old = doc.RowCells(m_row);
            m_started = true;
            // Erasing a row that is already empty changes nothing and is marked obsolete.
            m_obsolete = m_old == JobDocument::Row{};
        }
        JobEdits::SetRow(doc, m_row, JobDocument::Row{});
    }
    void Undo(JobDocument& doc) override { JobEdits::SetRow(doc, m_row, m_old); }

private:
    int m_row;
    JobDocument::Row m_old;
    bool m_started = false;
};

// A step that changes the job as a whole (Update, Clear, Import, a
// download). The first Redo keeps the job as it was and does the work;
// every later Undo and Redo trades the two states, which costs the same
// for a 15999-row job as for an empty one.
class ContentCommand : public JobCommand {
public:
    // `apply` does the work and returns the step's text.
    explicit ContentCommand(std::function<std::string(JobDocument&)> apply) : m_apply(std::move(apply)) {}
    void Redo(JobDocument& doc) override {
        if (m_apply) {
            // The snapshot is taken before the work, so m_other first holds the state before it.
            m_other = JobEdits::State(doc);
            m_text = m_apply(doc);
            // The work runs once; later Redos and Undos only trade states with m_other.
            m_apply = nullptr;
            m_obsolete = JobEdits::Same(m_other, JobEdits::State(doc));
            // The work changed m_content directly, so the observer is told the content was
            // replaced.
            JobEdits::Replaced(doc);
            return;
        }
        JobEdits::Swap(doc, m_other);
    }
    void Undo(JobDocument& doc) override { JobEdits::Swap(doc, m_other); }
    // Does the work without keeping a snapshot, for a change that is not recorded as a step. Apply
    // calls it.
    void Run(JobDocument& doc) override {
        m_text = m_apply(doc);
        m_apply = nullptr;
        JobEdits::Replaced(doc);
    }

private:
    std::function<std::string(JobDocument&)> m_apply;
    JobEdits::Content m_other;
};

}  // namespace

std::unique_ptr<JobCommand> JobDocument::SetCellCommand(int col, int row, std::string text, int session) const {
    return std::make_unique<CellEditCommand>(col, row, std::move(text), session);
}

std::unique_ptr<JobCommand> JobDocument::EraseRowCommand(int row) const {
    return std::make_unique<::EraseRowCommand>(row);
}

std::unique_ptr<JobCommand> JobDocument::UpdateCommand() const {
    return std::make_unique<ContentCommand>([](JobDocument& doc) {
        // The round trip packs the records to the top of the table and drops rows that rebuild to
        // no line.
        doc.TableToLines();
        doc.ClearTable();
        doc.LinesToTable();
        return "Update " + Plural(doc.Lines().size(), "record", "records");
    });
}

std::unique_ptr<JobCommand> JobDocument::ClearCommand() const {
    return std::make_unique<ContentCommand>([](JobDocument& doc) {
        // Counted before clearing, so the text names the complete records removed.
        const int count = doc.CountCompleteRows();
        doc.ClearTable();
        JobEdits::State(doc).lines.clear();
        return "Clear " + Plural(static_cast<std::size_t>(count), "record", "records");
    });
}

std::unique_ptr<JobCommand> JobDocument::ImportCommand(std::vector<std::string> coordLines,
                                                       std::string sourcePath) const {
    // The lines live in shared storage because std::function needs a copyable callable; the one
    // run moves them out.
    auto lines = std::make_shared<std::vector<std::string>>(std::move(coordLines));
    return std::make_unique<ContentCommand>([lines, sourcePath](JobDocument& doc) {
        Content& c = JobEdits::State(doc);
        doc.ClearTable();
        c.lines = std::move(*lines);
        // An import past the row limit is cut, and the job becomes untitled with the imported file
        // as its source.
        doc.CutToLimit(c.lines);
        doc.LinesToTable();
        c.untitled = 1;
        c.sourcePath = sourcePath;
        doc.NameUntitled();
        return "Import " + Plural(c.lines.size(), "record", "records");
    });
}

std::unique_ptr<JobCommand> JobDocument::ComputedCoordinatesCommand(std::vector<std::string> coordLines) const {
    auto lines = std::make_shared<std::vector<std::string>>(std::move(coordLines));
    return std::make_unique<ContentCommand>([lines](JobDocument& doc) {
        Content& c = JobEdits::State(doc);
        doc.ClearTable();
        c.lines = std::move(*lines);
        doc.CutToLimit(c.lines);
        // The result is a new coordinate job: any raw records and measurement modes are dropped.
        c.rawStream.clear();
        c.rawMode = 0;
        c.coordMode = 1;
        c.saveWritesRaw = false;
        c.caption = JobCaption::Coord;
        c.untitled = 1;
        // A new job: named as New names one, never after the file computed.
        doc.NameUntitled();
        doc.LinesToTable();
        return "Compute coordinates: " + Plural(c.lines.size(), "point", "points");
    });
}

std::unique_ptr<JobCommand> JobDocument::ImportFailedCommand() const {
    return std::make_unique<ContentCommand>([](JobDocument& doc) {
        // Only the table is emptied; lines, modes and names stay as they were.
        doc.ClearTable();
        return std::string("Import (the file was not read)");
    });
}

std::unique_ptr<JobCommand> JobDocument::DownloadCommand(std::vector<std::string> lines, std::string rawStream,
                                                         int rawMode, int coordMode) const {
    // What came, kept by the step until it runs.
    struct Received {
        std::vector<std::string> lines;
        std::string rawStream;
        int rawMode;
        int coordMode;
    };
    auto got = std::make_shared<Received>(Received{std::move(lines), std::move(rawStream), rawMode, coordMode});
    return std::make_unique<ContentCommand>([got](JobDocument& doc) {
        Content& c = JobEdits::State(doc);
        const std::size_t added = got->lines.size();
        // Received lines are appended after the lines already held, not put in their place.
        c.lines.insert(c.lines.end(), std::make_move_iterator(got->lines.begin()),
                       std::make_move_iterator(got->lines.end()));
        c.rawStream = std::move(got->rawStream);
        c.rawMode = static_cast<std::uint8_t>(got->rawMode);
        c.coordMode = static_cast<std::uint8_t>(got->coordMode);
        if (c.coordMode == 1) {
            // The table is refilled from all the lines, old and new, starting at row 1.
            doc.LinesToTable();
            return "Download " + Plural(added, "record", "records");
        }
        doc.ClearTable();
        c.caption = JobCaption::Meas;
        if (c.rawMode == 1)
            return "Download " + Plural(c.rawStream.size() / 42, "measurement record", "measurement records");
        return "Download " + Plural(added, "line", "lines");
    });
}

void JobDocument::Apply(std::unique_ptr<JobCommand> command) {
    // A null command is ignored, and a command run this way keeps no undo state.
    if (command) command->Run(*this);
}
