/*
 * Turns lines of text into pages of positioned texts for printing. PrintSlotsPerPage turns page
 * and text height into a count of line slots, and both layouts place each text at kPrintTopMargin
 * plus its slot times the same pitch. The coordinate list keeps slots 0..4 of every page for the
 * shared header rows and numbers its lines, while the measurement list fills every slot. PrintRuns
 * cuts one line into pieces tagged with their byte column.
 */
#include "records/PrintLayout.h"

#include <algorithm>

#include "records/Cp936Chars.h"

int PrintSlotsPerPage(int pageHeight, int textHeight) {
    const int pitch = textHeight + kPrintPitchExtra;
    // A pitch of zero or less (text height -5 or below) would divide by zero or give a negative
    // count. Example: page 1100, text 20 gives pitch 25, usable 1000 and 40 slots.
    if (pitch <= 0) return 0;
    const int usable = pageHeight - 2 * kPrintTopMargin;
    return usable > 0 ? usable / pitch : 0;
}

std::string NumberedPrintLine(int number, const std::string& line) {
    std::string s = std::to_string(number);  // an integer count, not a data value
    // Number 12 becomes "12" and three spaces; a number of five digits or more gets no padding and
    // the line follows it directly.
    if (s.size() < 5) s.append(5 - s.size(), ' ');
    return s + line;
}

const std::vector<std::string>& CoordListHeaderRows() {
    static const std::vector<std::string> rows = {
        std::string(58, '*'),
        std::string(18, ' ') + "Coordinates" + std::string(6, ' ') + "List" + std::string(19, ' '),
        std::string(58, '*'),
        "NO.  PT      CODE      N           E           Z",
        "",
    };
    return rows;
}

std::vector<PrintPage> LayoutCoordList(const std::vector<std::string>& lines, int pageWidth,
                                       int pageHeight, int textHeight, int firstLineWidth) {
    std::vector<PrintPage> pages;
    if (lines.empty()) return pages;
    const int pitch = textHeight + kPrintPitchExtra;
    const int x = (pageWidth - firstLineWidth) / 2 - 5;
    // The five header slots come off the page's count. The floor of 1 makes each pass take a line,
    // so a page with five slots or fewer cannot leave the outer loop running forever.
    const int perPage = std::max(1, PrintSlotsPerPage(pageHeight, textHeight) - 5);
    const auto& header = CoordListHeaderRows();
    size_t i = 0;
    while (i < lines.size()) {
        PrintPage page;
        for (size_t s = 0; s < header.size(); ++s)
            page.push_back({x, kPrintTopMargin + static_cast<int>(s) * pitch, header[s]});
        // The line number comes from the running index i, so page two continues where page one
        // stopped.
        for (int slot = 5; slot < 5 + perPage && i < lines.size(); ++slot, ++i)
            page.push_back({x, kPrintTopMargin + slot * pitch,
                            NumberedPrintLine(static_cast<int>(i) + 1, lines[i])});
        pages.push_back(std::move(page));
    }
    return pages;
}

std::vector<PrintPage> LayoutMeasList(const std::vector<std::string>& lines, int pageHeight,
                                      int textHeight) {
    std::vector<PrintPage> pages;
    const int pitch = textHeight + kPrintPitchExtra;
    const int perPage = std::max(1, PrintSlotsPerPage(pageHeight, textHeight));
    size_t i = 0;
    while (i < lines.size()) {
        PrintPage page;
        for (int slot = 0; slot < perPage && i < lines.size(); ++slot, ++i)
            page.push_back({100, kPrintTopMargin + slot * pitch, lines[i]});
        pages.push_back(std::move(page));
    }
    return pages;
}

std::vector<PrintRun> PrintRuns(const std::string& line) {
    std::vector<PrintRun> runs;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t end = at;
        // A byte below 0x80 begins a run of ASCII bytes kept together. Any other byte begins one
        // character of the length Cp936CharLength gives, drawn alone at its byte offset.
        if (static_cast<unsigned char>(line[at]) < 0x80) {
            while (end < line.size() && static_cast<unsigned char>(line[end]) < 0x80) ++end;
        } else {
            end = at + Cp936CharLength(line, at);
        }
        runs.push_back({static_cast<int>(at), line.substr(at, end - at)});
        at = end;
    }
    return runs;
}
