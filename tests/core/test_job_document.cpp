// The job document: Open by file kind, the bytes Save writes, the row
// limit, and every undoable edit taken back to the exact state it started
// from (and redone to the exact state it made, which a step applied once
// without its undo makes too).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <tuple>
#include <string>
#include <vector>

#include "records/JobDocument.h"
#include "records/CoordLine.h"

namespace {

using Lines = std::vector<std::string>;

// Tests JobDocument, the job model used by the window and the CLI. OpenBytes picks the file kind
// from the path's suffix, SaveBytes, Save and SaveAs write either the rebuilt table or the raw
// records, a row limit applies unless the document is built with kNoRowLimit, and each
// JobCommand's Undo returns the document to the State that Snap recorded before it. Line wraps
// MakeCoordLine with the code moved to the end, Z defaulting to "0.000" and an empty code. Raw
// makes a 42-byte record whose first byte is the given kind and whose other bytes are zero. Cells
// are addressed as (column, row), with columns 0 to 4 being PT, N, E, Z and CODE, and rows
// starting at 1.
std::string Line(const std::string& pt, const std::string& n, const std::string& e, const std::string& z = "0.000",
                 const std::string& code = "") {
    return MakeCoordLine(pt, code, n, e, z);
}

std::string Raw(unsigned char kind) {
    // The tests treat measurement streams as whole 42-byte records. A stream with a trailing
    // partial record, such as meas plus "x", is rejected on open.
    std::string r(42, '\0');
    r[0] = static_cast<char>(kind);
    return r;
}

// Everything the user can see or save of a job.
struct State {
    // One entry per table row, from row 1 through RecordRows().
    std::vector<JobDocument::Row> rows;
    Lines lines;  // compared for text documents only (a coordinate
                  // document's line store is rebuilt before every use)
    std::string raw;
    // The tests set and compare these only as 0 or 1.
    int untitled, coordMode, rawMode;
    bool saveWritesRaw;
    std::string caption;

