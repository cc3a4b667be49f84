#include "job/Import.h"

#include <memory>

#include "records/LineReader.h"

bool ImportForTable(const InterchangeFormat& format, const std::string& path, const ImportSettings& settings,
                    std::size_t rowLimit, ImportOutcome& out, std::string& error) {
    out = ImportOutcome();
    auto take = [&](auto&& append) {
        if (out.lines.size() < rowLimit) {
            out.lines.emplace_back();
            append(out.lines.back());
        } else {
            ++out.leftOut;
        }
    };
    if (format.fileImport) {
        auto each = [&](const std::string& coordLine) { take([&](std::string& line) { line = coordLine; }); };
        if (!format.fileImport(path, settings, each, out.notices, error)) return false;
    } else if (format.textImport) {
        std::unique_ptr<TextImporter> importer = format.textImport();
        TextFileReader reader;
        if (!reader.Open(path, error)) return false;
        std::string text;
        while (reader.Next(text, error)) {
            RecordView r;
            if (!importer->Line(text, r)) continue;
            take([&](std::string& line) { AppendCoordLine(line, r); });
        }
        if (!error.empty()) return false;
        out.notices = importer->notices;
    }
    if (out.leftOut) out.notices.push_back(RowLimitNotice(out.lines.size(), out.leftOut));
    return true;
}

std::string RowLimitNotice(std::size_t kept, unsigned long long leftOut) {
    return "the table holds " + std::to_string(kept) + " rows: the first " + std::to_string(kept) + " of " +
           std::to_string(kept + leftOut) + " records are imported, " + std::to_string(leftOut) +
           (leftOut == 1 ? " is" : " are") + " left out";
}
