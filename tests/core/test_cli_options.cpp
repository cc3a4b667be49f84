// tslink-cli's command-line conventions through the real executable: every
// spelling of an option, "-" for standard input and output, --help of each
// command, -q/-v, the exit statuses, and the end of the program when an
// exception (memory running out) reaches main.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "interchange/FormatRegistry.h"
#include "records/JobText.h"
#include "tests/support/sim_process.h"

namespace {

using e2e::ReadFile;
using e2e::TempDir;

const std::string kData = TSLINK_TEST_DATA;
const std::string kJob = kData + "/interchange/job.BDT";
const std::string kCsv = kData + "/interchange/points.csv";
const std::string kPts = kData + "/interchange/points.pts";
const std::string kRaw = kData + "/raw_sample.TSM";

std::string Quote(const std::string& s) { return "'" + s + "'"; }
const std::string kCli = Quote(TSLINK_CLI_PATH);

struct ShellRun {
    int status = -1;
    std::string out, err;
};

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Runs a shell command line (pipes and redirections allowed) in `dir`,
// with the variables `env` ("A=1 B=2") exported, capturing its standard
// output and error.
ShellRun Shell(const TempDir& dir, const std::string& line, const std::string& env = "") {
    const std::string exports = env.empty() ? "" : "export " + env + "; ";
    const std::string cmd = "cd " + Quote(dir.path) + " && { " + exports + line + " ; } >" +
                            Quote(dir / "stdout") + " 2>" + Quote(dir / "stderr");
    const int raw = std::system(cmd.c_str());
    ShellRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(dir / "stdout");
    r.err = ReadFile(dir / "stderr");
    return r;
}

// Replaces each {NAME} of `line` by its file, quoted, and tslink-cli by the
// program under test.
std::string Expand(std::string line) {
    const std::pair<std::string, std::string> names[] = {
        {"tslink-cli", kCli},
        {"{JOB}", Quote(kJob)},
        {"{CSV}", Quote(kCsv)},
        {"{PTS}", Quote(kPts)},
        {"{TSM}", Quote(kRaw)},
        {"{SETTINGS}", Quote(kData + "/interchange/format.Commpara")},
    };
    for (const auto& n : names)
        for (std::size_t at = 0; (at = line.find(n.first, at)) != std::string::npos; at += n.second.size())
            line.replace(at, n.first.size(), n.second);
    return line;
}

// The same file written under every spelling a user may choose; each must
// give the fixture's bytes and say nothing on stderr. OUT is a file in the
// scratch folder, shown by cat after the command.
TEST(CliOptions, EverySpellingGivesTheSameBytes) {
    const struct {
        const char* line;
        const char* expected; // fixture
    } cases[] = {
        // export: the syntax of earlier versions, then each new form.
        {"tslink-cli export --format csv {JOB}", "/interchange/job.csv"},
        {"tslink-cli export {JOB} --format csv", "/interchange/job.csv"},
        {"tslink-cli export --format=csv {JOB}", "/interchange/job.csv"},
        {"tslink-cli export -f csv {JOB}", "/interchange/job.csv"},
        {"tslink-cli export -fcsv {JOB}", "/interchange/job.csv"},
        {"tslink-cli export -f csv -- {JOB}", "/interchange/job.csv"},
        {"tslink-cli export -f csv - < {JOB}", "/interchange/job.csv"},
        {"cat {JOB} | tslink-cli export -q -f dxf -o - -", "/interchange/job.dxf"},
        {"tslink-cli export -f pts {JOB} -o OUT && cat OUT", "/interchange/job.pts"},
        {"tslink-cli export --output=OUT --format pts {JOB} && cat OUT", "/interchange/job.pts"},
        {"tslink-cli export -f user --settings={SETTINGS} {JOB}", "/interchange/job.user.txt"},
        // import
        {"tslink-cli import --format pts {PTS}", "/interchange/points.pts.BDT"},
        {"tslink-cli import -f pts - < {PTS}", "/interchange/points.pts.BDT"},
        {"tslink-cli import --format=csv --output=- {CSV}", "/interchange/points.csv.BDT"},
        {"tslink-cli import {CSV} -o OUT -f csv && cat OUT", "/interchange/points.csv.BDT"},
        // list and polar
        {"tslink-cli list {TSM}", "/raw_sample.list.txt"},
        {"tslink-cli list - < {TSM}", "/raw_sample.list.txt"},
        {"tslink-cli list -o - -- {TSM}", "/raw_sample.list.txt"},
        {"tslink-cli list --output=OUT {TSM} && cat OUT", "/raw_sample.list.txt"},
        {"tslink-cli polar -o OUT - < {TSM} && cat OUT", "/raw_sample.polar.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        ShellRun r = Shell(dir, Expand(c.line));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, ReadFile(kData + c.expected));
    }
}

// A pipeline of two commands through standard input and output.
TEST(CliOptions, ImportPipesIntoExport) {
    TempDir dir;
    ShellRun r = Shell(dir, kCli + " import -f csv " + Quote(kCsv) + " | " + kCli + " export -f dxf -");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ExportTextLines(*FindInterchangeFormat("dxf"), ExportSettings(),
                                     RebuildCoordLines(SplitTextLines(ReadFile(kData + "/interchange/points.csv.BDT")))));
}

TEST(CliOptions, EveryCommandHasHelpOnStandardOutput) {
    const struct {
        const char* command;
        std::vector<std::string> options; // each must be listed
    } cases[] = {
        {"list", {"IN.TSM", "-o,--output FILE"}},
        {"polar", {"IN.TSM", "-o,--output FILE"}},
        {"export", {"IN.BDT", "-f,--format FORMAT", "-o,--output FILE", "--settings FILE"}},
        {"import", {"IN ", "-f,--format FORMAT", "-o,--output FILE"}},
        {"download",
         {"-p,--port DEV", "-b,--baud N", "-u,--unit m|ft|usft", "--idle-timeout S", "-o,--output FILE"}},
        {"upload", {"IN.BDT", "-p,--port DEV", "-b,--baud N", "-u,--unit m|ft|usft"}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        for (const char* flag : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(c.command) + " " + flag);
            ShellRun r = Shell(dir, kCli + " " + c.command + " " + flag);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_NE(r.out.find(std::string("Usage: tslink-cli ") + c.command + " [OPTIONS]"), std::string::npos)
                << r.out;
            EXPECT_NE(r.out.find("Example"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(std::string("\n  tslink-cli ") + c.command + " "), std::string::npos)
                << "an example of the command itself\n"
                << r.out;
            EXPECT_NE(r.out.find("Exit status: 0 done; 1 bad input"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("3 link failure"), std::string::npos) << r.out;
            for (const std::string& o : std::vector<std::string>{"-q,--quiet", "-v,--verbose"})
                EXPECT_NE(r.out.find(o), std::string::npos) << o;
            for (const std::string& o : c.options) EXPECT_NE(r.out.find(o), std::string::npos) << o;
        }
    }
    // The unit is the job's, not a conversion the user asks for.
    ShellRun r = Shell(dir, kCli + " download --help");
    EXPECT_NE(r.out.find("unit of the job"), std::string::npos) << r.out;
    r = Shell(dir, kCli + " --help");
    EXPECT_EQ(r.status, 0);
    for (const char* command : {"list", "polar", "export", "import", "download", "upload"})
        EXPECT_NE(r.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
}

// Each exit status, with what goes to stderr. A usage error names the
// problem and shows the usage line.
TEST(CliOptions, ExitStatuses) {
    TempDir dir;
    std::string silentPort;
    const int master = e2e::OpenRawPty(silentPort);
    ASSERT_GE(master, 0);
    WriteFile(dir / "refused.BDT", "P1                abc         2.000       3.000\r\n");
    const struct {
        const char* legend;
        std::string args;
        int status;
        std::string errContains;
    } cases[] = {
        {"done", "export -f pts " + Quote(kJob), 0, ""},
        {"input missing", "export -f pts nothing.BDT", 1, "nothing.BDT: No such file or directory"},
        {"output folder missing", "import -f csv " + Quote(kCsv) + " -o no/such/dir/x.BDT", 1, "x.BDT"},
        {"measurement file refused", "list " + Quote(kJob), 1, "job.BDT: "},
        {"job the instrument cannot hold", "upload -p /dev/null refused.BDT", 1, "P1"},
        {"unknown command", "convert x", 2, "unknown command 'convert'"},
        {"unknown option", "list --frobnicate " + Quote(kRaw), 2, "--frobnicate"},
        {"option without its value", "export " + Quote(kJob) + " -f", 2, "--format"},
        {"unknown format", "import -f dxf " + Quote(kCsv), 2, "dxf"},
        {"option given twice", "export -f csv --format pts " + Quote(kJob), 2, "--format"},
        {"quiet and verbose", "list -q -v " + Quote(kRaw), 2, "-q and -v"},
        {"bad unit", "download -p /dev/null -u yards -o x", 2, "--unit"},
        {"bad baud rate", "upload -p /dev/null -b 14400 " + Quote(kJob), 2, "--baud"},
        {"port missing", "download -p ttyNOSUCH9 -o x.BDT", 3, "ttyNOSUCH9"},
        {"port missing on upload", "upload --port=/dev/ttyNOSUCH9 " + Quote(kData + "/link/job.BDT"), 3,
         "ttyNOSUCH9"},
        {"nothing from the instrument", "download -p " + silentPort + " --idle-timeout=1 -o got.BDT", 3,
         "nothing came"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        ShellRun r = Shell(dir, kCli + " " + c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.errContains), std::string::npos) << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("Usage: tslink-cli"), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
    ::close(master);
}

// -q leaves only errors and warnings on stderr; -v adds details.
TEST(CliOptions, QuietAndVerbose) {
    TempDir dir;
    ShellRun r = Shell(dir, kCli + " export -v -f csv " + Quote(kJob) + " -o out.csv");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "tslink-cli export: 5 records written to out.csv\n");

    std::string port;
    const int master = e2e::OpenRawPty(port);
    ASSERT_GE(master, 0);
    r = Shell(dir, kCli + " download -p " + port + " --idle-timeout 1 -o got.BDT");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("Transferred: 0"), std::string::npos) << r.err;
    r = Shell(dir, kCli + " download --quiet -p " + port + " --idle-timeout 1 -o got.BDT");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "tslink-cli download: nothing came from the instrument for the idle time\n"
                     "tslink-cli download: nothing received; got.BDT left unchanged\n");
    r = Shell(dir, kCli + " download --verbose -p " + port + " --idle-timeout 1 -u usft -o got.BDT");
    EXPECT_NE(r.err.find(port + " open at 9600 baud, 8N1, job unit usft"), std::string::npos) << r.err;
    ::close(master);
}

// Memory running out (any allocation of 1 MB or more fails, through a
// preloaded operator new) ends the program with one line and exit status 1,
// never with an abort.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnOperatorNew = false; // the sanitizer runtime has its own
#else
constexpr bool kOwnOperatorNew = true;
#endif

TEST(CliOptions, AnExceptionInMainEndsWithStatus1AndOneLine) {
    if (!kOwnOperatorNew) GTEST_SKIP() << "the sanitizer runtime owns operator new";
    TempDir dir;
    const std::string env = "LD_PRELOAD=" + Quote(TSLINK_FAIL_ALLOC_LIB) + " TSLINK_FAIL_ALLOC_ABOVE=1000000";
    for (const std::string& args : {"export -f csv " + Quote(kJob), "import -f pts " + Quote(kPts) + " -o x.BDT"}) {
        SCOPED_TRACE(args);
        ShellRun r = Shell(dir, kCli + " " + args, env);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err, "tslink-cli: out of memory\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(FileExists(dir / "x.BDT"));
    }
}

} // namespace
