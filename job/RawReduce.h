// Coordinates from our own measurement records (*.TSM, a download's
// RawStream): the records turned into the reducer's events (job/Reduce.h)
// and reduced into the lines of a coordinate job.
//
// Angles are the records' seconds of arc and lengths their metres, whatever
// units the listing shows them in; only the byte order, which each INST
// record sets, matters here. The program-wide decode state is not touched.
#pragma once

#include <string>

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
