// The download journal: what a download writes as it goes, what survives a
// torn or damaged end, and that replaying it gives the download's own job
// and file bytes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "link/DownloadJournal.h"
#include "link/JournalHeader.h"
#include "job/Download.h"
#include "job/Job.h"
#include "link/LinkSession.h"
#include "rawconv/rawconv.h"
#include "records/CoordLine.h"
#include "link/InstrumentCodec.h"
#include "tests/core/link_fakes.h"
#include "tests/support/scratch_dir.h"

namespace {

struct TempFolder {
    ScratchDir dir{"tslink-journal-"};
    const std::string path = dir.path();
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

Bytes WithChecksum(const Bytes& payload) {
    Bytes out = payload;
    out.push_back(BlockChecksum(payload.data(), payload.size()));
    return out;
}

Bytes Coord(const std::string& pt, const std::string& n) {
    std::string rec = LineToBinaryCoord(MakeCoordLine(pt, "C", n, "2.5", "-3.25"), 0);
    Bytes b(rec.begin(), rec.end());
    b.resize(32, 0);
    return b;
}
Bytes TextCoord(const std::string& text) {
    Bytes b(text.begin(), text.end());
    b.resize(53, 0);
    return b;
}
Bytes Distance() {
    std::string t = "P2              12.345  90.0000 45.3020 1.600  ";
    return Bytes(t.begin(), t.end());
}
Bytes Raw(std::uint8_t kind, std::uint8_t mark) {
    Bytes b(42, 0);
    b[0] = kind;
    b[7] = mark;
    return b;
}

// The instrument sends header `h` with `block`, then `next` once answered.
std::vector<InstrumentStep> Offer(const Bytes& block, const Bytes& next) {
    return {{{0xBB}, WithChecksum(block)}, {{0x00}, next}};
}
std::vector<InstrumentStep> Join(std::initializer_list<std::vector<InstrumentStep>> parts) {
    std::vector<InstrumentStep> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A download run by the engine against a scripted instrument into a job
// (tslink-cli's: no row limit, nothing kept to undo), with its journal
// written in `folder`.
struct JournaledDownload {
    ScriptedPort port;
    Job job{JobDocument::kNoRowLimit, false};
    RecordingHost host;
    RecordingSleeper sleeper;
    DownloadJournal journal;
    int coordMode = 1;

    void Run(const std::string& folder, int unit, const Bytes& first,
             const std::vector<InstrumentStep>& script) {
        job.Doc().SetCoordUnit(unit);
        // The header keeps the decode state the raw records are listed from.
        JournalInfo info = DownloadJournalInfo("tslink-test", unit, "/tmp/out 100%.BDT");
        info.program = "tslink-test";
        // The name as given, not made absolute (on Windows it would gain a
        // drive): the journal must keep it byte for byte.
        info.output = "/tmp/out 100%.BDT";
        std::string error;
        ASSERT_TRUE(journal.Create(folder, info, error)) << error;
        DownloadReceiver received(job.Doc());
        LinkProtocol engine(port, received, host, sleeper, 1);
        engine.SetRecordSink(&journal);
        port.script = script;
        engine.Start(false);
        port.Push(first);
        for (int guard = 0; guard < 10000 && !engine.CloseRequested(); ++guard) {
            if (engine.NeedsDispatch()) engine.RxChar(port.BytesWaiting());
            else if (!port.FireIdleStep()) break;
        }
        coordMode = engine.TransferCoordMode();
        journal.Finish(engine.Finished() ? JournalEnd::Finished : JournalEnd::Cancelled);
        job.TakeDownload(received, coordMode);
    }
};

struct ReplayCase {
    const char* legend;
    int unit;
    Bytes first;
    std::vector<InstrumentStep> script;
    int coordMode;
};

std::vector<ReplayCase> ReplayCases() {
    Bytes badDistance = WithChecksum(Distance());
    badDistance.back() ^= 0x5A;
    return {
        {"binary coordinates in feet", 1, {0xAA},
         Join({Offer(Coord("P1", "1234.567"), {0xAA}), Offer(Coord("P2", "-0.5"), {0xEE})}), 1},
        {"text coordinates", 0, {0x06},
         Join({Offer(TextCoord("T1,TREE,1,2,3"), {0x06}), Offer(TextCoord("T2,,4,5"), {0xEE})}), 1},
        {"raw records", 0, {0xA8},
         Join({Offer(Raw(0x81, 1), {0xA8}), Offer(Raw(0x01, 2), {0xEE})}), 0},
        {"coordinates, then a distance header whose block is rejected", 0, {0xAA},
         Join({Offer(Coord("P1", "1"), {0xA1}), {{{0xBB}, badDistance}, {{0xFF}, {0xEE}}}}), 0},
        {"raw, distance, raw: RawMode follows the last header", 0, {0xA8},
         Join({Offer(Raw(0x81, 1), {0xA1}), Offer(Distance(), {0xA8}), Offer(Raw(0x02, 3), {0xEE})}), 0},
    };
}

// The journal replayed gives the job the download made: the same lines, raw
// records, RawMode and document kind, and so the same file bytes for any
// file name.
TEST(DownloadJournal, ReplayGivesTheDownloadsJobAndBytes) {
    // Raw records listed change the decode state; the tests after this one
    // start from the state it found.
    const RawDecodeState before = TheRawDecodeState();
    struct Restore {
        RawDecodeState state;
        ~Restore() { TheRawDecodeState() = state; }
    } restore{before};
    for (const ReplayCase& c : ReplayCases()) {
        SCOPED_TRACE(c.legend);
        TempFolder dir;
        JournaledDownload live;
        live.Run(dir.path, c.unit, c.first, c.script);
        EXPECT_FALSE(live.port.diverged);
        EXPECT_EQ(live.coordMode, c.coordMode);
        ASSERT_FALSE(live.journal.Failed()) << live.journal.Error();

        Journal journal;
        std::string error;
        ASSERT_TRUE(ReadJournal(live.journal.Path(), journal, error)) << error;
        EXPECT_FALSE(journal.torn);
        EXPECT_EQ(journal.end, JournalEnd::Finished);
        EXPECT_EQ(journal.info.unit, c.unit);
        EXPECT_EQ(journal.info.program, "tslink-test");
        EXPECT_EQ(journal.info.output, "/tmp/out 100%.BDT");
        EXPECT_EQ(journal.RecordCount(), live.journal.Records());

        // Recovered as the window and tslink-cli recover it.
        Job replayed(JobDocument::kNoRowLimit, false);
        const RecoverResult got = replayed.Recover(live.journal.Path());
        ASSERT_TRUE(got.ok) << got.error;
        EXPECT_TRUE(got.notices.empty());
        const JobDocument& doc = replayed.Doc();
        const JobDocument& liveDoc = live.job.Doc();
        EXPECT_EQ(doc.CoordMode(), live.coordMode);
        EXPECT_EQ(doc.CoordUnit(), c.unit);
        EXPECT_EQ(doc.Lines(), liveDoc.Lines());
        EXPECT_EQ(doc.RawStream(), liveDoc.RawStream());
        EXPECT_EQ(doc.RawMode(), liveDoc.RawMode());
        for (const char* out : {"a.BDT", "a.TSM", "a.TXT"})
            EXPECT_EQ(replayed.FileBytesFor(out), live.job.FileBytesFor(out)) << out;
        // Never written over the journal it came from (a Save as dialog
        // pointed at it, or recover J -o J).
        std::string bytes, refusal;
        EXPECT_FALSE(replayed.RecoveredFileBytes(got, live.journal.Path(), "J", bytes, refusal));
        EXPECT_NE(refusal.find("nothing was written"), std::string::npos) << refusal;
    }
}

// Cut at any byte of the last entry (a crash while it was written), the
// journal still gives every entry before it and names the cut line.
TEST(DownloadJournal, TornEndKeepsWhatCameBefore) {
    TempFolder dir;
    JournaledDownload live;
    live.Run(dir.path, 0, {0xAA},
             Join({Offer(Coord("P1", "1"), {0xAA}), Offer(Coord("P2", "2"), {0xAA}),
                   Offer(Coord("P3", "3"), {0xEE})}));
    const std::string bytes = ReadAll(live.journal.Path());
    // The last two lines are the third record and the end entry.
    const std::size_t endLine = bytes.rfind('\n', bytes.size() - 2) + 1;
    const std::size_t thirdLine = bytes.rfind('\n', endLine - 2) + 1;
    for (std::size_t cut = thirdLine; cut < endLine; ++cut) {
        Journal j;
        std::string error;
        ASSERT_TRUE(ParseJournal(bytes.substr(0, cut), j, error)) << cut;
        EXPECT_EQ(j.RecordCount(), 2u) << cut;
        EXPECT_EQ(j.torn, cut != thirdLine) << cut;
        EXPECT_EQ(j.Whole(), cut == thirdLine) << cut;
        if (cut != thirdLine) {
            ASSERT_EQ(j.damaged.size(), 1u);
            EXPECT_EQ(j.damaged[0].byte, thirdLine);
            EXPECT_EQ(j.damaged[0].entry, 3u);
            EXPECT_TRUE(j.damaged[0].cutOff);
        }
        EXPECT_EQ(j.end, JournalEnd::Open);
    }
}

// A damaged line anywhere costs that line only: every intact record before
// and after it is kept in order, and each damaged line is named by its
// entry number and the byte its line starts at.
TEST(DownloadJournal, DamagedLinesCostOnlyThemselves) {
    TempFolder dir;
    JournaledDownload live;
    live.Run(dir.path, 0, {0xAA},
             Join({Offer(Coord("P1", "1"), {0xAA}), Offer(Coord("P2", "2"), {0xAA}),
                   Offer(Coord("P3", "3"), {0xAA}), Offer(Coord("P4", "4"), {0xEE})}));
    const std::string bytes = ReadAll(live.journal.Path());
    // Where each entry line starts: after the header's empty line.
    std::vector<std::size_t> starts;
    for (std::size_t p = bytes.find("\n\n") + 2; p < bytes.size(); p = bytes.find('\n', p) + 1) starts.push_back(p);
    ASSERT_EQ(starts.size(), 5u) << "four records and the end";
    Journal whole;
    std::string error;
    ASSERT_TRUE(ParseJournal(bytes, whole, error));
    ASSERT_EQ(whole.RecordCount(), 4u);

    const struct {
        const char* legend;
        std::vector<std::size_t> hit; // entries (from 1) with one byte changed
        std::vector<std::string> kept;
        JournalEnd end;
    } cases[] = {
        {"the first record", {1}, {"P2", "P3", "P4"}, JournalEnd::Finished},
        {"one in the middle", {2}, {"P1", "P3", "P4"}, JournalEnd::Finished},
        {"two apart", {1, 3}, {"P2", "P4"}, JournalEnd::Finished},
        {"two in a row", {2, 3}, {"P1", "P4"}, JournalEnd::Finished},
        {"the end entry", {5}, {"P1", "P2", "P3", "P4"}, JournalEnd::Open},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        std::string damaged = bytes;
        for (std::size_t e : c.hit) {
            char& b = damaged[starts[e - 1] + 4];
            b = b == '0' ? '1' : '0';
        }
        Journal j;
        ASSERT_TRUE(ParseJournal(damaged, j, error));
        EXPECT_FALSE(j.torn);
        EXPECT_EQ(j.end, c.end);
        ASSERT_EQ(j.damaged.size(), c.hit.size());
        for (std::size_t i = 0; i < c.hit.size(); ++i) {
            EXPECT_EQ(j.damaged[i].entry, c.hit[i]);
            EXPECT_EQ(j.damaged[i].byte, starts[c.hit[i] - 1]);
            EXPECT_FALSE(j.damaged[i].cutOff);
        }
        RecordingJob job;
        ReplayJournal(j, job);
        std::vector<std::string> names;
        for (const std::string& line : job.lines) names.push_back(TrimText(CoordLinePT(line)));
        EXPECT_EQ(names, c.kept);
    }
    // A line of garbage, an empty line and a copy with CR LF line ends.
    std::string extra = bytes;
    extra.insert(starts[2], "\xFF\xFEgarbage\n\n");
    Journal j;
    ASSERT_TRUE(ParseJournal(extra, j, error));
    EXPECT_EQ(j.RecordCount(), 4u);
    ASSERT_EQ(j.damaged.size(), 2u);
    EXPECT_EQ(j.damaged[0].entry, 3u);
    EXPECT_EQ(j.damaged[1].byte, starts[2] + 10);
    std::string crlf;
    for (char c : bytes) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ASSERT_TRUE(ParseJournal(crlf, j, error)) << error;
    EXPECT_TRUE(j.Whole());
    EXPECT_EQ(j.RecordCount(), 4u);
    EXPECT_EQ(DescribeDamagedLine({3, 245, false}), "entry 3 (the line at byte 245) is damaged");
    EXPECT_EQ(DescribeDamagedLine({9, 812, true}), "entry 9 (the line at byte 812) was cut off while it was written");
}

TEST(DownloadJournal, RefusesWhatIsNoJournal) {
    const struct {
        const char* legend;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"another file", "P1      C       1.000      2.000      3.000\r\n"},
        {"header cut before its end", "tslink download journal 1\nprogram x\nunit 0\n"},
        {"a unit out of range", "tslink download journal 1\nunit 3\n\n"},
        {"a damaged decode line", "tslink download journal 1\ndecode 1 x 0\n\n"},
    };
    for (const auto& c : cases) {
        Journal j;
        std::string error;
        EXPECT_FALSE(ParseJournal(c.bytes, j, error)) << c.legend;
        EXPECT_FALSE(error.empty()) << c.legend;
    }
}

int g_syncs = 0;
std::vector<std::size_t> g_syncedAt;
DownloadJournal* g_current = nullptr;
int CountingSync(int) {
    ++g_syncs;
    if (g_current) g_syncedAt.push_back(g_current->Records());
    return 0;
}

// Records reach the disk at least every kJournalSyncRecords records and at
// the end; the header before the first record.
TEST(DownloadJournal, FlushedToTheDiskAtLeastEveryHundredRecords) {
    TempFolder dir;
    g_syncs = 0;
    g_syncedAt.clear();
    DownloadJournal::SetSyncForTesting(CountingSync);
    {
        DownloadJournal journal;
        std::string error;
        ASSERT_TRUE(journal.Create(dir.path, JournalInfo(), error)) << error;
        EXPECT_EQ(g_syncs, 1) << "the header";
        g_current = &journal;
        const Bytes coord = Coord("P", "1");
        for (int i = 0; i < 1050; ++i) journal.RecordTaken(0, std::string(coord.begin(), coord.end()));
        journal.Finish(JournalEnd::Finished);
        g_current = nullptr;
    }
    DownloadJournal::SetSyncForTesting(nullptr);
    ASSERT_FALSE(g_syncedAt.empty());
    std::size_t last = 0;
    for (std::size_t at : g_syncedAt) {
        EXPECT_LE(at - last, static_cast<std::size_t>(kJournalSyncRecords));
        last = at;
    }
    EXPECT_EQ(g_syncedAt.back(), 1050u) << "the end is flushed";
}

// The folder keeps the newest kJournalsKept journals and nothing else of
// its files is touched.
TEST(DownloadJournal, KeepsTheNewestFifty) {
    TempFolder dir;
    WriteAll(dir.path + "/notes.txt", "mine");
    std::vector<std::string> made;
    for (int i = 0; i < kJournalsKept + 7; ++i) {
        DownloadJournal journal;
        std::string error;
        ASSERT_TRUE(journal.Create(dir.path, JournalInfo(), error)) << error;
        made.push_back(journal.Path());
        journal.RecordTaken(7, std::string(42, '\x01'));
        journal.Finish(JournalEnd::Finished);
    }
    const std::vector<std::string> kept = ListJournals(dir.path);
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(kJournalsKept));
    // Newest first: the last made.
    EXPECT_EQ(std::vector<std::string>(kept.rbegin(), kept.rend()),
              std::vector<std::string>(made.end() - kJournalsKept, made.end()));
    EXPECT_EQ(ReadAll(dir.path + "/notes.txt"), "mine");
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(made.back().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a journal is private";
#endif
}

#ifdef _WIN32
// %LOCALAPPDATA%\tslink\downloads, with a folder name outside ASCII kept
// as UTF-8.
TEST(DownloadJournal, FolderIsUnderLocalAppData) {
    const std::wstring saved = _wgetenv(L"LOCALAPPDATA") ? _wgetenv(L"LOCALAPPDATA") : L"";
    _wputenv_s(L"LOCALAPPDATA", L"D:\\\u6d4b\u91cf\\Local");
    EXPECT_EQ(DownloadJournalFolder(), "D:\\\xe6\xb5\x8b\xe9\x87\x8f\\Local\\tslink\\downloads");
    _wputenv_s(L"LOCALAPPDATA", saved.c_str());
}
#else

TEST(DownloadJournal, FolderFollowsTheDataHome) {
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    const std::string savedData = oldData ? oldData : "";
    const std::string savedHome = oldHome ? oldHome : "";
    const struct {
        const char* data; // nullptr: unset
        const char* expected;
    } cases[] = {
        {"/srv/data", "/srv/data/tslink/downloads"},
        {nullptr, "/home/surveyor/.local/share/tslink/downloads"},
        {"", "/home/surveyor/.local/share/tslink/downloads"},
        {"relative/path", "/home/surveyor/.local/share/tslink/downloads"},
    };
    ::setenv("HOME", "/home/surveyor", 1);
    for (const auto& c : cases) {
        if (c.data) ::setenv("XDG_DATA_HOME", c.data, 1);
        else ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(DownloadJournalFolder(), c.expected) << (c.data ? c.data : "(unset)");
    }
    if (oldData) ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
}
#endif

// The header the transfer dialog and tslink-cli download both start their
// journals with, byte for byte, and the decode state a recovery puts back
// from it.
TEST(DownloadJournal, HeaderKeepsProgramUnitDecodeStateAndOutput) {
    const std::string here = std::filesystem::current_path().u8string();
#ifdef _WIN32
    const std::string absolute = "D:\\jobs\\site.BDT", relative = "jobs\\site 100%.TSM";
    const std::string madeAbsolute = here + "\\jobs\\site 100%25.TSM";
#else
    const std::string absolute = "/srv/jobs/site.BDT", relative = "jobs/site 100%.TSM";
    const std::string madeAbsolute = here + "/jobs/site 100%25.TSM";
#endif
    const std::string version = TSLINK_VERSION;
    const struct {
        const char* legend;
        const char* program;
        int unit;
        RawDecodeState decode;
        std::string output;
        std::string header; // the lines after "started"
    } cases[] = {
        {"the window: no output", "tslink", 0, {true, 0, 0}, "", "unit 0\ndecode 1 0 0\n"},
        {"an absolute output stays", "tslink-cli", 1, {false, 1, 2}, absolute,
         "unit 1\ndecode 0 1 2\noutput " + absolute + "\n"},
        {"a relative output is made absolute, % escaped", "tslink-cli", 2, {true, 2, 1}, relative,
         "unit 2\ndecode 1 2 1\noutput " + madeAbsolute + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TheRawDecodeState() = c.decode;
        const JournalInfo info = DownloadJournalInfo(c.program, c.unit, c.output);
        ResetRawDecodeState();

        TempFolder dir;
        DownloadJournal journal;
        std::string error;
        ASSERT_TRUE(journal.Create(dir.path, info, error)) << error;
        journal.RecordTaken(0, std::string(31, '\x01'));
        journal.Finish(JournalEnd::Finished);
        const std::string bytes = ReadAll(journal.Path());
        const std::string start = "tslink download journal 1\nprogram " + std::string(c.program) + " " + version +
                                  "\nstarted ";
        ASSERT_EQ(bytes.compare(0, start.size(), start), 0) << bytes;
        const std::size_t afterStarted = bytes.find('\n', start.size()) + 1;
        EXPECT_EQ(bytes.substr(afterStarted, c.header.size() + 1), c.header + "\n") << bytes;

        Journal back;
        ASSERT_TRUE(ParseJournal(bytes, back, error)) << error;
        RestoreJournalDecodeState(back.info);
        EXPECT_EQ(TheRawDecodeState().BigEndian, c.decode.BigEndian);
        EXPECT_EQ(TheRawDecodeState().AngleUnit, c.decode.AngleUnit);
        EXPECT_EQ(TheRawDecodeState().LengthUnit, c.decode.LengthUnit);
        ResetRawDecodeState();
    }
}

TEST(DownloadJournal, OneThatHoldsNoRecordIsRemoved) {
    TempFolder dir;
    DownloadJournal journal;
    std::string error;
    ASSERT_TRUE(journal.Create(dir.path, JournalInfo(), error)) << error;
    journal.HeaderAccepted(4); // a header whose block never came
    EXPECT_EQ(ListJournals(dir.path).size(), 1u);
    journal.Finish(JournalEnd::Cancelled);
    EXPECT_TRUE(ListJournals(dir.path).empty());
}

TEST(DownloadJournal, Crc32OfTheCheckString) {
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32(""), 0u);
}

} // namespace

// A capture's journal: bytes kept piece by piece in order, any byte value;
// a torn last piece is left out and the pieces before it kept; bytes
// entries count only in a journal marked as a capture.
TEST(DownloadJournal, CaptureKeepsBytesInOrder) {
    TempFolder dir;
    JournalInfo info;
    info.program = "tslink-cli 1.0.0";
    info.capture = true;
    DownloadJournal journal;
    std::string error;
    ASSERT_TRUE(journal.Create(dir.path, info, error)) << error;
    std::string all;
    const std::vector<std::string> pieces = {"110001+000000P1 ", std::string("\0\x11\x13\r\n\xFF", 6), "*"};
    for (const std::string& p : pieces) {
        journal.BytesReceived(p.data(), p.size());
        all += p;
    }
    journal.Finish(JournalEnd::IdleTimeout);
    const std::string bytes = ReadAll(journal.Path());

    struct Case {
        const char* legend;
        std::string text;
        std::string captured;
        bool leftOut; // a line was left out (cut off, or bytes entries outside a capture)
    } cases[] = {
        {"whole", bytes, all, false},
        {"the end entry and the last piece cut", bytes.substr(0, bytes.rfind("\nB ") + 5),
         pieces[0] + pieces[1], true},
        {"not marked as a capture",
         bytes.substr(0, bytes.find("capture 1\n")) + bytes.substr(bytes.find("capture 1\n") + 10), "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Journal j;
        ASSERT_TRUE(ParseJournal(c.text, j, error)) << error;
        EXPECT_EQ(j.CapturedBytes(), c.captured);
        EXPECT_EQ(!j.Whole(), c.leftOut);
        EXPECT_EQ(j.RecordCount(), 0u);
    }
    Journal j;
    ASSERT_TRUE(ParseJournal(bytes, j, error));
    EXPECT_TRUE(j.info.capture);
    EXPECT_EQ(j.end, JournalEnd::IdleTimeout);
    EXPECT_STREQ(JournalKindText(j), "captured bytes");
}
