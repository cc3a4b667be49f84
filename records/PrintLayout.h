// Page layout of the printed job: which text goes where on which page.
// Pure arithmetic on device units; the GUI measures the font and draws.
#pragma once

#include <string>
#include <vector>

struct PrintText {
    int x = 0;
    int y = 0;  // top of the text
    std::string text;
};
using PrintPage = std::vector<PrintText>;

constexpr int kPrintTopMargin = 50;
constexpr int kPrintPitchExtra = 5;  // line pitch = text height + 5

// A piece of a printed line and the column (byte offset) it starts at.
// Each byte of a line is one column of the fixed-pitch layout, so a
// double-byte character takes two columns, as it takes two in the files.
struct PrintRun {
    int column = 0;
    std::string text;
};

// A line cut into pieces each drawn at its own column: runs of ASCII
// whole, every other character (code page 936) on its own. Whatever width
// a font gives a Chinese character, the next field starts in its column.
std::vector<PrintRun> PrintRuns(const std::string& line);

// Slots of height h + 5 between the top and bottom margins of 50.
int PrintSlotsPerPage(int pageHeight, int textHeight);

// The number padded with spaces to 5 characters, then the line unchanged.
std::string NumberedPrintLine(int number, const std::string& line);

// The five header rows of a coordinate list page (slots 0..4).
const std::vector<std::string>& CoordListHeaderRows();

// A numbered coordinate list: every page starts with the five header rows,
// numbered lines follow from slot 5; numbers run on across pages. All texts
// share the left edge (pageWidth - firstLineWidth) / 2 - 5. A new page is
// begun only when another line follows, and every page holds at least one
// line, however few slots it has. No lines, no pages.
std::vector<PrintPage> LayoutCoordList(const std::vector<std::string>& lines, int pageWidth,
                                       int pageHeight, int textHeight, int firstLineWidth);

// A plain listing: line k of a page at x = 100, slot k; at least one line
// per page; no empty trailing page.
std::vector<PrintPage> LayoutMeasList(const std::vector<std::string>& lines, int pageHeight,
                                      int textHeight);
