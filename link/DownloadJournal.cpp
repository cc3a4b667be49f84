/*
 * Keeps an append-only text journal of a download or capture so it can be read back after an
 * interruption. The file holds a magic line, escaped "key value" header lines and a blank line.
 * Then come entries: R (a record), K (a header that changed the document kind), B (captured bytes)
 * or E (how it ended). Each entry ends in the CRC-32 of its body as eight hex digits.
 * DownloadJournal writes in the order Create, then HeaderAccepted/RecordTaken/BytesReceived, then
 * Finish, syncing at intervals. ParseJournal checks every entry on its own, and ReplayJournal
 * feeds the records back into a LinkJob.
 */
#include "link/DownloadJournal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include "records/FileIO.h"
#include "records/Utf8Path.h"

namespace fs = std::filesystem;

namespace {

// The first line must equal this exactly, after any trailing CR is dropped, or ParseJournal
// rejects the file.
const char kMagic[] = "tslink download journal 1";
const char kNamePrefix[] = "download-";
const char kNameSuffix[] = ".journal";

// If a download trickles, its records still reach the disk this soon.
constexpr long long kJournalSyncMs = 1000;

int RealSync(int fd) {
#ifdef _WIN32
    return ::_commit(fd);
#else
    return ::fsync(fd);
#endif
}

// Every sync goes through this pointer, which SetSyncForTesting replaces; passing null restores
// RealSync.
int (*g_sync)(int) = RealSync;

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int ProcessId() {
#ifdef _WIN32
    return ::_getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

bool LocalTime(std::time_t t, std::tm& out) {
#ifdef _WIN32
    return ::localtime_s(&out, &t) == 0;
#else
    return ::localtime_r(&t, &out) != nullptr;
#endif
}

// These texts are indexed by JournalEnd's value and must stay in its order. Entry 0, the text for
// Open, is never accepted from an E line.
const char* const kEndTexts[] = {"cut off", "finished", "cancelled", "idle-timeout", "line-error"};

// Two lowercase digits per byte, high nibble first: byte 0x0A becomes "0a".
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Accepts only lowercase digits and an even length, matching Hex. bytes may hold a partial result
// when false is returned.
bool FromHex(const std::string& text, std::string& bytes) {
    if (text.size() % 2 != 0) return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// Always eight lowercase digits, most significant first and zero-padded: a CRC of 0x1F gives
// "0000001f". ParseEntry compares this text exactly, so case matters.
std::string Crc32Text(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::uint32_t crc = Crc32(text);
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i, crc >>= 4) out[static_cast<std::size_t>(i)] = digits[crc & 15];
    return out;
}

// "%", CR and LF of a path, so it fits on one header line.
std::string EscapeValue(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '%') out += "%25";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out += c;
    }
    return out;
}

// Only %25, %0D and %0A are decoded; any other '%' is kept as it stands. Example: "a%25b" becomes
// "a%b".
std::string UnescapeValue(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
            const std::string code = value.substr(i + 1, 2);
            if (code == "25") out += '%';
            else if (code == "0D") out += '\r';
            else if (code == "0A") out += '\n';
            else {
                out += value[i];
                continue;
            }
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

bool ParseSmallInt(const std::string& text, int low, int high, int& value) {
    // At most three digits and no sign, so the value cannot overflow; "007" is accepted as 7.
    if (text.empty() || text.size() > 3) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < low || v > high) return false;
    value = v;
    return true;
}

int PayloadLength(int type) {
    for (const HeaderRow& row : HeaderTable())
        if (row.type == type) return row.length;
    // -1 for a type missing from the header table, so no payload size can match it.
    return -1;
}

