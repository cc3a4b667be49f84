// tslink-cli capture: every byte an instrument sends in its own format
// (a GSI, SDR, RW5 or Nikon file sent from its menu, no handshake of ours),
// written in order to a file. Each piece is kept in a download journal as
// it comes, before anything else is done with it, so a crash or a pulled
// cable loses nothing: tslink-cli recover writes the bytes back.
#include <cstdio>
#include <string>

#include "cli/CommandLine.h"
#include "cli/InOut.h"
#include "cli/SerialCommand.h"
#include "cli/commands.h"
#include "link/Capture.h"
#include "link/DownloadJournal.h"
#include "link/JournalHeader.h"

namespace {

// Defaults match the help text: 9600 baud, 8 data bits, no parity, one stop bit, no flow control,
// and an idle time-out of 0, meaning wait for Ctrl-C.
struct CaptureArgs {
    std::string port;
    int baud = 9600;
    std::string parity = "none";
    int dataBits = 8;
    int stopBits = 1;
    std::string flow = "none";
    int idleTimeoutS = 0;
    std::string out;
};

// Maps the validated option strings to SerialLineConfig; the IsMember checks leave only the listed
// values. For example, --parity even --data-bits 7 gives Even with 7 data bits.
SerialLineConfig LineConfig(const CaptureArgs& a) {
    SerialLineConfig c;
    c.baud = a.baud;
    c.dataBits = a.dataBits;
    c.parity = a.parity == "odd"     ? SerialLineConfig::Parity::Odd
               : a.parity == "even"  ? SerialLineConfig::Parity::Even
               : a.parity == "mark"  ? SerialLineConfig::Parity::Mark
               : a.parity == "space" ? SerialLineConfig::Parity::Space
                                     : SerialLineConfig::Parity::None;
    // Only 2 selects two stop bits; the IsMember check allows just 1 otherwise.
    c.stopBits = a.stopBits == 2 ? SerialLineConfig::StopBits::Two : SerialLineConfig::StopBits::One;
    c.flow = a.flow == "hardware"   ? SerialLineConfig::Flow::Hardware
             : a.flow == "software" ? SerialLineConfig::Flow::Software
                                    : SerialLineConfig::Flow::None;
    return c;
}

} // namespace

