// libFuzzer target: whole files through the format table's readers and
// writers that tslink-cli runs over pieces of a file, checked against the
// format table's whole-file paths for the window and, for exports, against
// the bytes the window's Export makes of the same file.
//
// The first byte picks the conversion (0 .pts import, 1 CSV import, 2 to 6
// the pts, csv, dxf, user and csv-header exports of a job file), the second
// where the file is cut in two pieces; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/FormatRegistry.h"
#include "records/JobText.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

const InterchangeFormat& Format(const char* key) {
    const InterchangeFormat* f = FindInterchangeFormat(key);
    Check(f != nullptr);
    return *f;
}

// tslink-cli import in two pieces = the format table's import of the whole
// file's lines for the window (then the job Save would write next).
void Import(const std::string& bytes, const char* key, std::size_t cut) {
    const InterchangeFormat& format = Format(key);
    JobImport job(format);
    std::string pieces;
    job.Feed(std::string_view(bytes).substr(0, cut), pieces);
    job.Feed(std::string_view(bytes).substr(cut), pieces);
    job.Finish(pieces);
    std::vector<std::string> notices;
    const std::vector<std::string> window = RebuildCoordLines(ImportTextBytes(format, bytes, &notices));
    Check(pieces == JoinLinesCRLF(window));
    Check(job.Records() == static_cast<long long>(window.size()));
    Check(job.Notices() == notices);
}

// tslink-cli export in two pieces = the whole-file export of the job's
// records, with the same records left out, and = the window's Export of the
// job as Open rebuilt it (its lines joined, in one piece).
void Export(const std::string& bytes, const char* key, std::size_t cut) {
    ExportSettings settings;
    settings.userFormat.AddSeqNumber = 1;
    settings.userFormat.FieldOrder[0] = 4;
    const InterchangeFormat& format = Format(key);
    JobExport job(format, settings);
    Check(job.IsText());
    std::string pieces, error;
    Check(job.Feed(std::string_view(bytes).substr(0, cut), pieces, error));
    Check(job.Feed(std::string_view(bytes).substr(cut), pieces, error));
    Check(job.Finish(pieces, error));

    const std::vector<std::string> lines = RebuildCoordLines(SplitTextLines(bytes));
    std::vector<LeftOutRecord> leftOut;
    Check(pieces == ExportTextLines(format, settings, lines, &leftOut));
    Check(job.LeftOut().size() == leftOut.size());
    for (std::size_t i = 0; i < leftOut.size(); ++i)
        Check(job.LeftOut()[i].pt == leftOut[i].pt && job.LeftOut()[i].reason == leftOut[i].reason);
    Check(job.Written() + static_cast<long long>(leftOut.size()) == static_cast<long long>(lines.size()));
    JobExport window(format, settings);
    std::string windowBytes;
    Check(window.Feed(JoinLinesCRLF(lines), windowBytes, error) && window.Finish(windowBytes, error));
    Check(windowBytes == pieces && window.Written() == job.Written());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t cut = data[1] % (bytes.size() + 1);
    switch (data[0] % 7) {
    case 0: Import(bytes, "pts", cut); break;
    case 1: Import(bytes, "csv", cut); break;
    case 2: Export(bytes, "pts", cut); break;
    case 3: Export(bytes, "csv", cut); break;
    case 4: Export(bytes, "dxf", cut); break;
    case 5: Export(bytes, "user", cut); break;
    default: Export(bytes, "csv-header", cut); break;
    }
    return 0;
}
