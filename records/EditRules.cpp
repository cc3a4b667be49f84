/*
 * Holds the record table's editing rules as plain functions: the key filter, the check made when a
 * cell is left, Enter movement and the PT search. The search compares with SameTextNoCase, which
 * walks code page 936 characters so that only single-byte letters are folded.
 */
#include "records/EditRules.h"

#include "records/Cp936Chars.h"
#include "records/NumText.h"
#include "records/CoordLine.h"

bool CellCharAccepted(int col, unsigned int code) {
    // Control codes pass before any column test; every code from 128 up is refused.
    if (code < 32 || code == 127) return true;
    if (code >= 128) return false;
    const char c = static_cast<char>(code);
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') return true;
    if (col == kColPT || col == kColCode) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return false;
}

// The text is trimmed before any test. A PT of nine bytes whose eighth and ninth bytes form a
// double-byte character keeps 7 bytes and sets cutBeforeDoubleByte. Empty N/E/Z and other columns
// are accepted unchanged; the bounds are inclusive, so exactly 10000000 is accepted and rewritten.
CellLeaveResult CheckLeftCell(int col, const std::string& cellText) {
    CellLeaveResult r;
    const std::string t = TrimText(cellText);
    if (col == kColPT || col == kColCode) {
        if (t.size() > 8) {
            r.changed = true;
            r.text = t.substr(0, Cp936CutLength(t, 8));
            r.cutBeforeDoubleByte = r.text.size() < 8;
        }
        return r;
    }
    if (col != kColN && col != kColE && col != kColZ) return r;
    if (t.empty()) return r;
    const double v = ReadDecimal(t);
    if (v > kCellMax || v < kCellMin) {
        r.accept = false;
        return r;
    }
    r.changed = true;
    r.text = FormatGeneral15(v);
    return r;
}

void EnterNextCell(int col, int row, int lastRow, int& nextCol, int& nextRow) {
    if (col < kColCode) {
        nextCol = col + 1;
        nextRow = row;
        return;
    }
    nextCol = kColPT;
    // Column 4 of row 5 with lastRow 5 gives column 0 of row 5.
    nextRow = row < lastRow ? row + 1 : row;
}

namespace {
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool SameTextNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The second byte of a double-byte character may be a letter's byte
    // (0x41-0x5A): only single-byte characters are compared without case.
    for (size_t i = 0; i < a.size();) {
        // The character length comes from a alone; b has the same size, so b[i] is in range, and a
        // two-byte character in a is compared exactly against whatever bytes b has there.
        const size_t len = Cp936CharLength(a, i);
        if (len == 1) {
            if (Lower(a[i]) != Lower(b[i])) return false;
        } else if (a.compare(i, len, b, i, len) != 0) {
            return false;
        }
        i += len;
    }
    return true;
}

int FindRecordRow(const std::function<std::string(int row)>& ptOfRow, int currentRow, int lastRow,
                  int rowCount, const std::string& text) {
    if (lastRow < 1) return 0;
    int r = currentRow;
    int misses = 0;
    // With currentRow 3, lastRow 5 and rowCount 5 the rows tried are 4, 5, 1, 2 and 3. A lastRow
    // below 1 returns 0 before any row is read.
    while (misses < rowCount) {
        r = r + 1 > lastRow ? 1 : r + 1;
        if (SameTextNoCase(ptOfRow(r), text)) return r;
        ++misses;
    }
    return 0;
}
