// libFuzzer target: Open of any file as the job document takes it (by its
// extension: a job, a measurement file or text), then Save of what Open
// made, all in memory (OpenBytes, SaveBytes).
//
// The first byte picks the file name (x.BDT, x.bdt, x.TSM, x.tsm, x.TXT)
// and the row limit (the window's 15999, none as in tslink-cli, or 7 to
// reach the cut of a long job with small inputs); the rest is the file.
// What Open keeps must be what Save writes back: the job's complete rows as
// the record table rebuilds them, a measurement file byte for byte, text
// line by line; a measurement file of a wrong size or first record is
// refused and leaves nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rawconv/rawconv.h"
#include "records/JobDocument.h"
#include "records/JobText.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const kNames[] = {"x.BDT", "x.bdt", "x.TSM", "x.tsm", "x.TXT"};
    static const int kLimits[] = {kMaxRecordRows, JobDocument::kNoRowLimit, 7};
    const std::string path = kNames[data[0] % 5];
    const int limit = kLimits[(data[0] / 5) % 3];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    // One document for each row limit, opened again and again as the window
    // opens file after file: a new document builds a table of 3000 rows,
    // which cost more than the rest of a run. What Open leaves from the
    // file before (the table's row count, RawStream under a job) changes
    // none of the checks.
    static JobDocument* const docs[3] = {new JobDocument(kLimits[0]), new JobDocument(kLimits[1]),
                                         new JobDocument(kLimits[2])};
    JobDocument& doc = *docs[(data[0] / 5) % 3];
    doc.SetRawLister([](const std::string& record, std::vector<std::string>& lines) {
        AppendRawListingLines(record, lines);
    });
    ResetRawDecodeState();
    const OpenResult r = doc.OpenBytes(path, bytes);
    std::vector<std::string> lines = SplitTextLines(bytes);
    switch (r.kind) {
    case JobFileKind::Job: {
        Check(path == "x.BDT" || path == "x.bdt");
        const bool longer = limit != JobDocument::kNoRowLimit && lines.size() > static_cast<std::size_t>(limit);
        Check(r.cut == longer && !r.rejected && doc.CoordMode() == 1);
        if (longer) lines.resize(static_cast<std::size_t>(limit));
        Check(doc.SaveBytes() == JoinLinesCRLF(RebuildCoordLines(lines)));
        Check(doc.Untitled() == (r.cut ? 1 : 0));
        break;
    }
    case JobFileKind::Measurement: {
        Check(path == "x.TSM" || path == "x.tsm");
        std::string reason;
        const bool sound = CheckRawFile(bytes, reason);
        Check(r.rejected == (sound ? false : !bytes.empty()));
        Check(doc.CoordMode() == 0);
        if (sound) {
            Check(doc.RawStream() == bytes && doc.SaveBytes() == bytes);
            ResetRawDecodeState();
            Check(JoinLinesCRLF(doc.Lines()) == RawListingFileText(bytes));
        } else {
            Check(doc.RawStream().empty() && doc.Lines().empty() && doc.Untitled() == (bytes.empty() ? 0 : 1));
        }
        break;
    }
    case JobFileKind::Text:
        Check(path == "x.TXT" && doc.CoordMode() == 0 && doc.RawMode() == 0);
        Check(doc.SaveBytes() == JoinLinesCRLF(lines));
        break;
    }
    return 0;
}
