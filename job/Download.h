// What a download brings and where it may go: the job layer's side of a
// transfer, shared by the window's Download and Recover download and by
// tslink-cli download and recover. The link hands its records to a
// DownloadReceiver; the job takes them (Job::TakeDownload, Job::Recover),
// and the job layer decides which file they make and refuses a file of
// another kind.
#pragma once

#include <string>
#include <vector>

#include "link/DownloadJournal.h"
#include "link/LinkProtocol.h"
#include "records/JobDocument.h"

// The measurement listing of one raw record (42 bytes), appended to `lines`:
// the raw lister every job of the program is given.
void ListMeasurementRecord(const std::string& record, std::vector<std::string>& lines);

// Where a download's records go on their way into a job: the job layer's
// side of the link (its LinkJob), for the transfer dialog, tslink-cli
// download and a journal's replay alike. Coordinate lines are made in the
// unit of the job `into` as each record comes (the link settings may change
// it until the transfer starts), raw records are kept byte for byte and
// listed as every job lists them, and RawMode starts at the job's. What came
// is held here, apart from the job on screen, until the job takes it as
// one step (Job::TakeDownload).
class DownloadReceiver : public LinkJob {
public:
    explicit DownloadReceiver(const JobDocument& into) : m_into(into), m_rawMode(into.RawMode()) {}

    int CoordUnit() const override { return m_into.CoordUnit(); }
    void AppendLine(const std::string& line) override { m_lines.push_back(line); }
    void AppendRawRecord(const std::string& record) override;
    void ClearRawStream() override { m_rawStream.clear(); }
    void SetRawMode(int mode) override { m_rawMode = mode; }
    std::size_t LineCount() const override { return m_lines.size(); }
    std::string Line(std::size_t index) const override { return m_lines.at(index); }

    const std::vector<std::string>& Lines() const { return m_lines; }
    const std::string& RawStream() const { return m_rawStream; }
    int RawMode() const { return m_rawMode; }

private:
    friend class Job;
    const JobDocument& m_into;
    std::vector<std::string> m_lines;
    std::string m_rawStream;
    int m_rawMode;
};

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

// The journal a recovery means: a path, a name in `folder`, or (none given)
// the newest journal that holds a record (a capture's: a byte). "" with `error` set when there is
// none.
std::string FindJournalToRecover(const std::string& given, const std::string& folder, std::string& error);

// "1 line of the journal was left out" / "3 lines of the journal were
// left out": what a recovery of a damaged journal tells first.
std::string JournalLeftOutText(const Journal& journal);

// What recover tells after writing `outName`: the cut last line, if any,
// and "12 records (coordinates, download started ..., finished) written to
// OUT" (a capture: "N bytes (capture started ...) written to OUT").
std::vector<std::string> RecoverNotices(const Journal& journal, const std::string& outName);
