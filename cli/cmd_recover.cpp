// tslink-cli recover: turns a download journal into the file the download
// would have written, for a download that died half-way (cable pulled,
// power cut, crash) or whose file could not be written.
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/InOut.h"
#include "cli/commands.h"
#include "job/Download.h"
#include "job/Job.h"
#include "link/DownloadJournal.h"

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

// 1, after saying how many, when lines of the journal were left out.
int LeftOutStatus(const Journal& journal) {
    if (journal.Whole()) return kExitDone;
    PrintError("recover", JournalLeftOutText(journal));
    return kExitFailed;
}

} // namespace

int CmdRecover(int argc, char** argv) {
    RecoverArgs args;
    CommandLine cl("recover",
                   "Writes the records a download journal holds as the download would have written "
                   "them: a coordinate job, the raw records (OUT ending in .TSM) or the listing, in "
                   "the download's unit. A damaged line of the journal is named on stderr and left "
                   "out, every intact record around it is written, and the exit status is then 1. "
                   "Every download keeps its journal in "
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
                    "The journal: a path, or a name --list shows; default the newest that holds records")
        ->type_name("");
    cl.App().add_flag("-l,--list", args.list, "List the journals, newest first, and exit");
    cl.Output(args.output, "The file to write", true)->required(false);
    if (int rc = cl.Parse(argc, argv); rc != CommandLine::kRun) return rc;
    if (args.list) {
        if (!args.journal.empty()) return cl.UsageError("--list takes no journal: " + args.journal);
        return List();
    }
    if (args.output.empty()) return cl.UsageError("-o,--output is required");

    std::string error;
    const std::string path = FindJournalToRecover(args.journal, DownloadJournalFolder(), error);
    if (path.empty()) {
        PrintError("recover", error);
        return kExitFailed;
    }
    if (OutputIsInput("recover", path, args.output)) return kExitFailed;
    // The journal replayed into a job as the window's Recover download
    // replays it; a file has no row limit.
    Job job(JobDocument::kNoRowLimit, false);
    const RecoverResult got = job.Recover(path);
    if (!got.ok) {
        PrintError("recover", got.error + "; " + OutputName(args.output) + " left unchanged");
        return kExitFailed;
    }
    std::string bytes;
    if (!job.RecoveredFileBytes(got, args.output, OutputName(args.output), bytes, error)) {
        PrintError("recover", error);
        return kExitFailed;
    }
    if (!WriteOutput(args.output, bytes, error)) {
        PrintError("recover", "Cannot create file " + OutputName(args.output) + ": " + error);
        return kExitFailed;
    }
    // Each line left out is named; the records around it are written all
    // the same, and the exit status tells a script that something was lost.
    for (const std::string& notice : RecoverNotices(got.journal, OutputName(args.output)))
        PrintNotice("recover", notice);
    return LeftOutStatus(got.journal);
}
