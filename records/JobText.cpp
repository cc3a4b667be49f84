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
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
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

bool IsCompleteRow(const RecordRow& row) {
    return !TrimText(row.pt).empty() && !TrimText(row.n).empty() && !TrimText(row.e).empty();
}

RecordRow CoordLineToRow(const std::string& line) {
    return RecordRow{CoordLinePT(line), CoordLineN(line), CoordLineE(line), CoordLineZ(line),
                     CoordLineCode(line)};
}

std::string RowToCoordLine(const RecordRow& row) {
    const std::string& z = row.z.empty() ? std::string("0.000") : row.z;
    return MakeCoordLine(row.pt.substr(0, 8), row.code.substr(0, 8), row.n.substr(0, 11),
                         row.e.substr(0, 11), z.substr(0, 11));
}

std::vector<std::string> RebuildCoordLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const auto& line : lines) {
        RecordRow row = CoordLineToRow(line);
        if (IsCompleteRow(row)) out.push_back(RowToCoordLine(row));
    }
    return out;
}
