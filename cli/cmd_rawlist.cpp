// tslink-cli list / polar: the measurement listing and the polar export
// lines of a *.TSM file, built by the same rawconv functions the main window
// uses when it opens the file and exports it.
#include <string>

#include "cli/CommandLine.h"
#include "cli/InOut.h"
#include "cli/commands.h"
#include "rawconv/rawconv.h"

namespace {

struct RawArgs {
    std::string input;
    std::string output; // empty: standard output
};

int ParseRawArgs(CommandLine& cl, int argc, char** argv, RawArgs& args) {
    cl.Input(args.input, "IN.TSM", "The measurement file");
    cl.Output(args.output, "The text file to write");
    return cl.Parse(argc, argv);
}

// Reads and checks the measurement file; on failure prints one line naming
// the file and the reason and returns false.
bool LoadRawFile(const char* command, const std::string& path, std::string& bytes) {
    std::string error;
    if (!ReadInput(path, bytes, error) || !CheckRawFile(bytes, error)) {
        PrintError(command, InputName(path) + ": " + error);
        return false;
    }
    return true;
}

int WriteResult(const char* command, const RawArgs& args, const std::string& text) {
    std::string error;
    if (!WriteOutput(args.output, text, error)) {
        PrintError(command, OutputName(args.output) + ": " + error);
        return kExitFailed;
    }
    return kExitDone;
}

} // namespace

int CmdList(int argc, char** argv) {
    RawArgs args;
    CommandLine cl("list", "Writes the measurement listing of a *.TSM file, as tslink shows it.",
                   {"tslink-cli list survey.TSM -o survey.TXT", "tslink-cli list - < survey.TSM | less"});
    if (int rc = ParseRawArgs(cl, argc, argv, args); rc != CommandLine::kRun) return rc;
    std::string bytes;
    if (!LoadRawFile("list", args.input, bytes)) return kExitFailed;
    return WriteResult("list", args, RawListingFileText(bytes));
}

int CmdPolar(int argc, char** argv) {
    RawArgs args;
    CommandLine cl("polar",
                   "Writes the polar export lines (.dat) of a *.TSM file: stations, backsights and "
                   "measured points.",
                   {"tslink-cli polar survey.TSM -o survey.dat"});
    if (int rc = ParseRawArgs(cl, argc, argv, args); rc != CommandLine::kRun) return rc;
    std::string bytes;
    if (!LoadRawFile("polar", args.input, bytes)) return kExitFailed;
    // List the file first, as opening it does, so its INST and UNIT records
    // set the byte order and units the export lines are written in.
    RawListingFileText(bytes);
    return WriteResult("polar", args, RawExportFileText(bytes));
}
