// The CSV import: a comma-, semicolon-, tab- or blank-separated file as
// spreadsheets, GIS and survey software write it, read into job records.
// One reader for tslink-cli import -f csv and the window's Import.
//
// Columns. A first line whose coordinate items are not numbers is a header,
// and its names decide the columns, in any case:
//   PT:   PT, Point, Name, ID, Pt#
//   N:    N, North, Northing
//   E:    E, East, Easting
//   Z:    Z, Elev, Elevation, H, Height
//   CODE: CODE, Desc, Description
// Other names are columns the job has no place for and are left out. X and
// Y say nothing about which is north (GIS puts X east, many survey offices
// put X north): such a header is read only once the caller says which is
// north (CsvImportOptions::xIsNorth, or columns). A header that names none
// of the columns, or no N or E, is refused unless the columns are given.
// Columns given by the caller ("PT,N,E,Z,CODE", a "-" for a column to
// leave out) decide for a file with or without a header; a file without a
// header or columns is read PT, N, E, Z, CODE, as the program always did.
//
// Records. Quoted fields follow RFC 4180, line ends inside them included;
// a record with a line end (or another control byte) in a field is
// refused, naming its first line. A coordinate written with a decimal
// comma ("100,5", quoted in a comma file) is read with a point; one with a
// thousands separator or a blank inside ("1,000.5", "1 000.5") is refused.
// Text that is no number at all stays as it is (the job holds text).
//
// Text. A file with a byte order mark is decoded (UTF-8, UTF-16 LE or BE,
// as a spreadsheet's "Unicode text" is); a file with a header or columns
// and without a mark has its UTF-8 names decoded too. Names go into the job
// in code page 936; a name it cannot hold refuses its record. A file with
// neither mark nor header keeps its bytes, as before.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A column of the file: the record field it goes to (RecordView's order,
// PT 0, N 1, E 2, Z 3, CODE 4), or kCsvSkip.
constexpr int kCsvSkip = -1;

// "PT,N,E,Z,CODE" (header names in any case, "-" for a column left out)
// -> one field a column. False with the reason for an unknown name, a field
// named twice, X or Y, or no N or E.
bool ParseCsvColumns(std::string_view text, std::vector<int>& columns, std::string& error);

// The columns as ParseCsvColumns reads them: "PT,N,E,Z,CODE", "PT,-,E,N".
std::string CsvColumnsText(const std::vector<int>& columns);

// The columns a header line gives, X read as N (`xIsNorth`) or E; empty
// when it names no N or E.
std::vector<int> CsvHeaderColumns(const std::string& header, bool xIsNorth);

struct CsvImportOptions {
    std::vector<int> columns; // given columns; empty: header or fixed order
    int xIsNorth = -1;        // a header with X and Y: 1 X is N, 0 X is E, -1 not said
};

// A record the import left out, and why.
struct RefusedRecord {
    long long line = 0;  // its first line in the file, from 1
    std::string reason;  // "E \"1 000.5\" has a blank inside"
};
// "line 4: E \"1 000.5\" has a blank inside"
std::string DescribeRefused(const RefusedRecord& r);

// Why a whole file is refused.
enum class CsvFileRefusal {
    None,
    XYUndecided,   // the header has X and Y: which is north?
    UnknownHeader, // the header names none of the columns, or no N or E
};

// Decodes a text file given in pieces: a UTF-8 byte order mark is dropped,
// UTF-16 (LE or BE, by its mark) becomes UTF-8; anything else passes as it
// is. Byte offsets and line numbers then count in the decoded text.
class TextFileDecoder {
public:
    // Appends the decoded text of `piece` to `out`.
    void Feed(std::string_view piece, std::string& out);
    // Whatever is held back at the end (a lone byte of a UTF-16 file comes
    // out as U+FFFD).
    void Finish(std::string& out);
    // The file had a byte order mark (its text is Unicode).
    bool Unicode() const { return kind_ != Kind::Plain && kind_ != Kind::Undecided; }

private:
    enum class Kind { Undecided, Plain, Utf8, Utf16LE, Utf16BE };
    void Unit(unsigned u, std::string& out);
    Kind kind_ = Kind::Undecided;
    std::string head_;    // the first bytes while the kind is undecided
    std::string odd_;     // a UTF-16 unit's first byte
    unsigned high_ = 0;   // a high surrogate waiting for its pair
};

// U+FFFD, what a broken sequence of a Unicode file becomes.
extern const char kReplacementChar[];
