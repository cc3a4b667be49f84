// tslink-cli's side of other instruments' field files (fieldfiles/): import
// into a job and the readable listing. cmd_import and cmd_list hand a field
// file here.
#pragma once

#include <string>

struct FieldFormat;
struct FieldReduceStation;
struct ReduceOptions;

// The format of the file at `path` when its content is unmistakably one of
// the field formats, else nullptr (also for standard input and a file that
// cannot be read: the caller's own reading reports those).
const FieldFormat* DetectFieldFile(const std::string& path);

// Said after the measurement file reader refused `path`, which was also
// tried as a field file by its content: "; nor a field file of a format
// known by its content (tried gsi (...), ...; -f FORMAT reads it as one)",
// or nothing when the file cannot be read at all or is named *.TSM (the
// refusal says why).
std::string NotAFieldFileEither(const std::string& path);

// tslink-cli import of a field file; `key` empty: by content. With
// `strict` a point left out means nothing is written. Returns the exit
// status.
int ImportFieldFile(const std::string& key, const std::string& input, const std::string& output, int unit,
                    bool strict);

// tslink-cli list of a field file read as `format`.
int ListFieldFile(const FieldFormat& format, const std::string& input, const std::string& output);

// tslink-cli reduce of a field file: the points it records and the points
// computed from its observations, as a job in `unit`; the report on stderr.
int ReduceFieldFile(const FieldFormat& format, const std::string& input, const std::string& output, int unit,
                    const FieldReduceStation& station, const ReduceOptions& options);

// Reads "N,E,Z" (three numbers) for --station; false when it is not that.
bool ParseStation(const std::string& text, FieldReduceStation& station);
