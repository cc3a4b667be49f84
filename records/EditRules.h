// Record-table editing rules that need no widgets: the per-column key
// filter, the check made when a cell is left, Enter navigation and the
// record search.
#pragma once

#include <functional>
#include <string>

// Columns of the record table.
enum RecordColumn : int { kColPT = 0, kColN = 1, kColE = 2, kColZ = 3, kColCode = 4 };

// Whether a typed character (its code; Unicode codes above 255 included)
// may be inserted into a cell of `col`. PT and CODE take digits, A-Z, a-z,
// point and minus; N, E and Z digits, point and minus. Control characters
// (0-31, 127) always pass; everything else (space, other punctuation,
// codes 128 and up) is refused.
bool CellCharAccepted(int col, unsigned int code);

// Value limits of N, E and Z.
constexpr double kCellMax = 10000000.0;
constexpr double kCellMin = -1000000.0;

struct CellLeaveResult {
    bool accept = true;     // false: out of range, the move is refused
    bool changed = false;   // true: the cell's text becomes `text`
    std::string text;
    // PT/CODE: the cut went before a double-byte character at bytes 8-9,
    // so `text` keeps 7 bytes.
    bool cutBeforeDoubleByte = false;
};

// The check made when the cell of column `col` holding `cellText` is left:
// PT/CODE longer than 8 bytes (after trimming) are cut to 8, or to 7 where
// the 8th byte starts a double-byte character; a non-empty N/E/Z is
// read as a decimal number, refused when over 10000000 or under -1000000,
// otherwise rewritten in the general floating format.
CellLeaveResult CheckLeftCell(int col, const std::string& cellText);

// Enter in (col, row): columns 0-3 move right; column 4 goes to column 0 of
// the next row, or of the same row when it is the table's last row.
void EnterNextCell(int col, int row, int lastRow, int& nextCol, int& nextRow);

// Equality of two code page 936 strings (whole text), ignoring the case of
// ASCII letters; the bytes of a double-byte character compare exactly.
bool SameTextNoCase(const std::string& a, const std::string& b);

// The record search: starts at the row below `currentRow`, wraps from
// `lastRow` to row 1 and reaches the current row last; compares the PT of
// each row (untrimmed) with `text` ignoring case. Gives up after
// `rowCount` mismatches. Returns the found row or 0.
int FindRecordRow(const std::function<std::string(int row)>& ptOfRow, int currentRow, int lastRow,
                  int rowCount, const std::string& text);
