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
#include "job/FieldImport.h"
#include "job/FieldReduce.h"
#include "records/NumText.h"
#include "records/LineReader.h"

namespace {

constexpr std::size_t kPiece = 1 << 20;

// Reads the input's first piece (to tell its format) and then the rest.
class PieceReader {
public:
    bool Open(const char* command, const std::string& input) {
        input_ = input;
        command_ = command;
        std::string error;
        if (!in_.Open(input, error)) return Failed(error);
        buffer_.resize(kPiece);
        // The first piece is filled as far as the input gives, so the
        // content test sees the file's start even from a pipe.
        while (first_ < buffer_.size()) {
            const std::size_t n = in_.Read(buffer_.data() + first_, buffer_.size() - first_, error);
            if (n == 0) break;
            first_ += n;
        }
        if (!error.empty()) return Failed(error);
        return true;
    }
    std::string_view Head() const { return std::string_view(buffer_.data(), first_); }
    // Hands every piece, the first included, to feed(piece) -> bool.
    template <typename Feed>
    bool Each(Feed feed) {
        if (first_ && !feed(Head())) return false;
        if (first_ < buffer_.size()) return true; // the input ended inside the first piece
        std::string error;
        while (std::size_t n = in_.Read(buffer_.data(), buffer_.size(), error))
            if (!feed(std::string_view(buffer_.data(), n))) return false;
        if (!error.empty()) return Failed(error);
        return true;
    }

private:
    bool Failed(const std::string& error) {
        PrintError(command_, InputName(input_) + ": " + error);
        return false;
    }
    const char* command_ = "";
    std::string input_;
    InputStream in_;
    std::vector<char> buffer_;
    std::size_t first_ = 0;
};

// The format named by `key`, or the one the content shows; nullptr after
// saying which formats were tried.
const FieldFormat* ChooseFormat(const char* command, const std::string& key, const std::string& input,
                                std::string_view head) {
    if (!key.empty()) return FindFieldFormat(key);
    if (const FieldFormat* f = IdentifyFieldFile(head)) return f;
    PrintError(command, InputName(input) + ": not a field file of a format read without -f (tried " +
                            FieldFormatList() + "); give -f FORMAT");
    return nullptr;
}

} // namespace

const FieldFormat* DetectFieldFile(const std::string& path) {
    if (IsStdStream(path)) return nullptr;
    InputStream in;
    std::string error;
    if (!in.Open(path, error)) return nullptr;
    std::string head(kFieldIdentifyBytes, '\0');
    std::size_t got = 0;
    while (got < head.size()) {
        const std::size_t n = in.Read(&head[got], head.size() - got, error);
        if (n == 0) break;
        got += n;
    }
    head.resize(got);
    return IdentifyFieldFile(head);
}

int ImportFieldFile(const std::string& key, const std::string& input, const std::string& output, int unit) {
    if (OutputIsInput("import", input, output)) return kExitFailed;
    PieceReader in;
    if (!in.Open("import", input)) return kExitFailed;
    const FieldFormat* format = ChooseFormat("import", key, input, in.Head());
    if (!format) return kExitFailed;
    PrintDetail("import", InputName(input) + " read as " + format->key + " (" + format->label + ")");

    OutputStream out(output);
    std::string error, bytes;
    if (!out.Open(error)) {
        PrintError("import", OutputName(output) + ": " + error);
        return kExitFailed;
    }
    FieldImport job(*format, unit);
    bool writeFailed = false;
    auto flush = [&](bool all) {
        if (writeFailed || (!all && bytes.size() < kPiece)) return !writeFailed;
        if (!out.Write(bytes, error)) writeFailed = true;
        bytes.clear();
        return !writeFailed;
    };
    auto longLine = [&] {
        PrintError("import", InputName(input) + ": " + LongLineReason(job.LongLine()));
        return false;
    };
    if (!in.Each([&](std::string_view piece) { return job.Feed(piece, bytes) ? flush(false) : longLine(); }))
        return kExitFailed;
    if (!job.Finish(bytes) && !longLine()) return kExitFailed;
    for (const std::string& n : job.Notices()) PrintNotice("import", InputName(input) + ": " + n);
    const std::vector<std::string> refused = job.Refused();
    for (const std::string& r : refused) PrintError("import", InputName(input) + ": " + r);
    if (!flush(true) || !out.Commit(error)) {
        PrintError("import", OutputName(output) + ": " + (error.empty() ? std::string("cannot be written") : error));
        return kExitFailed;
    }
    if (job.Points() == 0) PrintNotice("import", InputName(input) + " holds no point with coordinates");
    PrintDetail("import", std::to_string(job.Points()) + " points written to " + OutputName(output));
    // Points left out make the import fail as a whole; what could be taken
    // is written all the same.
    return refused.empty() ? kExitDone : kExitFailed;
}

