// tslink-cli download / upload: one transfer with the instrument over a
// serial device, run by the same protocol engine as the transfer dialog.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/commands.h"
#include "link/LinkSession.h"
#include "link/PosixSerialPort.h"
#include "rawconv/rawconv.h"
#include "records/FileIO.h"
#include "records/JobText.h"
#include "records/String_func.h"

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int) { g_interrupted = 1; }

void CatchInterrupt() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    // Ctrl-C, a kill and the terminal going away all end the transfer as
    // Cancel does, so what was received is still written.
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Progress written to a terminal that has gone away must not kill us.
    signal(SIGPIPE, SIG_IGN);
}

// The pauses that keep the instrument's pace (100 ms after a rejected
// exchange) are kept; the 2-second pauses only let a user read the dialog's
// last label, and a batch tool has no dialog.
class CliSleeper : public Sleeper {
public:
    void Sleep(int milliseconds) override {
        if (milliseconds < 1000) RealSleeper::Instance().Sleep(milliseconds);
    }
};

struct LinkArgs {
    std::string port;
    int baud = 9600;
    int unit = 0;
    int idleTimeoutS = 0;
    std::string out;
    std::string in;
};

bool ParseInt(const char* text, int& value) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!text[0] || *end) return false;
    value = static_cast<int>(v);
    return true;
}

// Returns -1 when parsed, else the exit status of a usage error.
int ParseArgs(const char* command, int argc, char** argv, bool download, LinkArgs& a) {
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (opt == "--port") {
            if (!(v = value())) return UsageError(command, "--port needs a device");
            a.port = v;
        } else if (opt == "--baud") {
            if (!(v = value()) || !ParseInt(v, a.baud))
                return UsageError(command, "--baud needs a number");
            const int rates[] = {600, 1200, 2400, 4800, 9600, 19200};
            bool ok = false;
            for (int r : rates) ok = ok || r == a.baud;
            if (!ok) return UsageError(command, "--baud must be 600, 1200, 2400, 4800, 9600 or 19200");
        } else if (opt == "--unit") {
            if (!(v = value()) || !ParseInt(v, a.unit) || a.unit < 0 || a.unit > 2)
                return UsageError(command, "--unit must be 0 (metres), 1 (intl. feet) or 2 (US feet)");
        } else if (download && opt == "--idle-timeout") {
            if (!(v = value()) || !ParseInt(v, a.idleTimeoutS) || a.idleTimeoutS < 0)
                return UsageError(command, "--idle-timeout needs a number of seconds");
        } else if (download && opt == "-o") {
            if (!(v = value())) return UsageError(command, "-o needs a file");
            a.out = v;
        } else if (!opt.empty() && opt[0] == '-') {
            return UsageError(command, "unknown option " + opt);
        } else if (!download && a.in.empty()) {
            a.in = opt;
        } else {
            return UsageError(command, "unexpected argument " + opt);
        }
    }
    if (a.port.empty()) return UsageError(command, "--port is required");
    if (download && a.out.empty()) return UsageError(command, "-o OUT is required");
    if (!download && a.in.empty()) return UsageError(command, "the job file IN.BDT is required");
    return -1;
}

bool HasSuffix(const std::string& path, const char* upper, const char* lower) {
    std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string suffix = name.substr(dot + 1);
    return suffix == upper || suffix == lower;
}

LinkSessionOptions ProgressOptions() {
    LinkSessionOptions o;
    o.interrupt = &g_interrupted;
    const bool tty = ::isatty(2) != 0;
    o.onCount = [tty](int n) {
        if (tty) std::fprintf(stderr, "\rTransferred: %d", n);
    };
    return o;
}

void EndProgress(int count) {
    if (::isatty(2)) std::fprintf(stderr, "\r");
    std::fprintf(stderr, "Transferred: %d\n", count);
}

int SessionStatus(const char* command, const LinkSessionResult& r) {
    switch (r.end) {
    case LinkSessionEnd::Finished:
        std::fprintf(stderr, "%s\n", kStatusTerminated);
        return 0;
    case LinkSessionEnd::Cancelled:
        std::fprintf(stderr, "tslink-cli %s: cancelled\n", command);
        return 3;
    case LinkSessionEnd::IdleTimeout:
        std::fprintf(stderr, "tslink-cli %s: nothing came from the instrument for the idle time\n",
                     command);
        return 3;
    case LinkSessionEnd::LineError:
        // The instrument went away (cable pulled, adapter unplugged): the
        // transfer was cut short, and what came is kept as on Ctrl-C.
        std::fprintf(stderr, "tslink-cli %s: %s (%s)\n", command, kStatusCommError,
                     r.lineErrorReason.c_str());
        return 3;
    }
    return 1;
}

} // namespace

