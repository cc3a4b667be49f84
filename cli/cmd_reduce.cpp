// tslink-cli reduce: coordinates computed from a measurement file's
// observations, written as a coordinate job; the same job operation as the
// window's Tools > Compute coordinates.
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/CommandLine.h"
#include "cli/FieldCommands.h"
#include "cli/InOut.h"
#include "cli/commands.h"
#include "fieldfiles/FieldFormats.h"
#include "job/FieldReduce.h"
#include "job/RawReduce.h"

namespace {

// Passes each piece of text on to the stream as soon as it is made. It holds only a reference, so
// the OutputStream must outlive it, as `out` does in CmdReduce.
class OutputSink : public TextSink {
public:
    explicit OutputSink(OutputStream& out) : out_(out) {}
    bool Write(const char* data, std::size_t size, std::string& error) override {
        return out_.Write(std::string_view(data, size), error);
    }

private:
    OutputStream& out_;
};

} // namespace

int CmdReduce(int argc, char** argv) {
    const char* command = "reduce";
    std::string input, output;
    int unit = 0;
    double refraction = 0;
    bool orient = false;
    CommandLine cl(command,
                   "Computes the coordinates of the points observed in a *.TSM file and writes them as a "
                   "job (*.BDT); says per station what it computed, and what it left out, on stderr.",
                   {"tslink-cli reduce survey.TSM -o survey.BDT", "tslink-cli reduce --orient --refraction 0.13 - < survey.TSM"});
    cl.Input(input, "IN.TSM", "The measurement file");
    cl.Output(output, "The job file to write");
    cl.Unit(unit, "Unit of the coordinates written (default m)");
    // Kept so that count() can tell whether --refraction was given at all.
    CLI::Option* k = cl.App()
                         .add_option("--refraction", refraction,
                                     "Take the earth's curvature and refraction into the heights, "
                                     "with refraction coefficient K (0.13 is usual)")
                         ->type_name("K")
                         ->check(CLI::Range(-1.0, 1.0));
    cl.App().add_flag("--orient", orient,
                      "Turn each station's observations by its orientation difference (the azimuth to "
                      "its backsight point less the circle reading on it)");
    // Other instruments' field files, known by their content or named.
    std::string field, stationText;
    cl.Format(field, FieldFormatKeys(), "Read IN as this field file format: " + FieldFormatList())
        ->required(false);
    cl.App()
        .add_option("--station", stationText,
                    "Field files: the station's N,E,Z when the file gives none (default 0,0,0)")
        ->type_name("N,E,Z");
    if (int rc = cl.Parse(argc, argv); rc != CommandLine::kRun) return rc;

    ReduceOptions options;
    options.Orient = orient;
    // The correction is switched on by the option's presence, not by its value: "--refraction 0"
    // turns it on with K 0, while leaving the option out turns it off.
    options.Refraction = k->count() > 0;
    options.RefractionK = refraction;

    FieldReduceStation station;
    if (!stationText.empty() && !ParseStation(stationText, station))
        return cl.UsageError("--station takes N,E,Z: three numbers separated by commas");
    // With -f the named format is used, and without it the format is detected from the content.
    // When neither gives a format, the input is read as a *.TSM file.
    if (const FieldFormat* f = field.empty() ? DetectFieldFile(input) : FindFieldFormat(field))
        return ReduceFieldFile(*f, input, output, unit, station, options);
    // Checked only after the field-file branch, so a field file keeps its --station and a *.TSM
    // input given one is a usage error.
    if (station.given) return cl.UsageError("--station is for field files");

    if (OutputIsInput(command, input, output)) return kExitFailed;
    std::string error;
    RawFileSource source;
    if (!(IsStdStream(input) ? source.OpenStandardInput(error) : source.Open(input, error))) {
        // The "not a field file either" part is added only without -f, since only then was the
        // input also tried by its content.
        PrintError(command, InputName(input) + ": " + error + (field.empty() ? NotAFieldFileEither(input) : ""));
        return kExitFailed;
    }
    OutputStream out(output);
    OutputSink sink(out);
    ReduceReport report;
    // Each step runs only when the ones before it succeeded, so the first failure keeps its kind
    // and its error text, and Commit is skipped after any failure.
    RawTextFailure failed = RawTextFailure::None;
    if (!out.Open(error)) failed = RawTextFailure::Output;
    if (failed == RawTextFailure::None) failed = ReduceRawRecords(source, sink, options, unit, report, error);
    if (failed == RawTextFailure::None && !out.Commit(error)) failed = RawTextFailure::Output;
    // The failure kind decides which name heads the message: the input, the output or the
    // temporary file.
    switch (failed) {
    case RawTextFailure::None: break;
    case RawTextFailure::Input: PrintError(command, InputName(input) + ": " + error); return kExitFailed;
    case RawTextFailure::Output: PrintError(command, OutputName(output) + ": " + error); return kExitFailed;
    case RawTextFailure::Scratch: PrintError(command, "temporary file: " + error); return kExitFailed;
    }
    // The report is the command's result for people, as the window shows it
    // in a message: written whole, without the command's prefix.
    if (CurrentVerbosity() != Verbosity::Quiet) {
        // Reached only when everything was written; -q leaves the per-station report out.
        std::string text = ReduceReportText(report);
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
    return kExitDone;
}
