// tslink-cli list / polar: the measurement listing and the polar export
// lines of a *.TSM file, built by the same rawconv functions the main window
// uses when it opens the file and exports it, written as they are made.
#include <string>

#include "cli/CommandLine.h"
#include "cli/FieldCommands.h"
#include "fieldfiles/FieldFormats.h"
#include "cli/InOut.h"
#include "cli/commands.h"
#include "rawconv/RawFileText.h"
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

// The text goes to the output as it is made.
class OutputSink : public TextSink {
public:
    explicit OutputSink(OutputStream& out) : out_(out) {}
    bool Write(const char* data, std::size_t size, std::string& error) override {
        return out_.Write(std::string_view(data, size), error);
    }

private:
    OutputStream& out_;
};

// Opens and checks the measurement file, opens the output, hands both to
// `write` and commits the output. The file is read a block at a time and
// the text leaves as it is made, so neither is held whole; an output file
// replaces an old one only when everything has been written. Every failure
// is one line naming the file and the cause.
// `triedField`: the input was also tried as a field file (list without -f).
template <typename Write>
int Convert(const char* command, const RawArgs& args, Write write, bool triedField = false) {
    if (OutputIsInput(command, args.input, args.output)) return kExitFailed;
    std::string error;
    RawFileSource source;
    if (!(IsStdStream(args.input) ? source.OpenStandardInput(error) : source.Open(args.input, error))) {
        PrintError(command, InputName(args.input) + ": " + error +
                                (triedField ? NotAFieldFileEither(args.input) : std::string()));
        return kExitFailed;
    }
    OutputStream output(args.output);
    OutputSink sink(output);
    RawTextFailure failed = RawTextFailure::None;
    if (!output.Open(error)) failed = RawTextFailure::Output;
    if (failed == RawTextFailure::None) failed = write(source, sink, error);
    if (failed == RawTextFailure::None && !output.Commit(error)) failed = RawTextFailure::Output;
    switch (failed) {
    case RawTextFailure::None: return kExitDone;
    case RawTextFailure::Input: PrintError(command, InputName(args.input) + ": " + error); break;
    case RawTextFailure::Output: PrintError(command, OutputName(args.output) + ": " + error); break;
    case RawTextFailure::Scratch: PrintError(command, "temporary file: " + error); break;
    }
    return kExitFailed;
}

} // namespace

int CmdList(int argc, char** argv) {
    RawArgs args;
    CommandLine cl("list",
                   "Writes the measurement listing of a *.TSM file, as tslink shows it, or the "
                   "readable listing of another instrument's field file (known by its content, or "
                   "named with -f): one line a record, its fields named, with their units.",
                   {"tslink-cli list survey.TSM -o survey.TXT", "tslink-cli list - < survey.TSM | less",
                    "tslink-cli list site.gsi"});
    std::string field;
    cl.Format(field, FieldFormatKeys(), "Read IN as this field file format: " + FieldFormatList())
        ->required(false);
    if (int rc = ParseRawArgs(cl, argc, argv, args); rc != CommandLine::kRun) return rc;
    if (const FieldFormat* f = field.empty() ? DetectFieldFile(args.input) : FindFieldFormat(field))
        return ListFieldFile(*f, args.input, args.output);
    return Convert("list", args, WriteRawListing, true);
}

int CmdPolar(int argc, char** argv) {
    RawArgs args;
    CommandLine cl("polar",
                   "Writes the polar export lines (.dat) of a *.TSM file: stations, backsights and "
                   "measured points.",
                   {"tslink-cli polar survey.TSM -o survey.dat"});
    if (int rc = ParseRawArgs(cl, argc, argv, args); rc != CommandLine::kRun) return rc;
    return Convert("polar", args, [](RawRecordSource& source, TextSink& sink, std::string& error) {
        // Opening the file lists it first, so its INST and UNIT records set
        // the byte order and units the export lines are written in.
        RawTextFailure f = ApplyRawListingState(source, error);
        return f != RawTextFailure::None ? f : WriteRawExport(source, sink, error);
    });
}
