// What the readers of text records (SDR, RW5, Nikon RAW) share: fields
// trimmed and split, numbers with the decimals they were written with, the
// file's unit settings looked up in each format's table and applied to the
// values read, and the set-up (station, target height) that observations
// belong to. Unknown settings and values that are not numbers are told in
// the reader's notices, naming the line and the record type.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fieldfiles/FieldFormats.h"

// Blanks and control characters taken off both ends.
std::string_view TrimField(std::string_view text);

// The comma-separated fields of a record, untrimmed, into `parts`.
void SplitFields(std::string_view text, std::vector<std::string_view>& parts);

// The first line of a file's start that is not blank (for the content
// tests), without its line end.
std::string_view FirstLine(std::string_view head);

// A number field: its value and the decimals it was written with (at most
// 9 kept). False for an empty field or one that is not wholly a number.
bool ReadNumber(std::string_view text, double& value, int& decimals);

// Where a reader is, for a notice: the line and the record's type, which
// the notice names ("line 12, record SS: ...").
struct FieldPlace {
    FieldNotices& notices;
    unsigned long long line;
    std::string_view type;
    void Tell(const std::string& what) const;
};

// The units and conventions a file's settings give its values.
struct FieldUnits {
    FieldLengthUnit length = FieldLengthUnit::Metre;
    FieldAngleUnit angle = FieldAngleUnit::Degree;
    FieldVertical vertical = FieldVertical::Zenith;
    bool enz = false;         // coordinates come E N Z (else N E Z)
    bool lengthKnown = true;  // false: the settings name a unit no reader knows,
    bool angleKnown = true;   // and values in it are not read

    // A length or an angle field in these units: an empty field is not
    // given; one that is not a number, or in a unit not known, is told
    // ("<what> is not a number: not read").
    void Length(FieldLength& out, std::string_view text, std::string_view what, const FieldPlace& at) const;
    void Angle(FieldAngle& out, std::string_view text, std::string_view what, const FieldPlace& at) const;
    // Three coordinate fields in the file's order, into N, E and Z.
    void Coordinates(FieldRecord& r, std::string_view first, std::string_view second, std::string_view third,
                     const FieldPlace& at) const;
};

// One row of a format's table of a setting: the code the file writes and
// what it stands for.
template <typename T>
struct FieldSetting {
    const char* code;
    T value;
};

// Looks `code` up in `table` (exactly, or with `within` as a part of the
// text, the first row that fits); an unknown code is told as
// "<what> '<code>' not known: <otherwise>" and leaves `value` as it was.
template <typename T, std::size_t N>
bool ReadSetting(const FieldSetting<T> (&table)[N], std::string_view code, T& value, const char* what,
                 const char* otherwise, const FieldPlace& at, bool within = false) {
    for (const FieldSetting<T>& row : table) {
        if (within ? code.find(row.code) != std::string_view::npos : code == row.code) {
            value = row.value;
            return true;
        }
    }
    at.Tell(std::string(what) + " '" + std::string(code) + "' not known: " + otherwise);
    return false;
}

// The set-up observations belong to: the station last occupied and the
// target height last given.
struct FieldSetup {
    std::string station;
    FieldLength target;
    // A station record sets up anew (its target height stays until another
    // is given).
    void Occupy(const FieldRecord& r) { station = r.name; }
    // An observation takes the station and target height it does not give
    // itself.
    void Observe(FieldRecord& r) const {
        if (!r.th.set) r.th = target;
        if (r.from.empty()) r.from = station;
    }
};
