/*
 * Splits loaded bytes into lines, joins lines back with CR LF, and converts between record rows
 * and coordinate lines. RebuildCoordLines drives the conversion. It reads each text line into a
 * RecordView, lets RebuildRecordView refuse incomplete records and fill or cut the fields of the
 * rest, and appends the rebuilt line, so incomplete records drop out and the others keep their
 * order.
 */
#include "records/JobText.h"

#include "records/CoordLine.h"

std::vector<std::string> SplitTextLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        char c = bytes[i];
        if (c != '\r' && c != '\n') continue;
        lines.emplace_back(bytes, start, i - start);
        // A CR directly followed by LF is one line end; skipping the LF keeps it from making an
        // empty line, so "a\r\nb" gives "a","b" while "a\r\rb" gives "a","","b".
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Only a non-empty tail becomes a line: "a\n" yields one line and empty input none.
    if (start < n) lines.emplace_back(bytes, start, n - start);
    return lines;
}

std::string JoinLinesCRLF(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const auto& l : lines) size += l.size() + 2;
    std::string out;
    out.reserve(size);
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

namespace {

// Text after trimming bytes 0..32, without making the trimmed copy.
bool HasText(std::string_view field) {
    for (const char c : field)
        if (static_cast<unsigned char>(c) > 32) return true;
    return false;
}

} // namespace

bool IsCompleteRecord(const RecordView& r) { return HasText(r.f[0]) && HasText(r.f[1]) && HasText(r.f[2]); }

bool IsCompleteRow(const RecordRow& row) {
    RecordView r;
    r.f[0] = row.pt;
    r.f[1] = row.n;
    r.f[2] = row.e;
    return IsCompleteRecord(r);
}

RecordRow CoordLineToRow(const std::string& line) {
    return RecordRow{CoordLinePT(line), CoordLineN(line), CoordLineE(line), CoordLineZ(line),
                     CoordLineCode(line)};
}

bool RebuildRecordView(RecordView& r) {
    static const std::size_t kReadWidth[5] = {8, 11, 11, 11, 8};
    if (!IsCompleteRecord(r)) return false;
    // Z is defaulted before the cuts; "0.000" is 5 bytes, well inside its column's 11.
    if (r.f[3].empty()) r.f[3] = "0.000";
    for (int k = 0; k < 5; ++k)
        if (r.f[k].size() > kReadWidth[k]) r.f[k] = r.f[k].substr(0, kReadWidth[k]);
    return true;
}

bool AppendRebuiltLine(std::string& out, RecordView r) {
    if (!RebuildRecordView(r)) return false;
    AppendCoordLine(out, r);
    return true;
}

std::vector<std::string> RebuildCoordLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    std::string line;
    for (const std::string& text : lines) {
        line.clear();
        // The buffer is reused for its capacity and must be cleared, since AppendRebuiltLine
        // appends.
        if (AppendRebuiltLine(line, ReadRecordView(text))) out.push_back(line);
    }
    return out;
}
