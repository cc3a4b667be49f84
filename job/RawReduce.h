// Coordinates from our own measurement records (*.TSM, a download's
// RawStream): the records turned into the reducer's events (job/Reduce.h)
// and reduced into the lines of a coordinate job.
//
// Angles are the records' seconds of arc and lengths their metres, whatever
// units the listing shows them in; only the byte order, which each INST
// record sets, matters here. The program-wide decode state is not touched.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "job/Reduce.h"
#include "rawconv/RawFileText.h"

// Turns records into events one at a time, in stream order.
class RawEventReader {
public:
    // False for a record that gives no event: INST (which sets the byte
    // order of the records after it), JOB, UNIT and BKB. A kind outside the
    // record table gives an Unknown event.
    bool Read(const unsigned char* rec, ReduceEvent& event);

private:
    bool bigEndian_ = true;
};

// What `tslink-cli reduce` and the window's Compute coordinates do: reads
// the records of `source` a block at a time (twice with options.Orient),
// writes the coordinate lines of the points, each ended by CR LF, to `sink`
// in `unit` (0 metres, 1 international feet, 2 US survey feet), and fills
// `report`. Memory stays the same whatever the size of the stream.
RawTextFailure ReduceRawRecords(RawRecordSource& source, TextSink& sink, const ReduceOptions& options, int unit,
                                ReduceReport& report, std::string& error);

// The same for a stream in memory, the job's text returned whole.
std::string ReduceRawStream(const std::string& rawStream, const ReduceOptions& options, int unit,
                            ReduceReport& report);

// Compute coordinates into a table of `rowLimit` rows (the window's), as
// tslink-cli reduce computes them in metres with the default options: the
// coordinate lines the table takes (the first `rowLimit`), and what to
// tell: the report, then the row-limit notice and that tslink-cli reduce
// writes every point when the table cannot hold them all.
struct TableReduceOutcome {
    std::vector<std::string> lines;
    std::vector<std::string> notices;
    unsigned long long leftOut = 0;
};
TableReduceOutcome ReduceRawStreamForTable(const std::string& rawStream, std::size_t rowLimit);