// One entry line (without its line end) checked and read; false when it is
// damaged or unknown.
bool ParseEntry(const std::string& line, Journal& journal) {
    // The CRC is the text after the last blank; the body before it is split on single blanks, so
    // doubled blanks give empty fields.
    const std::size_t lastBlank = line.rfind(' ');
    if (lastBlank == std::string::npos) return false;
    const std::string body = line.substr(0, lastBlank);
    if (line.substr(lastBlank + 1) != Crc32Text(body)) return false;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t blank = body.find(' ', start);
        fields.push_back(body.substr(start, blank == std::string::npos ? blank : blank - start));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    if (fields[0] == "R" && fields.size() == 3) {
        JournalEntry e;
        if (!ParseSmallInt(fields[1], 0, 7, e.type)) return false;
        if (!FromHex(fields[2], e.payload)) return false;
        // The payload must have exactly the length the header table gives for its type.
        if (static_cast<int>(e.payload.size()) != PayloadLength(e.type)) return false;
        journal.entries.push_back(e);
        return true;
    }
    // B entries count only in a capture journal and must not be empty, matching BytesReceived,
    // which writes none for zero bytes.
    if (fields[0] == "B" && fields.size() == 2 && journal.info.capture) {
        JournalEntry e;
        e.record = false;
        e.bytes = true;
        if (!FromHex(fields[1], e.payload) || e.payload.empty()) return false;
        journal.entries.push_back(e);
        return true;
    }
    if (fields[0] == "K" && fields.size() == 2) {
        JournalEntry e;
        e.record = false;
        if (!ParseSmallInt(fields[1], 0, 7, e.type)) return false;
        journal.entries.push_back(e);
        return true;
    }
    if (fields[0] == "E" && fields.size() == 2) {
        for (int i = 1; i < 5; ++i) {
            if (fields[1] == kEndTexts[i]) {
                // An E entry sets end, which stops ParseJournal's entry loop; any text after it is
                // not read.
                journal.end = static_cast<JournalEnd>(i);
                return true;
            }
        }
    }
    return false;
}

bool IsJournalName(const std::string& name) {
    const std::size_t p = std::strlen(kNamePrefix), s = std::strlen(kNameSuffix);
    // The name must be longer than prefix and suffix together, so "download-.journal" alone is
    // refused.
    return name.size() > p + s && name.compare(0, p, kNamePrefix) == 0 &&
           name.compare(name.size() - s, s, kNameSuffix) == 0;
}

// Journal names sort by their start time: download-YYYYMMDD-HHMMSS-mmm-PID.
std::string JournalStem() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    char stamp[32] = "00000000-000000";
    // If local time fails, the zero stamp is kept. Zero-padded fields make name order follow time
    // order, which ListJournals relies on.
    if (LocalTime(t, tm)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    char msText[8];
    std::snprintf(msText, sizeof msText, "%03ld", ms);
    return std::string(kNamePrefix) + stamp + "-" + msText + "-" + std::to_string(ProcessId());
}

// A second journal of the same millisecond sorts after the first. The stem is
// taken once per journal: a retry that read the clock again could land in the
// next millisecond with a suffix and sort after a later journal without one.
std::string NewJournalName(const std::string& stem, int attempt) {
    std::string name = stem;
    if (attempt > 0) {
        char seq[8];
        std::snprintf(seq, sizeof seq, "_%02d", attempt);
        // Example: attempt 3 gives "…-1234_03.journal". Since '_' (0x5F) sorts above '.' (0x2E), a
        // suffixed name sorts after the unsuffixed one of the same stem.
        name += seq;
    }
    return name + kNameSuffix;
}

std::string StartedText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    char text[64] = "";
    // An empty string is returned if local time cannot be had.
    if (LocalTime(t, tm)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &tm);
    return text;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
#ifdef _WIN32
        int n = ::_write(fd, text.data() + done, static_cast<unsigned>(text.size() - done));
#else
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
#endif
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // Partial writes continue from where they stopped, and EINTR retries. A zero-byte write
        // sets EIO so the caller's strerror has a cause.
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        return false;
    }
    return true;
}

void CloseFd(int fd) {
#ifdef _WIN32
    ::_close(fd);
#else
    ::close(fd);
#endif
}

} // namespace

