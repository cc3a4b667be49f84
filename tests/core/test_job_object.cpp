// The job object's commands that both front ends run: Import as one step,
// Export by the exporter tslink-cli runs (never over the job's own file),
// and a download taken on a new job, cut at the row limit.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "fieldfiles/FieldFormats.h"
#include "interchange/FormatRegistry.h"
#include "job/Job.h"
#include "records/CoordLine.h"
#include "records/FileIO.h"
#include "records/JobText.h"
#include "tests/support/scratch_dir.h"

namespace {

// Each case opens site.BDT (saved point at OLD) and then imports into it under a 3-row limit. The
// header case keeps 3 of 4 records and gives two notices. "B,1 5,2,3" cannot become a job line, so
// only A is kept and refusedNotice is set.
TEST(JobObject, ImportIsOneStepOfAnUntitledJobAndTellsWhatItLeftOut) {
    ScratchDir dir;
    const InterchangeFormat& csv = *FindInterchangeFormat("csv");
    const std::string site = dir.put("site.BDT", MakeCoordLine("OLD", "", "1", "2", "3") + "\r\n");
    const struct {
        const char* legend;
        std::string bytes;
        std::vector<std::string> notices;
        bool refused;
        std::size_t lines;
    } cases[] = {
        {"a header and one over the limit", "PT,N,E,Z,CODE\r\nA,1,2,3\r\nB,1,2,3\r\nC,1,2,3\r\nD,1,2,3\r\n",
         {"line 1 is a header, skipped: PT,N,E,Z,CODE",
          "the table holds 3 rows: the first 3 of 4 records are imported, 1 is left out"},
         false, 3},
        {"a record that cannot be a job's", "A,1,2,3\r\nB,1 5,2,3\r\n", {}, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        Job job(3);
        // Opening first gives the import a titled job, which it must make untitled.
        ASSERT_TRUE(job.Open(site).ok);
        const ImportResult got = job.Import(csv, dir.put("in.csv", c.bytes), ImportSettings());
        ASSERT_TRUE(got.ok) << got.error;
        EXPECT_EQ(got.notices, c.notices);
        // A refusal is reported apart from the other notices and does not make the import fail.
        EXPECT_EQ(!got.refusedNotice.empty(), c.refused) << got.refusedNotice;
        EXPECT_EQ(job.Doc().Lines().size(), c.lines);
        EXPECT_TRUE(job.Modified());
        EXPECT_TRUE(job.NeedsName()) << "Save must not write the import over site.BDT";
        EXPECT_EQ(job.Doc().SourcePath(), dir.file("in.csv")) << "Save As starts where the data came from";
        // rfind with position 0 checks that the undo text starts with "Import ".
        EXPECT_EQ(job.History().UndoText().rfind("Import ", 0), 0u);
        // The import is a single step, so one undo brings back OLD and the saved point of the
        // opened file.
        job.History().Undo();
        EXPECT_EQ(job.Doc().Cell(0, 1), "OLD");
        EXPECT_FALSE(job.Modified());
    }
    // A file that cannot be read changes nothing by itself.
    Job job(3);
    ASSERT_TRUE(job.Open(site).ok);
    // A missing input fails before any step is made, so the job stays at OLD and unmodified.
    const ImportResult missing = job.Import(csv, dir.file("missing.csv"), ImportSettings());
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.empty());
    EXPECT_FALSE(job.Modified());
    EXPECT_EQ(job.Doc().Cell(0, 1), "OLD");
}

// Each format's export by the job is compared byte for byte with the command-line exporter run on
// the same file.
TEST(JobObject, ExportWritesWhatTslinkCliWritesAndNeverTheJobsOwnFile) {
    ScratchDir dir;
    const std::string bytes = MakeCoordLine("P1", "C1", "1.5", "2", "3") + "\r\n" +
                              MakeCoordLine("P2", "", "10", "20", "") + "\r\n";
    const std::string site = dir.put("site.BDT", bytes);
    Job job;
    ASSERT_TRUE(job.Open(site).ok);
    for (const char* key : {"pts", "csv", "csv-header", "dxf"}) {
        SCOPED_TRACE(key);
        const ExportResult out = job.Export(*FindInterchangeFormat(key), ExportSettings(), dir.file("job.out"));
        ASSERT_TRUE(out.ok) << out.error;
        EXPECT_EQ(out.written, dir.file("job.out"));
        // The paths are single-quoted so the shell passes them whole, and a nonzero exit fails the
        // case.
        const std::string cli = std::string(TSLINK_CLI_PATH) + " export -q -f " + key + " '" + site + "' -o '" +
                                dir.file("cli.out") + "'";
        ASSERT_EQ(std::system(cli.c_str()), 0) << cli;
        EXPECT_EQ(ReadWholeFile(dir.file("job.out")), ReadWholeFile(dir.file("cli.out")));
    }
    // The target is the job's own opened file, which must be refused and left byte-identical.
    const ExportResult own = job.Export(*FindInterchangeFormat("csv"), ExportSettings(), site);
    EXPECT_FALSE(own.ok);
    EXPECT_NE(own.error.find("is the input file"), std::string::npos) << own.error;
    EXPECT_EQ(ReadWholeFile(site), bytes) << "the job's file is untouched";
}

TEST(JobObject, ADownloadStartsOnANewJobAndKeepsWhatTheTableCannotHold) {
    ScratchDir dir;
    // A row limit of 3 makes the five downloaded points overflow the table.
    Job job(3);
    ASSERT_TRUE(job.Open(dir.put("site.BDT", MakeCoordLine("OLD", "", "1", "2", "3") + "\r\n")).ok);
    // The receiver gathers lines for this job's document; TakeDownload then applies them.
    DownloadReceiver received(job.Doc());
    std::vector<std::string> sent;
    for (int i = 1; i <= 5; ++i) {
        sent.push_back(MakeCoordLine("D" + std::to_string(i), "", "1", "2", "3"));
        received.AppendLine(sent.back());
    }
    const DownloadResult got = job.TakeDownload(received, 1);
    ASSERT_TRUE(got.ok);
    // allLines keeps all 5 points even though the table keeps only the first 3.
    EXPECT_EQ(got.allLines, sent) << "every point that came, for saving them all";
    EXPECT_EQ(job.Doc().Lines().size(), 3u);
    EXPECT_EQ(job.Doc().Cell(0, 1), "D1");
    EXPECT_TRUE(job.NeedsName()) << "a download is a new, untitled job";
    EXPECT_TRUE(job.Modified());

    // Writing allLines gives each of the 5 lines a CR LF end, as built in expected.
    const JobOutcome all = job.WriteAllPoints(got.allLines, dir.file("all.BDT"));
    ASSERT_TRUE(all.ok) << all.error;
    std::string expected;
    for (const std::string& l : sent) expected += l + "\r\n";
    EXPECT_EQ(ReadWholeFile(dir.file("all.BDT")), expected);

    // The download replaced the document with a new job, so undoing it gives an empty table and
    // not OLD.
    job.History().Undo();
    EXPECT_TRUE(job.Doc().Lines().empty()) << "undone, the new job is empty, not the old one";
    EXPECT_EQ(job.Doc().Cell(0, 1), "");
}

// Another instrument's field file imported into the job is one step in the
// job's unit, with the lines tslink-cli import writes and the words it
// tells (its notices, then the points it left out).
TEST(JobObject, AFieldFileImportTellsAndKeepsWhatTslinkCliImportDoesInTheJobsUnit) {
    ScratchDir dir;
    const std::string data = std::string(TSLINK_TEST_DATA) + "/gsi/";
    const FieldFormat& gsi = *FindFieldFormat("gsi");
    const struct {
        const char* file;
        int unit;
        const char* unitName;
    } cases[] = {{"gsi8_units.gsi", 0, "m"}, {"gsi8_units.gsi", 1, "ft"}, {"gsi16_angles.gsi", 0, "m"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " in " + c.unitName);
        const std::string in = data + c.file;
        Job job;
        // The unit is set before the import, and the CLI gets the matching --unit name.
        job.Doc().SetCoordUnit(c.unit);
        const FieldImportResult got = job.ImportFieldFile(gsi, in);
        ASSERT_TRUE(got.ok) << got.error;
        const std::string out = dir.file("cli.BDT");
        const std::string err = dir.file("cli.err");
        // The CLI's exit status is not checked; only its output file and its stderr lines are
        // compared.
        std::system((std::string(TSLINK_CLI_PATH) + " import -f gsi --unit " + c.unitName + " '" + in + "' -o '" +
                     out + "' 2> '" + err + "'")
                        .c_str());
        EXPECT_EQ(JoinLinesCRLF(job.Doc().Lines()), ReadWholeFile(out));
        std::vector<std::string> told;
        const std::string prefix = "tslink-cli import: " + in + ": ";
        // Stderr lines that start with the CLI's per-file prefix lose it, so they can be compared
        // with the job's notices; other lines stay whole.
        for (const std::string& line : SplitTextLines(ReadWholeFile(err)))
            told.push_back(line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line);
        EXPECT_EQ(got.notices, told);
        EXPECT_TRUE(job.NeedsName());
        EXPECT_EQ(job.Doc().SourcePath(), in);
        EXPECT_TRUE(job.Modified());
        // The job was never opened, so undoing the import leaves an empty document.
        job.History().Undo();
        EXPECT_TRUE(job.Doc().Lines().empty());
    }
    // A file that cannot be read changes nothing by itself.
    Job job(3);
    ASSERT_TRUE(job.Open(dir.put("site.BDT", MakeCoordLine("OLD", "", "1", "2", "3") + "\r\n")).ok);
    const FieldImportResult missing = job.ImportFieldFile(gsi, dir.file("missing.gsi"));
    EXPECT_FALSE(missing.ok);
    // A file that cannot be read is reported through read.end as well as ok.
    EXPECT_EQ(missing.read.end, FieldReadEnd::CannotRead);
    EXPECT_FALSE(job.Modified());
    EXPECT_EQ(job.Doc().Cell(0, 1), "OLD");
}

}  // namespace
