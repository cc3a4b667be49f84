// Capture from an instrument that sends its own field file from its menu,
// without tslink's handshake: every byte that comes, in order, goes first
// into a download journal (so a crash, a kill or a pulled cable loses
// nothing) and then to the output. tslink-cli capture and the window's
// Communication > Capture from another instrument... both run this loop.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "link/DownloadJournal.h"
#include "link/SerialPort.h"

struct CaptureOptions {
    // End after this many seconds without a byte; 0 waits until `stop`.
    int idleTimeoutS = 0;
    // Looked at at least every 100 ms: true ends the capture (Ctrl-C,
    // Cancel). What came is kept.
    std::function<bool()> stop;
    // After each piece: the bytes received so far.
    std::function<void(unsigned long long bytes)> onCount;
};

struct CaptureOutcome {
    unsigned long long bytes = 0;
    // Cancelled (stopped), IdleTimeout or LineError.
    JournalEnd end = JournalEnd::Cancelled;
    std::string lineError; // why the line failed
    std::string head;      // the first kFieldIdentifyBytes, for the content test
    // The output would not take a piece: writing stopped there, the journal
    // went on.
    bool writeFailed = false;
    std::string writeError;
};

// Takes bytes from the open `port` until `options` end it or the line
// fails; each piece goes to `journal` (when given) and then to `write`.
// The journal is not finished here.
CaptureOutcome CaptureBytes(SerialPort& port, DownloadJournal* journal,
                            const std::function<bool(std::string_view piece, std::string& error)>& write,
                            const CaptureOptions& options);

// The header of a capture's journal, by `program`, writing `output` ("" for
// none).
JournalInfo CaptureJournalInfo(const std::string& program, const std::string& output);

// What a capture that brought bytes tells: "Received: 1523 bytes, Leica
// GSI-8/GSI-16 (gsi)", or "Received: 12 bytes, in no format tslink reads by
// its content (tried ...)".
std::string CaptureResultText(const CaptureOutcome& outcome);

// What a capture that brought nothing tells: "nothing came from the
// instrument for the idle time" (the idle time-out) or "nothing received".
std::string NothingCapturedText(JournalEnd end);