std::uint32_t Crc32(const std::string& bytes) {
    // The 256-entry table is built once, on first use. The CRC starts with all bits set and is
    // inverted at the end.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) crc = table[(crc ^ c) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

const char* JournalEndText(JournalEnd end) { return kEndTexts[static_cast<int>(end)]; }

JournalEnd JournalEndOf(LinkSessionEnd end) {
    switch (end) {
    case LinkSessionEnd::Finished: return JournalEnd::Finished;
    case LinkSessionEnd::Cancelled: return JournalEnd::Cancelled;
    case LinkSessionEnd::IdleTimeout: return JournalEnd::IdleTimeout;
    case LinkSessionEnd::LineError: return JournalEnd::LineError;
    }
    // Any value the switch does not list maps to Open.
    return JournalEnd::Open;
}

std::string DownloadJournalFolder() {
#ifdef _WIN32
    const std::string local = EnvironmentUtf8(L"LOCALAPPDATA");
    return (local.empty() ? std::string(".") : local) + "\\tslink\\downloads";
#else
    const char* data = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME is used only when it is an absolute path; otherwise HOME, and failing that the
    // current folder.
    if (data && data[0] == '/') return std::string(data) + "/tslink/downloads";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/tslink/downloads";
#endif
}

std::size_t Journal::RecordCount() const {
    std::size_t n = 0;
    // Only R entries count; K and B entries are built with record false.
    for (const JournalEntry& e : entries) n += e.record ? 1 : 0;
    return n;
}

std::string Journal::CapturedBytes() const {
    std::string bytes;
    for (const JournalEntry& e : entries)
        if (e.bytes) bytes += e.payload;
    return bytes;
}

bool ParseJournal(const std::string& bytes, Journal& journal, std::string& error) {
    // The journal is reset first, so nothing from an earlier parse survives a failure.
    journal = Journal();
    std::size_t pos = 0;
    auto nextLine = [&](std::string& line) {
        const std::size_t end = bytes.find('\n', pos);
        // A last piece without '\n' is not returned; the entry loop treats it as a torn line.
        if (end == std::string::npos) return false;
        line = bytes.substr(pos, end - pos);
        pos = end + 1;
        // A journal that went through an editor or a copy that wrote CR LF
        // reads as it was written.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    };
    std::string line;
    if (!nextLine(line) || line != kMagic) {
        error = "not a download journal";
        return false;
    }
    for (;;) {
        if (!nextLine(line)) {
            error = "the journal's header is incomplete";
            return false;
        }
        if (line.empty()) break;
        const std::size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        const std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        JournalInfo& info = journal.info;
        if (key == "program") {
            info.program = UnescapeValue(value);
        } else if (key == "started") {
            info.started = UnescapeValue(value);
        } else if (key == "unit") {
            if (!ParseSmallInt(value, 0, 2, info.unit)) {
                error = "the journal's unit is not 0, 1 or 2";
                return false;
            }
        } else if (key == "decode") {
            int big = 1;
            const std::size_t a = value.find(' ');
            const std::size_t b = a == std::string::npos ? a : value.find(' ', a + 1);
            // Needs three fields separated by single blanks: "decode 1 0 2" gives bigEndian true,
            // angleUnit 0 and lengthUnit 2.
            if (b == std::string::npos || !ParseSmallInt(value.substr(0, a), 0, 1, big) ||
                !ParseSmallInt(value.substr(a + 1, b - a - 1), 0, 2, info.angleUnit) ||
                !ParseSmallInt(value.substr(b + 1), 0, 2, info.lengthUnit)) {
                error = "the journal's decode line is damaged";
                return false;
            }
            info.bigEndian = big == 1;
        } else if (key == "output") {
            info.output = UnescapeValue(value);
        } else if (key == "capture") {
            info.capture = value == "1";
        }
        // Other keys are for later versions to add; they are skipped.
    }
    // Every line is checked on its own: one damaged line (a sector of the
    // disk gone bad, a stray edit) costs that line only.
    std::size_t entry = 0;
    while (journal.end == JournalEnd::Open && pos < bytes.size()) {
        const std::size_t start = pos;
        ++entry;
        if (!nextLine(line)) {
            journal.torn = true;
            // entry counts from 1 and start is the byte offset of the line, both for
            // DescribeDamagedLine.
            journal.damaged.push_back({entry, start, true});
            break;
        }
        if (!ParseEntry(line, journal)) journal.damaged.push_back({entry, start, false});
    }
    // Damaged or torn entries do not fail the parse; they are only listed.
    return true;
}

std::string DescribeDamagedLine(const DamagedJournalLine& line) {
    return "entry " + std::to_string(line.entry) + " (the line at byte " + std::to_string(line.byte) + ") " +
           (line.cutOff ? "was cut off while it was written" : "is damaged");
}

bool ReadJournal(const std::string& path, Journal& journal, std::string& error) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes, error)) return false;
    return ParseJournal(bytes, journal, error);
}