    bool operator==(const State& o) const {
        // When coordMode differs between the two states, the comparison is already false, so
        // reading this side's coordMode to skip lines gives the same result for both sides.
        return rows == o.rows && raw == o.raw && untitled == o.untitled && coordMode == o.coordMode &&
               rawMode == o.rawMode && saveWritesRaw == o.saveWritesRaw && caption == o.caption &&
               (coordMode == 1 || lines == o.lines);
    }
};

State Snap(const JobDocument& d) {
    State s;
    // Rows start at 1 and run through RecordRows() inclusive, matching how RowCells and Cell
    // address rows.
    for (int r = 1; r <= d.RecordRows(); ++r) s.rows.push_back(d.RowCells(r));
    s.lines = d.Lines();
    s.raw = d.RawStream();
    s.untitled = d.Untitled();
    s.coordMode = d.CoordMode();
    s.rawMode = d.RawMode();
    s.saveWritesRaw = d.SaveWritesRaw();
    s.caption = d.Caption();
    return s;
}

// A job opened from a file, then edited into an irregular table: a gap,
// an incomplete row, a long PT and an untrimmed value.
void IrregularJob(JobDocument& d) {
    // Rows 1 to 3 come from the file: P1 is complete with a code, P2 has the default Z, and P3 is
    // complete with a code.
    d.OpenBytes("/jobs/site.BDT", Line("P1", "1", "2", "3", "C1") + "\r\n" + Line("P2", "10", "20") + "\r\n" +
                                      Line("P3", "100", "200", "300", "C3") + "\r\n");
    // Each tuple is (column, row, text). Row 5 gets an 11-character PT, an untrimmed N and an E,
    // which makes it complete. Row 4 stays empty, and row 7 has only a PT.
    for (auto edit : {std::make_tuple(0, 5, "ABCDEFGHIJK"), std::make_tuple(1, 5, " 7.5"),
                      std::make_tuple(2, 5, "8"), std::make_tuple(0, 7, "HALF")}) {
        d.Apply(d.SetCellCommand(std::get<0>(edit), std::get<1>(edit), std::get<2>(edit), 1));
    }
}

TEST(JobDocument, OpenTakesTheFileKindFromItsExtension) {
    const std::string job = Line("P1", "1", "2") + "\r\n" + Line("P2", "3", "4") + "\r\n";
    const std::string meas = Raw(0x81) + Raw(0);
    // kind, rejected and the mode flags describe the result of opening, and lines is the number of
    // lines in the store after opening.
    const struct {
        const char* path;
        std::string bytes;
        JobFileKind kind;
        int coordMode, rawMode, untitled;
        bool rejected;
        const char* caption;
        std::size_t lines;
    } cases[] = {
        {"/d/a.BDT", job, JobFileKind::Job, 1, 0, 0, false, "a.BDT--TS Coord. data file", 2},
        {"/d/a.bdt", job, JobFileKind::Job, 1, 0, 0, false, "a.bdt--TS Coord. data file", 2},
        {"/d/a.Bdt", job, JobFileKind::Text, 0, 0, 0, false, "a.Bdt", 2},
        {"/d/a.TXT", job, JobFileKind::Text, 0, 0, 0, false, "a.TXT", 2},
        {"/d.x/noext", job, JobFileKind::Text, 0, 0, 0, false, "noext", 2},
        {"/d/m.TSM", meas, JobFileKind::Measurement, 0, 1, 0, false, "m.TSM--TS Meas. Data File", 2},
        {"/d/m.tsm", meas, JobFileKind::Measurement, 0, 1, 0, false, "m.tsm--TS Meas. Data File", 2},
        {"/d/m.TSM", meas + "x", JobFileKind::Measurement, 0, 0, 1, true, "m.TSM", 0},
        {"/d/m.TSM", Raw(0) + Raw(0x81), JobFileKind::Measurement, 0, 0, 1, true, "m.TSM", 0},
        {"/d/m.TSM", "", JobFileKind::Measurement, 0, 0, 0, false, "m.TSM", 0},
    };
    for (const auto& c : cases) {
        JobDocument d;
        // The lister stands in for the measurement listing: one line a record.
        d.SetRawLister([](const std::string& rec, Lines& lines) { lines.push_back("kind " + std::to_string(rec[0] & 0xff)); });
        const OpenResult r = d.OpenBytes(c.path, c.bytes);
        EXPECT_EQ(r.kind, c.kind) << c.path;
        EXPECT_EQ(r.rejected, c.rejected) << c.path;
        EXPECT_EQ(d.CoordMode(), c.coordMode) << c.path;
        EXPECT_EQ(d.RawMode(), c.rawMode) << c.path;
        EXPECT_EQ(d.Untitled(), c.untitled) << c.path;
        EXPECT_EQ(d.JobPath(), c.untitled ? "" : c.path) << c.path;
        EXPECT_EQ(d.Caption(), c.caption) << c.path;
        EXPECT_EQ(d.Lines().size(), c.lines) << c.path;
        EXPECT_EQ(d.Cell(0, 1), c.coordMode == 1 ? "P1" : "") << c.path;
        // RawStream returns the opened bytes only in raw mode; otherwise it is empty.
        EXPECT_EQ(d.RawStream(), c.rawMode == 1 ? meas : "") << c.path;
    }
}

// Another instrument's file shown as its listing: a text document that
// Save cannot write over the file it lists (untitled, no path of its own),
// its data from the file; computed coordinates undo back to it.
TEST(JobDocument, AListingIsUntitledAndComesFromItsFile) {
    JobDocument d;
    // A measurement file is opened first so that OpenListing can be shown to drop the raw mode and
    // raw stream that came before it.
    d.OpenBytes("/d/m.TSM", Raw(0x81));
    const OpenResult r = d.OpenListing("/d/site.gsi", {"Leica field file (gsi)", "1  point  PT A"});
    EXPECT_EQ(r.kind, JobFileKind::Text);
    EXPECT_EQ(d.Untitled(), 1);
    EXPECT_EQ(d.JobPath(), "");
    EXPECT_EQ(d.SourcePath(), "/d/site.gsi");
    EXPECT_EQ(d.Caption(), "site.gsi");
    EXPECT_EQ(d.CoordMode(), 0);
    EXPECT_EQ(d.RawMode(), 0);
    EXPECT_EQ(d.RawStream(), "");
    EXPECT_EQ(d.SaveBytes(), "Leica field file (gsi)\r\n1  point  PT A\r\n");
    std::string error;
    // Save must fail because the listing is untitled and has no job path of its own, so it cannot
    // write over the file it lists.
    EXPECT_FALSE(d.Save(error));
    const State listing = Snap(d);
    // The computed coordinates switch the document into coordinate mode. Undo must restore the
    // listing in full, including its source path.
    std::unique_ptr<JobCommand> step = d.ComputedCoordinatesCommand({Line("A", "1", "2")});
    step->Redo(d);
    EXPECT_EQ(d.CoordMode(), 1);
    step->Undo(d);
    EXPECT_TRUE(Snap(d) == listing);
    EXPECT_EQ(d.SourcePath(), "/d/site.gsi");
}

TEST(JobDocument, TheRowLimitCutsOpenAndImportButNotTheCli) {
    std::string bytes;
    for (int i = 1; i <= 16001; ++i) bytes += Line("P" + std::to_string(i), "1", "2") + "\r\n";
    JobDocument window;
    // 16001 lines are cut to 15999 rows. The document becomes untitled with no path, so a later
    // Save cannot overwrite the longer file with fewer records.
    const OpenResult cut = window.OpenBytes("/d/big.BDT", bytes);
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(window.Lines().size(), 15999u);
    EXPECT_EQ(window.RecordRows(), 15999);
    EXPECT_EQ(window.Untitled(), 1) << "Save must not shorten the file";
    EXPECT_EQ(window.JobPath(), "");
    EXPECT_EQ(window.CountCompleteRows(), 15999);

    JobDocument cli(JobDocument::kNoRowLimit);
    const OpenResult whole = cli.OpenBytes("/d/big.BDT", bytes);
    EXPECT_FALSE(whole.cut);
    EXPECT_EQ(cli.RecordRows(), 16001);
    EXPECT_EQ(cli.CountCompleteRows(), 16001);
    // Without a limit every line is kept, and SaveBytes returns exactly the bytes that were
    // opened.
    EXPECT_EQ(cli.SaveBytes(), bytes);

    // A table grown past the limit: rows after 15999 do not count.
    JobDocument grown;
    // Row 16000 gets PT, N and E, which makes it complete, but it lies past the 15999-row limit,
    // so it is neither counted nor saved.
    grown.SetRecordRows(16001);
    grown.Apply(grown.SetCellCommand(0, 16000, "FAR", 1));
    grown.Apply(grown.SetCellCommand(1, 16000, "1", 1));
    grown.Apply(grown.SetCellCommand(2, 16000, "2", 1));
    EXPECT_EQ(grown.CountCompleteRows(), 0);
    EXPECT_EQ(grown.SaveBytes(), "");

    // The table keeps 3000 rows for smaller jobs and follows larger ones.
    JobDocument rows;
    // A fresh document has 3000 rows. LinesToTable keeps 3000 for 2999 lines and grows to 5000 for
    // 5000 lines. After ClearTable, 3500 lines give 3500 rows instead of the earlier 5000.
    EXPECT_EQ(rows.RecordRows(), 3000);
    rows.SetLines(Lines(2999, Line("P", "1", "2")));
    rows.LinesToTable();
    EXPECT_EQ(rows.RecordRows(), 3000);
    rows.SetLines(Lines(5000, Line("P", "1", "2")));
    rows.LinesToTable();
    EXPECT_EQ(rows.RecordRows(), 5000);
    rows.ClearTable();
    rows.SetLines(Lines(3500, Line("P", "1", "2")));
    rows.LinesToTable();
    EXPECT_EQ(rows.RecordRows(), 3500);

    // Without a limit the table holds the job's lines and no empty rows
    // after them; Update and Save read it as before.
    JobDocument small(JobDocument::kNoRowLimit);
    // A document with no limit starts with a single empty row and saves nothing.
    EXPECT_EQ(small.RecordRows(), 1);
    EXPECT_EQ(small.SaveBytes(), "");
    const std::string three = Line("A", "1", "2") + "\r\n" + Line("B", "3", "4") + "\r\n" + Line("C", "5", "6") + "\r\n";
    small.OpenBytes("/d/small.BDT", three);
    EXPECT_EQ(small.RecordRows(), 3);
    EXPECT_EQ(small.SaveBytes(), three);
    // Erasing row 2 empties it, and the update then rebuilds the table without it, so B is dropped
    // from the saved bytes.
    small.Apply(small.EraseRowCommand(2));
    small.Apply(small.UpdateCommand());
    EXPECT_EQ(small.SaveBytes(), Line("A", "1", "2") + "\r\n" + Line("C", "5", "6") + "\r\n");
    // The downloaded lines are appended after the two remaining records, giving four rows.
    small.Apply(small.DownloadCommand({Line("D", "7", "8"), Line("E", "9", "1")}, "", 0, 1));
    EXPECT_EQ(small.RecordRows(), 4);
    EXPECT_EQ(small.SaveBytes(), Line("A", "1", "2") + "\r\n" + Line("C", "5", "6") + "\r\n" + Line("D", "7", "8") +
                                     "\r\n" + Line("E", "9", "1") + "\r\n");
}

TEST(JobDocument, SaveWritesTheRebuiltTableOrTheRawRecords) {
    JobDocument d;
    IrregularJob(d);
    // Complete rows in table order; PT cut to 8, N kept untrimmed, Z 0.000.
    const std::string expected = Line("P1", "1", "2", "3", "C1") + "\r\n" + Line("P2", "10", "20") + "\r\n" +
                                 Line("P3", "100", "200", "300", "C3") + "\r\n" +
                                 MakeCoordLine("ABCDEFGH", "", " 7.5", "8", "0.000") + "\r\n";
    // The gap in row 4 and row 7, which holds only a PT, are left out of the saved bytes.
    EXPECT_EQ(d.SaveBytes(), expected);

    const std::string meas = Raw(0x81) + Raw(2);
    JobDocument m;
    m.SetRawLister([](const std::string&, Lines& lines) { lines.push_back("listed"); });
    m.OpenBytes("/d/m.TSM", meas);
    // A measurement document saves its raw records unchanged.
    EXPECT_EQ(m.SaveBytes(), meas);
    m.SetRawStream(meas);
    // Save As of the listing (second file type) makes Save write the listing.
    const std::string dir = ::testing::TempDir();
    std::string error;
    // false picks the listing as the file type. After that, Save writes one listed line per record
    // joined with CR LF, and the caption keeps the measurement label.
    ASSERT_TRUE(m.SaveAs(dir + "/listing.TXT", false, error)) << error;
    EXPECT_EQ(m.SaveBytes(), "listed\r\nlisted\r\n");
    EXPECT_EQ(m.Caption(), "listing.TXT--TS Meas. Data File");
    // true writes the raw records again. The file is read back in binary mode to check that the
    // bytes on disk equal the opened stream.
    ASSERT_TRUE(m.SaveAs(dir + "/back.TSM", true, error)) << error;
    EXPECT_EQ(m.SaveBytes(), meas);
    std::ifstream in(dir + "/back.TSM", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), meas);
}

