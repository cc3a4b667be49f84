// tslink-cli list and polar, run as a program on the committed fixtures and
// on files that must be refused.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "records/FileIO.h"
#include "tests/core/test_raw_records.h"

namespace {

// A missing file and an empty one both give "", so Exists is used where the two must be told
// apart.
std::string ReadOrEmpty(const std::string& path) {
    std::string bytes, error;
    ReadWholeFile(path, bytes, error);
    return bytes;
}

// True only if the file could be read.
bool Exists(const std::string& path) {
    std::string bytes, error;
    return ReadWholeFile(path, bytes, error);
}

// ASSERT_TRUE returns from this helper only, so the calling test runs on after a failed write.
void Write(const std::string& path, const std::string& bytes) {
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, bytes, error)) << error;
}

struct CliRun {
    // Stays -1 if the shell did not exit normally.
    int status = -1;
    std::string out, err;
};

class RawCli : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place, which gives each test its own directory.
    void SetUp() override {
        char tmpl[] = "/tmp/tslink_raw_cli_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // The path is single-quoted for the shell.
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Runs tslink-cli with the given arguments (already quoted where needed).
    CliRun Cli(const std::string& args) {
        std::string out = dir_ + "/stdout", err = dir_ + "/stderr";
        // stdout and stderr go to files in the test directory, and each run overwrites them, so a
        // result never mixes two runs.
        std::string cmd = std::string("'") + TSLINK_CLI_PATH + "' " + args + " >'" + out + "' 2>'" + err + "'";
        int rc = std::system(cmd.c_str());
        CliRun r;
        // rc is a wait status rather than the exit code, and WEXITSTATUS extracts the code.
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = ReadOrEmpty(out);
        r.err = ReadOrEmpty(err);
        return r;
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // TSLINK_TEST_DATA names the directory of the committed fixtures.
    static std::string Fixture(const std::string& name) { return std::string(TSLINK_TEST_DATA) + "/" + name; }

    std::string dir_;
};

// Each fixture runs twice, once to stdout and once with -o placed before the input. Both outputs
// must match the expected file byte for byte, with nothing on stderr.
TEST_F(RawCli, FixturesGiveTheirExpectedTextByteForByte) {
    const struct { const char* command; const char* fixture; const char* expected; } cases[] = {
        {"list", "raw_sample.TSM", "raw_sample.list.txt"},
        {"polar", "raw_sample.TSM", "raw_sample.polar.txt"},
        {"list", "raw_feet.TSM", "raw_feet.list.txt"},
        {"polar", "raw_feet.TSM", "raw_feet.polar.txt"},
    };
    for (const auto& c : cases) {
        const std::string want = ReadOrEmpty(Fixture(c.expected));
        ASSERT_FALSE(want.empty()) << c.expected;
        CliRun r = Cli(std::string(c.command) + " '" + Fixture(c.fixture) + "'");
        EXPECT_EQ(r.status, 0) << c.command << " " << c.fixture << ": " << r.err;
        EXPECT_EQ(r.out, want) << c.command << " " << c.fixture;
        EXPECT_EQ(r.err, "");
        // With -o (before or after the input) the same bytes go to the file.
        const std::string out = Path("out.txt");
        r = Cli(std::string(c.command) + " -o '" + out + "' '" + Fixture(c.fixture) + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadOrEmpty(out), want) << c.command << " " << c.fixture << " -o";
    }
}

// An empty input is not refused: the exit status is 0 and there is no output.
TEST_F(RawCli, EmptyFileListsNothing) {
    Write(Path("empty.TSM"), "");
    for (const char* command : {"list", "polar"}) {
        CliRun r = Cli(std::string(command) + " '" + Path("empty.TSM") + "'");
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.out, "") << command;
        EXPECT_EQ(r.err, "") << command;
    }
    // A file without stations exports an empty file.
    Write(Path("nostation.TSM"), RawInst("TS-602") + RawDist("P", "", 1, 1, 0, 0, 1));
    // The DIST record has link 1 but there is no station record, so polar finds no group; -o must
    // still create the file, and Exists tells an empty file apart from a missing one.
    CliRun r = Cli("polar -o '" + Path("polar.dat") + "' '" + Path("nostation.TSM") + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Exists(Path("polar.dat")));
    EXPECT_EQ(ReadOrEmpty(Path("polar.dat")), "");
}

TEST_F(RawCli, RefusedFilesGiveOneLineAndExitStatus1) {
    const std::string inst = RawInst("TS-602");
    // 85 bytes is two 42-byte records plus one byte, so the size check refuses it; the second file
    // has the right size but a first record that is not INST.
    const struct { const char* legend; std::string bytes; const char* reason; } cases[] = {
        {"85 bytes", inst + RawRecordBuilder(0).str() + "x", "size not a multiple of 42"},
        {"first byte 0", RawRecordBuilder(0).str() + inst, "first record is not INST"},
    };
    for (const auto& c : cases) {
        const std::string in = Path("bad.TSM");
        Write(in, c.bytes);
        for (const char* command : {"list", "polar"}) {
            // With -o after the input, a refused file must leave no output file behind.
            CliRun r = Cli(std::string(command) + " '" + in + "' -o '" + Path("never.txt") + "'");
            EXPECT_EQ(r.status, 1) << c.legend;
            EXPECT_EQ(r.out, "") << c.legend;
            // The error is one line giving the program, the command, the input path and the
            // reason.
            EXPECT_EQ(r.err, std::string("tslink-cli ") + command + ": " + in + ": " + c.reason + "\n") << c.legend;
            EXPECT_FALSE(Exists(Path("never.txt"))) << c.legend;
            r = Cli(std::string(command) + " '" + in + "'");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
        }
    }
    CliRun r = Cli("list '" + Path("missing.TSM") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(Path("missing.TSM")), std::string::npos) << r.err;
    // The first newline must be the last byte, so the message is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    // An output folder that does not exist: status 1, nothing written.
    r = Cli("list '" + Fixture("raw_sample.TSM") + "' -o '" + Path("no/such/dir.txt") + "'");
    // The input is valid and only the output path fails, so the exit status is 1 rather than 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("no/such/dir.txt"), std::string::npos) << r.err;
}

TEST_F(RawCli, UsageErrorsExitWith2) {
    const std::string in = "'" + Fixture("raw_sample.TSM") + "'";
    const char* commands[] = {"list", "polar"};
    for (const char* command : commands) {
        // No input, two inputs, -o with no value, an unknown option and -o given twice are all
        // usage errors.
        for (const std::string& args : std::vector<std::string>{"", in + " " + in, in + " -o", "-x " + in, in + " -o a -o b"}) {
            CliRun r = Cli(std::string(command) + " " + args);
            EXPECT_EQ(r.status, 2) << command << " " << args;
            EXPECT_EQ(r.out, "") << command << " " << args;
            EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
        }
    }
}

} // namespace
