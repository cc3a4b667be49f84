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
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/FieldCommands.h"
#include "cli/GisCommands.h"
#include "cli/InOut.h"
#include "cli/commands.h"
#include "fieldfiles/FieldFormats.h"
#include "interchange/FormatRegistry.h"
#include "interchange/Settings.h"
#include "job/Export.h"
#include "records/LineReader.h"

namespace {

struct InterchangeArgs {
    std::string format;
    std::string settings;
    std::string input;
    std::string output; // empty: standard output
    bool strict = false;
    std::string crs;   // GIS formats (--crs)
    std::string layer; // GIS import (--layer)
    bool lines = false;     // export: lines from field codes (--lines)
    std::string codeTable;  // export: --code-table FILE
    std::string columns; // CSV import (--columns)
    int timeLimit = kDefaultReaderTimeLimit; // GIS import (--time-limit)
};

constexpr std::size_t kPiece = 1 << 20;

// Reads IN in pieces of 1 MiB and hands each to `feed`, which returns false
// to stop (having said why). A large file is never held whole.
bool ReadPieces(const char* command, const std::string& input, const std::function<bool(std::string_view)>& feed) {
    std::string error;
    InputStream in;
    if (!in.Open(input, error)) {
        PrintError(command, InputName(input) + ": " + error);
        return false;
    }
    std::vector<char> buffer(kPiece);
    while (std::size_t n = in.Read(buffer.data(), buffer.size(), error))
        if (!feed(std::string_view(buffer.data(), n))) return false;
    if (!error.empty()) {
        PrintError(command, InputName(input) + ": " + error);
        return false;
    }
    return true;
}

// The bytes of a text format on their way to OUT (or standard output):
// written on as they grow, or all held back until the end when --strict
// must be able to write nothing to standard output. OUT itself is replaced
// only by Commit, once everything is written.
class Sink {
public:
    Sink(const char* command, const InterchangeArgs& args)
        : command_(command), path_(args.output), output_(args.output),
          holdAll_(args.strict && OutputName(args.output) == "standard output") {
        out.reserve(4 * kPiece);
    }
    bool Open() { return output_.Open(error_) || Failed(); }
    // Writes what has grown past a piece.
    bool Flush() {
        if (holdAll_ || out.size() < kPiece) return true;
        if (!output_.Write(out, error_)) return Failed();
        out.clear();
        return true;
    }
    bool Commit() { return (output_.Write(out, error_) && output_.Commit(error_)) || Failed(); }
    std::string out;

private:
    bool Failed() {
        PrintError(command_, OutputName(path_) + ": " + error_);
        return false;
    }
    const char* command_;
    std::string path_;
    OutputStream output_;
    bool holdAll_;
    std::string error_;
};

// Names each record left out; with --strict nothing is written.
bool AcceptLeftOut(const InterchangeArgs& args, const std::vector<LeftOutRecord>& leftOut) {
    for (const LeftOutRecord& r : leftOut) PrintError("export", "left out " + DescribeLeftOut(r));
    if (args.strict && !leftOut.empty()) {
        PrintError("export", "nothing written (--strict): " + std::to_string(leftOut.size()) +
                                 (leftOut.size() == 1 ? " record" : " records") + " cannot be exported as " +
                                 args.format);
        return false;
    }
    return true;
}

// What stopped an export: a line of the job over the length limit (named
// with the job) or a failure the error names itself.
void ExportFailed(const InterchangeArgs& args, const JobExport& job, const std::string& where,
                  const std::string& error) {
    if (job.LongLine()) PrintError("export", InputName(args.input) + ": " + error);
    else PrintError("export", where.empty() ? error : where + ": " + error);
}

int ExportText(const InterchangeArgs& args, JobExport& job) {
    Sink sink("export", args);
    if (!sink.Open()) return kExitFailed;
    std::string error;
    auto feed = [&](std::string_view piece) {
        if (!job.Feed(piece, sink.out, error)) {
            ExportFailed(args, job, "", error);
            return false;
        }
        return sink.Flush();
    };
    if (!ReadPieces("export", args.input, feed)) return kExitFailed;
    if (!job.Finish(sink.out, error)) {
        ExportFailed(args, job, "", error);
        return kExitFailed;
    }
    if (!AcceptLeftOut(args, job.LeftOut())) return kExitFailed;
    if (!sink.Commit()) return kExitFailed;
    for (const std::string& n : job.Notices()) PrintNotice("export", OutputName(args.output) + ": " + n);
    PrintDetail("export", std::to_string(job.Written()) + " records written to " + OutputName(args.output));
    return kExitDone;
}

// A file format writes its file(s) at OUT itself.
int ExportToFile(const InterchangeArgs& args, JobExport& job) {
    std::string error, none;
    auto failed = [&](const std::string& path) {
        ExportFailed(args, job, path, error);
        return kExitFailed;
    };
    if (!job.Open(args.output, error)) return failed(args.output);
    auto feed = [&](std::string_view piece) {
        if (job.Feed(piece, none, error)) return true;
        failed(args.output);
        return false;
    };
    if (!ReadPieces("export", args.input, feed)) return kExitFailed;
    if (!job.Finish(none, error)) return failed(args.output);
    if (!AcceptLeftOut(args, job.LeftOut())) return kExitFailed;
    if (!job.Commit(error)) return failed(args.output);
    for (const std::string& n : job.Notices()) PrintNotice("export", args.output + ": " + n);
    PrintDetail("export", std::to_string(job.Written()) + " records written to " + args.output);
    return kExitDone;
}

// "pts (Topcon GTS-700/600/800: PT,E,N,Z,CODE), csv, ..." for --help.
std::string FormatList(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& k : keys) text += (text.empty() ? "" : ", ") + k;
    return text;
}

