// The instrument's text records through the real programs: tslink-cli
// download/upload against tslink-sim on a pseudo-terminal, and
// tslink-cli list/polar on measurement files. Each case names what the
// user would see wrong: a lost height, a lost minus sign, text sent to the
// instrument that is not a number.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/String_func.h"
#include "tests/support/sim_process.h"

namespace {

using e2e::ReadFile;
using e2e::Sim;
using e2e::Spawn;
using e2e::TempDir;
using e2e::WaitExit;

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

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

} // namespace
