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
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/InOut.h"
#include "cli/commands.h"
#include "interchange/Data_format.h"
#include "interchange/Settings.h"

namespace {

struct InterchangeArgs {
    std::string format;
    std::string settings;
    std::string input;
    std::string output; // empty: standard output
};

// Reads IN in pieces, hands each to `converter` and writes what it gives as
// it grows; Finish adds the end. A large file is never held whole. OUT is
// written through OutputStream: an old OUT is replaced only once
// everything has been written.
template <typename Converter>
int ConvertFile(const char* command, const InterchangeArgs& args, Converter& converter) {
    std::string error;
    InputStream in;
    if (!in.Open(args.input, error)) {
        PrintError(command, InputName(args.input) + ": " + error);
        return kExitFailed;
    }
    OutputStream output(args.output);
    auto outputFailed = [&] {
        PrintError(command, OutputName(args.output) + ": " + error);
        return kExitFailed;
    };
    if (!output.Open(error)) return outputFailed();
    constexpr std::size_t kPiece = 1 << 20;
    std::vector<char> buffer(kPiece);
    std::string out;
    out.reserve(4 * kPiece);
    while (std::size_t n = in.Read(buffer.data(), buffer.size(), error)) {
        converter.Feed(std::string_view(buffer.data(), n), out);
        if (out.size() >= kPiece) {
            if (!output.Write(out, error)) return outputFailed();
            out.clear();
        }
    }
    if (!error.empty()) {
        PrintError(command, InputName(args.input) + ": " + error);
        return kExitFailed;
    }
    converter.Finish(out);
    if (!output.Write(out, error) || !output.Commit(error)) return outputFailed();
    PrintDetail(command, std::to_string(converter.Records()) + " records written to " + OutputName(args.output));
    return kExitDone;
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
    CommandLine cl("export",
                   "Writes the complete records of a job (*.BDT) in an interchange format, the same "
                   "bytes as File > Export... in tslink.",
                   {"tslink-cli export -f dxf site.BDT -o site.DXF",
                    "tslink-cli export -f user --settings ./Commpara site.BDT -o site.dat"});
    cl.Format(args.format, {"pts", "csv", "dxf", "user"},
              "pts (Topcon GTS-700/600/800), csv, dxf (AutoCAD DXF) or user (the user-defined format)");
    cl.Input(args.input, "IN.BDT", "The job file");
    cl.Output(args.output, "The exported file");
    cl.App()
        .add_option("--settings", args.settings,
                    "Settings file holding the user format (default: the program's settings file)")
        ->type_name("FILE");
    if (int rc = cl.Parse(argc, argv); rc != CommandLine::kRun) return rc;

    ExportFormat format = ExportFormat::Pts;
    if (args.format == "csv") format = ExportFormat::Csv;
    else if (args.format == "dxf") format = ExportFormat::Dxf;
    else if (args.format == "user") format = ExportFormat::User;

    USER_DEF_FORMAT user = DefaultUserDefFormat();
    if (format == ExportFormat::User) {
        const std::string path = cl.App().count("--settings") ? args.settings : SettingsFilePath(ExecutableFolder());
        std::string error;
        if (!LoadUserDefFormat(path, user, error)) {
            if (!error.empty()) {
                PrintError("export", path + ": " + error);
                return kExitFailed;
            }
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
    CommandLine cl("import",
                   "Converts a .pts or CSV file into a job (*.BDT), as File > Import... and Save "
                   "in tslink do.",
                   {"tslink-cli import -f csv survey.csv -o survey.BDT"});
    cl.Format(args.format, {"pts", "csv"}, "pts (Topcon GTS-700/600/800: PT,E,N,Z,CODE) or csv (PT,N,E,Z,CODE)");
    cl.Input(args.input, "IN", "The file to import");
    cl.Output(args.output, "The job file to write");
    if (int rc = cl.Parse(argc, argv); rc != CommandLine::kRun) return rc;

    ImportFileConverter converter(args.format == "csv" ? ImportFormat::Csv : ImportFormat::Pts);
    return ConvertFile("import", args, converter);
}
