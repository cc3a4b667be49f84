// tslink-cli export / import against the fixtures in tests/data/interchange
// and the command's error paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "interchange/FormatRegistry.h"
#include "records/FileIO.h"
#include "tests/support/readonly_dir.h"
#include "records/JobText.h"
#include "records/CoordLine.h"

namespace {

// Runs the tslink-cli binary as a child process through std::system and checks its exit status,
// standard output and standard error against fixture files under the test data folder and against
// the core converters called in the test process. RunCli quotes the arguments and redirects both
// streams into files named "stdout" and "stderr" in a TempDir. Those files are truncated on each
// call, so a RunResult holds only that run's output. The tests cover fixture bytes with and
// without -o, round trips between import and export, warnings and --strict, and error paths: exit
// 2 for bad usage and exit 1 for files that cannot be read or written. kData ends in a slash so
// fixture names can be appended directly.
const std::string kData = std::string(TSLINK_TEST_DATA) + "/interchange/";

// Owns a fresh directory made by mkdtemp, which replaces the XXXXXX in the template with a unique
// suffix, and deletes the directory with everything in it when the object goes out of scope.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/tslink_ixcli_XXXXXX";
        path_ = ::mkdtemp(tmpl);
    }
    // Write permission is restored recursively before rm -rf so that folders a test made read-only
    // can still have their entries removed; chmod errors are discarded.
    ~TempDir() { std::system(("chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'").c_str()); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A failed read is a non-fatal EXPECT failure that names the path and the error, so the test goes
// on and compares whatever bytes holds.
std::string Read(const std::string& path) {
    std::string bytes, error;
    EXPECT_TRUE(ReadWholeFile(path, bytes, error)) << path << ": " << error;
    return bytes;
}

// ASSERT_TRUE inside a void helper returns only from Write, not from the calling test, so the
// caller goes on after a failed write.
void Write(const std::string& path, const std::string& bytes) {
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, bytes, error)) << error;
}

// status is the child's exit code, or -1 when the shell did not exit normally, for example when it
// was ended by a signal.
struct RunResult {
    int status;
    std::string out, err;
};

// Runs tslink-cli with the arguments (each single-quoted), capturing both
// streams through files.
RunResult RunCli(const std::vector<std::string>& args, const TempDir& dir) {
    // The binary path and every argument are single-quoted, so spaces or shell characters in a
    // path reach the program as part of one argument.
    std::string cmd = std::string("'") + TSLINK_CLI_PATH + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    // The redirects truncate both capture files, so stale output from an earlier run never appears
    // in this result.
    cmd += " >'" + dir.file("stdout") + "' 2>'" + dir.file("stderr") + "'";
    int raw = std::system(cmd.c_str());
    RunResult r;
    // std::system returns a wait status on POSIX, and WIFEXITED and WEXITSTATUS extract the plain
    // exit code from it.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Read(dir.file("stdout"));
    r.err = Read(dir.file("stderr"));
    return r;
}

// expected is a file name under kData, and both standard output and the -o file must equal its
// bytes.
struct FixtureCase {
    std::vector<std::string> args; // input and options, relative to the fixture folder
    const char* expected;
};

} // namespace

// Each case runs twice, once to standard output and once with -o appended, and both outputs must
// match the fixture. The user case places --format after the input, so options are accepted after
// the positional argument.
TEST(InterchangeCli, FixturesGiveTheExpectedBytes) {
    const std::vector<FixtureCase> cases = {
        {{"export", "--format", "pts", kData + "job.BDT"}, "job.pts"},
        {{"export", "--format", "csv", kData + "job.BDT"}, "job.csv"},
        {{"export", "--format", "dxf", kData + "job.BDT"}, "job.dxf"},
        {{"export", "--format", "csv-header", kData + "job.BDT"}, "job.header.csv"},
        {{"export", "--settings", kData + "format.Commpara", kData + "job.BDT", "--format", "user"}, "job.user.txt"},
        {{"import", "--format", "csv", kData + "points.csv"}, "points.csv.BDT"},
        {{"import", "--format", "pts", kData + "points.pts"}, "points.pts.BDT"},
    };
    TempDir dir;
    for (const FixtureCase& c : cases) {
        RunResult r = RunCli(c.args, dir);
        EXPECT_EQ(r.status, 0) << c.expected << ": " << r.err;
        EXPECT_EQ(r.out, Read(kData + c.expected)) << c.expected;
        // -o writes the same bytes as standard output.
        std::vector<std::string> withOut = c.args;
        // Every case reuses the same "out" file; each run overwrites it, so an earlier case's
        // bytes cannot cause a later case to pass.
        withOut.push_back("-o");
        withOut.push_back(dir.file("out"));
        r = RunCli(withOut, dir);
        EXPECT_EQ(r.status, 0) << c.expected << ": " << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Read(dir.file("out")), Read(kData + c.expected)) << c.expected;
    }
}

