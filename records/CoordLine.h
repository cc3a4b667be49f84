// The coordinate line: the fixed-width text form of one coordinate record,
// the line every job holds, reads and writes.
//
// Every text here is 8-bit bytes (std::string); widths and columns count
// bytes. The functions never fail: malformed input yields text, never an
// exception or a read past the input.
#pragma once

#include <string>
#include <string_view>

// Columns of the line:
//
//   field  written at cols  width  read from cols  read length
//   PT     1-9              9      1-8             8
//   CODE   10-18            9      10-17           8
//   N      19-30            12     19-29           11
//   E      31-42            12     31-41           11
//   Z      43-54            12     43-53           11
//
// The last column of each field is never read, so a value that fills its
// written width completely (a 9-byte PT) loses its last byte on reading but
// never disturbs the next field.

// One record as views of its fields in the record table's column order:
// f[0] PT, f[1] N, f[2] E, f[3] Z, f[4] CODE. Valid while what they view is.
struct RecordView {
    std::string_view f[5];
};

// The fields of a coordinate line as its readers below return them
// (trimmed views into `line`).
RecordView ReadRecordView(std::string_view line);

// Appends the line the fields compose, as MakeCoordLine composes it (no
// line end).
void AppendCoordLine(std::string& out, const RecordView& r);

// Composes PT, CODE, N, E, Z (in the line's field order). Values are taken
// untrimmed and padded with spaces to their written width. A value longer
// than its written width is cut to its read width (8 or 11), so every field
// of a composed line stays in its columns.
std::string MakeCoordLine(const std::string& pt, const std::string& code, const std::string& n,
                          const std::string& e, const std::string& z);

// Each reader returns its field's text, trimmed of bytes 0..32 at both ends.
// A line that ends inside a field yields what is there; one that ends
// before the field yields "".
std::string CoordLinePT(const std::string& line);
std::string CoordLineCode(const std::string& line);
std::string CoordLineN(const std::string& line);
std::string CoordLineE(const std::string& line);
std::string CoordLineZ(const std::string& line);

// Removes leading and trailing bytes whose code is 0..32.
std::string TrimText(const std::string& s);
// The same, as a view into `s` (no copy).
std::string_view TrimTextView(std::string_view s);
