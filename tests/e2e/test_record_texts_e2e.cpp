// The instrument's text records through the real programs: tslink-cli
// download/upload against tslink-sim on a pseudo-terminal, and
// tslink-cli list/polar on measurement files. Each case names what the
// user would see wrong: a lost height, a lost minus sign, text sent to the
// instrument that is not a number.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/CoordLine.h"
#include "tests/core/test_raw_records.h"
#include "tests/support/sim_process.h"

namespace {

using e2e::ReadFile;
using e2e::Sim;
using e2e::Spawn;
using e2e::TempDir;
using e2e::WaitExit;
using e2e::WriteFile;

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

CliResult RunCli(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), TSLINK_CLI_PATH);
    pid_t pid = Spawn(args, dir / "cli.out", dir / "cli.err");
    int rc = WaitExit(pid, 60000);
    return {rc, ReadFile(dir / "cli.out"), ReadFile(dir / "cli.err")};
}

// The job file of the given lines, as Save writes it.
std::string Job(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& l : lines) bytes += l + "\r\n";
    return bytes;
}

// Downloads what tslink-sim sends for `simFile` into OUT with the given
// unit (in a scratch folder of its own); returns OUT's bytes.
std::string Download(const std::string& simFile, const std::string& unit, const std::string& out,
                     std::vector<std::string> simExtra = {}) {
    TempDir dir;
    std::vector<std::string> simArgs = {"download", simFile};
    simArgs.insert(simArgs.end(), simExtra.begin(), simExtra.end());
    Sim sim(dir, simArgs);
    EXPECT_FALSE(sim.device.empty()) << sim.Log();
    CliResult run = RunCli(dir, {"download", "--port", sim.device, "--unit", unit, "-o", dir / out});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(sim.Wait(), 0) << sim.Log();
    return ReadFile(dir / out);
}