int CmdCapture(int argc, char** argv) {
    const char* command = "capture";
    CaptureArgs a;
    CommandLine cl(command,
                   "Writes every byte an instrument sends in its own format (a field file sent from its "
                   "menu, without tslink's handshake) to a file, in order, and says which field file "
                   "format it is. Every byte is also kept in a download journal as it comes (see "
                   "tslink-cli recover). Ends at the idle time-out or Ctrl-C; when nothing comes, OUT is "
                   "left as it was.",
                   {std::string("tslink-cli capture -p ") + kExamplePort + " -b 19200 --idle-timeout 10 -o site.gsi",
                    std::string("tslink-cli capture -p ") + kExamplePort +
                        " -b 9600 --parity even --data-bits 7 -o site.sdr"});
    cl.Port(a.port);
    cl.App()
        .add_option("-b,--baud", a.baud, "Baud rate (default 9600); any rate the port takes")
        ->type_name("N")
        ->check([](const std::string& v) {
            int n = 0;
            // The text must parse as a whole number and be a rate IsSupportedBaud accepts; the
            // message repeats the text exactly as it was given.
            return ParseWholeNumber(v, n) && IsSupportedBaud(n) ? std::string() : "not a baud rate: " + v;
        });
    cl.App()
        .add_option("--parity", a.parity, "none (default), odd, even, mark or space")
        ->type_name("P")
        ->check(CLI::IsMember({"none", "odd", "even", "mark", "space"}));
    cl.App()
        .add_option("--data-bits", a.dataBits, "5 to 8 (default 8)")
        ->type_name("N")
        ->check(CLI::Range(5, 8));
    cl.App()
        .add_option("--stop-bits", a.stopBits, "1 (default) or 2")
        ->type_name("N")
        ->check(CLI::IsMember({1, 2}));
    cl.App()
        .add_option("--flow", a.flow, "Flow control: none (default), hardware (RTS/CTS) or software (XON/XOFF)")
        ->type_name("F")
        ->check(CLI::IsMember({"none", "hardware", "software"}));
    cl.Seconds("--idle-timeout", a.idleTimeoutS,
               "End after S seconds without a byte (default 0: wait until Ctrl-C)");
    cl.Output(a.out, "The file to write", true);
    // Help and usage errors return Parse's status unchanged; only kRun goes on to open anything.
    if (int rc = cl.Parse(argc, argv); rc != CommandLine::kRun) return rc;

    // The file must be writable before anything is taken: its temporary
    // file is made now and renamed over OUT when bytes have come.
    OutputStream out(a.out);
    std::string error;
    if (!out.Open(error)) {
        PrintError(command, "Cannot create file " + OutputName(a.out) + ": " + error);
        return kExitFailed;
    }
    SystemSerialPort port;
    // The port is opened after the output, so an unwritable OUT fails without touching the line. A
    // port failure exits with kExitLink, while file failures exit with kExitFailed.
    if (!port.Open(a.port, LineConfig(a), error)) {
        PrintError(command, error);
        return kExitLink;
    }
    // Installed only after both opens, so Ctrl-C before this point still ends the program at once.
    CatchStop();
    SayWaiting(a.port);

    DownloadJournal journal;
    // Standard output is journalled with an empty target name. A journal that cannot be created is
    // only a warning, and the capture goes on.
    if (journal.Create(DownloadJournalFolder(), CaptureJournalInfo("tslink-cli", IsStdStream(a.out) ? std::string() : a.out), error))
        PrintDetail(command, "journal " + journal.Path());
    else PrintError(command, "warning: the capture keeps no journal: " + error);

    // The count line is redrawn with \r, so it is shown only on a terminal and never with -q.
    const bool tty = StderrIsTerminal() && CurrentVerbosity() != Verbosity::Quiet;
    CaptureOptions options;
    options.idleTimeoutS = a.idleTimeoutS;
    options.stop = [] { return StopRequested() != 0; };
    if (tty) options.onCount = [](unsigned long long n) { std::fprintf(stderr, "\rReceived: %llu bytes", n); };
    const CaptureOutcome got = CaptureBytes(
        port, &journal, [&out](std::string_view piece, std::string& e) { return out.Write(piece, e); }, options);
    if (got.end == JournalEnd::LineError) PrintError(command, "the line failed (" + got.lineError + ")");
    // The port is closed and the journal finished with the end reason before any result is judged,
    // so the journal records how the capture ended even if the output fails.
    port.Close();
    journal.Finish(got.end);
    if (tty) ClearCountLine();
    const unsigned long long total = got.bytes;
    // Carries a write failure from the capture into `error`, so the Commit branch below reports
    // it.
    if (got.writeFailed) error = got.writeError;

    // With no bytes Commit is never called, so the temporary file is never put in place and an old
    // OUT stays; the exit status is kExitLink.
    if (total == 0) {
        PrintError(command, NothingCapturedText(got.end) + "; " + OutputName(a.out) + " left unchanged");
        return kExitLink;
    }
    // writeFailed short-circuits Commit, so a partly written output never replaces OUT; the
    // journal path is offered only when the journal was made and did not fail.
    if (got.writeFailed || !out.Commit(error)) {
        PrintError(command, "Cannot create file " + OutputName(a.out) + ": " + error);
        if (!journal.Failed() && !journal.Path().empty())
            PrintError(command, "the " + std::to_string(total) + " bytes received are kept in " + journal.Path() +
                                    "; tslink-cli recover writes them to another file");
        return kExitFailed;
    }
    // A journal failure after a good commit only warns, since OUT already holds the bytes.
    if (journal.Failed()) PrintError(command, "warning: " + journal.Error());
    if (CurrentVerbosity() != Verbosity::Quiet) std::fprintf(stderr, "%s\n", CaptureResultText(got).c_str());
    return kExitDone;
}
