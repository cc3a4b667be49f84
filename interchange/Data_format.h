// Data_format: export and import converters of the interchange formats.
//
// Export turns coordinate lines (the job's line store after the record table
// has been rebuilt) into .pts, CSV, DXF or the user-defined layout; import
// turns lines of .pts or CSV files back into coordinate lines. Converters
// take and return bytes and never fail; reading and writing files is the
// caller's separate step (WriteFileAtomic).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/Settings.h"
#include "records/JobText.h"

// The save dialog's file types, in filter-index order (1-based).
enum class ExportFormat { Pts = 1, Csv = 2, Dxf = 3, User = 4 };
// The import dialog's file types, in filter-index order (1-based).
enum class ImportFormat { Pts = 1, Csv = 2 };

// Text given in pieces of any size, split into lines as SplitTextLines
// splits a whole file (CR LF, a lone CR or a lone LF; a final line end adds
// no empty line). A line longer than kMaxTextLineBytes (records/LineReader.h)
// stops it: Feed or Finish returns false and LongLine() is its number.
class LineStream {
public:
    LineStream();
    ~LineStream();
    // Calls each(line) for every line the piece completes.
    bool Feed(std::string_view piece, const std::function<void(std::string_view)>& each);
    // The last line when the text does not end with a line end.
    bool Finish(const std::function<void(std::string_view)>& each);
    // The number of the line over the length limit; 0 while there is none.
    unsigned long long LongLine() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The complete records of a job file read in pieces, each as the record
// table rebuilds it between Open and Export, with the number of its line in
// the file (1-based): each(const RecordView&, long long lineNumber).
class JobRecordReader {
public:
    // False at a line over the length limit, as LineStream.
    template <typename Each>
    bool Feed(std::string_view piece, Each each) {
        return lines_.Feed(piece, [&](std::string_view line) { Line(line, each); });
    }
    template <typename Each>
    bool Finish(Each each) {
        return lines_.Finish([&](std::string_view line) { Line(line, each); });
    }
    unsigned long long LongLine() const { return lines_.LongLine(); }

private:
    template <typename Each>
    void Line(std::string_view line, Each& each) {
        ++lineNumber_;
        RecordView r = ReadRecordView(line);
        if (RebuildRecordView(r)) each(static_cast<const RecordView&>(r), lineNumber_);
    }
    LineStream lines_;
    long long lineNumber_ = 0;
};

// ---------------------------------------------------------------------------
// Export converters: one coordinate line in, one piece of output out (no line
// end). Fields are the trimmed texts the coordinate line's readers return;
// numbers are written exactly as they stand.

// PT,E,N,Z,CODE: always five fields (an empty code leaves a trailing comma).
std::string ExportPtsLine(const std::string& line);

// "PT","N","E","Z" and ,"CODE" when the code is not empty. A double quote
// inside a field is doubled, so the import reads the field back unchanged.
std::string ExportCsvLine(const std::string& line);

// A POINT entity on layer "point" and a TEXT entity on layer "PT#" (height
// 0.2, the point name as its text), both at x = E, y = N, z = Z. The text
// ends with the point name, without a line end.
std::string ExportDxfEntities(const std::string& line);

// The user-defined layout: output fields 1..4 always, field 5 only when not
// empty, and "seq," in front when AddSeqNumber is 1.
std::string ExportUserLine(const std::string& line, long long seq, const USER_DEF_FORMAT& fmt);

// The DXF file around the entities: section head and tail. The tail ends
// with "EOF" and no line end.
extern const char kDxfHead[];
extern const char kDxfTail[];

// The converter of `format` for one record, without a line end.
void AppendExportRecord(std::string& out, const RecordView& r, ExportFormat format, long long seq,
                        const USER_DEF_FORMAT& userFormat);

// A whole export file: each converted line followed by CR LF, with the DXF
// head and tail for Dxf. Sequence numbers run 1, 2, 3 ... over `lines`.
std::string ExportCoordFile(const std::vector<std::string>& lines, ExportFormat format,
                            const USER_DEF_FORMAT& userFormat);

// The same file straight from a job file's bytes: the job is rebuilt as the
// record table rebuilds it between Open and Export (complete rows only, an
// empty Z written as "0.000"; no row cap) and converted, without a line
// store in between. Equals
// ExportCoordFile(RebuildCoordLines(SplitTextLines(jobBytes)), ...) while
// no line is longer than kMaxTextLineBytes (the output stops before one).
std::string ExportJobBytes(const std::string& jobBytes, ExportFormat format, const USER_DEF_FORMAT& userFormat);

// ExportJobBytes for a job file read in pieces of any size (a large file
// need not be held whole): Feed appends the output of every line the piece
// completes, Finish that of a last line without a line end and the file's
// tail. A line over the length limit stops it, as LineStream.
class JobFileExporter {
public:
    JobFileExporter(ExportFormat format, const USER_DEF_FORMAT& userFormat);
    ~JobFileExporter();
    bool Feed(std::string_view piece, std::string& out);
    bool Finish(std::string& out);
    // Records written so far.
    long long Records() const;
    unsigned long long LongLine() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The save dialog's file-type filter ("desc|pattern|..."), with the user
// format listed fourth as DefName + "(User's)" and the pattern "*.ext"
// ("*.*" when the format has no extension).
std::string ExportFilterText(const USER_DEF_FORMAT& userFormat);
// The save dialog's default extension: "*.pts", or "" when the user format
// has no extension.
std::string ExportDefaultExt(const USER_DEF_FORMAT& userFormat);

extern const char kImportFilterText[];
extern const char kPolarFilterText[];

// ---------------------------------------------------------------------------
// Import converters: any text in (an empty line included), one coordinate
// line out.

// A .pts line: PT, E, N, Z, CODE separated by commas. Spaces inside fields
// are left out, fields are cut to their widths (8, 11, 11, 11, 8), a
// coordinate followed by a comma that is above 10000000 or below -1000000
// becomes "0"; missing fields are empty (PT, CODE) or "0" (E, N, Z).
std::string ImportPtsLine(const std::string& text);

// A CSV line: PT, N, E, Z, CODE as comma- or blank-separated items, quoted
// items holding commas and blanks with "" for a quote. Empty N, E or Z
// becomes "0.000". Each item is cut to what the coordinate line holds
// (PT and CODE 8 bytes, N, E and Z 11), so no field shifts the columns.
std::string ImportCsvLine(const std::string& text);

// ImportCsvLine's five fields as views into `text` (or, for quoted items
// with doubled quotes, into `scratch`), trimmed and cut to their widths.
RecordView ReadCsvRecord(std::string_view text, std::string (&scratch)[5]);

// A CSV file as spreadsheets and other survey software write it, read line
// by line for File > Import... and tslink-cli import -f csv. Every line is
// read as ImportCsvLine reads it, except that:
// - a UTF-8 byte order mark before the first line is dropped;
// - a first line whose N, E and Z items are not numbers (at least one of
//   them given) is a header: Line() returns Header and the line gives no
//   record;
// - a file whose first record reads as numbers only when its items are
//   separated by semicolons ("P1;100,5;200,25") is read so: items end only
//   at a semicolon (blanks around them trimmed, quotes as usual), and a
//   coordinate with a decimal comma is read with a point (100,5 -> 100.5).
// A file whose first line is a record with comma-separated numbers is read
// exactly as before, every line by ImportCsvLine's rule.
class CsvFileReader {
public:
    enum class Result { Record, Header };
    // One line without its line end -> the record's fields (views valid
    // until the next call), trimmed, cut to their widths, an empty N, E or
    // Z as "0.000".
    Result Line(std::string_view text, RecordView& r);
    // The header line as it stood (without a byte order mark), once skipped.
    const std::string& Header() const { return header_; }
    bool Semicolons() const { return semicolons_; }

private:
    long long line_ = 0;
    bool decided_ = false;
    bool semicolons_ = false;
    std::string header_;
    std::string scratch_[5];
};

// A coordinate as a numeric format's readers read it: an optional sign,
// digits with an optional decimal point (at least one digit), an optional
// exponent, nothing else, and a finite value.
bool IsNumberText(std::string_view text);

// The CSV line split into items (blanks are bytes 1..32).
std::vector<std::string> SplitCsvItems(const std::string& text);

// A job file straight from an import file's bytes: every line converted and
// the job rebuilt as Save would write it next (incomplete rows dropped, no
// row cap), each line ended by CR LF. Equals
// JoinLinesCRLF(RebuildCoordLines(ImportLines(SplitTextLines(bytes), format))).
std::string ImportFileToJobBytes(const std::string& bytes, ImportFormat format);

// ImportFileToJobBytes for an import file read in pieces of any size,
// stopped by a line over the length limit as LineStream.
class ImportFileConverter {
public:
    explicit ImportFileConverter(ImportFormat format);
    ~ImportFileConverter();
    bool Feed(std::string_view piece, std::string& out);
    bool Finish(std::string& out);
    // Records (job lines) written so far.
    long long Records() const;
    unsigned long long LongLine() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Every line converted with the format's converter.
std::vector<std::string> ImportLines(const std::vector<std::string>& lines, ImportFormat format);
