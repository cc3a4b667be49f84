// tslink-cli update: a job rebuilt as Record > Update and Save do.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <string>
#include <vector>

#include "records/JobText.h"
#include "records/CoordLine.h"
#include "tests/support/sim_process.h"

namespace {

using e2e::ReadFile;
using e2e::TempDir;

// TSLINK_TEST_DATA is the fixture root, and the three job folders are under it.
const std::string kData = TSLINK_TEST_DATA;

struct CliRun {
    int status;
    std::string out, err;
};

// The command runs through /bin/sh as 'exec "$@" < file'. The arguments reach it as positional
// parameters after "sh", which becomes $0, so they need no quoting. Standard input is the given
// file or /dev/null. Output and errors are caught in dir's out and err files and read back once
// the process has exited, with a limit of 30000 passed to WaitExit.
CliRun Cli(const TempDir& dir, std::vector<std::string> args, const std::string& stdinFile = "") {
    args.insert(args.begin(), TSLINK_CLI_PATH);
    std::vector<std::string> sh{"/bin/sh", "-c", "exec \"$@\" < " + (stdinFile.empty() ? "/dev/null" : stdinFile), "sh"};
    sh.insert(sh.end(), args.begin(), args.end());
    const int status = e2e::WaitExit(e2e::Spawn(sh, dir / "out", dir / "err"), 30000);
    return {status, ReadFile(dir / "out"), ReadFile(dir / "err")};
}

std::vector<std::string> JobFiles() {
    std::vector<std::string> files;
    // A missing fixture folder is skipped, not treated as a failure.
    for (const char* sub : {"/bad", "/interchange", "/link"}) {
        const std::string folder = kData + sub;
        DIR* d = ::opendir(folder.c_str());
        if (!d) continue;
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // Only names ending in upper-case ".BDT" and longer than the suffix itself are kept.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".BDT") == 0) files.push_back(folder + "/" + name);
        }
        ::closedir(d);
    }
    return files;
}

TEST(UpdateCli, RebuildsTheTableAsTheWindowDoes) {
    const std::string p1 = MakeCoordLine("P1", "C", "1", "2", "3");
    const struct {
        const char* legend;
        std::string in, out;
    } cases[] = {
        {"complete rows stay, byte for byte", p1 + "\r\n", p1 + "\r\n"},
        {"empty and incomplete lines go", "\r\n" + MakeCoordLine("P2", "", "", "2", "3") + "\n" + p1, p1 + "\r\n"},
        {"an empty Z becomes 0.000", MakeCoordLine("P3", "", "1", "2", "") + "\r\n",
         MakeCoordLine("P3", "", "1", "2", "0.000") + "\r\n"},
        {"a line torn before E is no record", p1.substr(0, 30) + "\r\n" + p1, p1 + "\r\n"},
        {"values stay as written", MakeCoordLine("P5", "X", "0012.500", "1e5", "abc") + "\r\n",
         MakeCoordLine("P5", "X", "0012.500", "1e5", "abc") + "\r\n"},
        {"no file, no records", "", ""},
    };
    // dir only holds the command's out and err files, while each case writes its job into its own
    // folder.
    TempDir dir;
    for (const auto& c : cases) {
        e2e::TempDir one;
        {
            // The temporary stream is closed at the end of the statement, so the file is complete
            // before the command reads it.
            std::ofstream(one / "in.BDT", std::ios::binary) << c.in;
        }
        const CliRun r = Cli(dir, {"update", one / "in.BDT", "-o", one / "out.BDT"});
        EXPECT_EQ(r.status, 0) << c.legend << r.err;
        EXPECT_EQ(ReadFile(one / "out.BDT"), c.out) << c.legend;
    }
}

TEST(UpdateCli, EveryJobFixtureRebuildsOnceAndForAll) {
    const std::vector<std::string> files = JobFiles();
    // At least ten fixtures must be found, so an empty or moved data folder fails here rather than
    // passing with no checks.
    ASSERT_GE(files.size(), 10u);
    TempDir dir;
    for (const std::string& f : files) {
        const CliRun once = Cli(dir, {"update", f});
        ASSERT_EQ(once.status, 0) << f << once.err;
        // The command's output must match the library's own split, rebuild and CR LF join of the
        // same file.
        EXPECT_EQ(once.out, JoinLinesCRLF(RebuildCoordLines(SplitTextLines(ReadFile(f))))) << f;
        {
            std::ofstream(dir / "once.BDT", std::ios::binary) << once.out;
        }
        // Rebuilding the rebuilt output must change nothing.
        const CliRun twice = Cli(dir, {"update", dir / "once.BDT"});
        EXPECT_EQ(twice.out, once.out) << f << ": a rebuilt job rebuilds to itself";
    }
}

TEST(UpdateCli, StreamsNoLimitAndStatuses) {
    TempDir dir;
    std::string big;
    // 16001 rows, more than the 15999 the piped check's message speaks of, so any row cap would
    // show as missing lines.
    for (int i = 1; i <= 16001; ++i) big += MakeCoordLine("P" + std::to_string(i), "", "1", "2", "3") + "\r\n";
    {
        std::ofstream(dir / "big.BDT", std::ios::binary) << big;
    }
    const CliRun piped = Cli(dir, {"update", "-"}, dir / "big.BDT");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, big) << "standard input to standard output, every line of a job past 15999";

    // A line longer than any record stops the command by its number, read
    // from a pipe as from a file.
    {
        // A run of 65537 X's, one byte over the limit named in the expected error, sits between
        // two copies of the same start of the job.
        std::ofstream(dir / "long.BDT", std::ios::binary)
            << big.substr(0, 56) + std::string(65537, 'X') + "\r\n" + big.substr(0, 56);
    }
    const CliRun longLine = Cli(dir, {"update", "-", "-o", dir / "x.BDT"}, dir / "long.BDT");
    EXPECT_EQ(longLine.status, 1);
    EXPECT_EQ(longLine.err, "tslink-cli update: standard input: line 2 is longer than 65536 bytes\n");
    // The command fails before opening its output, so x.BDT must not exist.
    EXPECT_FALSE(std::ifstream(dir / "x.BDT").good()) << "nothing is written";

    // Exit status 1 is for input that cannot be read or processed, 2 for bad usage and 0 for help.
    // A missing file's error names that file.
    const CliRun missing = Cli(dir, {"update", dir / "none.BDT", "-o", dir / "x.BDT"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("none.BDT"), std::string::npos) << missing.err;
    const CliRun usage = Cli(dir, {"update", "--bogus", dir / "big.BDT"});
    EXPECT_EQ(usage.status, 2);
    const CliRun help = Cli(dir, {"update", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Record > Update"), std::string::npos) << help.out;
}

}  // namespace
