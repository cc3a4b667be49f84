// tslink-cli import / list of other instruments' field files: the job
// layer's FieldImport and the readers' listing, the file read in pieces and
// the output written as it grows.
#include "cli/FieldCommands.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/InOut.h"
#include "fieldfiles/FieldFormats.h"
#include "job/FieldFileJobs.h"
#include "job/FieldImport.h"
#include "job/FieldReduce.h"
#include "records/NumText.h"
#include "records/LineReader.h"

namespace {

constexpr std::size_t kPiece = 1 << 20;

// The command's input as the job layer's byte source; false after saying
// why it cannot be opened.
bool OpenInput(const char* command, const std::string& input, InputStream& in, FieldSource& source) {
    std::string error;
    if (!in.Open(input, error)) {
        PrintError(command, InputName(input) + ": " + error);
        return false;
    }
    source = [&in](char* data, std::size_t size, std::string& err) { return in.Read(data, size, err); };
    return true;
}

// The command's output, written in pieces of about a MiB as the job layer
// hands them on, or held back until Commit (`holdAll`: a --strict import
// to standard output may yet write nothing).
class PieceWriter {
public:
    PieceWriter(const char* command, const std::string& output, bool holdAll = false)
        : command_(command), output_(output), out_(output), holdAll_(holdAll) {}
    bool Open() {
        std::string error;
        if (out_.Open(error)) return true;
        PrintError(command_, OutputName(output_) + ": " + error);
        return false;
    }
    // Appends; writes when a piece is full. False once a write failed.
    bool Add(std::string_view bytes) {
        // A whole piece from the job layer goes out as it is.
        if (!holdAll_ && bytes_.empty() && bytes.size() >= kPiece) return Write(bytes);
        bytes_.append(bytes.data(), bytes.size());
        return Flush();
    }
    // Appends a line and its CR LF.
    bool Line(std::string_view line) {
        bytes_.append(line.data(), line.size());
        bytes_.append("\r\n", 2);
        return Flush();
    }
    // Writes the rest and commits the output; false after saying why.
    bool Commit() {
        if (Write() && out_.Commit(error_)) return true;
        PrintError(command_, OutputName(output_) + ": " + (error_.empty() ? std::string("cannot be written") : error_));
        return false;
    }
    bool Failed() const { return failed_; }

private:
    bool Flush() { return holdAll_ || bytes_.size() < kPiece || Write(); }
    bool Write() {
        const bool ok = Write(bytes_);
        bytes_.clear();
        return ok;
    }
    bool Write(std::string_view bytes) {
        if (failed_) return false;
        if (!out_.Write(bytes, error_)) failed_ = true;
        return !failed_;
    }
    const char* command_;
    std::string output_;
    OutputStream out_;
    bool holdAll_;
    std::string bytes_, error_;
    bool failed_ = false;
};

// Says how a read that did not end well ended; the exit status.
int ReadFailed(const char* command, const std::string& input, const FieldReadOutcome& o, PieceWriter& out) {
    switch (o.end) {
    case FieldReadEnd::Done: return kExitDone;
    case FieldReadEnd::CannotRead:
    case FieldReadEnd::LongLine: PrintError(command, InputName(input) + ": " + o.error); break;
    case FieldReadEnd::NotRecognised:
        PrintError(command, InputName(input) + ": not a field file of a format read without -f (tried " +
                                FieldFormatList() + "); give -f FORMAT");
        break;
    case FieldReadEnd::Stopped:
        // The output could not be opened (said then) or written (said now).
        if (out.Failed()) out.Commit();
        break;
    }
    return kExitFailed;
}

} // namespace

const FieldFormat* DetectFieldFile(const std::string& path) {
    if (IsStdStream(path)) return nullptr;
    return DetectFieldFormat(path);
}

std::string NotAFieldFileEither(const std::string& path) {
    FieldSource source;
    std::string error;
    // A file named as a measurement file is one that is damaged: its
    // refusal says all.
    const std::size_t dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (ext == "TSM" || IsStdStream(path) || !OpenFieldSource(path, source, error)) return std::string();
    return "; nor a field file of a format known by its content (tried " + FieldFormatList() +
           "; -f FORMAT reads it as one)";
}

