// tslink-cli list / polar: the measurement listing and the polar export
// lines of a *.TSM file, built by the same rawconv functions the main window
// uses when it opens the file and exports it.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "rawconv/rawconv.h"
#include "records/FileIO.h"

namespace {

struct RawArgs {
    std::string input;
    std::string output; // empty: standard output
};

// IN.TSM [-o OUT], options and the file in any order. Returns 0 when the
// arguments are complete, else the usage error's exit status.
int ParseRawArgs(const char* command, int argc, char** argv, RawArgs& args) {
    bool haveInput = false, haveOutput = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-o") {
            if (i + 1 >= argc) return UsageError(command, "-o needs a file name");
            if (haveOutput) return UsageError(command, "-o given twice");
            args.output = argv[++i];
            if (args.output.empty()) return UsageError(command, "-o needs a file name");
            haveOutput = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError(command, "unknown option '" + a + "'");
        } else {
            if (haveInput) return UsageError(command, "more than one input file");
            if (a.empty()) return UsageError(command, "empty input file name");
            args.input = a;
            haveInput = true;
        }
    }
    if (!haveInput) return UsageError(command, "no input file");
    return 0;
}

// Reads and checks the measurement file; on failure prints one line naming
// the file and the reason and returns false.
bool LoadRawFile(const char* command, const std::string& path, std::string& bytes) {
    std::string error;
    if (!ReadWholeFile(path, bytes, error)) {
        std::fprintf(stderr, "tslink-cli %s: %s: %s\n", command, path.c_str(), error.c_str());
        return false;
    }
    if (!CheckRawFile(bytes, error)) {
        std::fprintf(stderr, "tslink-cli %s: %s: %s\n", command, path.c_str(), error.c_str());
        return false;
    }
    return true;
}

int WriteResult(const char* command, const RawArgs& args, const std::string& text) {
    if (!args.output.empty()) {
        std::string error;
        if (!WriteFileAtomic(args.output, text, error)) {
            std::fprintf(stderr, "tslink-cli %s: %s: %s\n", command, args.output.c_str(), error.c_str());
            return 1;
        }
        return 0;
    }
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        std::fprintf(stderr, "tslink-cli %s: cannot write to standard output\n", command);
        return 1;
    }
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "tslink-cli %s: cannot write to standard output\n", command);
        return 1;
    }
    return 0;
}

} // namespace

int CmdList(int argc, char** argv) {
    RawArgs args;
    if (int rc = ParseRawArgs("list", argc, argv, args)) return rc;
    std::string bytes;
    if (!LoadRawFile("list", args.input, bytes)) return 1;
    return WriteResult("list", args, RawListingFileText(bytes));
}

int CmdPolar(int argc, char** argv) {
    RawArgs args;
    if (int rc = ParseRawArgs("polar", argc, argv, args)) return rc;
    std::string bytes;
    if (!LoadRawFile("polar", args.input, bytes)) return 1;
    // List the file first, as opening it does, so its INST and UNIT records
    // set the byte order and units the export lines are written in.
    RawListingFileText(bytes);
    return WriteResult("polar", args, RawExportFileText(bytes));
}