// A text coordinate record whose last field is padded with blanks (an
// instrument that fills the 53 bytes with blanks, not a NUL) keeps its
// height.
TEST(RecordTextsE2E, BlankPaddedTextRecordKeepsItsHeight) {
    TempDir dir;
    WriteFile(dir / "padded.txt",
              "2|P1,TREE,1234.567,2345.678,12.345\n"
              "2|P2,,-12.5,0,-0.25\n"
              "2|P3,C,1,2\n");
    const struct {
        const char* unit;
        std::vector<std::string> lines;
    } cases[] = {
        {"0",
         {MakeCoordLine("P1", "TREE", "1234.567", "2345.678", "12.345"), MakeCoordLine("P2", "", "-12.5", "0", "-0.25"),
          MakeCoordLine("P3", "C", "1", "2", "0")}},
        {"1",
         {MakeCoordLine("P1", "TREE", "4050.42", "7695.79", "40.50"), MakeCoordLine("P2", "", "-41.01", "0.00", "-0.82"),
          MakeCoordLine("P3", "C", "3.28", "6.56", "0.00")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("unit ") + c.unit);
        EXPECT_EQ(Download(dir / "padded.txt", c.unit, "got.BDT"), Job(c.lines));
    }
}

// Downloaded values converted to feet keep the minus sign of a negative
// value that rounds to zero, from binary and from text records.
TEST(RecordTextsE2E, DownloadInFeetKeepsTheMinusOfValuesRoundingToZero) {
    TempDir dir;
    WriteFile(dir / "small.BDT", Job({MakeCoordLine("S1", "", "-0.001", "0.001", "-1.000")}));
    const std::string want = Job({MakeCoordLine("S1", "", "-0.00", "0.00", "-3.28")});
    EXPECT_EQ(Download(dir / "small.BDT", "1", "binary.BDT"), want);
    EXPECT_EQ(Download(dir / "small.BDT", "2", "text.BDT", {"--as", "text"}), want);
}

// A measurement file with lengths just below zero: the listing and the
// polar export show "-0.000" (metres) and "-0.00" (feet), wherever they
// are made: tslink-cli list, polar, and a download written as a listing.
TEST(RecordTextsE2E, MeasurementTextsKeepTheMinusOfLengthsRoundingToZero) {
    TempDir dir;
    const std::string metres = RawInst("MODEL1") + RawStn("S1", "", -0.0004f, 10, 20, 0, 1) +
                               RawBs("B1", "", -0.0002f, 11, 20, 0, 1) +
                               RawDist("P1", "", 1.5f, -0.0001f, 324000, 0, 1);
    WriteFile(dir / "m.TSM", metres);
    CliResult list = RunCli(dir, {"list", dir / "m.TSM"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "INST: MODEL1,V1.0,No.12345678\r\n"
                        "STN:  S1,-0.000,10.000,20.000,0.000\r\n"
                        "BS:  B1,-0.000,11.000,20.000,0.000\r\n"
                        "DIST: P1,1.500,0.0000,90.0000,-0.000\r\n");
    CliResult polar = RunCli(dir, {"polar", dir / "m.TSM"});
    EXPECT_EQ(polar.status, 0) << polar.err;
    EXPECT_EQ(polar.out, "S1,-0.000,20.000,10.000,0.000\r\n"
                         "B1,-0.000,20.000,11.000,0.000\r\n"
                         "P1,1.500,-0.000,0.0000,90.0000\r\n");
    EXPECT_EQ(Download(dir / "m.TSM", "0", "m.TXT"), list.out);

    // In feet: a UNIT record with length code 1 first.
    const std::string feet = RawInst("MODEL1") + RawUnit(1, 0, 1, 2, 68, 2992, 0, 0, 0, 1.0f) +
                             RawStn("S1", "", -0.001f, 0, 0, 0, 1);
    WriteFile(dir / "f.TSM", feet);
    list = RunCli(dir, {"list", dir / "f.TSM"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("\r\nSTN:  S1,-0.00,0.00,0.00,0.00\r\n"), std::string::npos) << list.out;
}

// Uploaded feet become metres with three decimals; a negative value that
// rounds to zero goes as "-0.000" in a text record. The binary record has
// no negative zero: its minus sign stands before a significant digit.
TEST(RecordTextsE2E, UploadFromFeetKeepsTheMinusInTextRecords) {
    TempDir dir;
    WriteFile(dir / "small.BDT", Job({MakeCoordLine("S1", "", "-0.001", "0.001", "-10")}));
    const struct {
        const char* form;
        std::string received;
    } cases[] = {
        {"text", Job({MakeCoordLine("S1", "", "-0.000", "0.000", "-3.048")})},
        {"binary", Job({MakeCoordLine("S1", "", "0.000", "0.000", "-3.048")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        TempDir scratch; // each instrument in a folder of its own
        Sim sim(scratch, {"upload", "-o", scratch / "got.BDT", "--form", c.form});
        ASSERT_FALSE(sim.device.empty()) << sim.Log();
        CliResult run = RunCli(scratch, {"upload", "--port", sim.device, "--unit", "1", dir / "small.BDT"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(sim.Wait(), 0) << sim.Log();
        EXPECT_EQ(ReadFile(scratch / "got.BDT"), c.received);
    }
}

// The upload refuses values that are not plain decimal numbers before
// anything is sent, naming the file's line, the point and the field. Plain
// forms ("5.", ".5", "-0") go out.
TEST(RecordTextsE2E, UploadRefusesTextThatIsNotAPlainDecimal) {
    TempDir dir;
    WriteFile(dir / "job.BDT", Job({MakeCoordLine("P1", "", "1.000", "2.000", "3.000"),
                                    MakeCoordLine("", "", "", "", ""), // not a record: skipped, still counted
                                    MakeCoordLine("EXP", "", "1e3", "2.000", "3.000"),
                                    MakeCoordLine("PLUS", "TREE", "1.000", "+5", "3.000"),
                                    MakeCoordLine("FAR", "", "1.000", "2.000", "10000000")}));
    Sim sim(dir, {"upload", "-o", dir / "got.BDT", "--form", "text"});
    ASSERT_FALSE(sim.device.empty()) << sim.Log();
    CliResult run = RunCli(dir, {"upload", "--port", sim.device, dir / "job.BDT"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("\nline 3 (EXP), N \"1e3\": not a plain decimal number\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\nline 4 (PLUS), E \"+5\": not a plain decimal number\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\nline 5 (FAR), Z \"10000000\": outside the range\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("(P1)"), std::string::npos) << run.err;
    sim.Kill();
    EXPECT_EQ(ReadFile(dir / "got.BDT"), "") << "the instrument received nothing";

    WriteFile(dir / "plain.BDT", Job({MakeCoordLine("P1", "", "5.", ".5", "-0")}));
    TempDir scratch;
    Sim plain(scratch, {"upload", "-o", scratch / "got.BDT", "--form", "text"});
    ASSERT_FALSE(plain.device.empty()) << plain.Log();
    run = RunCli(scratch, {"upload", "--port", plain.device, dir / "plain.BDT"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(plain.Wait(), 0) << plain.Log();
    EXPECT_EQ(ReadFile(scratch / "got.BDT"), Job({MakeCoordLine("P1", "", "5.", ".5", "-0")}));
}

} // namespace
