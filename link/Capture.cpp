/*
 * Reads bytes from a serial port until a stop request, an idle time-out or a line error. Each
 * piece is journalled first and then written to the output. CaptureBytes also keeps the first
 * bytes, which CaptureResultText hands to IdentifyFieldFile to name the format. The remaining
 * functions build the journal header and the texts a capture reports.
 */
#include "link/Capture.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "fieldfiles/FieldFormats.h"
#include "link/JournalHeader.h"

namespace {

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CaptureOutcome CaptureBytes(SerialPort& port, DownloadJournal* journal,
                            const std::function<bool(std::string_view piece, std::string& error)>& write,
                            const CaptureOptions& options) {
    CaptureOutcome out;
    std::vector<char> buffer(4096);
    // The idle clock starts at entry and is reset only when bytes are read, so the time-out
    // measures silence, not total time.
    long long last = NowMs();
    for (;;) {
        // Stop and line errors are checked on every turn, and each wait lasts at most 100 ms.
        if (options.stop && options.stop()) {
            out.end = JournalEnd::Cancelled;
            break;
        }
        std::string reason;
        if (port.TakeLineError(reason)) {
            out.end = JournalEnd::LineError;
            out.lineError = reason;
            break;
        }
        if (!port.WaitForBytes(100)) {
            // 1000LL keeps the product in long long. An idleTimeoutS of 0 never times out.
            if (options.idleTimeoutS > 0 && NowMs() - last >= options.idleTimeoutS * 1000LL) {
                out.end = JournalEnd::IdleTimeout;
                break;
            }
            continue;
        }
        std::size_t waiting = port.BytesWaiting();
        // BytesWaiting may report 0 after a wake; asking for one byte still lets Read take it.
        // Reads never exceed the 4096-byte buffer.
        if (waiting == 0) waiting = 1;
        const std::size_t n = port.Read(reinterpret_cast<std::uint8_t*>(buffer.data()), std::min(waiting, buffer.size()));
        if (n == 0) continue;
        last = NowMs();
        // The journal first: once a piece is there, nothing loses it.
        if (journal) journal->BytesReceived(buffer.data(), n);
        // A failed write is latched, so writing stops for good. The journal, head and byte count
        // still go on.
        if (!out.writeFailed && !write(std::string_view(buffer.data(), n), out.writeError)) out.writeFailed = true;
        // head grows across pieces until it holds kFieldIdentifyBytes.
        if (out.head.size() < kFieldIdentifyBytes)
            out.head.append(buffer.data(), std::min(n, kFieldIdentifyBytes - out.head.size()));
        out.bytes += n;
        if (options.onCount) options.onCount(out.bytes);
    }
    return out;
}

JournalInfo CaptureJournalInfo(const std::string& program, const std::string& output) {
    JournalInfo info = DownloadJournalInfo(program, 0, output);
    // The "capture 1" header line this produces is what lets ParseEntry accept B entries from this
    // journal.
    info.capture = true;
    return info;
}

std::string CaptureResultText(const CaptureOutcome& outcome) {
    // The format is judged from the first bytes alone; no match yields the list of formats tried.
    const FieldFormat* format = IdentifyFieldFile(outcome.head);
    return "Received: " + std::to_string(outcome.bytes) + " bytes, " +
           (format ? format->label + " (" + format->key + ")"
                   : "in no format tslink reads by its content (tried " + FieldFormatList() + ")");
}

std::string NothingCapturedText(JournalEnd end) {
    return end == JournalEnd::IdleTimeout ? "nothing came from the instrument for the idle time" : "nothing received";
}
