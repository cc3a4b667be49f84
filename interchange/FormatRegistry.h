// The job's export and import formats in one table, read by tslink-cli
// (-f KEY) and by the window's Export and Import dialogs (labels and
// patterns), so a format added here shows up in both.
//
// A format is either a text format, which turns records into bytes that the
// caller writes where it likes (a file, standard output), or a file format,
// which writes (or reads) its file itself at a path (a GeoPackage, a
// Shapefile's several files). The built-in text formats are pts, csv,
// csv-header, dxf and user; other libraries add theirs at start-up with
// RegisterInterchangeFormat (before any table look-up, on one thread).
//
// A numeric format writes N, E and Z as numbers for readers that read them
// so (DXF, GIS, spreadsheets): a record whose N, E or Z is not a number is
// left out of it and reported (LeftOutRecord), never written as a broken
// value. csv is the program's own quoted text and keeps every record.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/CodeLines.h"
#include "interchange/CsvImport.h"
#include "interchange/Data_format.h"
#include "interchange/Settings.h"

// What an export needs besides the records.
struct ExportSettings {
    USER_DEF_FORMAT userFormat = DefaultUserDefFormat(); // for "user"
    std::string crs;   // coordinate system of a GIS format; empty: its default
    std::string layer; // layer name of a GIS format; empty: its default
    // Join coded points into lines (interchange/CodeLines.h), for the
    // formats that draw them (InterchangeFormat::drawsLines), with the code
    // table when it holds entries.
    bool lines = false;
    CodeTable codeTable;
};

// How long a reader that runs in a process of its own (GIS) may take.
constexpr int kDefaultReaderTimeLimit = 60; // seconds

// Why such a reader gave no answer.
enum class ReaderStop { None, TimeLimit, Crashed, Cancelled };

// The watch kept on such a reader while it runs.
struct ReaderWatch {
    int timeLimitSeconds = kDefaultReaderTimeLimit; // 0: none
    // Called about ten times a second while the reader runs (the window
    // keeps its progress dialog going); false stops the reader: Cancel.
    std::function<bool()> keepWaiting;
    // Called once the reader has ended, answered or not (the window closes
    // its progress dialog).
    std::function<void()> ended;
    // Set, when given, to why the reader was stopped (None when it
    // answered, refusal or not).
    ReaderStop* stop = nullptr;
};

// What an import needs besides the file.
struct ImportSettings {
    std::string crs;   // GIS formats: the system to convert to; empty: keep
    std::string layer; // GIS formats: the layer to read; empty: the first
    CsvImportOptions csv; // CSV: columns given, which of X and Y is north
    ReaderWatch watch; // GIS formats
};

// A record an export left out, and why.
struct LeftOutRecord {
    long long line = 0; // its line in the job file, or its 1-based position in the records given
    std::string pt;     // its point name
    std::string reason; // "N \"abc\" is not a number"
};

// A field for a message: control bytes (a NUL, a tab, ESC) shown as \xNN,
// every other byte as it is.
std::string ShowableText(std::string_view text);

// "line 3 (P3): N \"abc\" is not a number"
std::string DescribeLeftOut(const LeftOutRecord& record);

// The warning for records left out of an export, one record a line after
// the first: "3 records were left out of the export: ...".
std::string LeftOutMessage(const std::vector<LeftOutRecord>& records);

// A text format's writer: records in, bytes out.
class TextExporter {
public:
    virtual ~TextExporter() = default;
    // What comes before the first record (a header, the DXF section head).
    virtual void Begin(std::string& out);
    // One record and its 1-based position among the job's records, with
    // its line end.
    virtual void Record(const RecordView& r, long long seq, std::string& out) = 0;
    // What comes after the last record.
    virtual void End(std::string& out);
    // What the user should be told about the file (lines of one point not
    // drawn), known after End.
    virtual std::vector<std::string> Notices() const;
};

