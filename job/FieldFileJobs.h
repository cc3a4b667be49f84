// The reduce of another instrument's field file, and the field file
// operations of the window's table, next to the import and listing of
// job/FieldImport.h: tslink-cli reduce and the window's Tools > Compute
// coordinates run the same reduce; the window's Import and Compute take
// what its table holds and count the rest, in the words tslink-cli says.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "job/FieldImport.h"
#include "job/FieldReduce.h"
#include "job/Reduce.h"

// Reads `source` (as the format `key` names, or by its content with `key`
// empty) and hands `line` the coordinate line of every point it records
// and every point computed from its observations, in `unit` (0 metres,
// 1 international feet, 2 US survey feet), without line ends. The stand-in
// station at 0,0,0 (or at `station`) is no point of the file: neither
// handed on nor counted in `report`. The notices are the reader's, then
// what the reduce had to assume (the station at 0,0,0). With
// options.Orient every line waits for the end of the file.
FieldReadOutcome ReduceFieldSource(const FieldSource& source, const std::string& key,
                                   const FieldReduceStation& station, const ReduceOptions& options, int unit,
                                   const FieldOutput& line, ReduceReport& report,
                                   const FieldChosen& chosen = nullptr);

// "site.gsi holds no point with coordinates": what an import that found
// none tells.
std::string NoFieldPointsNotice(const std::string& inputName);

// A field file's coordinate lines for a table of `rowLimit` rows.
struct FieldTableLines {
    std::vector<std::string> lines; // the first `rowLimit`, without line ends
    unsigned long long leftOut = 0; // the lines after them
    ReduceReport report;            // reduce
};

// What `tslink-cli import -f KEY --unit UNIT` takes from the file at
// `path`: the outcome's notices are the import's, then a file without a
// point said by `inputName`, then the rows the table cannot hold.
FieldReadOutcome ImportFieldForTable(const std::string& path, const std::string& key, int unit,
                                     std::size_t rowLimit, const std::string& inputName, FieldTableLines& out);

// What `tslink-cli reduce -f KEY --unit UNIT` writes for the file at `path`
// (the default options, the station from the file or 0,0,0); the notices
// are what it tells on standard error (the reader's and the reduce's
// notices, its report a line each), then the rows the table cannot hold.
FieldReadOutcome ReduceFieldForTable(const std::string& path, const std::string& key, int unit,
                                     std::size_t rowLimit, FieldTableLines& out);
