// Job text rules: line splitting and the row <-> line conversions.
#include <gtest/gtest.h>

#include "records/JobText.h"

namespace {

using Lines = std::vector<std::string>;

// CR, LF and CR LF each end a line, while LF then CR is two ends, giving an empty middle line. A
// final end adds no empty line, and empty input gives no lines. The length argument of 6 keeps the
// NUL inside the string.
TEST(JobText, SplitTextLinesAtEveryKindOfLineEnd) {
    const struct { const char* legend; std::string bytes; Lines lines; } cases[] = {
        {"empty file", "", {}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"no final line end", "a\r\nb", {"a", "b"}},
        {"lone CR and lone LF", "a\rb\nc", {"a", "b", "c"}},
        {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
        {"empty lines kept", "\r\n\r\nx\r\n", {"", "", "x"}},
        {"8-bit and NUL bytes kept", std::string("\xb5\xe3\0z\r\n", 6), {std::string("\xb5\xe3\0z", 4)}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitTextLines(c.bytes), c.lines) << c.legend;
}

TEST(JobText, JoinThenSplitGivesTheLinesBack) {
    Lines lines{"P1       C        1.000       2.000       3.000       ", "", "x"};
    // Join ends every line with CR LF, the last one included, so splitting gives the same lines
    // back.
    EXPECT_EQ(JoinLinesCRLF(lines), lines[0] + "\r\n\r\nx\r\n");
    EXPECT_EQ(SplitTextLines(JoinLinesCRLF(lines)), lines);
}

// Each rebuilt line has PT cut to 8, then CODE cut to 8, then N, E and Z cut to 11, each field
// padded and followed by one space. " 123456789012" keeps its leading space, so its first 11
// characters are " 1234567890".
TEST(JobText, RowsBecomeLinesOnlyWhenComplete) {
    const struct { const char* legend; RecordRow row; bool complete; std::string line; } cases[] = {
        {"empty Z becomes 0.000", {"P1", "1", "2", "", "C"}, true,
         "P1       C        1           2           0.000       "},
        {"PT of 12 cut to 8", {"ABCDEFGHIJKL", "1", "2", "3", ""}, true,
         "ABCDEFGH          1           2           3           "},
        {"N cut to 11, kept untrimmed", {"P", " 123456789012", "2", "3", ""}, true,
         "P                  1234567890 2           3           "},
        {"blank N is not complete", {"P", "  ", "2", "3", ""}, false, ""},
        {"empty PT is not complete", {"", "1", "2", "3", ""}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(IsCompleteRow(c.row), c.complete);
        RecordView view;
        // The row order is pt, n, e, z, code, while the line puts code second.
        view.f[0] = c.row.pt;
        view.f[1] = c.row.n;
        view.f[2] = c.row.e;
        view.f[3] = c.row.z;
        view.f[4] = c.row.code;
        std::string line;
        // The return value tells whether the row was complete; an incomplete row appends nothing,
        // leaving the line empty.
        EXPECT_EQ(AppendRebuiltLine(line, view), c.complete);
        EXPECT_EQ(line, c.line);
    }
}

TEST(JobText, RebuildDropsIncompleteLinesAndClosesGaps) {
    Lines in{
        "P1       C1       1.0         2.0         3.0",
        "",
        "P2                             5.0",  // no N
        "P3                10          20",    // no Z
    };
    Lines out{
        "P1       C1       1.0         2.0         3.0         ",
        "P3                10          20          0.000       ",
    };
    // The blank line and P2 (no N) are dropped, P3 closes the gap, and P3's missing Z becomes
    // 0.000.
    EXPECT_EQ(RebuildCoordLines(in), out);
}

} // namespace