TEST(JobDocument, EveryEditUndoesToTheExactStateAndRedoesToTheSame) {
    // The empty middle line becomes an empty row 2, yet the step's text counts all three records.
    const Lines imported{Line("I1", "5", "6"), "", Line("I2", "7", "8", "9", "X")};
    const struct {
        const char* legend;
        std::function<std::unique_ptr<JobCommand>(JobDocument&)> make;
        std::string text;
        // check runs right after the first Redo and inspects the state the step produced.
        std::function<void(const JobDocument&)> check;  // the state the step made
    } cases[] = {
        {"cell edit", [](JobDocument& d) { return d.SetCellCommand(1, 2, "99.5", 7); }, "Edit N of row 2",
         [](const JobDocument& d) { EXPECT_EQ(d.Cell(1, 2), "99.5"); }},
        {"erase", [](JobDocument& d) { return d.EraseRowCommand(3); }, "Erase row 3",
         [](const JobDocument& d) { EXPECT_EQ(d.RowCells(3), JobDocument::Row{}); }},
        {"update", [](JobDocument& d) { return d.UpdateCommand(); }, "Update 4 records",
         [](const JobDocument& d) {
             // Update compacts the four complete rows: row 5 moves to row 4 with PT cut to eight
             // characters, N trimmed and Z filled in. Rows 5 and 7 end up empty.
             EXPECT_EQ(d.Cell(0, 4), "ABCDEFGH");
             EXPECT_EQ(d.Cell(1, 4), "7.5");
             EXPECT_EQ(d.Cell(3, 4), "0.000");
             EXPECT_EQ(d.Cell(0, 5), "");
             EXPECT_EQ(d.Cell(0, 7), "");
         }},
        {"clear", [](JobDocument& d) { return d.ClearCommand(); }, "Clear 4 records",
         [](const JobDocument& d) {
             EXPECT_EQ(d.CountCompleteRows(), 0);
             EXPECT_EQ(d.Cell(0, 7), "");
             EXPECT_TRUE(d.Lines().empty());
         }},
        {"import", [&](JobDocument& d) { return d.ImportCommand(imported, "/field/a.csv"); }, "Import 3 records",
         [](const JobDocument& d) {
             EXPECT_EQ(d.Cell(0, 1), "I1");
             EXPECT_EQ(d.Cell(0, 2), "");
             EXPECT_EQ(d.Cell(4, 3), "X");
             EXPECT_EQ(d.Cell(0, 5), "");
             // Untitled and shown so, its data from the file imported.
             EXPECT_EQ(d.Untitled(), 1);
             // An import makes the document untitled under the next job name, and SourcePath
             // records the imported file.
             EXPECT_EQ(d.JobName(), "Job2");
             EXPECT_EQ(d.Caption(), "Job2--TS Coord. data file");
             EXPECT_EQ(d.SourcePath(), "/field/a.csv");
         }},
        {"failed import", [](JobDocument& d) { return d.ImportFailedCommand(); }, "Import (the file was not read)",
         [](const JobDocument& d) {
             EXPECT_EQ(d.CountCompleteRows(), 0);
             // A failed import clears the rows but does not make the document untitled.
             EXPECT_EQ(d.Untitled(), 0);
         }},
        {"coordinate download",
         [](JobDocument& d) { return d.DownloadCommand({Line("D1", "1", "1"), Line("D2", "2", "2")}, "", 0, 1); },
         "Download 2 records",
         [](const JobDocument& d) {
             // After the four lines the last save rebuilt.
             EXPECT_EQ(d.Cell(0, 5), "D1");
             EXPECT_EQ(d.Cell(0, 6), "D2");
         }},
        {"measurement download",
         [](JobDocument& d) { return d.DownloadCommand({"l1", "l2"}, Raw(0x81) + Raw(1), 1, 0); },
         "Download 2 measurement records",
         [](const JobDocument& d) {
             EXPECT_EQ(d.CoordMode(), 0);
             EXPECT_EQ(d.RawMode(), 1);
             EXPECT_EQ(d.RawStream(), Raw(0x81) + Raw(1));
             EXPECT_EQ(d.Cell(0, 1), "");
             // The caption keeps the opened file name and shows the measurement label.
             EXPECT_EQ(d.Caption(), "site.BDT--TS Meas. Data File");
         }},
        {"observation download", [](JobDocument& d) { return d.DownloadCommand({"obs"}, "", 0, 0); },
         "Download 1 line",
         [](const JobDocument& d) {
             EXPECT_EQ(d.CoordMode(), 0);
             EXPECT_EQ(d.Lines().back(), "obs");
         }},
    };
    for (const auto& c : cases) {
        JobDocument d;
        IrregularJob(d);
        const State before = Snap(d);
        // SaveBytes is called here before the step is made. This rebuilds the line store that
        // downloads append to, which is why the check expects D1 at row 5.
        const std::string bytesBefore = d.SaveBytes();
        std::unique_ptr<JobCommand> cmd = c.make(d);
        cmd->Redo(d);
        EXPECT_EQ(cmd->Text(), c.text) << c.legend;
        EXPECT_FALSE(cmd->Obsolete()) << c.legend;
        c.check(d);
        const State after = Snap(d);
        // Run once without an undo to follow (the CLI), the same state.
        JobDocument once;
        IrregularJob(once);
        // The same SaveBytes call is repeated on the second document so that its line store
        // matches d before Apply runs.
        once.SaveBytes();
        once.Apply(c.make(once));
        EXPECT_TRUE(Snap(once) == after) << c.legend << " (applied once)";
        cmd->Undo(d);
        EXPECT_TRUE(Snap(d) == before) << c.legend;
        cmd->Redo(d);
        EXPECT_TRUE(Snap(d) == after) << c.legend;
        cmd->Undo(d);
        // After a second undo, the saved bytes must again equal the bytes from before the step.
        EXPECT_EQ(d.SaveBytes(), bytesBefore) << c.legend;
    }
}

