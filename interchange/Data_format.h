// Data_format: the converters of the classic interchange formats.
//
// The format table (interchange/FormatRegistry.h) writes pts, csv, dxf and
// the user-defined layout with AppendExportRecord and reads .pts lines with
// ImportPtsLine; converters take and return bytes and never fail.
#pragma once

#include <string>
#include <string_view>

#include "interchange/Settings.h"
#include "records/JobText.h"
#include "records/LineReader.h"

// The save dialog's file types, in filter-index order (1-based).
enum class ExportFormat { Pts = 1, Csv = 2, Dxf = 3, User = 4 };

// The complete records of a job file read in pieces, each as the record
// table rebuilds it between Open and Export, with the number of its line in
// the file (1-based): each(const RecordView&, long long lineNumber). A line
// longer than kMaxTextLineBytes stops it: Feed or Finish returns false and
// LongLine() is its number.
class JobRecordReader {
public:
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
    TextLineSplitter lines_;
    long long lineNumber_ = 0;
};

// ---------------------------------------------------------------------------
// Export: one record in, one piece of output out (no line end). Fields are
// written exactly as they stand.
//
// pts: PT,E,N,Z,CODE, always five fields (an empty code leaves a trailing
// comma).
// csv: "PT","N","E","Z" and ,"CODE" when the code is not empty; a double
// quote inside a field is doubled, so the import reads the field back.
// dxf: a POINT entity on layer "point" and a TEXT entity on layer "PT#"
// (height 0.2, the point name as its text), both at x = E, y = N, z = Z;
// it ends with the point name.
// user: the user-defined layout, output fields 1..4 always, field 5 only
// when not empty, and "seq," in front when AddSeqNumber is 1.
void AppendExportRecord(std::string& out, const RecordView& r, ExportFormat format, long long seq,
                        const USER_DEF_FORMAT& userFormat);

// The DXF file around the entities: section head and tail. The tail ends
// with "EOF" and no line end.
extern const char kDxfHead[];
extern const char kDxfTail[];

// The save dialog's default extension: "*.pts", or "" when the user format
// has no extension.
std::string ExportDefaultExt(const USER_DEF_FORMAT& userFormat);

extern const char kPolarFilterText[];

// ---------------------------------------------------------------------------
// Import

// A .pts line (any text, an empty line included) as a coordinate line: PT,
// E, N, Z, CODE separated by commas. Spaces inside fields are left out,
// fields are cut to their widths (8, 11, 11, 11, 8), a coordinate followed
// by a comma that is above 10000000 or below -1000000 becomes "0"; missing
// fields are empty (PT, CODE) or "0" (E, N, Z).
std::string ImportPtsLine(const std::string& text);

// A coordinate as a numeric format's readers read it: an optional sign,
// digits with an optional decimal point (at least one digit), an optional
// exponent, nothing else, and a finite value.
bool IsNumberText(std::string_view text);
