// tslink-cli reduce, run as a program: coordinates from measurement files
// built record by record, checked against points worked out by hand, in
// every angle and length unit the listing can show, both byte orders, and
// the units the job can be written in.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "records/FileIO.h"
#include "tests/core/test_raw_records.h"

namespace {

// The error text is dropped; callers compare only the bytes that come back.
std::string ReadOrEmpty(const std::string& path) {
    std::string bytes, error;
    ReadWholeFile(path, bytes, error);
    return bytes;
}

// A status of -1 stands for a shell that did not exit normally (see Cli).
struct CliRun {
    int status = -1;
    std::string out, err;
};

// std::string::resize pads short values with spaces and also cuts longer ones to the width.
std::string Field(const std::string& v, std::size_t width) {
    std::string f = v;
    f.resize(width, ' ');
    return f;
}

// One row of the written job: columns of 9, 9, 12, 12 and 12 characters, then CR LF.
std::string Line(const std::string& pt, const std::string& code, const std::string& n, const std::string& e,
                 const std::string& z) {
    return Field(pt, 9) + Field(code, 9) + Field(n, 12) + Field(e, 12) + Field(z, 12) + "\r\n";
}

// A station record with thousandths in its coordinates.
std::string Stn(const std::string& name, float ih, std::int32_t n, std::int16_t nt, std::int32_t e,
                std::int16_t et, std::int32_t z, std::int16_t zt, int link, bool big) {
    // The station's coordinates go in as whole part plus thousandths, so (1050, 125) stands for
    // 1050.125, as for S2 below.
    return RawRecordBuilder(3, big).Frame(name, "", ih, link).Fixed(23, n, nt).Fixed(29, e, et).Fixed(35, z, zt);
}

// An observation with zenith and horizontal readings but no distance; SurveyJob uses it for A1,
// which must land in the angle-only count.
std::string Ang(const std::string& name, std::uint32_t zenith, std::uint32_t horizontal, int link, bool big) {
    return RawRecordBuilder(2, big).Frame(name, "", 1.5f, link).U32(27, zenith).U32(31, horizontal);
}

// Two stations: S1 at 1000/2000/50 (instrument height 1.6) sees its
// backsight B1 due north at 100 m with the circle 3" past zero, and P1 at
// 123.456 m, 90 00 05 zenith, 45 30 00; S2 at 1050.125/2050.500/49.250
// (1.5) sees P2 at 80 m, 95 00 00 zenith, 270 00 00. Then an angle-only
// observation, an observation of a link no station has, and a record of
// a kind no one knows. The UNIT record only changes what the listing
// shows: the records hold seconds and metres whatever it says.
std::string SurveyJob(const std::string& model, int lengthCode, int angleCode) {
    // Only the exact name "KLX420" gives little-endian records, so the padded "GTS-700   " stays
    // big-endian.
    bool big = model != "KLX420";
    std::string job = RawInst(model);
    // lengthCode and angleCode set only the listing units; rows without --unit all expect the same
    // kMetres output.
    job += RawUnit(lengthCode, angleCode, 0, 0, 68, 2992, 0, 0, 0, 1.0f, big);
    job += RawStn("S1", "", 1.6f, 1000, 2000, 50, 1, big);
    job += RawBs("B1", "", 1.5f, 1100, 2000, 51, 1, big);
    // Zenith 324000" is 90 00 00 and the circle reads 3", giving the -3.0" difference. It is level
    // at 100 m from 50 + 1.6 - 1.5, so Z is 50.100, and E is 2000 + 100 sin 3", which is
    // 2000.0015, written 2000.001.
    job += RawDist("B1", "", 1.5f, 100.0f, 324000, 3, 1, big);
    // Horizontal 163800" is 45 30 00, so N is 1000 + 123.456 cos 45.5°, which comes to 1086.531.
    // The 5" above level lowers Z by about 0.003, to 50.097.
    job += RawDist("P1", "KERB", 1.5f, 123.456f, 324005, 163800, 1, big);
    job += Stn("S2", 1.5f, 1050, 125, 2050, 500, 49, 250, 2, big);
    // Zenith 342000" is 95 00 00 and horizontal 972000" is 270°, so the point is due west. HD is
    // 80 sin 95°, or 79.696, giving E 1970.804. Z is 49.25 + 1.5 - 1.8 + 80 cos 95°, which comes
    // to 41.978.
    job += RawDist("P2", "", 1.8f, 80.0f, 342000, 972000, 2, big);
    job += Ang("A1", 324000, 10, 1, big);
    // Link 9 has no station, so X9 is reported as having no station set up.
    job += RawDist("X9", "", 1.5f, 10.0f, 324000, 0, 9, big);
    // Kind 77 counts as the one record of no known kind.
    job += RawRecordBuilder(77, big).Text(1, "ODD");
    return job;
}

// S2 has no backsight, hence no check. The six points are the two stations, the recorded B1 and
// the observed B1, P1 and P2.
const char kSurveyReport[] = "Station S1: 2 points computed, orientation difference -3.0\"\n"
                             "Station S2: 1 point computed, no orientation check\n"
                             "6 points written\n"
                             "Left out: 1 observation with no station set up before it: X9\n"
                             "Left out: 1 angle observation without a distance: A1\n"
                             "Left out: 1 record of no known kind\n";

// B1 comes twice: first as recorded by the backsight, then as computed from its observation.
const std::string kMetres = Line("S1", "", "1000.000", "2000.000", "50.000") +
                            Line("B1", "", "1100.000", "2000.000", "51.000") +
                            Line("B1", "", "1100.000", "2000.001", "50.100") +
                            Line("P1", "KERB", "1086.531", "2088.055", "50.097") +
                            Line("S2", "", "1050.125", "2050.500", "49.250") +
                            Line("P2", "", "1050.125", "1970.804", "41.978");
const std::string kFeet = Line("S1", "", "3280.84", "6561.68", "164.04") +
                          Line("B1", "", "3608.92", "6561.68", "167.32") +
                          Line("B1", "", "3608.92", "6561.68", "164.37") +
                          Line("P1", "KERB", "3564.74", "6850.57", "164.36") +
                          Line("S2", "", "3445.29", "6727.36", "161.58") +
                          Line("P2", "", "3445.29", "6465.89", "137.72");
const std::string kUsFeet = Line("S1", "", "3280.83", "6561.67", "164.04") +
                            Line("B1", "", "3608.92", "6561.67", "167.32") +
                            Line("B1", "", "3608.92", "6561.67", "164.37") +
                            Line("P1", "KERB", "3564.73", "6850.56", "164.36") +
                            Line("S2", "", "3445.29", "6727.35", "161.58") +
                            Line("P2", "", "3445.29", "6465.88", "137.72");

// Each test gets its own directory under /tmp, removed with everything in it by TearDown.
class ReduceCli : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tslink_reduce_cli_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // The command goes through the shell with args pasted in as given, so callers quote their own
    // paths. stdout and stderr are captured through files in the test directory.
    CliRun Cli(const std::string& args) {
        std::string out = dir_ + "/stdout", err = dir_ + "/stderr";
        std::string cmd = std::string("'") + TSLINK_CLI_PATH + "' " + args + " >'" + out + "' 2>'" + err + "'";
        int rc = std::system(cmd.c_str());
        CliRun r;
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = ReadOrEmpty(out);
        r.err = ReadOrEmpty(err);
        return r;
    }
    // A failed write is recorded as a non-fatal failure, and the path is still returned so the
    // test goes on.
    std::string Put(const std::string& name, const std::string& bytes) {
        std::string path = dir_ + "/" + name, error;
        EXPECT_TRUE(WriteFileAtomic(path, bytes, error)) << error;
        return path;
    }
    std::string dir_;
};

