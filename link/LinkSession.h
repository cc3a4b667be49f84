// One transfer without a window: the event loop tslink-cli (and the
// benchmarks) run around the protocol engine, on the job side the job
// layer hands in (LinkJob).
//
// The loop stands in for the transfer dialog: it dispatches the port's
// receive events, ticks the 100 ms upload poll, turns an interrupt (Ctrl-C),
// the Cancel flag and an idle time-out into Cancel, and reports line errors.
// The transfer dialog runs it on a worker thread, so the window stays live
// and Cancel is a flag the loop and the port's waits look at.
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "link/LinkProtocol.h"
#include "link/InstrumentCodec.h"

enum class LinkSessionEnd {
    Finished,    // the end byte came (download) or went (upload)
    Cancelled,   // interrupted
    IdleTimeout, // nothing came for the idle time
    LineError,   // the port failed (device gone, I/O error)
};

struct LinkSessionOptions {
    bool upload = false;
    // Cancel when no byte has come from the instrument for this long;
    // 0: wait for ever.
    int idleTimeoutMs = 0;
    // Set (e.g. by a SIGINT handler) to cancel as the Cancel button does.
    const volatile std::sig_atomic_t* interrupt = nullptr;
    // Set by another thread (the dialog's Cancel button) to cancel. Every
    // wait of the loop and of the port looks at it at least every
    // kAbortPollMs, a block read included.
    const std::atomic<bool>* cancel = nullptr;
    // Download: sees every record taken (the journal); nullptr: none.
    LinkRecordSink* records = nullptr;
    // Upload: give up after this many refused echoes of one line; 0: never.
    int echoRefusalLimit = 0;
    // Label1 and Label3 of the dialog, for a progress display.
    std::function<void(const std::string&)> onStatus;
    std::function<void(int)> onCount;
};

struct LinkSessionResult {
    LinkSessionEnd end = LinkSessionEnd::Finished;
    std::string lineErrorReason;
    int transferCount = 0;
    int coordMode = 1; // the CoordMode handed back
    // Upload ended as Cancelled because the instrument refused the echo of
    // line `refusedLine` (index in the job's lines) echoRefusalLimit times.
    bool echoRefused = false;
    std::size_t refusedLine = 0;
};

// Runs one transfer over an open port. `coordMode` is the job's CoordMode
// when the transfer starts (1 after New). Pauses go through `sleeper`.
LinkSessionResult RunLinkSession(SerialPort& port, LinkJob& job, Sleeper& sleeper, int coordMode,
                                 const LinkSessionOptions& options);

// The message that refuses an upload whose values cannot be sent (texts
// that are not plain decimals, or values the 5-byte number field cannot
// hold), naming the line, point and field of each (the first 20).
// `lineNumbers[i]` is the number shown for line i of the checked lines (the
// line of the file it came from); without it line i is shown as i + 1.
std::string UploadRefusalMessage(const std::vector<UnsendableValue>& values,
                                 const std::vector<std::size_t>& lineNumbers = {});
