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
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "interchange/Data_format.h"
#include "interchange/Settings.h"
#include "records/FileIO.h"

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

std::string Reason(int err) { return std::strerror(err); }

// Where the converted bytes go, piece by piece: standard output, or OUT
// through an atomic writer (a temporary file beside OUT that replaces it in
// one rename once everything is written and flushed, so a failure at any
// point leaves an old OUT as it was).
class Output {
public:
    explicit Output(const std::string& path) : path_(path), file_(path) {}

    bool Open(std::string& error) { return path_.empty() || file_.Open(error); }

    bool Write(const std::string& bytes, std::string& error) {
        if (!path_.empty()) return file_.Write(bytes, error);
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
            error = "cannot write to standard output";
            return false;
        }
        return true;
    }

    bool Commit(std::string& error) {
        if (!path_.empty()) return file_.Commit(error);
        if (std::fflush(stdout) != 0) {
            error = "cannot write to standard output";
            return false;
        }
        return true;
    }

private:
    std::string path_;
    AtomicFileWriter file_;
};

// Reads IN in pieces, hands each to `convert` and writes what it gives as it
// grows; `finish` adds the end. A large file is never held whole.
template <typename Converter>
int ConvertFile(const char* command, const InterchangeArgs& args, Converter& converter) {
    std::error_code ec;
    if (std::filesystem::is_directory(args.input, ec)) return FileError(command, args.input, Reason(EISDIR));
    std::FILE* in = std::fopen(args.input.c_str(), "rb");
    if (!in) return FileError(command, args.input, Reason(errno));
    Output output(args.output);
    std::string error;
    if (!output.Open(error)) {
        std::fclose(in);
        return FileError(command, args.output, error);
    }
    constexpr std::size_t kPiece = 1 << 20;
    std::vector<char> buffer(kPiece);
    std::string out;
    out.reserve(4 * kPiece);
    for (;;) {
        std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n == 0) {
            if (std::ferror(in)) {
                int err = errno;
                std::fclose(in);
                return FileError(command, args.input, Reason(err));
            }
            break;
        }
        converter.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), out);
        if (out.size() >= kPiece) {
            if (!output.Write(out, error)) {
                std::fclose(in);
                return args.output.empty() ? (std::fprintf(stderr, "tslink-cli %s: %s\n", command, error.c_str()), 1)
                                           : FileError(command, args.output, error);
            }
            out.clear();
        }
    }
    std::fclose(in);
    converter.Finish(out);
    if (!output.Write(out, error) || !output.Commit(error)) {
        if (args.output.empty()) {
            std::fprintf(stderr, "tslink-cli %s: %s\n", command, error.c_str());
            return 1;
        }
        return FileError(command, args.output, error);
    }
    return 0;
}

// The folder of this executable, where the settings file lives beside the
// programs in the portable layout.
std::string ExecutableFolder() {
    std::error_code ec;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec || path.empty()) return ".";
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

    // Same bytes as ExportCoordFile(RebuildCoordLines(SplitTextLines(...))),
    // in one pass without a line store.
    JobFileExporter exporter(format, user);
    return ConvertFile("export", args, exporter);
}

int CmdImport(int argc, char** argv) {
    InterchangeArgs args;
    if (int rc = ParseArgs("import", false, argc, argv, args)) return rc;
    ImportFormat format;
    if (args.format == "pts") format = ImportFormat::Pts;
    else if (args.format == "csv") format = ImportFormat::Csv;
    else return UsageError("import", "unknown format '" + args.format + "' (pts or csv)");

    ImportFileConverter converter(format);
    return ConvertFile("import", args, converter);
}