int CmdDownload(int argc, char** argv) {
    LinkArgs a;
    int usage = ParseArgs("download", argc, argv, true, a);
    if (usage >= 0) return usage;

    PosixSerialPort port;
    std::string error;
    if (!port.Open(a.port, a.baud, error)) {
        std::fprintf(stderr, "tslink-cli download: %s\n", error.c_str());
        return 1;
    }
    CatchInterrupt();
    MemoryLinkJob job;
    job.coordUnit = a.unit;
    job.listRawRecord = [](const std::string& record) {
        std::vector<std::string> lines;
        AppendRawListingLines(record, lines);
        return lines;
    };
    CliSleeper sleeper;
    LinkSessionOptions options = ProgressOptions();
    options.idleTimeoutMs = a.idleTimeoutS * 1000;
    // A download starts on a new job: a coordinate document.
    LinkSessionResult r = RunLinkSession(port, job, sleeper, 1, options);
    port.Close();
    EndProgress(r.transferCount);

    // What Save As writes after this download: the coordinate lines as the
    // record table gives them back; the raw records for a measurement file;
    // otherwise the listing.
    std::string bytes;
    if (r.coordMode == 1) {
        std::vector<std::string> lines = job.lines;
        if (lines.size() > static_cast<std::size_t>(kMaxRecordRows)) {
            std::fprintf(stderr,
                         "tslink-cli download: warning: %zu points received, the job keeps the "
                         "first %d\n",
                         lines.size(), kMaxRecordRows);
            lines.resize(kMaxRecordRows);
        }
        bytes = JoinLinesCRLF(RebuildCoordLines(lines));
    } else if (job.rawMode == 1 && HasSuffix(a.out, "TSM", "tsm")) {
        bytes = job.rawStream;
    } else {
        bytes = JoinLinesCRLF(job.lines);
    }
    if (!WriteFileAtomic(a.out, bytes, error)) {
        std::fprintf(stderr, "tslink-cli download: Cannot create file %s: %s\n", a.out.c_str(),
                     error.c_str());
        return 1;
    }
    return SessionStatus("download", r);
}

int CmdUpload(int argc, char** argv) {
    LinkArgs a;
    int usage = ParseArgs("upload", argc, argv, false, a);
    if (usage >= 0) return usage;

    std::string bytes;
    std::string error;
    if (!ReadWholeFile(a.in, bytes, error)) {
        std::fprintf(stderr, "tslink-cli upload: Cannot open file %s: %s\n", a.in.c_str(),
                     error.c_str());
        return 1;
    }
    // Open, then the record table's rebuild before an upload: complete rows
    // only, in order.
    std::vector<std::string> lines = SplitTextLines(bytes);
    if (lines.size() > static_cast<std::size_t>(kMaxRecordRows)) lines.resize(kMaxRecordRows);
    MemoryLinkJob job;
    job.coordUnit = a.unit;
    job.lines = RebuildCoordLines(lines);
    if (job.lines.empty()) {
        std::fprintf(stderr, "tslink-cli upload: %s holds no complete point; nothing to send\n",
                     a.in.c_str());
        return 1;
    }
    const std::vector<UnsendableValue> refused = FindUnsendableLines(job.lines, a.unit);
    if (!refused.empty()) {
        std::fprintf(stderr, "tslink-cli upload: Warning: %s\n",
                     UploadRefusalMessage(refused, CompleteLineNumbers(lines)).c_str());
        return 1;
    }

    PosixSerialPort port;
    if (!port.Open(a.port, a.baud, error)) {
        std::fprintf(stderr, "tslink-cli upload: %s\n", error.c_str());
        return 1;
    }
    CatchInterrupt();
    CliSleeper sleeper;
    LinkSessionOptions options = ProgressOptions();
    options.upload = true;
    LinkSessionResult r = RunLinkSession(port, job, sleeper, 1, options);
    port.Close();
    EndProgress(r.transferCount);
    return SessionStatus("upload", r);
}
