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
