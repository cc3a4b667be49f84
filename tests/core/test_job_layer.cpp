// The job layer's decisions that both front ends take from it: which file
// a download may write, and what an import or a computation into the table
// keeps and tells.
#include <cstdlib>
#include <string>
#include <vector>


#include <gtest/gtest.h>

#include "interchange/FormatRegistry.h"
#include "job/Download.h"
#include "job/Export.h"
#include "job/Import.h"
#include "job/RawReduce.h"
#include "job/Upload.h"
#include "records/CoordLine.h"
#include "records/JobDocument.h"
#include "records/FileIO.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(JobLayer, ADownloadGoesOnlyToAFileOfItsKind) {
    using K = ReceivedKind;
    const struct {
        K kind;
        const char* out;
        const char* refusal; // "" when the file takes it
    } cases[] = {
        {K::Coordinates, "site.BDT", ""},
        {K::Coordinates, "site.TXT", ""},
        {K::Coordinates, "-", ""},
        {K::Coordinates, "site.TSM", "site.TSM is a measurement file and is left unchanged"},
        {K::Coordinates, "site.tsm", "site.tsm is a measurement file and is left unchanged"},
        {K::RawMeasurements, "raw.TSM", ""},
        {K::RawMeasurements, "raw.TXT", ""},
        {K::RawMeasurements, "raw.Bdt", "raw.Bdt is a coordinate job and is left unchanged"},
        {K::Observations, "obs.TXT", ""},
        {K::Observations, "obs.dat", ""},
        {K::Observations, "", ""},
        {K::Observations, "obs.BDT", "obs.BDT is a coordinate job and is left unchanged"},
        {K::Observations, "obs.TSM", "obs.TSM is a measurement file and is left unchanged"},
        {K::Observations, "dir.BDT/obs", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrongFileKindReason(c.kind, c.out, c.out), c.refusal) << ReceivedKindText(c.kind) << " to " << c.out;
    EXPECT_EQ(WrongKindDownloadMessage(K::RawMeasurements, "o.BDT is a coordinate job and is left unchanged", "/j"),
              "the instrument sent raw measurements; o.BDT is a coordinate job and is left unchanged; "
              "tslink-cli recover writes them to a .TSM or .TXT file from the journal /j");
}

class Scratch : public ScratchDir {
public:
    Scratch() : ScratchDir("tslink_joblayer_") {}
};

// What an export takes besides the job, the same in the window and
// tslink-cli: the GIS layer named after the job file (any name in UTF-8),
// the user format of the settings file or, without one, the default.
TEST(JobLayer, AnExportsLayerAndUserFormat) {
    const struct {
        const char* job;
        const char* layer;
    } cases[] = {
        {"/data/site.BDT", "site"},
        {"Job1", "Job1"},
        {"/a.b/site.v2.BDT", "site.v2"},
        {"/data/\xE6\xB5\x8B\xE9\x87\x8F.BDT", "\xE6\xB5\x8B\xE9\x87\x8F"},
    };
    for (const auto& c : cases) EXPECT_EQ(ExportLayerName(c.job), c.layer) << c.job;

    Scratch dir;
    USER_DEF_FORMAT format;
    format.DefName = "changed";
    std::string error;
    ASSERT_TRUE(LoadExportUserFormat(dir.file("no Commpara"), format, error)) << error;
    EXPECT_EQ(format.DefName, DefaultUserDefFormat().DefName);
    USER_DEF_FORMAT mine = DefaultUserDefFormat();
    mine.DefName = "Mine";
    mine.FieldOrder[1] = 2;
    mine.FieldOrder[2] = 1;
    ASSERT_TRUE(WriteFileAtomic(dir.file("Commpara"), ReplaceUserDefFormat("", mine), error)) << error;
    ASSERT_TRUE(LoadExportUserFormat(dir.file("Commpara"), format, error)) << error;
    EXPECT_EQ(format.DefName, "Mine");
    EXPECT_EQ(format.FieldOrder[1], 2);
    // A settings file that is there but cannot be read stops the export.
    EXPECT_FALSE(LoadExportUserFormat(dir.path(), format, error));
    EXPECT_FALSE(error.empty());
}

