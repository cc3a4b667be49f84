// The job document's text rules that need no widgets: splitting loaded
// files into lines, writing lines, and the conversions between record-table
// rows and coordinate lines. The GUI's record table and tslink-cli both use
// these, so a job rebuilt by either gives the same bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "records/CoordLine.h"

// Rows 1..15999 of the record table are the rows that count; Open and
// Import keep at most this many lines.
constexpr int kMaxRecordRows = 15999;

// Splits loaded bytes into lines: CR LF, a lone CR and a lone LF each end a
// line; a final line end adds no empty line. Bytes are kept as they are.
std::vector<std::string> SplitTextLines(const std::string& bytes);

// Each line followed by CR LF.
std::string JoinLinesCRLF(const std::vector<std::string>& lines);

// One record-table row in the table's column order (PT, N, E, Z, CODE).
struct RecordRow {
    std::string pt, n, e, z, code;
};

// A complete row has PT, N and E non-empty after trimming bytes 0..32.
bool IsCompleteRecord(const RecordView& r);
bool IsCompleteRow(const RecordRow& row);

// The row a coordinate line fills (each field read and trimmed).
RecordRow CoordLineToRow(const std::string& line);

// The record table's rebuild of one row (its fields as they stand, trimmed
// or not), the one rule every writer of a job's lines follows: false for an
// incomplete row; otherwise an empty Z becomes "0.000" and each field is cut
// to what its column reads (PT and CODE 8 bytes, N, E and Z 11).
bool RebuildRecordView(RecordView& r);

// The line a row becomes (no line end) appended to `out`, or false and
// nothing for an incomplete row: RebuildRecordView, then AppendCoordLine.
bool AppendRebuiltLine(std::string& out, RecordView r);

// What the record table makes of a coordinate document between loading it
// and writing it again: every line to a row, the complete rows back to
// lines (gaps closed, cuts made). No row cap: callers that model the table
// cut to kMaxRecordRows themselves.
std::vector<std::string> RebuildCoordLines(const std::vector<std::string>& lines);