TEST_F(ReduceCli, HandComputedCoordinatesInEveryUnitAndByteOrder) {
    const struct {
        const char* legend;
        const char* model; // KLX420 stores its records least significant byte first
        int lengthCode, angleCode;
        const char* unitOption;
        const std::string& expected;
    } rows[] = {
        {"degrees, metres, big-endian", "GTS-700   ", 0, 0, "", kMetres},
        {"gon, metres, big-endian", "GTS-700   ", 0, 1, "", kMetres},
        {"mil, metres, little-endian", "KLX420", 0, 2, "", kMetres},
        {"degrees, feet listing, little-endian", "KLX420", 1, 0, "", kMetres},
        {"gon, US feet listing, written in metres", "GTS-700   ", 2, 1, "--unit m", kMetres},
        {"written in feet", "GTS-700   ", 0, 0, "--unit ft", kFeet},
        {"written in US survey feet, little-endian", "KLX420", 1, 2, "--unit usft", kUsFeet},
    };
    // Every row writes over the same job.TSM and job.BDT.
    for (const auto& r : rows) {
        std::string in = Put("job.TSM", SurveyJob(r.model, r.lengthCode, r.angleCode));
        std::string out = dir_ + "/job.BDT";
        CliRun run = Cli(std::string("reduce ") + r.unitOption + " '" + in + "' -o '" + out + "'");
        EXPECT_EQ(run.status, 0) << r.legend << ": " << run.err;
        EXPECT_EQ(ReadOrEmpty(out), r.expected) << r.legend;
        // With -o the points go to the file, stdout stays empty and the report goes to stderr.
        EXPECT_EQ(run.out, "") << r.legend;
        EXPECT_EQ(run.err, kSurveyReport) << r.legend;
    }
}

