#include "job/Download.h"

#include <utility>

#include "link/JournalHeader.h"
#include "rawconv/rawconv.h"
#include "records/FileIO.h"

namespace {

// The extension of a path's file name in capitals, "" without one.
std::string UpperSuffix(const std::string& path) {
    std::string suffix = PathSuffix(path);
    for (char& c : suffix)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return suffix;
}

// A download's journal with a record, a capture's with a byte.
bool HoldsData(const Journal& j) { return j.info.capture ? !j.CapturedBytes().empty() : j.RecordCount() > 0; }

bool IsMeasurementFileName(const std::string& path) {
    const std::string suffix = PathSuffix(path);
    return suffix == "TSM" || suffix == "tsm";
}

} // namespace

void ListMeasurementRecord(const std::string& record, std::vector<std::string>& lines) {
    AppendRawListingLines(record, lines);
}

MemoryLinkJob ReceivingJob(int unit, int rawMode) {
    MemoryLinkJob job;
    job.coordUnit = unit;
    job.rawMode = rawMode;
    job.listRawRecord = [](const std::string& record) {
        std::vector<std::string> lines;
        ListMeasurementRecord(record, lines);
        return lines;
    };
    return job;
}

DownloadedJob TakeReceived(MemoryLinkJob& job, int coordMode) {
    DownloadedJob got;
    got.coordMode = coordMode;
    got.lines = std::move(job.lines);
    got.rawStream = std::move(job.rawStream);
    got.rawMode = job.rawMode;
    return got;
}

ReceivedKind KindReceived(int coordMode, int rawMode) {
    if (coordMode == 1) return ReceivedKind::Coordinates;
    return rawMode == 1 ? ReceivedKind::RawMeasurements : ReceivedKind::Observations;
}

const char* ReceivedKindText(ReceivedKind kind) {
    switch (kind) {
    case ReceivedKind::Coordinates: return "coordinates";
    case ReceivedKind::Observations: return "observations";
    case ReceivedKind::RawMeasurements: return "raw measurements";
    }
    return "coordinates";
}

std::string WrongFileKindReason(ReceivedKind kind, const std::string& outPath, const std::string& outName) {
    if (outPath.empty() || outPath == "-") return std::string();
    const std::string suffix = UpperSuffix(outPath);
    const char* fileKind = nullptr;
    if (suffix == "BDT" && kind != ReceivedKind::Coordinates) fileKind = "a coordinate job";
    else if (suffix == "TSM" && kind != ReceivedKind::RawMeasurements) fileKind = "a measurement file";
    if (!fileKind) return std::string();
    return outName + " is " + fileKind + " and is left unchanged";
}

const char* FilesForKind(ReceivedKind kind) {
    switch (kind) {
    case ReceivedKind::Coordinates: return "a .BDT or .TXT file";
    case ReceivedKind::RawMeasurements: return "a .TSM or .TXT file";
    case ReceivedKind::Observations: return "a .TXT file";
    }
    return "a .TXT file";
}

std::string WrongKindDownloadMessage(ReceivedKind kind, const std::string& reason, const std::string& journalPath) {
    return std::string("the instrument sent ") + ReceivedKindText(kind) + "; " + reason +
           "; tslink-cli recover writes them to " + FilesForKind(kind) + " from the journal " + journalPath;
}

std::string DownloadFileBytes(const MemoryLinkJob& job, int coordMode, const std::string& outPath) {
    // The download added to a new job as the window adds it, and what Save
    // As writes from there; a file has no table, so no row limit.
    JobDocument doc(JobDocument::kNoRowLimit);
    doc.Apply(doc.DownloadCommand({job.lines, job.rawStream, job.rawMode, coordMode}));
    return doc.SaveAsBytes(IsMeasurementFileName(outPath));
}

std::string FindJournalToRecover(const std::string& given, const std::string& folder, std::string& error) {
    if (given.empty()) {
        // A download killed before its first record leaves an empty
        // journal behind: the newest one with records is the one meant.
        const std::vector<std::string> all = ListJournals(folder);
        for (const std::string& path : all) {
            Journal j;
            std::string unreadable;
            if (ReadJournal(path, j, unreadable) && HoldsData(j)) return path;
        }
        error = all.empty() ? "there is no download journal in " + folder
                            : "no download journal in " + folder + " holds a record";
        return std::string();
    }
    if (given.find_first_of("/\\") != std::string::npos) return given;
    std::string bytes;
    for (const std::string& path : {given, folder + "/" + given})
        if (ReadWholeFile(path, bytes, error)) return path;
    error = "there is no journal " + given + " here or in " + folder;
    return std::string();
}

bool RecoverJournal(const std::string& path, int rawMode, RecoveredDownload& out, std::string& error) {
    if (!ReadJournal(path, out.journal, error)) {
        error = path + ": " + error;
        return false;
    }
    if (out.journal.info.capture) {
        // A capture's journal gives back the bytes that came, as they came.
        out.captured = out.journal.CapturedBytes();
        if (out.captured.empty()) error = path + " holds no byte";
        return !out.captured.empty();
    }
    if (out.journal.RecordCount() == 0) {
        error = path + " holds no record";
        return false;
    }
    // The records are rendered again as the download rendered them: in its
    // unit, raw records listed from the decode state it started with.
    RestoreJournalDecodeState(out.journal.info);
    out.job = ReceivingJob(out.journal.info.unit, rawMode);
    out.coordMode = ReplayJournal(out.journal, out.job);
    return true;
}

bool RecoveredFileBytes(const RecoveredDownload& got, const std::string& outPath, const std::string& outName,
                        std::string& bytes, std::string& error) {
    if (got.journal.info.capture) {
        bytes = got.captured;
        return true;
    }
    const ReceivedKind kind = KindReceived(got.coordMode, got.job.rawMode);
    const std::string wrongKind = WrongFileKindReason(kind, outPath, outName);
    if (!wrongKind.empty()) {
        error = "the journal holds " + std::string(ReceivedKindText(kind)) + "; " + wrongKind + "; write them to " +
                FilesForKind(kind);
        return false;
    }
    bytes = DownloadFileBytes(got.job, got.coordMode, outPath);
    return true;
}

std::vector<std::string> RecoverNotices(const Journal& journal, const std::string& outName) {
    std::vector<std::string> notices;
    // Every line left out, by its entry and the byte it starts at.
    for (const DamagedJournalLine& line : journal.damaged) notices.push_back(DescribeDamagedLine(line) + ", left out");
    if (journal.info.capture) {
        notices.push_back(std::to_string(journal.CapturedBytes().size()) + " bytes (capture started " +
                          journal.info.started + ", " + JournalEndText(journal.end) + ") written to " + outName);
        return notices;
    }
    notices.push_back(std::to_string(journal.RecordCount()) + " records (" + JournalKindText(journal) +
                      ", download started " + journal.info.started + ", " + JournalEndText(journal.end) +
                      ") written to " + outName);
    return notices;
}
