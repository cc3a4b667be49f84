// libFuzzer target: the download journal reader and its replay, fed any
// bytes a damaged, torn or foreign file might hold. Reading must never
// crash, and what it accepts must replay into a job without surprises: every
// record whole, raw records 42 bytes each.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "link/DownloadJournal.h"
#include "job/Download.h"
#include "link/LinkSession.h"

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
    MemoryLinkJob job;
    job.coordUnit = journal.info.unit;
    const int coordMode = ReplayJournal(journal, job);
    if (coordMode != 0 && coordMode != 1) std::abort();
    if (job.rawStream.size() % 42 != 0) std::abort();
    (void)DownloadFileBytes(job, coordMode, "x.TSM");
    return 0;
}
