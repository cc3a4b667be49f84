// Page layout of the printed job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/PrintLayout.h"

namespace {

// Makes lines "P1" to "Pn", so each line's text shows its 1-based number.
std::vector<std::string> MakeLines(int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back("P" + std::to_string(i + 1));
    return lines;
}

// h = 15, pitch 20: a page height of 1300 gives (1300 - 100) / 20 = 60 slots.
constexpr int kH = 15;
constexpr int kPage60 = 1300;

// Slots are (height - 100) / 20 with the fraction dropped, so 1319 still gives 60. A height of 100
// or below gives 0, never a negative count.
TEST(PrintLayout, SlotsPerPage) {
    EXPECT_EQ(PrintSlotsPerPage(kPage60, kH), 60);
    EXPECT_EQ(PrintSlotsPerPage(1319, kH), 60);
    EXPECT_EQ(PrintSlotsPerPage(100, kH), 0);
    EXPECT_EQ(PrintSlotsPerPage(50, kH), 0);
}

// The number is padded with spaces to five columns; from six digits on it runs straight into the
// text.
TEST(PrintLayout, NumberedLine) {
    EXPECT_EQ(NumberedPrintLine(1, "L"), "1    L");
    EXPECT_EQ(NumberedPrintLine(56, "L"), "56   L");
    EXPECT_EQ(NumberedPrintLine(12345, "L"), "12345L");
    EXPECT_EQ(NumberedPrintLine(123456, "L"), "123456L");
}

// The five header rows use slots, so a 60-slot page holds 55 lines. Row k of a page sits at y = 50
// + 20k, counting the header rows, and every line starts at x = (1000 - 300) / 2 - 5 = 345.
// Numbering carries on across pages.
TEST(PrintLayout, CoordListPagesAt60Slots) {
    const struct { int lines; std::vector<int> perPage; } cases[] = {
        {1, {1}}, {55, {55}}, {56, {55, 1}}, {110, {55, 55}}, {120, {55, 55, 10}},
    };
    for (const auto& c : cases) {
        const auto pages = LayoutCoordList(MakeLines(c.lines), 1000, kPage60, kH, 300);
        ASSERT_EQ(pages.size(), c.perPage.size()) << c.lines;
        int number = 1;
        for (size_t p = 0; p < pages.size(); ++p) {
            ASSERT_EQ(pages[p].size(), 5u + static_cast<size_t>(c.perPage[p])) << c.lines;
            for (size_t s = 0; s < 5; ++s) EXPECT_EQ(pages[p][s].text, CoordListHeaderRows()[s]);
            for (size_t k = 5; k < pages[p].size(); ++k, ++number) {
                EXPECT_EQ(pages[p][k].text, NumberedPrintLine(number, "P" + std::to_string(number)));
                EXPECT_EQ(pages[p][k].y, 50 + static_cast<int>(k) * 20);
                EXPECT_EQ(pages[p][k].x, (1000 - 300) / 2 - 5);
            }
        }
    }
    // Line 56 opens the second page.
    const auto pages = LayoutCoordList(MakeLines(110), 1000, kPage60, kH, 300);
    EXPECT_EQ(pages[1][5].text, "56   P56");
}

TEST(PrintLayout, HeaderRows) {
    const auto& h = CoordListHeaderRows();
    ASSERT_EQ(h.size(), 5u);
    EXPECT_EQ(h[0], std::string(58, '*'));
    EXPECT_EQ(h[1].size(), 58u);
    EXPECT_EQ(h[1], "                  Coordinates      List                   ");
    EXPECT_EQ(h[3], "NO.  PT      CODE      N           E           Z");
    EXPECT_EQ(h[4], "");
}

TEST(PrintLayout, LeftEdgeRoundsTowardZero) {
    // (1001 - 300) / 2 is 350.5, which is cut to 350, and minus 5 gives 345.
    const auto a = LayoutCoordList(MakeLines(1), 1001, kPage60, kH, 300);
    EXPECT_EQ(a[0][0].x, 345);
    // A first line wider than the page: the edge goes negative, toward zero.
    const auto b = LayoutCoordList(MakeLines(1), 100, kPage60, kH, 301);
    EXPECT_EQ(b[0][0].x, -100 - 5);
}

TEST(PrintLayout, SmallPagesStillPlaceALinePerPage) {
    // 5 slots or fewer: one line per page after the header, never a loop.
    const int height = 100 + 3 * 20;  // 3 slots
    const auto pages = LayoutCoordList(MakeLines(4), 1000, height, kH, 300);
    ASSERT_EQ(pages.size(), 4u);
    for (const auto& p : pages) EXPECT_EQ(p.size(), 6u);
    // A height of 90 is below 100, so there are no slots at all, and there is still one page per
    // line.
    const auto meas = LayoutMeasList(MakeLines(3), 90, kH);
    ASSERT_EQ(meas.size(), 3u);
}

// The measurement list has no header: 60 lines go to a page, the first at (100, 50).
TEST(PrintLayout, MeasListPagesAt60Slots) {
    const struct { int lines; std::vector<int> perPage; } cases[] = {
        {1, {1}}, {60, {60}}, {61, {60, 1}}, {120, {60, 60}},
    };
    for (const auto& c : cases) {
        const auto pages = LayoutMeasList(MakeLines(c.lines), kPage60, kH);
        ASSERT_EQ(pages.size(), c.perPage.size()) << c.lines;
        for (size_t p = 0; p < pages.size(); ++p) {
            ASSERT_EQ(pages[p].size(), static_cast<size_t>(c.perPage[p]));
            EXPECT_EQ(pages[p][0].x, 100);
            EXPECT_EQ(pages[p][0].y, 50);
        }
    }
    // No lines give no pages, not a page that holds only the header.
    EXPECT_TRUE(LayoutMeasList({}, kPage60, kH).empty());
    EXPECT_TRUE(LayoutCoordList({}, 1000, kPage60, kH, 0).empty());
}

// The expected runs keep ASCII stretches whole and give each non-ASCII sequence a run of its own,
// with column set to the byte offset where the run starts.
TEST(PrintLayout, RunsStartAtTheirByteColumns) {
    const struct {
        std::string line;
        std::vector<PrintRun> runs;
    } cases[] = {
        {"", {}},
        {"1    P1       C", {{0, "1    P1       C"}}},
        {"1    \xB1\xB1\xBE\xA9     T", {{0, "1    "}, {5, "\xB1\xB1"}, {7, "\xBE\xA9"}, {9, "     T"}}},
        // A byte that starts no character is one column of its own.
        {"A\xFF" "B", {{0, "A"}, {1, "\xFF"}, {2, "B"}}},
        {"\x81\x30\x81\x30" "Z", {{0, "\x81\x30\x81\x30"}, {4, "Z"}}},
        {"Pt.\xA3\xBA" "A1", {{0, "Pt."}, {3, "\xA3\xBA"}, {5, "A1"}}},
    };
    for (const auto& c : cases) {
        const std::vector<PrintRun> runs = PrintRuns(c.line);
        ASSERT_EQ(runs.size(), c.runs.size()) << c.line;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].column, c.runs[i].column) << c.line;
            EXPECT_EQ(runs[i].text, c.runs[i].text) << c.line;
        }
    }
}

}  // namespace