TEST(JobDocument, TypingInOneCellMergesUntilTheCursorLeaves) {
    JobDocument d;
    // The last argument is the same, 4, for every edit in one cell, and edits only merge when it
    // matches.
    auto first = d.SetCellCommand(1, 1, "1", 4);
    first->Redo(d);
    for (const char* typed : {"12", "12.", "12.5"}) {
        auto next = d.SetCellCommand(1, 1, typed, 4);
        next->Redo(d);
        EXPECT_EQ(next->Id(), JobCommand::kCellEditId);
        // Each later edit of cell (1, 1) with the same last argument merges into first, so first's
        // undo and redo cover the whole typing run.
        EXPECT_TRUE(first->MergeWith(*next)) << typed;
    }
    auto otherCell = d.SetCellCommand(2, 1, "3", 4);
    // A different cell, or the same cell with a different last argument (5), does not merge.
    EXPECT_FALSE(first->MergeWith(*otherCell));
    auto laterStay = d.SetCellCommand(1, 1, "7", 5);
    EXPECT_FALSE(first->MergeWith(*laterStay));
    EXPECT_FALSE(first->Obsolete());
    first->Undo(d);
    // Undo of the merged step goes back to the cell's empty text from before the first edit, and
    // Redo gives the last text merged in.
    EXPECT_EQ(d.Cell(1, 1), "");
    first->Redo(d);
    EXPECT_EQ(d.Cell(1, 1), "12.5");

    // Typed back to what the cell held: the step changes nothing.
    auto back = d.SetCellCommand(1, 1, "", 4);
    back->Redo(d);
    EXPECT_TRUE(first->MergeWith(*back));
    // Merging an edit that restores the original empty text makes the whole step obsolete.
    EXPECT_TRUE(first->Obsolete());
}

