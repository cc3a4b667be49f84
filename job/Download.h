// What a download brings and where it may go: the job layer's side of a
// transfer, shared by the window's Download and Recover download and by
// tslink-cli download and recover. The link hands its records to a
// ReceivingJob; the job layer decides which file they make, refuses a file
// of another kind, and replays a journal the one way both front ends use.
#pragma once

#include <string>
#include <vector>

#include "link/DownloadJournal.h"
#include "link/LinkSession.h"
#include "records/JobDocument.h"

// The measurement listing of one raw record (42 bytes), appended to `lines`:
// the raw lister every job of the program is given.
void ListMeasurementRecord(const std::string& record, std::vector<std::string>& lines);

// The job a transfer fills: in `unit`, raw records listed by
// ListMeasurementRecord, RawMode starting at `rawMode` (the document's, as
// New leaves it).
MemoryLinkJob ReceivingJob(int unit, int rawMode = 0);

// What came, as the job it makes (the document kind the transfer handed
// back included).
DownloadedJob TakeReceived(MemoryLinkJob& job, int coordMode);

// The three kinds of data a download brings.
enum class ReceivedKind { Coordinates, Observations, RawMeasurements };
ReceivedKind KindReceived(int coordMode, int rawMode);
// "coordinates", "observations", "raw measurements" (as a journal's kind).
const char* ReceivedKindText(ReceivedKind kind);

// Why `outPath` cannot take data of `kind`, or "" when it can: a coordinate
// job (.BDT) takes coordinates only, a measurement file (.TSM) raw
// measurements only (the extension in any case); any other name, and
// standard output ("" or "-"), takes each kind in its text form.
// "obs.BDT is a coordinate job and is left unchanged".
std::string WrongFileKindReason(ReceivedKind kind, const std::string& outPath, const std::string& outName);
// The files that take data of `kind`: "a .TSM or .TXT file".
const char* FilesForKind(ReceivedKind kind);
// What a download refused by WrongFileKindReason tells: "the instrument
// sent raw measurements; obs.BDT is a coordinate job and is left
// unchanged; tslink-cli recover writes them to a .TSM or .TXT file from the
// journal J".
std::string WrongKindDownloadMessage(ReceivedKind kind, const std::string& reason, const std::string& journalPath);

// The bytes a download writes to `outPath`, what Save As writes after it:
// for a coordinate download the coordinate lines as the record table gives
// them back (complete rows, every one of them: a file has no row limit);
// the raw records byte for byte when RawMode is 1 and the file is a
// measurement file (".TSM" or ".tsm"); otherwise the listing lines. Lines
// end with CR LF.
std::string DownloadFileBytes(const MemoryLinkJob& job, int coordMode, const std::string& outPath);

// The journal a recovery means: a path, a name in `folder`, or (none given)
// the newest journal that holds a record (a capture's: a byte). "" with `error` set when there is
// none.
std::string FindJournalToRecover(const std::string& given, const std::string& folder, std::string& error);

// A journal made into what its download brought.
struct RecoveredDownload {
    Journal journal;
    MemoryLinkJob job;
    int coordMode = 1;
    std::string captured; // a capture's journal: the bytes that came
};

// Reads the journal at `path` and replays it as its download went: in its
// unit, raw records listed from the decode state it started with (which is
// restored), RawMode starting at `rawMode`; a capture's journal gives its
// bytes (`captured`). False with the reason when the journal cannot be read
// or holds nothing ("J holds no record", "J holds no byte").
bool RecoverJournal(const std::string& path, int rawMode, RecoveredDownload& out, std::string& error);

// What recover writes to `outPath` (named `outName` in the messages) from
// the journal replayed in `got`: a capture's bytes as they came, a
// download's records as its download would have written them. False, with
// the reason, for a file of another kind than the data ("the journal holds
// raw measurements; x.BDT is a coordinate job and is left unchanged; write
// them to a .TSM or .TXT file").
bool RecoveredFileBytes(const RecoveredDownload& got, const std::string& outPath, const std::string& outName,
                        std::string& bytes, std::string& error);

// What recover tells after writing `outName`: the cut last line, if any,
// and "12 records (coordinates, download started ..., finished) written to
// OUT" (a capture: "N bytes (capture started ...) written to OUT").
std::vector<std::string> RecoverNotices(const Journal& journal, const std::string& outName);
