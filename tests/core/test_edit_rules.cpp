// Record-table editing rules: key filter, leave-cell check, Enter
// navigation and the record search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/EditRules.h"

namespace {

TEST(EditRules, KeyFilterPerColumn) {
    const struct {
        unsigned code;
        bool nameColumn;   // PT and CODE
        bool valueColumn;  // N, E and Z
    } cases[] = {
        {'0', true, true},   {'9', true, true},   {'.', true, true},   {'-', true, true},
        {'A', true, false},  {'z', true, false},  {'e', true, false},  {' ', false, false},
        {',', false, false}, {'+', false, false}, {'_', false, false}, {'/', false, false},
        {8, true, true},     {13, true, true},    {27, true, true},    {22, true, true},
        {127, true, true},   {0xE9, false, false}, {0xA3, false, false}, {0x4E2D, false, false},
        {0xFF01, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CellCharAccepted(kColPT, c.code), c.nameColumn) << c.code;
        EXPECT_EQ(CellCharAccepted(kColCode, c.code), c.nameColumn) << c.code;
        for (int col : {kColN, kColE, kColZ})
            EXPECT_EQ(CellCharAccepted(col, c.code), c.valueColumn) << c.code << " col " << col;
    }
}

TEST(EditRules, LeavingACell) {
    const struct {
        int col;
        const char* text;
        bool accept;
        bool changed;
        const char* result;
        bool cutBefore = false;  // the cut went before a double-byte character
    } cases[] = {
        {kColPT, "ABCDEFGHIJ", true, true, "ABCDEFGH"},
        // Code page 936: the cut never splits a double-byte character.
        {kColCode, "\xCA\xF7\xC4\xBE\xCA\xF7\xC4\xBE\xCA\xF7", true, true,
         "\xCA\xF7\xC4\xBE\xCA\xF7\xC4\xBE"},
        {kColCode, "A\xCA\xF7\xC4\xBE\xCA\xF7\xC4\xBE", true, true, "A\xCA\xF7\xC4\xBE\xCA\xF7", true},
        {kColPT, "ABCDEFG\xB1\xB1", true, true, "ABCDEFG", true},
        {kColPT, "ABCDEF\xB1\xB1X", true, true, "ABCDEF\xB1\xB1"},
        // A four-byte GB18030 character after 6 bytes goes whole.
        {kColPT, "ABCDEF\x81\x30\x81\x30", true, true, "ABCDEF", true},
        // A lone high byte (no trail byte after it) is one byte.
        {kColPT, "ABCDEFG\xB1" "0", true, true, "ABCDEFG\xB1"},
        {kColPT, "\xB1\xB1\xBE\xA9", true, false, ""},
        {kColPT, "  P1  ", true, false, ""},
        {kColPT, " ABCDEFGH ", true, false, ""},
        {kColCode, "CODE12345", true, true, "CODE1234"},
        {kColN, "0012.500", true, true, "12.5"},
        {kColN, "-", true, true, "0"},
        {kColN, "abc", true, true, "0"},
        {kColN, "-0", true, true, "0"},
        {kColN, "10000000", true, true, "10000000"},
        {kColN, "10000000.001", false, false, ""},
        {kColE, "-1000000", true, true, "-1000000"},
        {kColE, "-1000000.5", false, false, ""},
        {kColZ, "1e400", false, false, ""},
        {kColZ, "  5.25  ", true, true, "5.25"},
        {kColZ, "0.1234567890123456", true, true, "0.123456789012346"},
        {kColZ, "1234.5.6", true, true, "1234.5"},
        {kColZ, "", true, false, ""},
        {kColZ, "   ", true, false, ""},
    };
    for (const auto& c : cases) {
        const CellLeaveResult r = CheckLeftCell(c.col, c.text);
        EXPECT_EQ(r.accept, c.accept) << c.text;
        EXPECT_EQ(r.changed, c.changed) << c.text;
        if (c.changed) {
            EXPECT_EQ(r.text, c.result) << c.text;
        }
        EXPECT_EQ(r.cutBeforeDoubleByte, c.cutBefore) << c.text;
    }
}

TEST(EditRules, NamesCompareWithoutCaseOnlyInSingleByteCharacters) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Pt1", "pT1", true},
        {"\xB1\xB1\xBE\xA9", "\xB1\xB1\xBE\xA9", true},
        {"a\xB1\xB1", "A\xB1\xB1", true},
        // 0x81 0x41 and 0x81 0x61 are two different characters, though
        // their second bytes are 'A' and 'a'.
        {"\x81\x41", "\x81\x61", false},
        {"\xB1\xB1", "\xB1\xB2", false},
        {"P1", "P1 ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SameTextNoCase(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(EditRules, EnterMovesRightThenToTheNextRow) {
    const struct { int col, row, lastRow, nextCol, nextRow; } cases[] = {
        {0, 1, 3000, 1, 1}, {3, 7, 3000, 4, 7}, {4, 7, 3000, 0, 8}, {4, 3000, 3000, 0, 3000},
    };
    for (const auto& c : cases) {
        int col = -1, row = -1;
        EnterNextCell(c.col, c.row, c.lastRow, col, row);
        EXPECT_EQ(col, c.nextCol);
        EXPECT_EQ(row, c.nextRow);
    }
}

TEST(EditRules, FindStartsBelowTheCurrentRowAndWraps) {
    // Rows 1..6; row 0 is the header.
    const std::vector<std::string> pt = {"        PT", "P1", "P10", "p2", "", "P1", "X"};
    auto ptOf = [&](int r) { return r < static_cast<int>(pt.size()) ? pt[static_cast<size_t>(r)] : ""; };
    const int last = 6, rows = 7;
    const struct { int current; const char* text; int found; } cases[] = {
        {1, "p1", 5},  // below the current row first
        {5, "p1", 1},  // wraps to row 1
        {3, "P2", 3},  // the current row is reached last
        {1, "P", 0},   // whole text only
        {1, "p10", 2},
        {2, "Q", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindRecordRow(ptOf, c.current, last, rows, c.text), c.found) << c.text;
    // The cell is compared untrimmed.
    const std::vector<std::string> padded = {"", " P1"};
    EXPECT_EQ(FindRecordRow([&](int r) { return r == 1 ? padded[1] : std::string(); }, 1, 1, 2, "P1"), 0);
}

}  // namespace