// The table keeps the first records up to its limit, blank lines included;
// a header line is no record and is told, and every record past the limit
// is counted.
TEST(JobLayer, ImportKeepsWhatTheTableHoldsAndCountsTheRest) {
    const InterchangeFormat& csv = *FindInterchangeFormat("csv");
    const struct {
        const char* legend;
        std::string bytes;
        std::size_t kept;
        unsigned long long leftOut;
        std::vector<std::string> notices;
    } cases[] = {
        {"at the limit", "A,1,2,3\r\n\r\nC,1,2,3\r\n", 3, 0, {}},
        {"one over, no line end at the end", "A,1,2,3\r\nB,1,2,3\nC,1,2,3\rD,1,2,3", 3, 1,
         {"the table holds 3 rows: the first 3 of 4 records are imported, 1 is left out"}},
        {"a header does not count", "PT,N,E,Z,CODE\r\nA,1,2,3\r\nB,1,2,3\r\nC,1,2,3\r\n", 3, 0,
         {"line 1 is a header, skipped: PT,N,E,Z,CODE"}},
        {"a header and two over", "PT,N,E,Z,CODE\r\nA,1,2,3\r\nB,1,2,3\r\nC,1,2,3\r\nD,1,2,3\r\nE,1,2,3\r\n", 3, 2,
         {"line 1 is a header, skipped: PT,N,E,Z,CODE",
          "the table holds 3 rows: the first 3 of 5 records are imported, 2 are left out"}},
        {"empty", "", 0, 0, {}},
    };
    Scratch dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        std::string error;
        ASSERT_TRUE(WriteFileAtomic(dir.file("in.csv"), c.bytes, error)) << error;
        ImportOutcome got;
        ASSERT_TRUE(ImportForTable(csv, dir.file("in.csv"), ImportSettings(), 3, got, error)) << error;
        EXPECT_EQ(got.lines.size(), c.kept);
        EXPECT_EQ(got.leftOut, c.leftOut);
        EXPECT_EQ(got.notices, c.notices);
    }
    ImportOutcome got;
    std::string error;
    EXPECT_FALSE(ImportForTable(csv, dir.file("missing.csv"), ImportSettings(), 3, got, error));
    EXPECT_FALSE(error.empty());
}

// The upload's check, the one the window and tslink-cli make: the complete
// rows are what goes, each value the instrument cannot take is named by the
// row it stands in (gaps and incomplete rows counted), in the unit it goes in.
TEST(JobLayer, UploadSendsTheCompleteRowsAndNamesTheRowsItRefuses) {
    const std::vector<std::string> table = {
        MakeCoordLine("P1", "", "1", "2", ""),        MakeCoordLine("", "", "", "", ""),
        MakeCoordLine("FAR", "", "10000000", "2", "3"), MakeCoordLine("NOE", "", "1", "", "3"),
        MakeCoordLine("EXP", "", "1", "2", "1e3"),
    };
    const struct {
        int unit;
        std::vector<std::string> named; // lines of the refusal; none: it goes
        std::vector<std::string> notNamed;
    } cases[] = {
        {0, {"\nline 3 (FAR), N \"10000000\": outside the range\n", "\nline 5 (EXP), Z \"1e3\": not a plain decimal number\n"},
         {"NOE", "P1"}},
        // 10000000 feet are 3048000 m: within the field.
        {1, {"\nline 5 (EXP), Z \"1e3\": not a plain decimal number\n"}, {"FAR", "NOE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        JobDocument doc;
        doc.SetLines(table);
        doc.LinesToTable();
        const UploadPlan plan = PrepareUpload(doc, c.unit);
        EXPECT_EQ(plan.rows, (std::vector<std::size_t>{1, 3, 5}));
        ASSERT_EQ(doc.Lines().size(), 3u);
        EXPECT_EQ(doc.Lines()[0], MakeCoordLine("P1", "", "1", "2", "0.000"));
        for (const std::string& named : c.named) EXPECT_NE(plan.refusal.find(named), std::string::npos) << plan.refusal;
        for (const std::string& other : c.notNamed) EXPECT_EQ(plan.refusal.find(other), std::string::npos) << plan.refusal;
        // The check again on the rebuilt lines, as the transfer dialog makes it.
        EXPECT_EQ(UploadRefusal(doc.Lines(), c.unit, plan.rows), plan.refusal);
    }
    JobDocument good;
    good.SetLines({MakeCoordLine("A", "X", "-999999.999", "9999999.999", "0")});
    good.LinesToTable();
    EXPECT_EQ(PrepareUpload(good, 0).refusal, "");
}

// Compute coordinates into the table: what the table cannot hold is told in
// the import's words, after the report, and the points it holds are the
// first ones computed.
TEST(JobLayer, ComputedPointsPastTheTableAreCountedAndTold) {
    std::string raw, error;
    ASSERT_TRUE(ReadWholeFile(std::string(TSLINK_TEST_DATA) + "/raw_sample.TSM", raw, error)) << error;
    const struct {
        std::size_t rowLimit;
        std::size_t kept;
        const char* lastNotice;
    } cases[] = {
        {8, 8, "Left out: 1 record of no known kind"},
        {100, 8, "Left out: 1 record of no known kind"},
        {3, 3, "the table holds 3 rows: the first 3 of 8 points are computed, 5 are left out; tslink-cli reduce "
               "writes all 8"},
        {7, 7, "the table holds 7 rows: the first 7 of 8 points are computed, 1 is left out; tslink-cli reduce "
               "writes all 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rowLimit);
        const TableReduceOutcome got = ReduceRawStreamForTable(raw, c.rowLimit);
        ASSERT_EQ(got.lines.size(), c.kept);
        EXPECT_EQ(got.leftOut, 8 - c.kept);
        EXPECT_EQ(got.lines.front().substr(0, 2), "S1");
        ASSERT_FALSE(got.notices.empty());
        EXPECT_EQ(got.notices.front(), "Station S1: 2 points computed, no orientation check");
        EXPECT_EQ(got.notices.back(), c.lastNotice);
    }
}

} // namespace