int ListFieldFile(const FieldFormat& format, const std::string& input, const std::string& output) {
    if (OutputIsInput("list", input, output)) return kExitFailed;
    PieceReader in;
    if (!in.Open("list", input)) return kExitFailed;
    OutputStream out(output);
    std::string error, bytes;
    if (!out.Open(error)) {
        PrintError("list", OutputName(output) + ": " + error);
        return kExitFailed;
    }
    bytes = format.label + " field file (" + format.key + ")\r\n";
    bool writeFailed = false;
    FieldFileReader reader(format, [&](const FieldRecord& r) {
        AppendFieldListing(bytes, r);
        bytes += "\r\n";
    });
    auto flush = [&](bool all) {
        if (writeFailed || (!all && bytes.size() < kPiece)) return !writeFailed;
        if (!out.Write(bytes, error)) writeFailed = true;
        bytes.clear();
        return !writeFailed;
    };
    auto longLine = [&] {
        PrintError("list", InputName(input) + ": " + LongLineReason(reader.LongLine()));
        return false;
    };
    if (!in.Each([&](std::string_view piece) { return reader.Feed(piece) ? flush(false) : longLine(); }))
        return kExitFailed;
    if (!reader.Finish() && !longLine()) return kExitFailed;
    for (const std::string& n : reader.Notices()) PrintNotice("list", InputName(input) + ": " + n);
    if (!flush(true) || !out.Commit(error)) {
        PrintError("list", OutputName(output) + ": " + (error.empty() ? std::string("cannot be written") : error));
        return kExitFailed;
    }
    return kExitDone;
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
    PieceReader in;
    if (!in.Open("reduce", input)) return kExitFailed;
    OutputStream out(output);
    std::string error, bytes;
    if (!out.Open(error)) {
        PrintError("reduce", OutputName(output) + ": " + error);
        return kExitFailed;
    }
    PrintDetail("reduce", InputName(input) + " read as " + format.key + " (" + format.label + ")");
    Reducer reducer(options);
    FieldReduceAdapter adapter(station);
    ReducedPoint point;
    // With --orient the reducer sees every event twice: they are held.
    struct Held {
        ReduceEvent event;
        bool write;
    };
    std::vector<Held> held;
    // The stand-in station's point is no point of the file: not written,
    // and not counted in the report.
    long long unwritten = 0;
    auto take = [&](const ReduceEvent& e, bool write) {
        if (!reducer.Take(e, point)) return;
        if (!write) {
            ++unwritten;
            return;
        }
        bytes += ReducedPointLine(point, unit);
        bytes += "\r\n";
    };
    FieldFileReader reader(format, [&](const FieldRecord& r) {
        adapter.Take(r, [&](const ReduceEvent& e, bool write) {
            if (options.Orient) held.push_back({e, write});
            else take(e, write);
        });
    });
    bool writeFailed = false;
    auto flush = [&](bool all) {
        if (writeFailed || (!all && bytes.size() < kPiece)) return !writeFailed;
        if (!out.Write(bytes, error)) writeFailed = true;
        bytes.clear();
        return !writeFailed;
    };
    auto longLine = [&] {
        PrintError("reduce", InputName(input) + ": " + LongLineReason(reader.LongLine()));
        return false;
    };
    if (!in.Each([&](std::string_view piece) { return reader.Feed(piece) ? flush(false) : longLine(); }))
        return kExitFailed;
    if (!reader.Finish() && !longLine()) return kExitFailed;
    if (options.Orient) {
        for (const Held& h : held) reducer.Survey(h.event);
        for (const Held& h : held) take(h.event, h.write);
    }
    for (const std::string& n : reader.Notices()) PrintNotice("reduce", InputName(input) + ": " + n);
    for (const std::string& n : adapter.Notices()) PrintNotice("reduce", InputName(input) + ": " + n);
    if (!flush(true) || !out.Commit(error)) {
        PrintError("reduce", OutputName(output) + ": " + (error.empty() ? std::string("cannot be written") : error));
        return kExitFailed;
    }
    if (CurrentVerbosity() != Verbosity::Quiet) {
        ReduceReport report = reducer.Report();
        report.Points -= static_cast<std::size_t>(unwritten);
        const std::string text = ReduceReportText(report);
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
    return kExitDone;
}