// What the CLI writes equals the core converters applied to the job as the
// record table rebuilds it, which is what the GUI export writes.
TEST(InterchangeCli, ExportEqualsCoreConversionOfRebuiltJob) {
    // RebuildCoordLines turns job.BDT into the five records the table keeps, and these lines are
    // the input to the in-process converters below.
    const std::vector<std::string> lines = RebuildCoordLines(SplitTextLines(Read(kData + "job.BDT")));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(Read(kData + "job.dxf"), ExportTextLines(*FindInterchangeFormat("dxf"), ExportSettings(), lines));
    TempDir dir;
    // The --settings path does not exist, yet the run must succeed and equal the converter called
    // with a default ExportSettings(). A missing settings file therefore falls back to the
    // defaults.
    RunResult r = RunCli({"export", "--format", "user", "--settings", dir.file("missing"), kData + "job.BDT"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ExportTextLines(*FindInterchangeFormat("user"), ExportSettings(), lines));
}

// Runs import csv, then export csv, then import csv again. The final job must equal the first job
// byte for byte, so the csv export keeps everything the csv import reads.
TEST(InterchangeCli, ImportedJobExportsBack) {
    TempDir dir;
    RunResult r = RunCli({"import", "--format", "csv", kData + "points.csv", "-o", dir.file("job.BDT")}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunCli({"export", "--format", "csv", dir.file("job.BDT"), "-o", dir.file("again.csv")}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunCli({"import", "--format", "csv", dir.file("again.csv")}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Read(dir.file("job.BDT")));
}

TEST(InterchangeCli, NoLineCap) {
    TempDir dir;
    std::string csv;
    // 20000 CR LF lines, all of which must be imported, so the CLI applies no row limit.
    for (int i = 0; i < 20000; ++i) csv += "P,1,2,3\r\n";
    Write(dir.file("many.csv"), csv);
    RunResult r = RunCli({"import", "--format", "csv", dir.file("many.csv")}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(SplitTextLines(r.out).size(), 20000u);
}

// legend labels the failure, status is the expected exit code, and errContains is a substring the
// stderr text must contain.
struct ErrorCase {
    const char* legend;
    std::vector<std::string> args;
    int status;
    std::string errContains;
};

TEST(InterchangeCli, Errors) {
    TempDir dir;
    // The folder is passed as a settings file in the last case, so that reading it fails and the
    // run exits with 1.
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    const std::string job = kData + "job.BDT";
    const std::vector<ErrorCase> cases = {
        {"no format", {"export", job}, 2, "--format"},
        {"unknown export format", {"export", "--format", "txt", job}, 2, "txt"},
        {"import has no dxf", {"import", "--format", "dxf", job}, 2, "dxf"},
        {"import takes no settings", {"import", "--format", "csv", "--settings", "x", job}, 2, "--settings"},
        {"no input", {"export", "--format", "pts"}, 2, "IN.BDT is required"},
        {"two inputs", {"export", "--format", "pts", job, job}, 2, "not expected: " + job},
        {"-o without name", {"export", "--format", "pts", job, "-o"}, 2, "-o"},
        {"missing input", {"export", "--format", "pts", dir.file("none.BDT")}, 1, "none.BDT"},
        {"missing import input", {"import", "--format", "pts", dir.file("none.pts")}, 1, "none.pts"},
        {"output folder missing", {"export", "--format", "pts", job, "-o", dir.file("no/such/out.pts")}, 1,
         "out.pts"},
        {"settings not readable", {"export", "--format", "user", "--settings", dir.file("folder"), job}, 1,
         "folder"},
    };
    for (const ErrorCase& c : cases) {
        RunResult r = RunCli(c.args, dir);
        EXPECT_EQ(r.status, c.status) << c.legend << ": " << r.err;
        EXPECT_NE(r.err.find(c.errContains), std::string::npos) << c.legend << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.legend;
        // Exit-1 cases must write exactly one stderr line. Usage errors (exit 2) must write
        // exactly two.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.status == 1 ? 1 : 2) << c.legend << ": " << r.err;
    }
}

// The output exists but its folder is read-only, so the CLI cannot create its temporary file
// there. The run must fail with 1, name out.pts, and leave the old contents unchanged.
TEST(InterchangeCli, FailedWriteKeepsOldFile) {
    TempDir dir;
    // An existing output in a folder that cannot take a new file: the
    // temporary file cannot be made, so the old file must stay as it was.
    ASSERT_EQ(::mkdir(dir.file("ro").c_str(), 0755), 0);
    Write(dir.file("ro/out.pts"), "old contents\r\n");
    ReadOnlyDir readOnly(dir.file("ro"));
    // On systems where ReadOnlyDir cannot make the folder read-only, the test is skipped instead
    // of failing.
    if (!readOnly.active()) GTEST_SKIP() << "cannot make a folder read-only here";
    RunResult r = RunCli({"export", "--format", "pts", kData + "job.BDT", "-o", dir.file("ro/out.pts")}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("out.pts"), std::string::npos) << r.err;
    EXPECT_EQ(Read(dir.file("ro/out.pts")), "old contents\r\n");
}

// The last step, the rename over OUT, fails when OUT is a folder: the error
// names OUT, the folder stays as it was and no temporary file is left.
TEST(InterchangeCli, FailedRenameLeavesNoTemporaryFile) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
    Write(dir.file("out/keep"), "x");
    // Both commands are given a csv format and job.BDT as input. Both must fail with 1 at the
    // final rename and must not touch the folder's file "keep".
    for (const char* command : {"export", "import"}) {
        RunResult r = RunCli({command, "--format", "csv", kData + "job.BDT", "-o", dir.file("out")}, dir);
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.err.find(dir.file("out")), std::string::npos) << r.err;
        EXPECT_EQ(Read(dir.file("out/keep")), "x");
        const std::string listing = dir.file("listing");
        // ls -A sorts the names, and the listing file is created by the redirect before ls runs,
        // so it lists itself. The expected text therefore allows only the folder and the capture
        // files, meaning no temporary file was left behind.
        std::system(("ls -A '" + dir.path() + "' > '" + listing + "'").c_str());
        EXPECT_EQ(Read(listing), "listing\nout\nstderr\nstdout\n") << command;
    }
}

// A record whose N, E or Z is not a number is left out of every numeric
// format and named on stderr, exit 0; csv keeps it; with --strict nothing
// is written and the exit status is 1.
TEST(InterchangeCli, RecordsThatAreNotNumbersAreLeftOutAndNamed) {
    TempDir dir;
    const std::string job = kData + "mixed.BDT";
    const std::string named =
        "tslink-cli export: left out line 2 (PT): N \"Northing\" is not a number; E \"Easting\" is not a number; "
        "Z \"Height\" is not a number\n"
        "tslink-cli export: left out line 4 (P4): N \"12,5\" is not a number\n";
    // In each of these four formats the two bad records are dropped and named. "12,5" shows that a
    // decimal comma is not read as a number in an exported job, and 1001.5 comes from a record
    // that stays in the output.
    for (const char* format : {"pts", "dxf", "user", "csv-header"}) {
        SCOPED_TRACE(format);
        RunResult r = RunCli({"export", "-f", format, job}, dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, named);
        EXPECT_EQ(r.out.find("Northing"), std::string::npos);
        EXPECT_EQ(r.out.find("12,5"), std::string::npos);
        EXPECT_NE(r.out.find("1001.5"), std::string::npos);
        // -q keeps the warnings: they say what the file lacks.
        EXPECT_EQ(RunCli({"export", "-q", "-f", format, job}, dir).err, named);

        Write(dir.file("old.out"), "old");
        // Four output targets: none, "-o -", a new file, and an existing file. With --strict every
        // target must give exit 1 and empty stdout. The new file must never be created, and the
        // old file must keep "old".
        for (const std::vector<std::string>& out :
             {std::vector<std::string>{}, {"-o", "-"}, {"-o", dir.file("new.out")}, {"-o", dir.file("old.out")}}) {
            std::vector<std::string> args = {"export", "--strict", "-f", format, job};
            args.insert(args.end(), out.begin(), out.end());
            r = RunCli(args, dir);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("nothing written (--strict): 2 records cannot be exported as " + std::string(format)),
                      std::string::npos)
                << r.err;
        }
        EXPECT_EQ(Read(dir.file("old.out")), "old");
        EXPECT_NE(::access(dir.file("new.out").c_str(), F_OK), 0);
    }
    // csv keeps the non-numeric record as quoted text, so --strict has nothing to refuse and the
    // run exits 0 with no messages.
    RunResult r = RunCli({"export", "--strict", "-f", "csv", job}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("\"Northing\""), std::string::npos);
    r = RunCli({"export", "--strict", "-f", "csv-header", kData + "job.BDT"}, dir);
    EXPECT_EQ(r.status, 0) << "nothing to leave out";
    EXPECT_EQ(r.out, Read(kData + "job.header.csv"));
    // csv-header drops the two bad records, like the other numeric formats, and must equal its own
    // fixture.
    r = RunCli({"export", "-f", "csv-header", job}, dir);
    EXPECT_EQ(r.out, Read(kData + "mixed.header.csv"));
}

// A CSV as a spreadsheet writes it: byte order mark, header line, quoted
// commas; and one with semicolons and decimal commas. The header is named
// on stderr, not imported; the job exports to a DXF with nothing but
// numbers in its coordinates.
TEST(InterchangeCli, ImportsCsvFromSpreadsheets) {
    TempDir dir;
    // A byte order mark, a header line, quoted fields and a code containing a comma. The expected
    // code "Tree, bi" keeps only the first eight of the nine characters in "Tree, big".
    Write(dir.file("sheet.csv"), "\xEF\xBB\xBF" "Point,Northing,Easting,Height,Code\r\n"
                                 "\"P1\",\"100.5\",\"200.25\",\"12.0\",\"Tree, big\"\r\n"
                                 "P2,101,201,13,\r\n");
    // Semicolon separators and decimal commas. expectedSemi shows "100,5" imported as "100.5" and
    // the fifth column missing, which gives an empty code.
    Write(dir.file("semi.csv"), "Punkt;Hochwert;Rechtswert;Hoehe\r\nP1;100,5;200,25;12,0\r\nP2;101;201;13\r\n");
    const std::string expected = MakeCoordLine("P1", "Tree, bi", "100.5", "200.25", "12.0") + "\r\n" +
                                 MakeCoordLine("P2", "", "101", "201", "13") + "\r\n";
    const std::string expectedSemi = MakeCoordLine("P1", "", "100.5", "200.25", "12.0") + "\r\n" +
                                     MakeCoordLine("P2", "", "101", "201", "13") + "\r\n";
    RunResult r = RunCli({"import", "-f", "csv", dir.file("sheet.csv")}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "tslink-cli import: line 1 is a header, skipped: Point,Northing,Easting,Height,Code\n");
    // German names: the columns are named.
    r = RunCli({"import", "-f", "csv", "--columns", "PT,N,E,Z", dir.file("semi.csv")}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expectedSemi);
    EXPECT_EQ(r.err, "tslink-cli import: line 1 is a header, skipped: Punkt;Hochwert;Rechtswert;Hoehe\n");
    // Unlike export warnings, import notices such as the skipped header are silenced by -q.
    EXPECT_EQ(RunCli({"import", "-q", "-f", "csv", "--columns", "PT,N,E,Z", dir.file("semi.csv")}, dir).err, "")
        << "-q: no notices";

    r = RunCli({"import", "-f", "csv", dir.file("sheet.csv"), "-o", dir.file("sheet.BDT")}, dir);
    ASSERT_EQ(r.status, 0);
    r = RunCli({"export", "-f", "dxf", dir.file("sheet.BDT")}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The imported job, with the comma in its code, converts to DXF exactly as the in-process
    // converter converts the expected lines, with nothing on stderr.
    EXPECT_EQ(r.out, ExportTextLines(*FindInterchangeFormat("dxf"), ExportSettings(), SplitTextLines(expected)));
}

// A spreadsheet's CSV (byte order mark, CR LF, quoted fields, a header in
// its own order), its "Unicode text" (UTF-16, tabs), X/Y and unknown
// headers, refused records and --strict, through tslink-cli.
TEST(InterchangeCli, CsvImportByHeaderAndRefusedLines) {
    TempDir dir;
    // The header's order puts Easting before Northing, so columns are picked by name. P1 gets N
    // 5800200.456 and E 400100.123, with the decimal comma in "400100,123" turned into a point.
    Write(dir.file("sheet.csv"), "\xEF\xBB\xBFPoint,Easting,Northing,Elevation,Code\r\n"
                                 "\"P1\",\"400100,123\",\"5800200.456\",12.3,\"Tree, big\"\r\n"
                                 "P2,1,2,3,\"two\r\nlines\"\r\n"
                                 "P3,1 000.5,2,3,X\r\n"
                                 "\"\xE7\x82\xB9" "4\",5,6,7,\r\n");
    const std::string p1 = MakeCoordLine("P1", "Tree, bi", "5800200.456", "400100.123", "12.3") + "\r\n";
    const std::string p4 = MakeCoordLine("\xB5\xE3" "4", "", "6", "5", "7") + "\r\n";
    RunResult r = RunCli({"import", "-f", "csv", dir.file("sheet.csv"), "-o", dir.file("sheet.BDT")}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Read(dir.file("sheet.BDT")), p1 + p4);
    EXPECT_NE(r.err.find("sheet.csv: refused line 3: CODE holds a line break"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("sheet.csv: refused line 5: E \"1 000.5\" has a blank inside"), std::string::npos) << r.err;
    // --strict: nothing written, the old file kept.
    Write(dir.file("old.BDT"), "old");
    // With --strict, the two refused records mean nothing is written, whether the target is an
    // existing file or standard output.
    r = RunCli({"import", "--strict", "-f", "csv", dir.file("sheet.csv"), "-o", dir.file("old.BDT")}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nothing written (--strict): 2 records were refused"), std::string::npos) << r.err;
    EXPECT_EQ(Read(dir.file("old.BDT")), "old");
    r = RunCli({"import", "--strict", "-f", "csv", dir.file("sheet.csv")}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");

    // UTF-16 LE with its mark, tab-separated, as "Unicode text" is saved.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("Name\tX\tY\tH\r\nP1\t400100.123\t5800200.456\t12.3\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    // U+70B9 and "2\t1\t2\t3\r\n".
    utf16 += std::string("\xB9\x70" "2\0\t\0" "1\0\t\0" "2\0\t\0" "3\0\r\0\n\0", 20);
    Write(dir.file("unicode.txt"), utf16);
    // A header of X and Y cannot tell north from east, so the import stops with 1. The tab in the
    // header is shown as \x09 in the message.
    r = RunCli({"import", "-f", "csv", dir.file("unicode.txt")}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("line 1 is a header with X and Y columns, which do not say which is north: "
                         "Name\\x09X\\x09Y\\x09H; say which is north with --columns: PT,E,N,Z when X is east, "
                         "PT,N,E,Z when X is north"),
              std::string::npos)
        << r.err;
    // PT,E,N,Z reads X as east. The second row's X 1 and Y 2 become E "1" and N "2", as
    // MakeCoordLine takes N before E.
    r = RunCli({"import", "-f", "csv", "--columns", "PT,E,N,Z", dir.file("unicode.txt")}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, MakeCoordLine("P1", "", "5800200.456", "400100.123", "12.3") + "\r\n" +
                         MakeCoordLine("\xB5\xE3" "2", "", "2", "1", "3") + "\r\n");

    // A header naming none of the columns.
    Write(dir.file("german.csv"), "Punkt,Rechts,Hoch\r\nP1,1,2\r\n");
    // A header that names no known column stops the import with 1 before any output file is
    // created.
    r = RunCli({"import", "-f", "csv", dir.file("german.csv"), "-o", dir.file("german.BDT")}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("german.csv: line 1 is a header that names none of the columns PT, N, E, Z, CODE: "
                         "Punkt,Rechts,Hoch; name the columns with --columns"),
              std::string::npos)
        << r.err;
    EXPECT_NE(::access(dir.file("german.BDT").c_str(), F_OK), 0);
    // X and Y are not accepted as names in --columns, and using them is a usage error with exit 2.
    EXPECT_EQ(RunCli({"import", "-f", "csv", "--columns", "PT,X,Y", dir.file("german.csv")}, dir).status, 2);

    // The program's own csv-header export imports back byte for byte.
    const std::string job = MakeCoordLine("P1", "TREE", "5800200.456", "400100.123", "12.3") + "\r\n" +
                            MakeCoordLine("\xB5\xE3" "2", "a,\"b\"", "-1", "2", "0.000") + "\r\n";
    Write(dir.file("job.BDT"), job);
    ASSERT_EQ(RunCli({"export", "-f", "csv-header", dir.file("job.BDT"), "-o", dir.file("job.csv")}, dir).status, 0);
    r = RunCli({"import", "-f", "csv", dir.file("job.csv")}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, job);
}