// How to name the columns of a file whose header the import could not
// read: the columns for either reading of X and Y, or the order of a file
// without a header.
std::string CsvColumnsHint(CsvFileRefusal refusal, const std::string& header) {
    if (refusal == CsvFileRefusal::XYUndecided)
        return "say which is north with --columns: " + CsvColumnsText(CsvHeaderColumns(header, false)) +
               " when X is east, " + CsvColumnsText(CsvHeaderColumns(header, true)) + " when X is north";
    return "name the columns with --columns, for example --columns PT,N,E,Z,CODE";
}

} // namespace

int CmdExport(int argc, char** argv) {
    InterchangeArgs args;
    std::vector<std::string> examples = {"tslink-cli export -f dxf site.BDT -o site.DXF",
                                         "tslink-cli export -f csv-header site.BDT > site.csv",
                                         "tslink-cli export -f user --settings ./Commpara site.BDT -o site.dat"};
    if (FindInterchangeFormat("gpkg"))
        examples.push_back("tslink-cli export -f gpkg --crs EPSG:32633 site.BDT -o site.gpkg");
    CommandLine cl("export",
                   "Writes the complete records of a job (*.BDT) in an interchange format, the same "
                   "bytes as File > Export... in tslink. A record whose N, E or Z is not a number is "
                   "left out of every format but csv and named on stderr.",
                   examples);
    cl.Format(args.format, ExportFormatKeys(),
              "One of " + FormatList(ExportFormatKeys()) +
                  ": pts Topcon GTS-700/600/800 (PT,E,N,Z,CODE); csv quoted PT,N,E,Z,CODE; csv-header "
                  "PT,CODE,N,E,Z under a header line, UTF-8; dxf AutoCAD DXF points and names; user "
                  "the user-defined format of the settings file" +
                  std::string(FindInterchangeFormat("gpkg") ? "; gpkg GeoPackage, shp Shapefile, geojson, kml and "
                                                              "gpx (WGS 84): GIS files of 3D points with PT, CODE "
                                                              "and SEQ (see --crs)"
                                                            : ""),
              [](const std::string& key) { return MissingGisFormatReason(key, false); });
    cl.Input(args.input, "IN.BDT", "The job file");
    cl.Output(args.output, "The exported file");
    cl.App()
        .add_option("--settings", args.settings,
                    "Settings file holding the user format (default: the program's settings file)")
        ->type_name("FILE");
    cl.App().add_flag("--strict", args.strict,
                      "Write nothing and exit 1 when a record would be left out");
    AddGisOptions(cl, false, args.crs, args.layer);
    cl.App().add_flag("--lines", args.lines,
                      "Also draw lines through coded points: CODE.S starts a line of CODE, CODE joins it, "
                      "CODE.E ends it, CODE.C ends and closes it (dxf and the GIS formats but gpx)");
    cl.App()
        .add_option("--code-table", args.codeTable,
                    "CSV file code,layer,line (line yes or no) giving the layer of each code's lines and "
                    "the codes whose points join without suffixes (with --lines)")
        ->type_name("FILE");
    if (int rc = cl.Parse(argc, argv); rc != CommandLine::kRun) return rc;
    const InterchangeFormat& format = *FindInterchangeFormat(args.format);
    if (!format.fileExport && cl.App().count("--crs"))
        return cl.UsageError("--crs is for the GIS formats" + GisAbsence());
    if (args.lines && !format.drawsLines) return cl.UsageError("--lines is for dxf and the GIS formats but gpx");
    if (!args.lines && cl.App().count("--code-table")) return cl.UsageError("--code-table goes with --lines");

    ExportSettings settings;
    settings.lines = args.lines;
    if (cl.App().count("--code-table")) {
        std::string error;
        if (!settings.codeTable.Load(args.codeTable, error)) {
            PrintError("export", args.codeTable + ": " + error);
            return kExitFailed;
        }
    }
    // Every file the export reads besides the job: none may be written.
    std::vector<GuardedFile> reads;
    if (cl.App().count("--code-table")) reads.push_back({args.codeTable, "the code table " + args.codeTable});
    settings.crs = args.crs;
    // A GIS layer is named after the job.
    if (!IsStdStream(args.input)) settings.layer = ExportLayerName(args.input);
    if (args.format == "user") {
        const std::string path = cl.App().count("--settings") ? args.settings : ProgramSettingsPath();
        std::string error;
        if (!LoadExportUserFormat(path, settings.userFormat, error)) {
            PrintError("export", path + ": " + error);
            return kExitFailed;
        }
        reads.push_back({path, "the settings file " + path});
    }

    // A Shapefile's .shp, .shx, .dbf, ... are all outputs.
    const std::vector<std::string> writes =
        args.output.empty() || IsStdStream(args.output) ? std::vector<std::string>()
                                                        : ExportedFiles(format, args.output, settings);
    if (OutputIsInput("export", args.input, args.output, reads, writes)) return kExitFailed;
    JobExport job(format, settings);
    if (job.IsText()) return ExportText(args, job);
    if (OutputName(args.output) == "standard output")
        return cl.UsageError(args.format + " writes a file of its own: give -o FILE");
    return ExportToFile(args, job);
}