// A file format's writer: Open, Add each record, Commit. Destroying one
// that was not committed leaves the target as it was.
class FileExporter {
public:
    virtual ~FileExporter() = default;
    virtual bool Open(const std::string& path, std::string& error) = 0;
    // One complete record as a coordinate line and its 1-based position
    // among the job's records. False only when writing fails.
    virtual bool Add(const std::string& coordLine, long long seq, std::string& error) = 0;
    virtual bool Commit(std::string& error) = 0;
    // Records the format itself could not hold (beyond the numbers checked
    // for every numeric format), known after the last Add; `line` holds the
    // seq the record was given.
    virtual std::vector<LeftOutRecord> LeftOut() const;
    // What the user should be told about the file written (records whose
    // text had to be replaced, a system its readers will assume), known
    // after Commit.
    virtual std::vector<std::string> Notices() const;
};

// A text format's reader: one line of the file at a time.
class TextImporter {
public:
    // A record's five fields (valid during the call) and its first line.
    using Emit = std::function<void(const RecordView& r, long long line)>;
    virtual ~TextImporter() = default;
    // One line (without its line end, numbered from 1 in call order): the
    // records it completes go to `emit`. A header line gives none; every
    // other line of the pts and CSV formats gives one, blank fields
    // included, unless it is refused or a quoted field goes on.
    virtual void Line(std::string_view text, const Emit& emit) = 0;
    // The end of the file: a record still open is settled.
    virtual void Finish(const Emit& emit);
    // What the user should be told (a header line skipped), in order.
    std::vector<std::string> notices;
    // Records left out, in file order.
    std::vector<RefusedRecord> refused;
    // The whole file refused (nothing more is read): why, and its header.
    CsvFileRefusal fatalKind = CsvFileRefusal::None;
    std::string fatal;
    std::string fatalHeader;
    // Set before the first line: the file had a byte order mark, its text
    // is Unicode (as UTF-8).
    bool unicode = false;
};

// The CSV reader (interchange/CsvImport.h).
std::unique_ptr<TextImporter> MakeCsvImporter(const CsvImportOptions& options);

// A file format's reader: reads the file at `path` and hands each record's
// coordinate line to `sink`. False with `error` when the file cannot be
// read (lines already given are then to be dropped).
using FileImportFunction =
    std::function<bool(const std::string& path, const ImportSettings& settings,
                       const std::function<void(const std::string& coordLine)>& sink,
                       std::vector<std::string>& notices, std::string& error)>;

struct InterchangeFormat {
    std::string key;       // the command line's name: "csv-header"
    std::string label;     // the file dialogs' description: "CSV File with header(*.csv)"
    std::string extension; // without the dot; the dialogs' pattern is "*." + extension
    bool numeric = false;  // N, E and Z must be numbers (see above)
    bool drawsLines = false; // takes ExportSettings::lines
    // Export: at most one of the two.
    std::function<std::unique_ptr<TextExporter>(const ExportSettings&)> textExport;
    std::function<std::unique_ptr<FileExporter>(const ExportSettings&)> fileExport;
    // Import: at most one of the two.
    std::function<std::unique_ptr<TextImporter>(const ImportSettings&)> textImport;
    FileImportFunction fileImport;
    // A format of several files (a Shapefile's .shp, .shx, .dbf, ...):
    // every file an export to `path` writes or replaces, and every file an
    // import of `path` reads. Unset: `path` alone.
    std::function<std::vector<std::string>(const std::string& path, const ExportSettings& settings)> exportFiles;
    std::function<std::vector<std::string>(const std::string& path)> importFiles;

    bool CanExport() const { return textExport || fileExport; }
    bool CanImport() const { return textImport || fileImport; }
};

// Every format, in the order the dialogs list them: pts, csv, dxf, user
// (the save dialog's filter indexes 1 to 4), csv-header, then the
// registered ones.
const std::vector<InterchangeFormat>& InterchangeFormats();
// The format named `key`, or nullptr.
const InterchangeFormat* FindInterchangeFormat(std::string_view key);
// Adds a format, or replaces the one with the same key.
void RegisterInterchangeFormat(InterchangeFormat format);
// The keys of the formats that export (or import), in table order.
std::vector<std::string> ExportFormatKeys();
std::vector<std::string> ImportFormatKeys();

// The files an export of `format` to `path` writes or replaces, and the
// files an import of `path` reads: `path` first, then any others of the
// format's set.
std::vector<std::string> ExportedFiles(const InterchangeFormat& format, const std::string& path,
                                       const ExportSettings& settings);
