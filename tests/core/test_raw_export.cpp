// Polar export lines: the record texts, the grouping by station link, and
// the bucketed walk compared with the plain one-pass-per-station walk.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rawconv/rawconv.h"
#include "records/FileIO.h"
#include "tests/core/test_raw_records.h"

namespace {

// The decode state is process-wide and a listing changes it, so each test starts and ends with it
// reset.
class RawExport : public ::testing::Test {
protected:
    void SetUp() override { ResetRawDecodeState(); }
    void TearDown() override { ResetRawDecodeState(); }
};

// In the expected texts, STN and BS print their fourth and fifth arguments in swapped order. DIST
// prints the 123.456 distance before its two four-decimal values. A code is appended only when it
// is non-empty, and the other kinds give an empty text.
TEST_F(RawExport, ExportTextOfEachKind) {
    const struct { const char* legend; std::string record; const char* text; } cases[] = {
        {"STN, E before N", RawStn("S1", "", 1.6f, 1000, 2000, 50, 1), "S1,1.600,2000.000,1000.000,50.000"},
        {"STN code", RawStn("S1", "ST", 1.6f, 1000, 2000, 50, 1), "S1,1.600,2000.000,1000.000,50.000,ST"},
        {"BS", RawBs("B1", "", 1.5f, 1100, 2000, 51, 1), "B1,1.500,2000.000,1100.000,51.000"},
        {"DIST, slope first", RawDist("P1", "", 1.5f, 123.456f, 324005, 163800, 1), "P1,1.500,123.456,45.3000,90.0005"},
        {"DIST code", RawDist("P1", "X9", 1.5f, 123.456f, 324005, 163800, 1), "P1,1.500,123.456,45.3000,90.0005,X9"},
        {"CRD", RawRecordBuilder(0).Frame("C", "", 1.0f, 1), ""},
        {"ANG", RawRecordBuilder(2).Frame("A", "", 1.0f, 1), ""},
        {"UNIT", RawUnit(0, 0, 0, 0, 68, 2992, 0, 0, 0, 1.0f), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(RawExportText(c.record), c.text) << c.legend;
}

// Each STN starts a group for its link, the builders' last argument: the station line, then that
// link's BS lines, then its DIST lines, with an empty line between groups. DIST lines follow a
// scan that starts just after the station and wraps to the start of the stream, and BS lines come
// in the reverse of that scan. For b1 + s1 + b2 + p2 + p1 the scan meets b2, p2, p1, b1, which
// gives S1, B1, B2, P2, P1.
TEST_F(RawExport, GroupsByStationLink) {
    const std::string s1 = RawStn("S1", "", 1.6f, 1000, 2000, 50, 1);
    const std::string b1 = RawBs("B1", "", 1.5f, 1100, 2000, 51, 1);
    const std::string p1 = RawDist("P1", "", 1.5f, 123.456f, 324005, 163800, 1);
    const char* S1 = "S1,1.600,2000.000,1000.000,50.000";
    const char* B1 = "B1,1.500,2000.000,1100.000,51.000";
    const char* P1 = "P1,1.500,123.456,45.3000,90.0005";
    const std::string b2 = RawBs("B2", "", 1.5f, 1, 2, 3, 1);
    const char* B2 = "B2,1.500,2.000,1.000,3.000";
    const std::string p2 = RawDist("P2", "", 1.5f, 10.0f, 324000, 0, 1);
    const char* P2 = "P2,1.500,10.000,0.0000,90.0000";
    const std::string s2 = RawStn("S2", "", 1.0f, 0, 0, 0, 2);
    const char* S2 = "S2,1.000,0.000,0.000,0.000";
    const std::string q2 = RawDist("Q", "", 1.0f, 5.0f, 0, 0, 2);
    const char* Q2 = "Q,1.000,5.000,0.0000,0.0000";
    const std::string inst = RawInst("TS-602");
    // Records of other kinds, each on link 1; none of them may yield a line.
    const std::string others = RawRecordBuilder(0).Frame("C", "", 1, 1).str() + RawRecordBuilder(2).Frame("A", "", 1, 1).str() +
                               RawRecordBuilder(4).Frame("T", "", 1, 1).str() + RawRecordBuilder(5).Frame("K", "", 1, 1).str() +
                               RawRecordBuilder(130).U8(41, 1).str() + RawUnit(0, 0, 0, 0, 68, 2992, 0, 0, 0, 1.0f) +
                               RawRecordBuilder(7).Frame("U", "", 1, 1).str();
    const struct { const char* legend; std::string stream; std::vector<std::string> lines; } cases[] = {
        {"the three-line example", inst + s1 + b1 + p1, {S1, B1, P1}},
        {"DIST before its station (wrap)", p1 + s1 + b1, {S1, B1, P1}},
        {"BS after the DIST records", s1 + p1 + p2 + b1, {S1, B1, P1, P2}},
        {"two BS after the station: reverse order", s1 + b1 + p1 + b2, {S1, B2, B1, P1}},
        {"BS before and after the station", b1 + s1 + b2 + p2 + p1, {S1, B1, B2, P2, P1}},
        {"DIST records in wrap-around scan order", p2 + s1 + p1, {S1, P1, P2}},
        {"two groups, one empty line between", s1 + b1 + s2 + p1 + q2, {S1, B1, P1, "", S2, Q2}},
        {"shared link: both list everything", s1 + b1 + p1 + RawStn("S3", "", 1.6f, 1, 1, 1, 1),
         {S1, B1, P1, "", "S3,1.600,1.000,1.000,1.000", B1, P1}},
        {"a station with nothing", s2 + s1 + p1, {S2, "", S1, P1}},
        {"other kinds never appear", others + s1 + others + p1 + others, {S1, P1}},
        {"records with no station", b1 + p1 + q2, {}},
        {"empty stream", "", {}},
        {"trailing partial record ignored", s1 + p1 + s2.substr(0, 41), {S1, P1}},
    };
    // Both ExportRawRecords and PlainWalk must give the expected lines.
    for (const auto& c : cases) {
        std::vector<std::string> out;
        ExportRawRecords(c.stream, out);
        EXPECT_EQ(out, c.lines) << c.legend;
        EXPECT_EQ(PlainWalk(c.stream), c.lines) << c.legend;
    }
}

TEST_F(RawExport, UsesTheUnitsTheListingLeft) {
    std::string stream = RawInst("TS-602") + RawUnit(1, 1, 0, 0, 68, 2992, 0, 0, 0, 1.0f) +
                         RawStn("S1", "", 1.6f, 1000, 2000, 50, 1) + RawDist("P1", "", 1.5f, 123.456f, 324005, 163800, 1);
    // Export decodes no header record: without a listing the start units hold.
    std::vector<std::string> out;
    ExportRawRecords(stream, out);
    EXPECT_EQ(out, (std::vector<std::string>{"S1,1.600,2000.000,1000.000,50.000", "P1,1.500,123.456,45.3000,90.0005"}));
    // The listing decodes the UNIT record and leaves units 1 and 1 in the state, and the export
    // then uses them: 2000 becomes 6561.68, and values print with two decimals.
    RawListingFileText(stream);
    out.clear();
    ExportRawRecords(stream, out);
    EXPECT_EQ(out, (std::vector<std::string>{"S1,5.25,6561.68,3280.84,164.04", "P1,4.92,405.04,50.5556,100.0015"}));
    // Exporting changes neither the state nor the records.
    EXPECT_EQ(TheRawDecodeState().LengthUnit, 1);
    EXPECT_EQ(TheRawDecodeState().AngleUnit, 1);
    // The file text ends every line, the last one included, with CRLF.
    EXPECT_EQ(RawExportFileText(stream), "S1,5.25,6561.68,3280.84,164.04\r\nP1,4.92,405.04,50.5556,100.0015\r\n");
}

TEST_F(RawExport, BucketedWalkMatchesThePlainWalkOnGeneratedStreams) {
    // A fixed seed makes the 3000 rounds the same on every run, so a failing round number can be
    // replayed.
    std::mt19937 rng(2026);
    // Repeated entries make those kinds come up more often.
    const int kinds[] = {3, 3, 6, 6, 1, 1, 1, 0, 2, 4, 5, 129, 130, 131, 9};
    for (int round = 0; round < 3000; ++round) {
        TheRawDecodeState().LengthUnit = static_cast<int>(rng() % 3);
        TheRawDecodeState().AngleUnit = static_cast<int>(rng() % 3);
        // Units and byte order are drawn at random each round, so the two walks are compared under
        // many state combinations.
        TheRawDecodeState().BigEndian = rng() % 2;
        const int n = static_cast<int>(rng() % 60);
        // Every third round spreads records over up to 256 links; the other rounds use at most 5,
        // so links are often shared and groups grow large.
        const int links = 1 + static_cast<int>(rng() % (round % 3 == 0 ? 256 : 5));
        std::string stream;
        for (int i = 0; i < n; ++i) {
            RawRecordBuilder r(kinds[rng() % (sizeof kinds / sizeof kinds[0])]);
            r.Frame("P" + std::to_string(i), rng() % 3 ? "" : "C", static_cast<float>(rng() % 4000) / 8.0f,
                    static_cast<int>(rng() % links));
            // Random values at fixed offsets and a random float fill the record's other fields.
            r.U32(27, rng()).U32(31, rng()).F32(23, static_cast<float>(rng() % 100000) / 16.0f);
            stream += r.str();
        }
        // Sometimes appends up to 41 stray bytes, less than one record, which both walks must
        // ignore.
        if (rng() % 4 == 0) stream += std::string(rng() % 42, '\3');
        std::vector<std::string> out;
        ExportRawRecords(stream, out);
        ASSERT_EQ(out, PlainWalk(stream)) << "round " << round;
    }
}

// Each fixture is listed first, as opening a file does, so the export uses the units the listing
// sets. PlainWalk's lines joined with CRLF must match the same expected file.
TEST_F(RawExport, FixturesExportAsExpected) {
    for (const char* name : {"raw_sample", "raw_feet"}) {
        std::string dir = std::string(TSLINK_TEST_DATA) + "/" + name;
        std::string bytes, expected, error;
        ASSERT_TRUE(ReadWholeFile(dir + ".TSM", bytes, error)) << error;
        ASSERT_TRUE(ReadWholeFile(dir + ".polar.txt", expected, error)) << error;
        // Reset on each pass so the first fixture's units do not carry into the second.
        ResetRawDecodeState();
        RawListingFileText(bytes); // opening the file lists it first
        EXPECT_EQ(RawExportFileText(bytes), expected) << name;
        std::string plain;
        for (const std::string& l : PlainWalk(bytes)) plain += l + "\r\n";
        EXPECT_EQ(plain, expected) << name;
    }
}

} // namespace
