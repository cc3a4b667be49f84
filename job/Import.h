// Import into a job with a row limit (the window's table): the format
// table's reader, the one tslink-cli import runs, with everything it tells
// and the records the limit leaves out counted, so the window says what
// the CLI says and never drops a record without a word.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "interchange/FormatRegistry.h"

struct ImportOutcome {
    // The coordinate lines the job takes (a text format's blank and
    // incomplete lines included, as the record table takes them).
    std::vector<std::string> lines;
    // What the reader told, in tslink-cli import's words ("line 1 is a
    // header, skipped: ..."), then the cut at the row limit.
    std::vector<std::string> notices;
    // Records after the first `rowLimit`, left out.
    unsigned long long leftOut = 0;
    // Records the reader refused (a CSV record that cannot go into a job).
    std::vector<RefusedRecord> refused;
    // The whole file refused (a CSV header with X and Y, or naming no
    // column): why, and the reader's message; `lines` is then empty.
    CsvFileRefusal refusal = CsvFileRefusal::None;
    std::string refusalText;
};

// Reads `path` in `format` (a text format line by line, the whole file
// counted but only `rowLimit` records kept; a file format through its
// reader). False with the reason when the file cannot be read.
bool ImportForTable(const InterchangeFormat& format, const std::string& path, const ImportSettings& settings,
                    std::size_t rowLimit, ImportOutcome& out, std::string& error);

// What the window's table could not hold, the same words wherever a job
// meets the row limit: "the table holds 15999 rows: the first 15999 of
// 16005 records are imported, 6 are left out" (`whatIsKept` "points are
// computed": "... of 16005 points are computed, 6 are left out").
std::string RowLimitNotice(std::size_t kept, unsigned long long leftOut,
                           const std::string& whatIsKept = "records are imported");
