// tslink-cli recover: turns a download journal into the file the download
// would have written, for a download that died half-way (cable pulled,
// power cut, crash) or whose file could not be written.
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/InOut.h"
#include "cli/commands.h"
#include "link/DownloadJournal.h"
#include "link/JournalHeader.h"
#include "link/LinkSession.h"
#include "rawconv/rawconv.h"

namespace {

struct RecoverArgs {
    std::string journal; // path or a name in the journal folder; "": the newest
    std::string output;
    bool list = false;
};

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The journal the user means: a path, a name in the journal folder, or
// (none given) the newest. "" with `error` set when there is none.
std::string FindJournal(const std::string& given, std::string& error) {
    const std::string folder = DownloadJournalFolder();
    if (given.empty()) {
        const std::vector<std::string> all = ListJournals(folder);
        if (all.empty()) error = "there is no download journal in " + folder;
        return all.empty() ? std::string() : all.front();
    }
    if (given.find_first_of("/\\") != std::string::npos) return given;
    std::string bytes;
    for (const std::string& path : {given, folder + "/" + given})
        if (ReadWholeFile(path, bytes, error)) return path;
    error = "there is no journal " + given + " here or in " + folder;
    return std::string();
}

int List() {
    const std::string folder = DownloadJournalFolder();
    const std::vector<std::string> all = ListJournals(folder);
    if (all.empty()) {
        PrintNotice("recover", "there is no download journal in " + folder);
        return kExitDone;
    }
    std::string text;
    for (const std::string& path : all) {
        Journal j;
        std::string error;
        text += BaseName(path) + "  ";
        if (!ReadJournal(path, j, error)) {
            text += "(unreadable: " + error + ")\n";
            continue;
        }
        text += j.info.started + "  " +
                (j.info.capture ? std::to_string(j.CapturedBytes().size()) + " bytes, "
                                : std::to_string(j.RecordCount()) + " records, ") +
                JournalKindText(j) + ", " + JournalEndText(j.end);
        if (!j.info.output.empty()) text += ", for " + j.info.output;
        text += "\n";
    }
    std::string error;
    if (!WriteOutput("-", text, error)) {
        PrintError("recover", "standard output: " + error);
        return kExitFailed;
    }
    return kExitDone;
}

} // namespace

int CmdRecover(int argc, char** argv) {
    RecoverArgs args;
    CommandLine cl("recover",
                   "Writes the records a download journal holds as the download would have written "
                   "them: a coordinate job, the raw records (OUT ending in .TSM) or the listing, in "
                   "the download's unit. Every download keeps its journal in "
#ifdef _WIN32
                   "%LOCALAPPDATA%\\tslink\\downloads; the newest 50 are kept.",
#else
                   "$XDG_DATA_HOME/tslink/downloads (~/.local/share/tslink/downloads); the newest "
                   "50 are kept.",
#endif
                   {"tslink-cli recover --list", "tslink-cli recover -o site.BDT",
                    "tslink-cli recover download-20240501-093012-250-4711.journal -o survey.TSM"});
    cl.App()
        .add_option("JOURNAL", args.journal,
                    "The journal: a path, or a name --list shows; default the newest")
        ->type_name("");
    cl.App().add_flag("-l,--list", args.list, "List the journals, newest first, and exit");
    cl.Output(args.output, "The file to write", true)->required(false);
    if (int rc = cl.Parse(argc, argv); rc != CommandLine::kRun) return rc;
    if (args.list) return List();
    if (args.output.empty()) return cl.UsageError("-o,--output is required");

    std::string error;
    const std::string path = FindJournal(args.journal, error);
    if (path.empty()) {
        PrintError("recover", error);
        return kExitFailed;
    }
    Journal journal;
    if (!ReadJournal(path, journal, error)) {
        PrintError("recover", path + ": " + error);
        return kExitFailed;
    }
    if (journal.info.capture) {
        // A capture's journal gives back the bytes that came, as they came.
        const std::string bytes = journal.CapturedBytes();
        if (bytes.empty()) {
            PrintError("recover", path + " holds no byte; " + OutputName(args.output) + " left unchanged");
            return kExitFailed;
        }
        if (!WriteOutput(args.output, bytes, error)) {
            PrintError("recover", "Cannot create file " + OutputName(args.output) + ": " + error);
            return kExitFailed;
        }
        if (journal.torn)
            PrintNotice("recover", "the journal's last line was cut off while it was written and is left out");
        PrintNotice("recover", std::to_string(bytes.size()) + " bytes (capture started " + journal.info.started +
                                   ", " + JournalEndText(journal.end) + ") written to " + OutputName(args.output));
        return kExitDone;
    }
    if (journal.RecordCount() == 0) {
        PrintError("recover", path + " holds no record; " + OutputName(args.output) + " left unchanged");
        return kExitFailed;
    }
    // The listing of raw records reads the decode state the download
    // started with.
    RestoreJournalDecodeState(journal.info);
    MemoryLinkJob job;
    job.coordUnit = journal.info.unit;
    job.listRawRecord = [](const std::string& record) {
        std::vector<std::string> lines;
        AppendRawListingLines(record, lines);
        return lines;
    };
    const int coordMode = ReplayJournal(journal, job);
    if (!WriteOutput(args.output, DownloadFileBytes(job, coordMode, args.output), error)) {
        PrintError("recover", "Cannot create file " + OutputName(args.output) + ": " + error);
        return kExitFailed;
    }
    if (journal.torn)
        PrintNotice("recover", "the journal's last line was cut off while it was written and is left out "
                               "(the instrument was never told that record was taken)");
    PrintNotice("recover", std::to_string(journal.RecordCount()) + " records (" + JournalKindText(journal) +
                               ", download started " + journal.info.started + ", " +
                               JournalEndText(journal.end) + ") written to " + OutputName(args.output));
    return kExitDone;
}
