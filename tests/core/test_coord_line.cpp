// The coordinate line: composing and reading the fixed-width record form.
#include <gtest/gtest.h>

#include "records/CoordLine.h"

namespace {

// Each row gives the five inputs to MakeCoordLine in call order (PT, CODE, N, E, Z), the exact
// line it must compose, and what each reader must return from that line.
struct ComposeCase {
    const char* legend;
    const char *pt, *code, *n, *e, *z;
    std::string line;             // expected composed line
    const char *rpt, *rcode, *rn, *re, *rz; // fields read back
};

// A line of all-empty fields is 54 blanks; the plain record shows the widths: PT 9, CODE 9, then
// N, E and Z 12 each, so 9 + 9 + 12 + 12 + 12 = 54.
const std::string kSp54(54, ' ');

TEST(CoordLine, ComposeAndReadBack) {
    const ComposeCase cases[] = {
        {"all empty", "", "", "", "", "", kSp54, "", "", "", "", ""},
        {"plain record", "P1", "TREE", "1234.567", "-12.5", "0.000",
         "P1       TREE     1234.567    -12.5       0.000       ", "P1", "TREE", "1234.567", "-12.5",
         "0.000"},
        {"leading spaces kept in line, trimmed on read", " A", "", "  5", "6", "7",
         std::string(" A") + std::string(7 + 9, ' ') + "  5         6           7           ", "A", "", "5", "6", "7"},
        {"9-byte PT touches CODE", "ABCDEFGHI", "C", "1", "2", "3",
         "ABCDEFGHIC        1           2           3           ", "ABCDEFGH", "C", "1", "2", "3"},
        {"12-byte N touches E", "P", "", "123456789012", "2", "3",
         "P                 1234567890122           3           ", "P", "", "12345678901", "2", "3"},
        {"over-long values are cut to the read width", "ABCDEFGHIJK", "CODE123456", "1234567890123", "2",
         "3", "ABCDEFGH CODE1234 12345678901 2           3           ", "ABCDEFGH", "CODE1234",
         "12345678901", "2", "3"},
    };
    // Each case is composed and then read back, so one row checks both the write widths and the
    // read widths. For example, "ABCDEFGHI" fills all 9 PT columns and CODE follows with no blank,
    // but reading PT gives only the 8 bytes "ABCDEFGH".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        std::string line = MakeCoordLine(c.pt, c.code, c.n, c.e, c.z);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(CoordLinePT(line), c.rpt);
        EXPECT_EQ(CoordLineCode(line), c.rcode);
        EXPECT_EQ(CoordLineN(line), c.rn);
        EXPECT_EQ(CoordLineE(line), c.re);
        EXPECT_EQ(CoordLineZ(line), c.rz);
    }
}

// The loop runs from the empty name to a full 9-byte name; the padding must always put CODE at
// 0-based index 9 and keep the line at 54 bytes.
TEST(CoordLine, CodeStartsInColumnTenForAnyShortName) {
    for (int len = 0; len <= 9; ++len) {
        std::string line = MakeCoordLine(std::string(len, 'X'), "CD", "1", "2", "3");
        EXPECT_EQ(line.size(), 54u);
        EXPECT_EQ(line.substr(9, 2), "CD") << "PT length " << len;
    }
}

// These lines are given directly, not composed, so the readers are checked on lines shorter than
// 54 bytes and on tabs or control bytes where blanks would be.
struct ReadCase {
    const char* legend;
    std::string line;
    const char *pt, *code, *n, *e, *z;
};

TEST(CoordLine, ReadsWhatStandsInEachFieldsColumns) {
    const ReadCase cases[] = {
        {"empty line", "", "", "", "", "", ""},
        {"shorter than ten bytes", "PT12345", "PT12345", "", "", "", ""},
        {"25 bytes: N from columns 19-25", "P1       C1       1234567", "P1", "C1", "1234567", "", ""},
        {"tabs instead of alignment", "P1\tC\t1\t2\t3", "P1\tC\t1\t2", "3", "", "", ""},
        {"control bytes trimmed", std::string("\x01P\x1f       ") + "X", "P", "X", "", "", ""},
        {"bytes above 127 kept", "\xb5\xe3" "1      " "\xa3\xba", "\xb5\xe3" "1", "\xa3\xba", "", "", ""},
    };
    // The readers cut by byte position, not by separators. In the tab case PT takes bytes 0-7
    // "P1\tC\t1\t2", byte 8 (a tab) lies between fields, and CODE starts at byte 9 with "3".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(CoordLinePT(c.line), c.pt);
        EXPECT_EQ(CoordLineCode(c.line), c.code);
        EXPECT_EQ(CoordLineN(c.line), c.n);
        EXPECT_EQ(CoordLineE(c.line), c.e);
        EXPECT_EQ(CoordLineZ(c.line), c.z);
    }
}

} // namespace
