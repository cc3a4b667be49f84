/*
 * Fills an ImportOutcome for the table, keeping at most rowLimit lines, counting the rest in
 * leftOut and then adding the row limit notice. A format with its own file reader hands over each
 * coordinate line through a callback. A text format is read in 64 KiB pieces through JobImport,
 * and its output is cut into lines after every piece, so little is held at once. A refusal of the
 * whole file empties the lines.
 */
#include "job/Import.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "records/LineReader.h"

bool ImportForTable(const InterchangeFormat& format, const std::string& path, const ImportSettings& settings,
                    std::size_t rowLimit, ImportOutcome& out, std::string& error) {
    out = ImportOutcome();
    // Every record passes through take, so leftOut counts the whole file and not only what fits.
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
        // The bytes go through the reader tslink-cli import runs (decoded,
        // quoted fields across lines), every record as the table takes it.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
        if (!file) {
            error = std::strerror(errno);
            return false;
        }
        JobImport job(format, settings, true);
        std::string rows;
        auto drain = [&] {
            for (std::size_t at = 0; at + 54 <= rows.size(); at += 56)
                take([&](std::string& line) { line.assign(rows, at, 54); });
            rows.clear();
        };
        std::vector<char> buffer(1 << 16);
        bool ok = true;
        for (;;) {
            const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
            // A zero from fread means either the end or a read failure, and ferror tells them
            // apart.
            if (n == 0) {
                if (std::ferror(file.get())) {
                    error = std::strerror(errno);
                    return false;
                }
                // At the end, Finish hands over what the reader still holds.
                ok = job.Finish(rows);
                drain();
                break;
            }
            ok = job.Feed(std::string_view(buffer.data(), n), rows);
            drain();
            if (!ok) break;
        }
        if (!ok && job.LongLine()) {
            error = LongLineReason(job.LongLine());
            return false;
        }
        out.notices = job.Notices();
        out.refused = job.Refused();
        out.refusal = job.Refusal();
        out.refusalText = job.RefusalText();
        // A refused file keeps its notices and refusal details but no lines and no count of lines
        // left out.
        if (out.refusal != CsvFileRefusal::None) {
            out.lines.clear();
            out.leftOut = 0;
            return true;
        }
    }
    if (out.leftOut) out.notices.push_back(RowLimitNotice(out.lines.size(), out.leftOut));
    return true;
}

// With 100 kept and 1 left out this gives "the table holds 100 rows: the first 100 of 101 records
// are imported, 1 is left out".
std::string RowLimitNotice(std::size_t kept, unsigned long long leftOut, const std::string& whatIsKept) {
    return "the table holds " + std::to_string(kept) + " rows: the first " + std::to_string(kept) + " of " +
           std::to_string(kept + leftOut) + " " + whatIsKept + ", " + std::to_string(leftOut) +
           (leftOut == 1 ? " is" : " are") + " left out";
}
