/*
 * Classifies what a download brought, refuses an output file whose extension belongs to another
 * kind, finds the journal a recovery means and composes what download and recover report.
 * KindReceived picks the kind; WrongFileKindReason compares it with the output file's extension;
 * WrongKindDownloadMessage joins that reason with ReceivedKindText and FilesForKind. A
 * DownloadReceiver keeps each raw record byte for byte in its stream and also lists it into the
 * same lines that AppendLine fills.
 */
#include "job/Download.h"

#include "rawconv/rawconv.h"
#include "records/FileIO.h"

namespace {

// The extension of a path's file name in capitals, "" without one.
std::string UpperSuffix(const std::string& path) {
    // Only the ASCII letters a to z are raised, so "bdt", "Bdt" and "BDT" all compare equal to
    // "BDT"; every other byte stays as it is.
    std::string suffix = PathSuffix(path);
    for (char& c : suffix)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return suffix;
}

// A download's journal with a record, a capture's with a byte.
bool HoldsData(const Journal& j) { return j.info.capture ? !j.CapturedBytes().empty() : j.RecordCount() > 0; }

} // namespace

void ListMeasurementRecord(const std::string& record, std::vector<std::string>& lines) {
    AppendRawListingLines(record, lines);
}

// Listing lines go into m_lines next to any coordinate lines, so LineCount and Line count both
// kinds together.
void DownloadReceiver::AppendRawRecord(const std::string& record) {
    m_rawStream += record;
    ListMeasurementRecord(record, m_lines);
}

// coordMode 1 wins over rawMode: coordMode 1 with rawMode 1 gives Coordinates; any other coordMode
// gives RawMeasurements with rawMode 1 and Observations otherwise.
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
    // Reached only by a value outside the three enumerators.
    return "coordinates";
}

std::string WrongFileKindReason(ReceivedKind kind, const std::string& outPath, const std::string& outName) {
    // Standard output takes every kind, so there is nothing to refuse.
    if (outPath.empty() || outPath == "-") return std::string();
    const std::string suffix = UpperSuffix(outPath);
    const char* fileKind = nullptr;
    // Example: kind Coordinates and outPath "m.tsm" give "m.tsm is a measurement file and is left
    // unchanged"; ".TXT" or no extension leaves fileKind null and gives "".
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

// Without a name, journals are tried in ListJournals' order; an unreadable one is passed over
// silently, and the first that reads and holds data is returned.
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
        // The error tells apart a folder with no journal from one whose journals hold nothing.
        error = all.empty() ? "there is no download journal in " + folder
                            : "no download journal in " + folder + " holds a record";
        return std::string();
    }
    // A name holding "/" or "\" is taken as a path and returned as it is, without being opened
    // here.
    if (given.find_first_of("/\\") != std::string::npos) return given;
    std::string bytes;
    // A bare name is tried as given first, then inside `folder`; the whole file is read only to
    // learn whether it opens.
    for (const std::string& path : {given, folder + "/" + given})
        if (ReadWholeFile(path, bytes, error)) return path;
    // This replaces the read error left by the last failed attempt.
    error = "there is no journal " + given + " here or in " + folder;
    return std::string();
}

std::string JournalLeftOutText(const Journal& journal) {
    const std::size_t n = journal.damaged.size();
    // Only n == 1 takes the singular: 0 gives "0 lines of the journal were left out".
    return std::to_string(n) + (n == 1 ? " line of the journal was" : " lines of the journal were") + " left out";
}

// The damaged lines come first, then one summary line, worded for a capture (bytes) or a download
// (records).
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
