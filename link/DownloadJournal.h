// The download journal: every record a download takes is appended to a file
// of its own before the instrument is told it was taken, and the file is
// flushed to the disk at least every kJournalSyncRecords records. A download
// that dies half-way (cable pulled, power cut, crash) can then be turned
// into the job it would have made (File > Recover download..., tslink-cli
// recover). The folder keeps the newest kJournalsKept journals.
//
// The file is text, one entry a line, so a torn last line is easy to tell
// and drop:
//
//   tslink download journal 1        first line, exactly
//   program tslink-cli 1.0.0         header lines: a key, a blank, the value
//   started 2024-05-01 12:34:56 +0200
//   unit 0                           CoordUnit of the download
//   decode 1 0 0                     raw decode state at the start: big
//                                    endian, angle unit, length unit
//   output /home/me/site.BDT         the file the download writes, if any
//                                    (%, CR and LF written as %25 %0D %0A)
//   <empty line>                     end of the header
//   R 0 1a01ffff... 3f2c9a10         a record taken: type, payload in hex
//   K 4 0c11ab77                     a header whose block never came, which
//                                    still changed the document kind
//   E finished 5e01c2d4              how the download ended
//
// A capture (tslink-cli capture: the bytes an instrument sends in its own
// format, without our protocol) writes its journal the same way, marked
// by the header line "capture 1", and keeps what came as entries
//   B 3131303030312b... 1c2e77a0     bytes received, in hex, in order
//
// Each entry line ends with the CRC-32 of the text before its last blank,
// in eight hex digits. A line that is incomplete, damaged or unknown is
// skipped and named (its place among the entry lines and the byte where it
// starts); every intact entry before and after it counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "link/LinkProtocol.h"
#include "link/LinkSession.h"

constexpr int kJournalsKept = 50;
constexpr int kJournalSyncRecords = 100;

// The folder of the journals: $XDG_DATA_HOME/tslink/downloads, or
// ~/.local/share/tslink/downloads when XDG_DATA_HOME is unset or not an
// absolute path (%LOCALAPPDATA%\tslink\downloads on Windows).
std::string DownloadJournalFolder();

// How a journaled download ended. Open: no end entry, the program stopped
// before it could write one (a crash, a power cut, SIGKILL).
enum class JournalEnd { Open, Finished, Cancelled, IdleTimeout, LineError };

const char* JournalEndText(JournalEnd end); // "finished", "cut off" ...

// How a session's end is written in its journal.
JournalEnd JournalEndOf(LinkSessionEnd end);

// The header of a journal.
struct JournalInfo {
    std::string program; // "tslink 1.0.0", "tslink-cli 1.0.0"
    std::string started; // local time the download started
    int unit = 0;        // CoordUnit: 0 metres, 1 intl. feet, 2 US feet
    // Raw-record decode state when the download started (the measurement
    // listing of raw records depends on it).
    bool bigEndian = true;
    int angleUnit = 0;
    int lengthUnit = 0;
    std::string output; // the file the download writes; "" in the window
    bool capture = false; // the journal of a capture: its entries are bytes
};

struct JournalEntry {
    bool record = true; // false: a header that only set the document kind
    bool bytes = false; // a capture's bytes (`payload`), not a record
    int type = 0;
    std::string payload; // record: the payload bytes as received
};

// An entry line that was skipped: damaged (its check does not match, or it
// holds no entry this version knows) or cut off at the end of the file.
struct DamagedJournalLine {
    std::size_t entry = 0;       // its place among the entry lines, from 1
    unsigned long long byte = 0; // where the line starts in the file, from 0
    bool cutOff = false;         // the file's last line, without its line end
};

struct Journal {
    JournalInfo info;
    std::vector<JournalEntry> entries;
    JournalEnd end = JournalEnd::Open;
    // The last line had no line end: it was cut off while it was written
    // and is left out (it is also in `damaged`).
    bool torn = false;
    // Every line left out, in file order.
    std::vector<DamagedJournalLine> damaged;
    std::size_t RecordCount() const;
    // A capture's bytes, in the order they came.
    std::string CapturedBytes() const;
    bool Whole() const { return damaged.empty(); }
};

// "entry 3 (the line at byte 245) is damaged" / "entry 9 (the line at
// byte 812) was cut off while it was written"
std::string DescribeDamagedLine(const DamagedJournalLine& line);

// Reads a journal's bytes. False with a reason when they hold no complete
// journal header; damaged lines are not an error: each is skipped and
// listed in `damaged`, and the entries around them are kept.
bool ParseJournal(const std::string& bytes, Journal& journal, std::string& error);

// Reads the journal file at `path` (false with the reason).
bool ReadJournal(const std::string& path, Journal& journal, std::string& error);

// The journal files in `folder`, newest first (full paths).
std::vector<std::string> ListJournals(const std::string& folder);

// What the journal's download makes: "coordinates", "raw measurements" or
// "observations" (a listing), as its last accepted header decided.
const char* JournalKindText(const Journal& journal);

// Replays the journal's entries into `job` (an empty job in the journal's
// unit) as the download gave them: the same document kind, lines, raw
// records and RawMode. The caller sets the raw decode state from the
// header first. Returns the CoordMode the download handed back.
int ReplayJournal(const Journal& journal, LinkJob& job);

// Writes one download's journal; hand it to the session as its record sink.
// Failing to write is not fatal to the transfer: Failed() tells, and the
// records stay in the job as always.
class DownloadJournal : public LinkRecordSink {
public:
    DownloadJournal() = default;
    ~DownloadJournal() override;
    DownloadJournal(const DownloadJournal&) = delete;
    DownloadJournal& operator=(const DownloadJournal&) = delete;

    // Makes a new journal in `folder` (created if missing), writes its
    // header to the disk and removes the oldest journals beyond
    // kJournalsKept. False with the reason when no journal could be made.
    bool Create(const std::string& folder, const JournalInfo& info, std::string& error);

    void HeaderAccepted(int type) override;
    void RecordTaken(int type, const std::string& payload) override;
    // A capture: bytes as they came (the journal was created with
    // `capture` set).
    void BytesReceived(const char* data, std::size_t size);

    // Writes the end entry, flushes to the disk and closes. A journal that
    // holds no record is removed: there is nothing to recover.
    void Finish(JournalEnd end);

    const std::string& Path() const { return path_; }
    std::size_t Records() const { return records_; }
    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }

    // The flush to the disk (fsync), replaceable so tests can count flushes;
    // nullptr restores the real one.
    static void SetSyncForTesting(int (*sync)(int fd));

private:
    void Append(const std::string& text);
    void Sync();

    int fd_ = -1;
    std::string path_;
    std::size_t records_ = 0;
    std::size_t bytes_ = 0;
    std::size_t unsynced_ = 0;
    long long lastSyncMs_ = 0;
    int coordMode_ = 1; // the document kind the entries written so far give
    int rawMode_ = -1;
    bool failed_ = false;
    std::string error_;
};

// CRC-32 (the IEEE polynomial, as zip and PNG use) of `bytes`.
std::uint32_t Crc32(const std::string& bytes);
