// tslink-cli download / upload: one transfer with the instrument over a
// serial device, run by the same protocol engine as the transfer dialog.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/InOut.h"
#include "cli/SerialCommand.h"
#include "cli/commands.h"
#include "job/Download.h"
#include "job/Job.h"
#include "job/Upload.h"
#include "link/DownloadJournal.h"
#include "link/JournalHeader.h"
#include "link/LinkSession.h"
#include "records/FileIO.h"
#include "records/JobDocument.h"
#include "records/JobText.h"
#include "records/CoordLine.h"

namespace {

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

// The options both transfers take: port, baud rate and the job's unit.
void AddLinkOptions(CommandLine& cl, LinkArgs& a, const char* unitWhat) {
    cl.Port(a.port);
    cl.Baud(a.baud);
    cl.Unit(a.unit, unitWhat);
}

// An upload gives up on a record whose echo the instrument refused this
// many times in a row.
constexpr int kEchoRefusalLimit = 10;

// The count goes on one line that is rewritten, on a terminal only: a
// download counts the records taken, an upload the records acknowledged
// out of the records to send.
bool ShowProgress() { return StderrIsTerminal() && CurrentVerbosity() != Verbosity::Quiet; }

LinkSessionOptions ProgressOptions(std::size_t toSend = 0) {
    LinkSessionOptions o;
    o.interrupt = &StopRequested();
    const bool tty = ShowProgress();
    o.onCount = [tty, toSend](int n) {
        if (!tty) return;
        if (toSend) std::fprintf(stderr, "\r%d / %zu records", n, toSend);
        else std::fprintf(stderr, "\rTransferred: %d", n);
    };
    return o;
}

void EndProgress(int count) {
    if (ShowProgress()) ClearCountLine();
    if (CurrentVerbosity() != Verbosity::Quiet) std::fprintf(stderr, "Transferred: %d\n", count);
}

// Opens the port; a port that will not open is a link failure.
bool OpenPort(const char* command, SystemSerialPort& port, const LinkArgs& a) {
    std::string error;
    if (!port.Open(a.port, a.baud, error)) {
        PrintError(command, error);
        return false;
    }
    PrintDetail(command, a.port + " open at " + std::to_string(a.baud) + " baud, 8N1, job unit " +
                             kUnitNames[a.unit]);
    return true;
}

const char kDownloadUnitHelp[] =
    "Coordinate unit of the job written: m (default), ft (international foot) or usft (US survey foot), "
    "or 0, 1, 2; the instrument sends metres";
const char kUploadUnitHelp[] =
    "Coordinate unit of the job read: m (default), ft (international foot) or usft (US survey foot), "
    "or 0, 1, 2; the instrument takes metres";

// Starts the download's journal; a journal that cannot be made is told and
// the download goes on without one.
void StartJournal(DownloadJournal& journal, const LinkArgs& a) {
    const JournalInfo info = DownloadJournalInfo("tslink-cli", a.unit, IsStdStream(a.out) ? std::string() : a.out);
    std::string error;
    if (journal.Create(DownloadJournalFolder(), info, error))
        PrintDetail("download", "journal " + journal.Path());
    else
        PrintError("download", "warning: the download keeps no journal: " + error);
}

int SessionStatus(const char* command, const LinkSessionResult& r) {
    switch (r.end) {
    case LinkSessionEnd::Finished:
        if (CurrentVerbosity() != Verbosity::Quiet) std::fprintf(stderr, "%s\n", kStatusTerminated);
        return kExitDone;
    case LinkSessionEnd::Cancelled:
        if (!r.echoRefused) PrintError(command, "cancelled");
        return kExitLink;
    case LinkSessionEnd::IdleTimeout:
        PrintError(command, "nothing came from the instrument for the idle time");
        return kExitLink;
    case LinkSessionEnd::LineError:
        // The instrument went away (cable pulled, adapter unplugged): the
        // transfer was cut short, and what came is kept as on Ctrl-C.
        PrintError(command, std::string(kStatusCommError) + " (" + r.lineErrorReason + ")");
        return kExitLink;
    }
    return kExitFailed;
}

} // namespace

