// The field file operations the window runs on a path (import and reduce
// into its table) against the same operations on the whole file at once,
// and the capture loop over a scripted port: the journal holds every byte
// whatever happens to the output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "link/Capture.h"
#include "job/FieldFileJobs.h"
#include "job/FieldImport.h"
#include "job/Import.h"
#include "link/DownloadJournal.h"
#include "records/FileIO.h"
#include "records/JobText.h"
#include "tests/core/link_fakes.h"

namespace {

const std::string kData = std::string(TSLINK_TEST_DATA) + "/";

std::string Read(const std::string& path) {
    std::string bytes, error;
    EXPECT_TRUE(ReadWholeFile(path, bytes, error)) << path << ": " << error;
    return bytes;
}

} // namespace

// The window's table takes what tslink-cli writes for the same file: the
// import's lines and words, the reduce's lines and report; the table's
// limit keeps the first rows and counts the rest, in the words of the
// import's row-limit notice.
TEST(FieldFileJobs, TheTableTakesWhatTslinkCliWrites) {
    const std::string gsi = kData + "gsi/gsi16_angles.gsi";
    const FieldFormat& format = *FindFieldFormat("gsi");
    std::vector<std::string> importNotices;
    const std::vector<std::string> imported =
        SplitTextLines(ImportFieldBytes(format, Read(gsi), 0, &importNotices));
    ASSERT_GT(imported.size(), 2u);

    struct Case {
        const char* legend;
        std::size_t rowLimit;
        std::vector<std::string> lines;
    };
    for (const Case& c : {Case{"no limit", 100000, imported}, Case{"limit", 2, {imported[0], imported[1]}}}) {
        SCOPED_TRACE(c.legend);
        FieldTableLines out;
        // By content, as by its key.
        for (const char* key : {"", "gsi"}) {
            const FieldReadOutcome o = ImportFieldForTable(gsi, key, 0, c.rowLimit, "gsi16_angles.gsi", out);
            ASSERT_TRUE(o.Ok()) << o.error;
            EXPECT_EQ(out.lines, c.lines);
            EXPECT_EQ(out.leftOut, imported.size() - c.lines.size());
            std::vector<std::string> notices = importNotices;
            if (out.leftOut) notices.push_back(RowLimitNotice(2, out.leftOut));
            EXPECT_EQ(o.notices, notices);
        }
    }

    // Reduce: the points and report of the whole file at once, the stand-in
    // station told and not counted.
    const std::string obs = kData + "gsi/gsi16_obs_only.gsi";
    ReduceReport report;
    std::vector<std::string> reduceNotices;
    const std::vector<ReducedPoint> points =
        ReduceFieldBytes(format, Read(obs), FieldReduceStation(), ReduceOptions(), &report, &reduceNotices);
    FieldTableLines out;
    FieldReadOutcome o = ReduceFieldForTable(obs, "", 0, 3, out);
    ASSERT_TRUE(o.Ok()) << o.error;
    ASSERT_EQ(points.size(), 5u);
    ASSERT_EQ(out.lines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(out.lines[i], ReducedPointLine(points[i], 0));
    EXPECT_EQ(out.leftOut, 2u);
    EXPECT_EQ(ReduceReportText(out.report), ReduceReportText(report));
    std::vector<std::string> told = reduceNotices;
    ASSERT_FALSE(told.empty());
    EXPECT_NE(told.back().find("reduced from 0,0,0"), std::string::npos) << told.back();
    // The window has no --station: its notice names none.
    EXPECT_EQ(told.back().find("--station"), std::string::npos) << told.back();
    for (const std::string& line : SplitTextLines(ReduceReportText(report)))
        if (!line.empty()) told.push_back(line);
    told.push_back("the table holds 3 rows: the first 3 of 5 points are computed, 2 are left out; "
                   "tslink-cli reduce writes all 5");
    EXPECT_EQ(o.notices, told);

    // A file without a coordinate point says so, naming the file; a file
    // that is none of the formats, or none at all, is not read.
    o = ImportFieldForTable(obs, "", 0, 100, "obs.gsi", out);
    ASSERT_TRUE(o.Ok());
    EXPECT_TRUE(out.lines.empty());
    ASSERT_FALSE(o.notices.empty());
    EXPECT_EQ(o.notices.back(), "obs.gsi holds no point with coordinates");
    EXPECT_EQ(ImportFieldForTable(kData + "gsi/gsi8_units.BDT", "", 0, 100, "x", out).end,
              FieldReadEnd::NotRecognised);
    EXPECT_EQ(ReduceFieldForTable(kData + "no such file", "gsi", 0, 100, out).end, FieldReadEnd::CannotRead);
}

// The capture loop: pieces in order to the output and the journal; a
// failed output stops writing but never the journal; a line error ends it
// with its reason; a stop ends it with what came.
TEST(FieldFileJobs, CaptureKeepsEveryByteInTheJournal) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    struct Case {
        const char* legend;
        bool failWrite;
        bool lineError;
        JournalEnd end;
    } cases[] = {
        {"stopped", false, false, JournalEnd::Cancelled},
        {"output fails", true, false, JournalEnd::Cancelled},
        {"line fails", false, true, JournalEnd::LineError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("tslink-capture-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        DownloadJournal journal;
        std::string error;
        ASSERT_TRUE(journal.Create(folder.string(), CaptureJournalInfo("tslink-test", ""), error)) << error;

        ScriptedPort port;
        // The instrument sends its bytes in three pieces, one each time
        // the loop looks whether to stop.
        std::vector<std::string> pieces = {all.substr(0, 10), all.substr(10, 100), all.substr(110)};
        std::size_t next = 0;
        CaptureOptions options;
        options.stop = [&] {
            if (!port.input.empty()) return false;
            if (next == pieces.size()) {
                if (!c.lineError) return true;
                port.lineError = true;
                return false;
            }
            port.Push(FromString(pieces[next++]));
            return false;
        };
        std::vector<unsigned long long> counts;
        options.onCount = [&](unsigned long long n) { counts.push_back(n); };
        std::string written;
        const CaptureOutcome got = CaptureBytes(
            port, &journal,
            [&](std::string_view piece, std::string& e) {
                if (c.failWrite) {
                    e = "No space left on device";
                    return false;
                }
                written.append(piece);
                return true;
            },
            options);
        journal.Finish(got.end);

        EXPECT_EQ(got.end, c.end);
        EXPECT_EQ(got.bytes, all.size());
        EXPECT_EQ(got.head, all);
        EXPECT_EQ(counts.back(), all.size());
        EXPECT_EQ(got.writeFailed, c.failWrite);
        EXPECT_EQ(written, c.failWrite ? std::string() : all);
        EXPECT_EQ(got.lineError, c.lineError ? "device gone" : "");
        Journal read;
        ASSERT_TRUE(ReadJournal(journal.Path(), read, error)) << error;
        EXPECT_EQ(read.CapturedBytes(), all);
        EXPECT_EQ(read.end, c.end);
        std::filesystem::remove_all(folder);
    }
}

TEST(FieldFileJobs, CaptureTellsTheFormatItRecognises) {
    CaptureOutcome got;
    got.head = Read(kData + "gsi/gsi16_angles.gsi");
    got.bytes = 1523;
    EXPECT_EQ(CaptureResultText(got), "Received: 1523 bytes, Leica GSI-8/GSI-16 (gsi)");
    got.head = "hello\r\n";
    got.bytes = 7;
    EXPECT_EQ(CaptureResultText(got),
              "Received: 7 bytes, in no format tslink reads by its content (tried " + FieldFormatList() + ")");
}
