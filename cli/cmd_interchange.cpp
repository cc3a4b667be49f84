// tslink-cli export / import: the interchange formats, through the same
// core functions as the main window's Export and Import commands.
//
// export: the job file is rebuilt as the record table rebuilds it between
// Open and Export (complete rows only, fields cut, an empty Z "0.000"), then
// converted; the bytes equal what the GUI writes for the same job.
// import: every line is converted as Import does, then the job is rebuilt as
// Save would write it next (incomplete rows dropped), lines ended by CR LF.
// Neither command caps the line count (the GUI's table holds 15999 rows; up
// to that size the bytes are the same).
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/commands.h"
#include "interchange/Data_format.h"
#include "interchange/Settings.h"
#include "records/FileIO.h"
#include "records/JobText.h"

namespace {

struct InterchangeArgs {
    std::string format;
    std::string settings;
    bool haveSettings = false;
    std::string input;
    std::string output; // empty: standard output
};

// FORMAT, [--settings FILE] (export only), IN, [-o OUT]; options and the
// file in any order. Returns 0 when complete, else the usage error's status.
int ParseArgs(const char* command, bool allowSettings, int argc, char** argv, InterchangeArgs& args) {
    bool haveFormat = false, haveInput = false, haveOutput = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--format" || a == "-o" || (allowSettings && a == "--settings")) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return UsageError(command, a + " needs a value");
            std::string value = argv[++i];
            if (a == "--format") {
                if (haveFormat) return UsageError(command, "--format given twice");
                args.format = value;
                haveFormat = true;
            } else if (a == "-o") {
                if (haveOutput) return UsageError(command, "-o given twice");
                args.output = value;
                haveOutput = true;
            } else {
                if (args.haveSettings) return UsageError(command, "--settings given twice");
                args.settings = value;
                args.haveSettings = true;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError(command, "unknown option '" + a + "'");
        } else {
            if (haveInput) return UsageError(command, "more than one input file");
            if (a.empty()) return UsageError(command, "empty input file name");
            args.input = a;
            haveInput = true;
        }
    }
    if (!haveFormat) return UsageError(command, "--format is required");
    if (!haveInput) return UsageError(command, "no input file");
    return 0;
}

int FileError(const char* command, const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "tslink-cli %s: %s: %s\n", command, path.c_str(), reason.c_str());
    return 1;
}

// Reads an input file whole; a folder is refused before the reader tries to
// size it.
bool ReadInput(const std::string& path, std::string& bytes, std::string& error) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = std::strerror(EISDIR);
        return false;
    }
    return ReadWholeFile(path, bytes, error);
}

int WriteResult(const char* command, const std::string& output, const std::string& bytes) {
    if (!output.empty()) {
        std::string error;
        if (!WriteFileAtomic(output, bytes, error)) return FileError(command, output, error);
        return 0;
    }
    if ((!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) ||
        std::fflush(stdout) != 0) {
        std::fprintf(stderr, "tslink-cli %s: cannot write to standard output\n", command);
        return 1;
    }
    return 0;
}

// The folder of this executable, where the settings file lives beside the
// programs in the portable layout.
std::string ExecutableFolder() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<std::size_t>(n));
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

int CmdExport(int argc, char** argv) {
    InterchangeArgs args;
    if (int rc = ParseArgs("export", true, argc, argv, args)) return rc;
    ExportFormat format;
    if (args.format == "pts") format = ExportFormat::Pts;
    else if (args.format == "csv") format = ExportFormat::Csv;
    else if (args.format == "dxf") format = ExportFormat::Dxf;
    else if (args.format == "user") format = ExportFormat::User;
    else return UsageError("export", "unknown format '" + args.format + "' (pts, csv, dxf or user)");

    USER_DEF_FORMAT user = DefaultUserDefFormat();
    if (format == ExportFormat::User) {
        const std::string path = args.haveSettings ? args.settings : SettingsFilePath(ExecutableFolder());
        std::string error;
        if (!LoadUserDefFormat(path, user, error)) {
            if (!error.empty()) return FileError("export", path, error);
            user = DefaultUserDefFormat();
        }
    }

    std::string bytes, error;
    if (!ReadInput(args.input, bytes, error)) return FileError("export", args.input, error);
    const std::vector<std::string> lines = RebuildCoordLines(SplitTextLines(bytes));
    bytes.clear();
    bytes.shrink_to_fit();
    return WriteResult("export", args.output, ExportCoordFile(lines, format, user));
}

int CmdImport(int argc, char** argv) {
    InterchangeArgs args;
    if (int rc = ParseArgs("import", false, argc, argv, args)) return rc;
    ImportFormat format;
    if (args.format == "pts") format = ImportFormat::Pts;
    else if (args.format == "csv") format = ImportFormat::Csv;
    else return UsageError("import", "unknown format '" + args.format + "' (pts or csv)");

    std::string bytes, error;
    if (!ReadInput(args.input, bytes, error)) return FileError("import", args.input, error);
    std::vector<std::string> lines = SplitTextLines(bytes);
    bytes.clear();
    bytes.shrink_to_fit();
    lines = RebuildCoordLines(ImportLines(lines, format));
    return WriteResult("import", args.output, JoinLinesCRLF(lines));
}