int CmdDownload(int argc, char** argv) {
    LinkArgs a;
    CommandLine cl("download",
                   "Waits for the instrument and takes every record it sends, then writes them as "
                   "Save As in tslink would: a coordinate job, the raw records (OUT ending in .TSM) "
                   "or the listing. Every record is also kept in a download journal as it comes "
                   "(see tslink-cli recover). When nothing comes, OUT is left as it was.",
                   {std::string("tslink-cli download -p ") + kExamplePort + " -u ft -o site.BDT",
                    std::string("tslink-cli download -p ") + kExamplePortPath +
                        " -o - | tslink-cli export -f csv-header - > points.csv"});
    AddLinkOptions(cl, a, kDownloadUnitHelp);
    cl.Seconds("--idle-timeout", a.idleTimeoutS,
               "Give up after S seconds without a byte from the instrument (default 0: wait until Ctrl-C)");
    cl.Output(a.out, "The file to write", true);
    if (int rc = cl.Parse(argc, argv); rc != CommandLine::kRun) return rc;

    // The file must be writable before the instrument is told a single
    // record was taken: its temporary file is made now and renamed over
    // OUT only when records have come.
    OutputStream out(a.out);
    std::string error;
    if (!out.Open(error)) {
        PrintError("download", "Cannot create file " + OutputName(a.out) + ": " + error);
        return kExitFailed;
    }
    SystemSerialPort port;
    if (!OpenPort("download", port, a)) return kExitLink;
    CatchStop();
    SayWaiting(a.port);
    // A download starts on a new job: a coordinate document in the unit
    // asked for. A file has no row limit, and nothing is undone here.
    Job job(JobDocument::kNoRowLimit, false);
    job.Doc().SetCoordUnit(a.unit);
    DownloadReceiver received(job.Doc());
    DownloadJournal journal;
    StartJournal(journal, a);
    CliSleeper sleeper;
    LinkSessionOptions options = ProgressOptions();
    options.idleTimeoutMs = a.idleTimeoutS * 1000;
    options.records = &journal;
    LinkSessionResult r = RunLinkSession(port, received, sleeper, 1, options);
    port.Close();
    journal.Finish(JournalEndOf(r.end));
    EndProgress(r.transferCount);

    if (r.transferCount == 0) {
        SessionStatus("download", r);
        PrintError("download", "nothing received; " + OutputName(a.out) + " left unchanged");
        return kExitLink;
    }
    // The job takes what came, as the window's job takes it.
    job.TakeDownload(received, r.coordMode);
    // A file of one kind never takes another kind of data: the old file
    // stays, and the journal keeps what came.
    const ReceivedKind kind = KindReceived(job.Doc().CoordMode(), job.Doc().RawMode());
    const std::string wrongKind = WrongFileKindReason(kind, a.out, OutputName(a.out));
    if (!wrongKind.empty()) {
        SessionStatus("download", r);
        if (!journal.Failed() && !journal.Path().empty()) {
            PrintError("download", WrongKindDownloadMessage(kind, wrongKind, journal.Path()));
            return kExitFailed;
        }
        // Without a journal what came goes to a file of its kind beside OUT.
        const std::string kept = a.out + (kind == ReceivedKind::Coordinates       ? ".BDT"
                                          : kind == ReceivedKind::RawMeasurements ? ".TSM"
                                                                                  : ".TXT");
        PrintError("download", "the instrument sent " + std::string(ReceivedKindText(kind)) + "; " + wrongKind);
        if (WriteOutput(kept, job.FileBytesFor(kept), error))
            PrintError("download", "the " + std::to_string(r.transferCount) + " records received are written to " +
                                       kept + ", since the download has no journal");
        else
            PrintError("download", "Cannot create file " + kept + ": " + error);
        return kExitFailed;
    }
    // What Save As writes after this download, every record of it: a file
    // has no row limit.
    const std::string bytes = job.FileBytesFor(a.out);
    if (!out.Write(bytes, error) || !out.Commit(error)) {
        PrintError("download", "Cannot create file " + OutputName(a.out) + ": " + error);
        if (!journal.Failed() && !journal.Path().empty())
            PrintError("download", "the " + std::to_string(r.transferCount) +
                                       " records received are kept in " + journal.Path() +
                                       "; tslink-cli recover writes them to another file");
        return kExitFailed;
    }
    if (journal.Failed()) PrintError("download", "warning: " + journal.Error());
    return SessionStatus("download", r);
}

int CmdUpload(int argc, char** argv) {
    LinkArgs a;
    CommandLine cl("upload",
                   "Sends the complete records of a job (*.BDT) to the instrument, as Upload in "
                   "tslink does.",
                   {std::string("tslink-cli upload -p ") + kExamplePort + " site.BDT"});
    AddLinkOptions(cl, a, kUploadUnitHelp);
    cl.Seconds("--idle-timeout", a.idleTimeoutS,
               "Give up after S seconds without a byte from the instrument (default 0: wait until Ctrl-C)");
    cl.Input(a.in, "IN.BDT", "The job file");
    if (int rc = cl.Parse(argc, argv); rc != CommandLine::kRun) return rc;

    // Open: the file's first 15999 lines, as the window's table holds them.
    std::vector<std::string> lines;
    std::string error;
    if (!ReadInputLines(a.in, static_cast<std::size_t>(kMaxRecordRows), lines, error)) {
        PrintError("upload", "Cannot open file " + InputName(a.in) + ": " + error);
        return kExitFailed;
    }
    // The record table's rebuild before an upload and its check, as the
    // window makes them: complete rows only, in order.
    JobDocument doc;
    doc.SetCoordUnit(a.unit);
    doc.OpenJobLines(a.in, std::move(lines), false);
    const UploadPlan plan = PrepareUpload(doc, a.unit);
    // Where each line sent comes from in the file, for the messages.
    const std::vector<std::size_t>& numbers = plan.rows;
    UploadSender job(doc);
    if (job.Lines().empty()) {
        PrintError("upload", InputName(a.in) + " holds no complete point; nothing to send");
        return kExitFailed;
    }
    if (!plan.refusal.empty()) {
        PrintError("upload", "Warning: " + plan.refusal);
        return kExitFailed;
    }

    SystemSerialPort port;
    if (!OpenPort("upload", port, a)) return kExitLink;
    CatchStop();
    SayWaiting(a.port);
    CliSleeper sleeper;
    LinkSessionOptions options = ProgressOptions(job.LineCount());
    options.upload = true;
    options.idleTimeoutMs = a.idleTimeoutS * 1000;
    options.echoRefusalLimit = kEchoRefusalLimit;
    LinkSessionResult r = RunLinkSession(port, job, sleeper, 1, options);
    port.Close();
    EndProgress(r.transferCount);
    if (r.echoRefused) {
        const std::size_t i = r.refusedLine;
        const std::string pt = i < job.LineCount() ? CoordLinePT(job.Line(i)) : std::string();
        PrintError("upload", "gave up on line " +
                                 std::to_string(i < numbers.size() ? numbers[i] : i + 1) + " (" +
                                 (pt.empty() ? std::string("no name") : pt) +
                                 "): the instrument refused its echo " +
                                 std::to_string(kEchoRefusalLimit) + " times");
    }
    return SessionStatus("upload", r);
}
