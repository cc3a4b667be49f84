// Import of another instrument's field file into a job: every point the
// file records with coordinates (coordinate points, stations, observations
// that carry their computed coordinates) becomes a coordinate line, in the
// job's unit, by the job's rules:
//   - N, E and Z in metres with three decimals (or in feet with three
//     decimals for a job in feet), converted from whatever unit the file
//     holds; a point without a height gets Z 0.000 (told once);
//   - a name or code longer than 8 bytes is cut to 8 (told);
//   - a point without a name, with a control character in its name or code,
//     or with N, E or Z outside the job's range (over 10000000 or under
//     -1000000) is left out (told as refused).
// The file is read in pieces and the lines leave as they are made, so
// memory stays flat whatever the file's size.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fieldfiles/FieldFormats.h"

class FieldImport {
public:
    // `unit`: the job's coordinate unit, 0 metres, 1 international feet,
    // 2 US survey feet.
    FieldImport(const FieldFormat& format, int unit);
    ~FieldImport();
    FieldImport(const FieldImport&) = delete;
    FieldImport& operator=(const FieldImport&) = delete;

    // Appends the coordinate lines (each ended by CR LF) the piece
    // completes. False at a line longer than kMaxTextLineBytes (LongLine()).
    bool Feed(std::string_view piece, std::string& out);
    bool Finish(std::string& out);

    long long Points() const;
    unsigned long long LongLine() const;
    // What the reader could not read and what the job's rules changed.
    std::vector<std::string> Notices() const;
    // The points left out, gathered by reason, the first of each named.
    std::vector<std::string> Refused() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A whole file's bytes as the job's coordinate lines (for the window and
// the tests); notices and refusals go where given.
std::string ImportFieldBytes(const FieldFormat& format, std::string_view bytes, int unit,
                             std::vector<std::string>* notices = nullptr,
                             std::vector<std::string>* refused = nullptr);

// Reading a field file from a file on disk or from a stream, for the window
// and tslink-cli alike: the format taken from the caller or from the
// content, the file read in pieces, what comes out handed on as it grows,
// and the outcome (how the read ended, notices, refusals) at the end.

// Where the bytes come from: fills up to `size` bytes of `data` and returns
// how many; 0 at the end, or on a failure with `error` set to the reason.
using FieldSource = std::function<std::size_t(char* data, std::size_t size, std::string& error)>;

// Called once the format is known and before anything is handed on (to
// say which format, or to open the output): false stops the read.
using FieldChosen = std::function<bool(const FieldFormat& format)>;

// Takes what the read hands on (the job's coordinate lines, a line of the
// listing); false stops the read.
using FieldOutput = std::function<bool(std::string_view bytes)>;

enum class FieldReadEnd {
    Done,          // read to its end
    CannotRead,    // the file could not be opened or read: `error`
    NotRecognised, // no format named and the content is none of them: `error`
    LongLine,      // a line over kMaxTextLineBytes: `error` names it
    Stopped,       // the caller's FieldChosen or FieldOutput said stop
};

struct FieldReadOutcome {
    FieldReadEnd end = FieldReadEnd::Done;
    const FieldFormat* format = nullptr; // the format read, once known
    std::string error;
    long long points = 0;              // import: the coordinate lines made
    std::vector<std::string> notices;  // what the reader (and the job's rules) told
    std::vector<std::string> refused;  // import: the points left out (alike ones told once)
    long long leftOut = 0;             // import: how many points were left out
    bool Ok() const { return end == FieldReadEnd::Done; }
};

// The format the file at `path` unmistakably is by its content, else
// nullptr (also when it cannot be read).
const FieldFormat* DetectFieldFormat(const std::string& path);

// A file on disk as a FieldSource (a folder is refused as one); false with
// the system's reason when it cannot be opened.
bool OpenFieldSource(const std::string& path, FieldSource& source, std::string& error);

// Reads `source` as the format `key` names, or with `key` empty as the
// format its content unmistakably is, handing each record to `sink`;
// `piece` is called after every piece of the input and once at the end
// (false stops the read).
FieldReadOutcome ReadFieldSource(const FieldSource& source, const std::string& key, const FieldRecordSink& sink,
                                 const std::function<bool()>& piece, const FieldChosen& chosen = nullptr);

// The import: the coordinate lines go to `write` in pieces of about a MiB
// (whole lines, each ended by CR LF); the outcome counts them.
FieldReadOutcome ImportFieldSource(const FieldSource& source, const std::string& key, int unit,
                                   const FieldOutput& write, const FieldChosen& chosen = nullptr);
// The import of the file at `path`, its coordinate lines into `lines`.
FieldReadOutcome ImportFieldPath(const std::string& path, const std::string& key, int unit, std::string& lines);

// The readable listing: `line` gets each line without its line end, first
// the head ("Leica GSI-8/GSI-16 field file (gsi)"), then one a record.
FieldReadOutcome ListFieldSource(const FieldSource& source, const std::string& key, const FieldOutput& line,
                                 const FieldChosen& chosen = nullptr);
FieldReadOutcome ListFieldPath(const std::string& path, const std::string& key, const FieldOutput& line);