int ImportFieldFile(const std::string& key, const std::string& input, const std::string& output, int unit,
                    bool strict) {
    if (OutputIsInput("import", input, output)) return kExitFailed;
    InputStream in;
    FieldSource source;
    if (!OpenInput("import", input, in, source)) return kExitFailed;
    // A file output is only put in place at Commit; standard output must
    // wait for the end when --strict may yet write nothing.
    PieceWriter out("import", output, strict && OutputName(output) == "standard output");
    const FieldReadOutcome o = ImportFieldSource(
        source, key, unit, [&](std::string_view bytes) { return out.Add(bytes); },
        [&](const FieldFormat& format) {
            PrintDetail("import", InputName(input) + " read as " + format.key + " (" + format.label + ")");
            return out.Open();
        });
    if (!o.Ok()) return ReadFailed("import", input, o, out);
    for (const std::string& n : o.notices) PrintNotice("import", InputName(input) + ": " + n);
    for (const std::string& r : o.refused) PrintError("import", InputName(input) + ": " + r);
    if (strict && o.leftOut) {
        // An old OUT stays as it was.
        PrintError("import", "nothing written (--strict): " + std::to_string(o.leftOut) +
                                 (o.leftOut == 1 ? " point was" : " points were") + " left out");
        return kExitFailed;
    }
    if (!out.Commit()) return kExitFailed;
    if (o.points == 0) PrintNotice("import", NoFieldPointsNotice(InputName(input)));
    PrintDetail("import", std::to_string(o.points) + " points written to " + OutputName(output));
    // Points left out make the import fail as a whole; without --strict
    // what could be taken is written all the same.
    return o.refused.empty() ? kExitDone : kExitFailed;
}

int ListFieldFile(const FieldFormat& format, const std::string& input, const std::string& output) {
    if (OutputIsInput("list", input, output)) return kExitFailed;
    InputStream in;
    FieldSource source;
    if (!OpenInput("list", input, in, source)) return kExitFailed;
    PieceWriter out("list", output);
    if (!out.Open()) return kExitFailed;
    const FieldReadOutcome o =
        ListFieldSource(source, format.key, [&](std::string_view line) { return out.Line(line); });
    if (!o.Ok()) return ReadFailed("list", input, o, out);
    for (const std::string& n : o.notices) PrintNotice("list", InputName(input) + ": " + n);
    return out.Commit() ? kExitDone : kExitFailed;
}

bool ParseStation(const std::string& text, FieldReduceStation& station) {
    double v[3];
    std::size_t at = 0;
    for (int k = 0; k < 3; ++k) {
        const std::size_t comma = k < 2 ? text.find(',', at) : text.size();
        if (comma == std::string::npos) return false;
        const std::string part = text.substr(at, comma - at);
        const std::size_t n = ScanDecimal(part.data(), part.size(), v[k]);
        if (n == 0 || n != part.size() || !std::isfinite(v[k])) return false;
        at = comma + 1;
    }
    station.given = true;
    station.n = v[0];
    station.e = v[1];
    station.z = v[2];
    return true;
}

int ReduceFieldFile(const FieldFormat& format, const std::string& input, const std::string& output, int unit,
                    const FieldReduceStation& station, const ReduceOptions& options) {
    if (OutputIsInput("reduce", input, output)) return kExitFailed;
    InputStream in;
    FieldSource source;
    if (!OpenInput("reduce", input, in, source)) return kExitFailed;
    PieceWriter out("reduce", output);
    if (!out.Open()) return kExitFailed;
    PrintDetail("reduce", InputName(input) + " read as " + format.key + " (" + format.label + ")");
    ReduceReport report;
    FieldReduceStation given = station;
    given.howToGive = "--station N,E,Z sets it";
    const FieldReadOutcome o = ReduceFieldSource(
        source, format.key, given, options, unit, [&](std::string_view line) { return out.Line(line); }, report);
    if (!o.Ok()) return ReadFailed("reduce", input, o, out);
    for (const std::string& n : o.notices) PrintNotice("reduce", InputName(input) + ": " + n);
    if (!out.Commit()) return kExitFailed;
    if (CurrentVerbosity() != Verbosity::Quiet) {
        const std::string text = ReduceReportText(report);
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
    return kExitDone;
}