std::vector<std::string> ListJournals(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> found; // name, path
    std::error_code ec;
    // Errors while listing end the scan quietly with whatever was found so far.
    for (fs::directory_iterator it(PathFromUtf8(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = Utf8FromPath(it->path().filename());
        if (IsJournalName(name) && it->is_regular_file(ec)) found.emplace_back(name, Utf8FromPath(it->path()));
    }
    // Names sort descending, so the newest journal comes first.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> paths;
    for (const auto& f : found) paths.push_back(f.second);
    return paths;
}

const char* JournalKindText(const Journal& journal) {
    if (journal.info.capture) return "captured bytes";
    int coordMode = 1;
    int rawMode = 0;
    for (const JournalEntry& e : journal.entries) {
        if (e.bytes) continue;
        // Mirrors HeaderAccepted: the last non-byte entry decides. Types 0 and 2 give coordinates;
        // otherwise type 7 gives raw measurements. With no entries the result is "coordinates".
        coordMode = e.type == 0 || e.type == 2 ? 1 : 0;
        if (!coordMode) rawMode = e.type == 7 ? 1 : 0;
    }
    return coordMode ? "coordinates" : rawMode ? "raw measurements" : "observations";
}

int ReplayJournal(const Journal& journal, LinkJob& job) {
    int coordMode = 1; // a download starts on a new job: a coordinate document
    job.ClearRawStream();
    for (const JournalEntry& e : journal.entries) {
        if (e.bytes) continue; // a capture's bytes are no records
        // ApplyRecordKind updates coordMode for each entry, and the final mode is returned.
        ApplyRecordKind(e.type, coordMode, job);
        if (e.record) HandOnRecord(e.type, e.payload, job);
    }
    return coordMode;
}

// ---------------------------------------------------------------------------
// Writing

DownloadJournal::~DownloadJournal() {
    // Synced and closed without an E line, so the journal later reads as cut off.
    if (fd_ >= 0) {
        Sync();
        CloseFd(fd_);
    }
}

void DownloadJournal::SetSyncForTesting(int (*sync)(int fd)) { g_sync = sync ? sync : RealSync; }

bool DownloadJournal::Create(const std::string& folder, const JournalInfo& info, std::string& error) {
    std::error_code ec;
    fs::create_directories(PathFromUtf8(folder), ec);
    if (ec) {
        error = "cannot make the journal folder " + folder + ": " + ec.message();
        return false;
    }
    const std::string stem = JournalStem();
    // O_EXCL makes an existing name fail with EEXIST, which moves on to the next suffix, up to 100
    // attempts; any other error stops at once.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        path_ = Utf8FromPath(PathFromUtf8(folder) / NewJournalName(stem, attempt));
#ifdef _WIN32
        fd_ = ::_wopen(WideFromUtf8(path_).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_APPEND | _O_BINARY,
                      _S_IREAD | _S_IWRITE);
#else
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
#endif
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        error = "cannot create the journal " + path_ + ": " + std::strerror(errno);
        path_.clear();
        return false;
    }
    std::string header = std::string(kMagic) + "\n";
    header += "program " + EscapeValue(info.program) + "\n";
    header += "started " + EscapeValue(info.started.empty() ? StartedText() : info.started) + "\n";
    header += "unit " + std::to_string(info.unit) + "\n";
    header += "decode " + std::string(info.bigEndian ? "1" : "0") + " " + std::to_string(info.angleUnit) +
              " " + std::to_string(info.lengthUnit) + "\n";
    if (!info.output.empty()) header += "output " + EscapeValue(info.output) + "\n";
    if (info.capture) header += "capture 1\n";
    header += "\n";
    // The header is on disk before Create returns. If it cannot be written, the file is removed so
    // no headerless journal remains.
    if (!WriteAll(fd_, header) || g_sync(fd_) != 0) {
        error = "cannot write the journal " + path_ + ": " + std::strerror(errno);
        CloseFd(fd_);
        fd_ = -1;
        fs::remove(PathFromUtf8(path_), ec);
        path_.clear();
        return false;
    }
    lastSyncMs_ = NowMs();
    // The newest kJournalsKept stay, this one among them.
    const std::vector<std::string> all = ListJournals(folder);
    // ListJournals puts the newest first; from index kJournalsKept on, files are removed, never
    // the one just created.
    for (std::size_t i = kJournalsKept; i < all.size(); ++i)
        if (all[i] != path_) fs::remove(PathFromUtf8(all[i]), ec);
    return true;
}

void DownloadJournal::Append(const std::string& body) {
    if (fd_ < 0 || failed_) return;
    // Each entry goes out in one write as "body crc\n". A failure latches failed_ and error_, and
    // every later entry is dropped.
    if (!WriteAll(fd_, body + " " + Crc32Text(body) + "\n")) {
        failed_ = true;
        error_ = "cannot write the journal " + path_ + ": " + std::strerror(errno);
        return;
    }
    ++unsynced_;
    // Syncs after kJournalSyncRecords unsynced entries or 1 s since the last sync. This is checked
    // only on an append, so a silent gap syncs at the next entry or at Finish.
    if (unsynced_ >= static_cast<std::size_t>(kJournalSyncRecords) || NowMs() - lastSyncMs_ >= kJournalSyncMs)
        Sync();
}

void DownloadJournal::Sync() {
    // Nothing is done when no entry waits to be synced.
    if (fd_ < 0 || failed_ || unsynced_ == 0) return;
    if (g_sync(fd_) != 0) {
        failed_ = true;
        error_ = "cannot write the journal " + path_ + " to the disk: " + std::strerror(errno);
        return;
    }
    unsynced_ = 0;
    lastSyncMs_ = NowMs();
}

void DownloadJournal::HeaderAccepted(int type) {
    // Only a header that changes the document kind is written: if its block
    // never comes, the kind it set still decides what the download makes.
    const int coord = type == 0 || type == 2 ? 1 : 0;
    // Example: type 7 after type 0 changes coord to 0 and raw to 1, so "K 7" is written; a second
    // type 7 changes nothing and writes nothing.
    const int raw = coord ? rawMode_ : (type == 7 ? 1 : 0);
    if (coord == coordMode_ && raw == rawMode_) return;
    coordMode_ = coord;
    rawMode_ = raw;
    Append("K " + std::to_string(type));
}

void DownloadJournal::RecordTaken(int type, const std::string& payload) {
    // records_ lets Finish tell an empty journal from one holding something.
    ++records_;
    Append("R " + std::to_string(type) + " " + Hex(payload));
}

void DownloadJournal::BytesReceived(const char* data, std::size_t size) {
    // Zero bytes write no entry, so no B entry is ever empty.
    if (size == 0) return;
    bytes_ += size;
    Append("B " + Hex(std::string(data, size)));
}

void DownloadJournal::Finish(JournalEnd end) {
    if (fd_ < 0) return;
    if (records_ == 0 && bytes_ == 0) {
        // Nothing came: nothing to recover, and no room taken from the
        // journals that hold something.
        CloseFd(fd_);
        fd_ = -1;
        std::error_code ec;
        fs::remove(PathFromUtf8(path_), ec);
        return;
    }
    // Finish(Open) writes no E line, so the journal reads as cut off.
    if (end != JournalEnd::Open) Append(std::string("E ") + JournalEndText(end));
    Sync();
    CloseFd(fd_);
    fd_ = -1;
}