// Two instruments in one file: the byte order changes at the second INST.
TEST_F(ReduceCli, ByteOrderFollowsEachInstRecord) {
    // P1 at horizontal 324000" (90°) lands 10 m east of S1. P2 at 648000" (180°) lands 10 m south
    // of S2, which shows the second INST switched to little-endian reading.
    std::string job = RawInst("GTS-700") + RawStn("S1", "", 1.6f, 1000, 2000, 50, 1, true) +
                      RawDist("P1", "", 1.6f, 10.0f, 324000, 324000, 1, true) + RawInst("KLX420") +
                      RawStn("S2", "", 1.0f, 0, 0, 10, 2, false) +
                      RawDist("P2", "", 1.0f, 10.0f, 324000, 648000, 2, false);
    CliRun run = Cli("reduce '" + Put("two.TSM", job) + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Line("S1", "", "1000.000", "2000.000", "50.000") +
                           Line("P1", "", "1000.000", "2010.000", "50.000") +
                           Line("S2", "", "0.000", "0.000", "10.000") +
                           Line("P2", "", "-10.000", "0.000", "10.000"));
}

// --orient turns S1's observations back by the 3" of its backsight;
// --refraction adds (1 - K) HD^2 / 2R to the heights (6.8 cm at 1 km).
TEST_F(ReduceCli, OrientAndRefraction) {
    std::string in = Put("job.TSM", SurveyJob("GTS-700", 0, 0));
    CliRun run = Cli("reduce --orient '" + in + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    // Turned back by 3", B1's observed east returns to exactly 2000.000, and P1 moves to 1086.533
    // / 2088.054.
    EXPECT_NE(run.out.find(Line("B1", "", "1100.000", "2000.000", "50.100") +
                           Line("P1", "KERB", "1086.533", "2088.054", "50.097")),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("Station S1: 2 points computed, orientation difference -3.0\", observations turned by it\n"),
              std::string::npos)
        << run.err;

    std::string far = RawInst("GTS-700") + RawStn("S1", "", 1.5f, 0, 0, 100, 1, true) +
                      RawDist("F", "", 1.5f, 1000.0f, 324000, 0, 1, true);
    std::string farPath = Put("far.TSM", far);
    // Without --refraction no height correction is made, so the 1 km level sight keeps Z 100.000.
    EXPECT_EQ(Cli("reduce '" + farPath + "'").out,
              Line("S1", "", "0.000", "0.000", "100.000") + Line("F", "", "1000.000", "0.000", "100.000"));
    EXPECT_EQ(Cli("reduce --refraction 0.13 '" + farPath + "'").out,
              Line("S1", "", "0.000", "0.000", "100.000") + Line("F", "", "1000.000", "0.000", "100.068"));
}

// Standard input and output; -q keeps the report back.
TEST_F(ReduceCli, StandardStreamsAndQuiet) {
    std::string in = Put("job.TSM", SurveyJob("GTS-700", 0, 0));
    // "-" as the input reads standard input; without -o the points go to standard output.
    CliRun run = Cli("reduce - < '" + in + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kMetres);
    EXPECT_EQ(run.err, kSurveyReport);
    // "-o -" also names standard output, and -q leaves stderr empty.
    run = Cli("reduce -q -o - - < '" + in + "'");
    EXPECT_EQ(run.out, kMetres);
    EXPECT_EQ(run.err, "");
}

// Refusals over files exit with status 1 and refused options with status 2. Each error names the
// file or option, and nothing is written to stdout.
TEST_F(ReduceCli, RefusalsNameTheFile) {
    std::string good = Put("good.TSM", SurveyJob("GTS-700", 0, 0));
    std::string old = Put("old.BDT", "old job\r\n");
    const struct {
        const char* legend;
        std::string args;
        int status;
        std::string errPart;
    } rows[] = {
        {"missing file", "reduce '" + dir_ + "/none.TSM'", 1, "none.TSM: No such file or directory"},
        {"size not a multiple of 42", "reduce '" + Put("short.TSM", std::string(41, '\x81')) + "'", 1,
         "short.TSM: size not a multiple of 42"},
        {"first record not INST", "reduce '" + Put("noinst.TSM", RawStn("S", "", 1, 0, 0, 0, 1)) + "'", 1,
         "noinst.TSM: first record is not INST"},
        {"refraction not a number", "reduce --refraction abc '" + good + "'", 2, "--refraction"},
        {"refraction out of range", "reduce --refraction 5 '" + good + "'", 2, "--refraction"},
        {"unknown unit", "reduce --unit yd '" + good + "' -o '" + old + "'", 2, "--unit"},
        {"output is the input", "reduce '" + good + "' -o '" + good + "'", 1, "good.TSM"},
    };
    for (const auto& r : rows) {
        CliRun run = Cli(r.args);
        EXPECT_EQ(run.status, r.status) << r.legend << ": " << run.err;
        EXPECT_NE(run.err.find(r.errPart), std::string::npos) << r.legend << ": " << run.err;
        EXPECT_EQ(run.out, "") << r.legend;
    }
    // A refused run leaves both an existing output and an input named as the output untouched.
    EXPECT_EQ(ReadOrEmpty(old), "old job\r\n");
    EXPECT_EQ(ReadOrEmpty(good), SurveyJob("GTS-700", 0, 0));
}

} // namespace