TEST(JobDocument, StepsThatChangeNothingAreObsolete) {
    JobDocument d;
    // A freshly opened job is already rebuilt, so Update has nothing to change.
    d.OpenBytes("/d/a.BDT", Line("P1", "1", "2", "3", "C") + "\r\n");
    const struct {
        const char* legend;
        std::function<std::unique_ptr<JobCommand>(JobDocument&)> make;
    } cases[] = {
        {"Erase of an empty row", [](JobDocument& doc) { return doc.EraseRowCommand(2); }},
        {"Update of a table that is already rebuilt", [](JobDocument& doc) { return doc.UpdateCommand(); }},
        {"a cell set to its own text", [](JobDocument& doc) { return doc.SetCellCommand(0, 1, "P1", 1); }},
    };
    for (const auto& c : cases) {
        auto cmd = c.make(d);
        cmd->Redo(d);
        EXPECT_TRUE(cmd->Obsolete()) << c.legend;
    }
    JobDocument empty;
    // Clearing a document that holds no records changes nothing and is obsolete.
    auto clear = empty.ClearCommand();
    clear->Redo(empty);
    EXPECT_TRUE(clear->Obsolete());
}

TEST(JobDocument, NewKeepsTheRawRecordsAndNamesTheNextJob) {
    JobDocument d;
    d.SetRawLister([](const std::string&, Lines& lines) { lines.push_back("listed"); });
    // NewJob starts an empty, untitled coordinate job, but the raw mode and raw stream from the
    // opened measurement file remain.
    d.OpenBytes("/d/m.TSM", Raw(0x81));
    d.NewJob();
    EXPECT_EQ(d.JobName(), "Job2");
    EXPECT_EQ(d.Caption(), "Job2--TS Coord. data file");
    EXPECT_EQ(d.CoordMode(), 1);
    EXPECT_EQ(d.Untitled(), 1);
    EXPECT_TRUE(d.Lines().empty());
    EXPECT_EQ(d.RawMode(), 1);
    EXPECT_EQ(d.RawStream(), Raw(0x81));
    d.NewJob();
    // Every further NewJob call takes the next number: Job2, then Job3.
    EXPECT_EQ(d.JobName(), "Job3");
}

TEST(JobDocument, PathNameAndSuffix) {
    const struct { const char* path; const char* name; const char* suffix; } cases[] = {
        {"/a/b/job.BDT", "job.BDT", "BDT"}, {"job.tar.TSM", "job.tar.TSM", "TSM"},
        {"/a.d/noext", "noext", ""},        {"/a/.BDT", ".BDT", "BDT"},
        {"/a/dot.", "dot.", ""},
    };
    for (const auto& c : cases) {
        // PathFileName drops the folders, and PathSuffix takes the text after the last dot in the
        // file name. "/a/.BDT" gives "BDT", a trailing dot gives an empty suffix, and a dot in a
        // folder name is ignored.
        EXPECT_EQ(PathFileName(c.path), c.name) << c.path;
        EXPECT_EQ(PathSuffix(c.path), c.suffix) << c.path;
    }
}

}  // namespace