std::vector<std::string> ImportedFiles(const InterchangeFormat& format, const std::string& path);

// The dialogs' description and pattern: the user format's come from the
// settings (DefName + "(User's)", "*." + DefFileExt or "*.*").
std::string FormatLabel(const InterchangeFormat& format, const ExportSettings& settings);
std::string FormatPattern(const InterchangeFormat& format, const ExportSettings& settings);

// Why `format` cannot hold the record (the N, E or Z it writes that is not
// a number: "E \"12,5\" is not a number"), or empty when it can.
std::string LeftOutReason(const InterchangeFormat& format, const ExportSettings& settings, const RecordView& r);

// The records of `lines` (the job's coordinate lines, complete rows as the
// record table rebuilds them) that `format` leaves out; `line` is each
// record's 1-based position in `lines`. For the window's warning.
std::vector<LeftOutRecord> FindLeftOutRecords(const InterchangeFormat& format, const ExportSettings& settings,
                                              const std::vector<std::string>& lines);

// A text format's whole file from `lines`: the records it cannot hold are
// left out and, when `leftOut` is given, listed there.
std::string ExportTextLines(const InterchangeFormat& format, const ExportSettings& settings,
                            const std::vector<std::string>& lines, std::vector<LeftOutRecord>* leftOut = nullptr);

// One export of a job file read in pieces (tslink-cli). Each line is
// rebuilt as the record table rebuilds it between Open and Export; complete
// records go to the format's writer, those it cannot hold to LeftOut().
class JobExport {
public:
    JobExport(const InterchangeFormat& format, const ExportSettings& settings);
    ~JobExport();
    JobExport(const JobExport&) = delete;
    JobExport& operator=(const JobExport&) = delete;

    bool IsText() const;
    // File formats: opens the target before the first piece.
    bool Open(const std::string& path, std::string& error);
    // Text formats append their bytes to `out`; file formats write. A line
    // of the job longer than kMaxTextLineBytes stops the export: false,
    // `error` naming the line, and LongLine() its number.
    bool Feed(std::string_view piece, std::string& out, std::string& error);
    bool Finish(std::string& out, std::string& error);
    // File formats: puts the file in place.
    bool Commit(std::string& error);

    long long Written() const;
    unsigned long long LongLine() const;
    const std::vector<LeftOutRecord>& LeftOut() const;
    // A file format's notices (FileExporter::Notices), after Commit.
    std::vector<std::string> Notices() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One import of a text format read in pieces: the bytes decoded
// (TextFileDecoder), every line read by the format's reader, then the job
// rebuilt as Save would write it next (incomplete rows dropped), each line
// ended by CR LF (tslink-cli); or, for the window's table, every record as
// the table takes it (blank and incomplete rows included).
class JobImport {
public:
    explicit JobImport(const InterchangeFormat& format, const ImportSettings& settings = ImportSettings(),
                       bool tableRows = false);
    ~JobImport();
    JobImport(const JobImport&) = delete;
    JobImport& operator=(const JobImport&) = delete;

    // False at a line longer than kMaxTextLineBytes, whose number is then
    // LongLine(), and once the file is refused (Refusal()).
    bool Feed(std::string_view piece, std::string& out);
    bool Finish(std::string& out);
    long long Records() const;
    unsigned long long LongLine() const;
    // What the format's reader told (a header line skipped).
    const std::vector<std::string>& Notices() const;
    // Records left out, in file order.
    const std::vector<RefusedRecord>& Refused() const;
    // The whole file refused: why (None while it is not) and the message.
    CsvFileRefusal Refusal() const;
    const std::string& RefusalText() const;
    // The header line of a refused file, as it stood.
    const std::string& RefusedHeader() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A text file's bytes through JobImport: each record as a coordinate line,
// as the window's table takes it (blank and incomplete rows included).
std::vector<std::string> ImportTextBytes(const InterchangeFormat& format, std::string_view bytes,
                                         std::vector<std::string>* notices = nullptr,
                                         const ImportSettings& settings = ImportSettings());