int CmdImport(int argc, char** argv) {
    InterchangeArgs args;
    std::vector<std::string> examples = {"tslink-cli import -f csv survey.csv -o survey.BDT"};
    if (FindInterchangeFormat("gis"))
        examples.push_back("tslink-cli import -f gis --crs EPSG:32633 design.kml -o design.BDT");
    examples.push_back("tslink-cli import site.gsi -o site.BDT");
    CommandLine cl("import",
                   "Converts a .pts or CSV file into a job (*.BDT), as File > Import... and Save "
                   "in tslink do, or takes the points with coordinates of another instrument's field "
                   "file (without -f, a field file is known by its content).",
                   examples);
    std::vector<std::string> keys = ImportFormatKeys();
    for (const std::string& k : FieldFormatKeys()) keys.push_back(k);
    cl.Format(args.format, keys,
              "One of " + FormatList(keys) +
                  ": pts Topcon GTS-700/600/800 (PT,E,N,Z,CODE); csv PT,N,E,Z,CODE" +
                  std::string(FindInterchangeFormat("gis") ? "; gis the points of a GeoPackage, Shapefile, GeoJSON, "
                                                             "KML, GPX, DXF or CSV with X and Y columns"
                                                           : "") +
                  "; field files: " + FieldFormatList(),
              [](const std::string& key) { return MissingGisFormatReason(key, true); })
        ->required(false);
    cl.Input(args.input, "IN", "The file to import");
    cl.Output(args.output, "The job file to write");
    int unit = 0;
    cl.Unit(unit, "Field files: the coordinate unit of the job written, m (default), ft or usft; the file's "
                  "own unit is converted");
    cl.App()
        .add_option("--columns", args.columns,
                    "CSV: what each column holds, in file order, for a file without a header, with "
                    "names the import does not know, or with X and Y (say which is north): PT, N, E, "
                    "Z, CODE, - for a column left out (default: the header's names, else PT,N,E,Z,CODE)")
        ->type_name("LIST");
    cl.App().add_flag("--strict", args.strict, "Write nothing and exit 1 when a record is refused");
    AddGisOptions(cl, true, args.crs, args.layer);
    AddGisTimeLimit(cl, args.timeLimit);
    if (int rc = cl.Parse(argc, argv); rc != CommandLine::kRun) return rc;
    if (args.format.empty() || FindFieldFormat(args.format)) {
        if (cl.App().count("--crs") || cl.App().count("--layer"))
            return cl.UsageError("--crs and --layer are for -f gis" + GisAbsence());
        return ImportFieldFile(args.format, args.input, args.output, unit, args.strict);
    }
    if (cl.App().count("--unit")) return cl.UsageError("--unit is for the field file formats");
    const InterchangeFormat& format = *FindInterchangeFormat(args.format);
    if (!format.fileImport && (cl.App().count("--crs") || cl.App().count("--layer")))
        return cl.UsageError("--crs and --layer are for -f gis" + GisAbsence());
    ImportSettings settings;
    if (cl.App().count("--columns")) {
        if (args.format != "csv") return cl.UsageError("--columns is for -f csv");
        std::string error;
        if (!ParseCsvColumns(args.columns, settings.csv.columns, error))
            return cl.UsageError("--columns " + args.columns + ": " + error);
    }

    // GDAL reads a Shapefile's .shx, .dbf, ... with its .shp.
    std::vector<GuardedFile> reads;
    if (!IsStdStream(args.input)) {
        const std::vector<std::string> files = ImportedFiles(format, args.input);
        for (std::size_t i = 1; i < files.size(); ++i)
            reads.push_back({files[i], "the file " + files[i] + " read with the input file " + args.input});
    }
    if (OutputIsInput("import", args.input, args.output, reads)) return kExitFailed;
    Sink sink("import", args);
    if (!sink.Open()) return kExitFailed;
    long long records = 0;
    std::vector<std::string> notices;
    if (format.textImport) {
        JobImport job(format, settings);
        // A line longer than any record needs, or a header the import
        // cannot read, stops the import; an output file is then left as it
        // was.
        auto stopped = [&] {
            if (job.LongLine())
                PrintError("import", InputName(args.input) + ": " + LongLineReason(job.LongLine()));
            else
                PrintError("import", InputName(args.input) + ": " + job.RefusalText() + "; " +
                                         CsvColumnsHint(job.Refusal(), job.RefusedHeader()));
            return false;
        };
        // With --strict nothing may reach standard output before the end.
        auto feed = [&](std::string_view piece) {
            return job.Feed(piece, sink.out) ? (args.strict || sink.Flush()) : stopped();
        };
        if (!ReadPieces("import", args.input, feed)) return kExitFailed;
        if (!job.Finish(sink.out) && !stopped()) return kExitFailed;
        records = job.Records();
        notices = job.Notices();
        for (const RefusedRecord& r : job.Refused())
            PrintError("import", InputName(args.input) + ": refused " + DescribeRefused(r));
        if (args.strict && !job.Refused().empty()) {
            PrintError("import", "nothing written (--strict): " + std::to_string(job.Refused().size()) +
                                     (job.Refused().size() == 1 ? " record was" : " records were") + " refused");
            return kExitFailed;
        }
    } else {
        if (IsStdStream(args.input)) return cl.UsageError(args.format + " reads a file of its own: give its name");
        std::string error;
        bool flushed = true;
        auto each = [&](const std::string& coordLine) {
            if (!AppendRebuiltLine(sink.out, ReadRecordView(coordLine))) return;
            sink.out += "\r\n";
            ++records;
            flushed = flushed && sink.Flush();
        };
        settings.crs = args.crs;
        settings.layer = args.layer;
        settings.watch.timeLimitSeconds = args.timeLimit;
        if (!format.fileImport(args.input, settings, each, notices, error)) {
            PrintError("import", args.input + ": " + error);
            return kExitFailed;
        }
        if (!flushed) return kExitFailed;
    }
    for (const std::string& n : notices) PrintNotice("import", n);
    if (!sink.Commit()) return kExitFailed;
    PrintDetail("import", std::to_string(records) + " records written to " + OutputName(args.output));
    return kExitDone;
}
