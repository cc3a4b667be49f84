// libFuzzer target: the download journal reader and its replay, fed any
// bytes a damaged, torn or foreign file might hold. Reading must never
// crash; every line it leaves out is named by an entry number and the byte
// where that line starts (in order, inside the file, only the last one cut
// off); and what it accepts must replay into a job without surprises: every
// record whole, raw records 42 bytes each.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "link/DownloadJournal.h"
#include "job/Download.h"
#include "job/Job.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Journal journal;
    std::string error;
    if (!ParseJournal(bytes, journal, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (journal.info.unit < 0 || journal.info.unit > 2) std::abort();
    // Bytes entries are read only in a capture's journal.
    if (!journal.info.capture && !journal.CapturedBytes().empty()) std::abort();
    std::size_t lastEntry = 0;
    for (std::size_t i = 0; i < journal.damaged.size(); ++i) {
        const DamagedJournalLine& d = journal.damaged[i];
        if (d.entry <= lastEntry || d.byte == 0 || d.byte >= size || bytes[d.byte - 1] != '\n') std::abort();
        if (d.cutOff != (i + 1 == journal.damaged.size() && journal.torn)) std::abort();
        lastEntry = d.entry;
    }
    if (journal.Whole() != journal.damaged.empty()) std::abort();
    // Replayed into a job as a recovery replays it, then written.
    Job job(JobDocument::kNoRowLimit, false);
    job.Doc().SetCoordUnit(journal.info.unit);
    DownloadReceiver received(job.Doc());
    const int coordMode = ReplayJournal(journal, received);
    if (coordMode != 0 && coordMode != 1) std::abort();
    if (received.RawStream().size() % 42 != 0) std::abort();
    job.TakeDownload(received, coordMode);
    (void)job.FileBytesFor("x.TSM");
    return 0;
}
