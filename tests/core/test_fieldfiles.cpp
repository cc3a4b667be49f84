// Other instruments' field files: the readers against hand-made fixtures
// (tests/data/<format>/, each described in its README.md), the job's import
// rules, the content test, and tslink-cli import / list through the real
// binary, with Total Open Station as a second reader where it is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <vector>

#include "fieldfiles/FieldFormats.h"
#include "job/FieldImport.h"
#include "job/FieldReduce.h"
#include "records/FileIO.h"
#include "records/JobText.h"
#include "records/LineReader.h"
#include "records/NumText.h"
#include "records/CoordLine.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string kData = std::string(TSLINK_TEST_DATA) + "/";

std::string Read(const std::string& path) {
    std::string bytes, error;
    EXPECT_TRUE(ReadWholeFile(path, bytes, error)) << path << ": " << error;
    return bytes;
}

class TempDir : public ScratchDir {
public:
    TempDir() : ScratchDir("tslink_field_") {}
};

// tslink-cli through the real binary (the Windows build is run by the
// tests under Wine against the Linux one instead).
#ifndef _WIN32
struct RunResult {
    int status;
    std::string out, err;
};

RunResult RunCli(const std::vector<std::string>& args, const TempDir& dir) {
    std::string cmd = std::string("'") + TSLINK_CLI_PATH + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " >'" + dir.file("stdout") + "' 2>'" + dir.file("stderr") + "'";
    const int raw = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Read(dir.file("stdout"));
    r.err = Read(dir.file("stderr"));
    return r;
}

#endif

const FieldFormat& Format(const char* key) {
    const FieldFormat* f = FindFieldFormat(key);
    EXPECT_NE(f, nullptr) << key;
    return *f;
}

const FieldRecord* Named(const FieldFile& file, const std::string& name) {
    for (const FieldRecord& r : file.records)
        if (r.name == name) return &r;
    return nullptr;
}

const FieldRecord* Named(const FieldFile& file, const std::string& name, FieldRecordKind kind) {
    for (const FieldRecord& r : file.records)
        if (r.name == name && r.kind == kind) return &r;
    return nullptr;
}

bool Mentions(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& t : texts) all += t + "\n";
    return all;
}

// A point as the job holds it: the coordinate line's fields.
struct JobPoint {
    std::string code, n, e, z;
};

std::map<std::string, JobPoint> JobPoints(const std::string& bdt) {
    std::map<std::string, JobPoint> points;
    for (const std::string& line : SplitTextLines(bdt))
        points[CoordLinePT(line)] = {CoordLineCode(line), CoordLineN(line), CoordLineE(line), CoordLineZ(line)};
    return points;
}

} // namespace

// Every length unit a GSI word can carry, read to the millimetre: the
// values are worked out by hand from the words in the fixture.
TEST(GsiReader, EveryLengthUnitGivesMetres) {
    const FieldFile file = ReadFieldBytes(Format("gsi"), Read(kData + "gsi/gsi8_units.gsi"));
    struct Case {
        const char* name;
        double n, e, z; // metres
        FieldLengthUnit unit;
        int decimals;
    } cases[] = {
        {"P1", 67.890, 12.345, 1.234, FieldLengthUnit::Metre, 3},           // 0: mm
        {"P2", 60.960, 30.480, -1.0000488, FieldLengthUnit::Foot, 3},       // 1: 1/1000 ft
        {"P3", 234.5678, 12.3456, 0.0005, FieldLengthUnit::Metre, 4},       // 6: 1/10 mm
        {"P4", 37.6296022, 30.480, 0.3048, FieldLengthUnit::Foot, 4},       // 7: 1/10000 ft
        {"P5", 98.76543, 1.23456, -0.00099, FieldLengthUnit::Metre, 5},     // 8: 1/100 mm
        {"1003", 2010.000, 1010.000, 100.250, FieldLengthUnit::Metre, 3},   // on an observation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldRecord* r = Named(file, c.name);
        ASSERT_NE(r, nullptr);
        EXPECT_NEAR(r->n.metres, c.n, 5e-7);
        EXPECT_NEAR(r->e.metres, c.e, 5e-7);
        EXPECT_NEAR(r->z.metres, c.z, 5e-7);
        EXPECT_EQ(r->e.unit, c.unit);
        EXPECT_EQ(r->e.decimals, c.decimals);
    }
    const FieldRecord* station = Named(file, "S10");
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->kind, FieldRecordKind::Station);
    EXPECT_DOUBLE_EQ(station->e.metres, 1000.0);
    EXPECT_DOUBLE_EQ(station->n.metres, 2000.0);
    EXPECT_DOUBLE_EQ(station->z.metres, 100.0);
    EXPECT_DOUBLE_EQ(station->ih.metres, 1.55);

    const FieldRecord* obs = Named(file, "1003");
    EXPECT_EQ(obs->kind, FieldRecordKind::Observation);
    EXPECT_DOUBLE_EQ(obs->th.metres, 1.3);
    EXPECT_DOUBLE_EQ(obs->sd.metres, 14.142);
    EXPECT_NEAR(obs->ha.degrees, 45.5, 1e-12); // 045.30000 dms

    // The code block is a note; remark 1 gives the point's code.
    EXPECT_EQ(Named(file, "P11")->code, "FENCE");
    bool codeBlock = false;
    for (const FieldRecord& r : file.records)
        if (r.type == "41") {
            codeBlock = true;
            EXPECT_EQ(r.kind, FieldRecordKind::Note);
            EXPECT_EQ(r.code, "TREES");
            EXPECT_EQ(r.text, "info1=1 info2=4.5");
        }
    EXPECT_TRUE(codeBlock);
    EXPECT_EQ(file.summary, "GSI-8 blocks");
}

// Each angle unit of the units digit, and the vertical angle as a zenith
// angle; distances of the block beside them.
TEST(GsiReader, EveryAngleUnitGivesDegrees) {
    const FieldFile file = ReadFieldBytes(Format("gsi"), Read(kData + "gsi/gsi16_angles.gsi"));
    struct Case {
        const char* name;
        double ha, va; // degrees
        FieldAngleUnit unit;
    } cases[] = {
        {"A", 45.0, 90.0, FieldAngleUnit::Gon},             // 50 gon, 100 gon
        {"B", 90.0, 85.0, FieldAngleUnit::Degree},          // 90.00000, 85.00000
        {"C", 135.5, 90.0, FieldAngleUnit::DegreeDms},      // 135 30 00.0, 90 00 00.0
        {"D", 90.0, 90.0, FieldAngleUnit::Mil},             // 1600 mil
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldRecord* r = Named(file, c.name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->kind, FieldRecordKind::Observation);
        EXPECT_NEAR(r->ha.degrees, c.ha, 1e-12);
        EXPECT_NEAR(r->va.degrees, c.va, 1e-12);
        EXPECT_EQ(r->ha.unit, c.unit);
        EXPECT_EQ(r->vertical, FieldVertical::Zenith);
    }
    EXPECT_DOUBLE_EQ(Named(file, "B")->sd.metres, 10.0);   // 1/10 mm
    EXPECT_DOUBLE_EQ(Named(file, "C")->hd.metres, 15.0);
    EXPECT_DOUBLE_EQ(Named(file, "C")->vd.metres, -0.25);
    EXPECT_EQ(Named(file, "LONGPOINTNAME1")->code, "VERYLONGCODE");
    EXPECT_EQ(file.summary, "GSI-16 blocks");
}

// What a reader does not know is named by line and word, never read as
// something else.
TEST(GsiReader, UnknownWordsAndUnitsAreNamed) {
    struct Case {
        const char* legend;
        std::string bytes;
        std::string notice;   // part of one notice
        bool coordinatesKept; // the block's E still read
    } cases[] = {
        {"unknown word index", "110001+000000P1 51....+0000+000 81..00+00001000 82..00+00002000\r\n",
         "line 1, word 2: word index 51 not read", true},
        {"length unit 9", "110001+000000P1 81..09+00001000 82..00+00002000\r\n",
         "line 1, word 2: word index 81 with unit '9', which is not a length unit: not read", false},
        {"an angle unit on a distance", "110001+000000P1 31..02+00001000\r\n",
         "word index 31 with unit '2', which is not a length unit", false},
        {"a length unit on an angle", "110001+000000P1 21.100+00001000\r\n",
         "word index 21 with unit '0', which is not an angle unit", false},
        {"letters in a number", "\r\n110001+000000P1 81..00+0000A000 82..00+00002000\r\n",
         "line 2, word 2: word index 81 holds no number", false},
        {"a word cut short", "110001+000000P1 81..00+0000100\r\n", "line 1, word 2: a word cut short", false},
        {"not a GSI line", "hello\r\n", "line 1: not a GSI block", false},
        {"three-digit index", "110001+000000P1 594..6+00010000 81..00+00001000 82..00+00002000\r\n",
         "line 1, word 2: word index 594 not read", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const FieldFile file = ReadFieldBytes(Format("gsi"), c.bytes);
        EXPECT_TRUE(Mentions(file.notices, c.notice)) << Joined(file.notices);
        const FieldRecord* p = Named(file, "P1");
        if (c.coordinatesKept) {
            ASSERT_NE(p, nullptr);
            EXPECT_DOUBLE_EQ(p->e.metres, 1.0);
        } else if (p) {
            EXPECT_FALSE(p->e.set && p->HasCoordinates() && p->sd.set);
        }
    }
    // The same kind of thing a thousand times is one notice with a count.
    std::string many;
    for (int i = 0; i < 1000; ++i) many += "110001+000000P1 51....+0000+000\r\n";
    const FieldFile file = ReadFieldBytes(Format("gsi"), many);
    ASSERT_EQ(file.notices.size(), 1u);
    EXPECT_EQ(file.notices[0], "line 1, word 2: word index 51 not read (and 999 more like it)");
}

// What the SDR, RW5 and Nikon readers do not know is named with its line
// and record type, and the value is left unread rather than read as
// something else (the point then has no coordinates to import).
TEST(FieldReaders, UnknownRecordsFieldsAndUnitsAreNamed) {
    const std::string sdrHead = "00NMSDR33V04-01     000016-Dec-26 10:00 113111\r\n";
    const std::string nikonHead = "CO,Nikon RAW data format V2.00\r\nCO,Dist Units: Metres\r\nCO,Angle Units: DDDMMSS\r\n";
    struct Case {
        const char* legend;
        const char* key;
        std::string bytes;
        const char* notice; // one notice, whole
        int points;         // coordinate lines the import gives
    } cases[] = {
        {"RW5 record type", "rw5", "MO,UN1,AU0\r\nZZ,PN1,N 1.0,E 2.0,EL3.0\r\n",
         "line 2, record ZZ: record type ZZ not read", 0},
        {"RW5 field of no known code", "rw5", "MO,UN1,AU0\r\nSP,PN1,N 1.0,E 2.0,EL3.0,QQ5\r\n",
         "line 2, record SP: a field of no known code not read", 1},
        {"RW5 field the record does not take", "rw5", "MO,UN1,AU0\r\nSP,PN1,N 1.0,E 2.0,EL3.0,AZ10.0\r\n",
         "line 2, record SP: field AZ not read", 1},
        {"RW5 distance unit", "rw5", "MO,UN7,AU0\r\nSP,PN1,N 1.0,E 2.0,EL3.0\r\n",
         "line 1, record MO: distance unit '7' not known: the unit before it kept", 1},
        {"RW5 angle unit", "rw5", "MO,UN1,AU5\r\n", "line 1, record MO: angle unit '5' not known: the unit before it kept",
         0},
        {"RW5 letters in a coordinate", "rw5", "MO,UN1,AU0\r\nSP,PN1,N 1.0x,E 2.0,EL3.0\r\n",
         "line 2, record SP: field N is not a number: not read", 0},
        {"RW5 no mode record", "rw5", "SP,PN1,N 1.0,E 2.0,EL3.0\r\n",
         "line 1, record SP: no mode record (MO) before this record: distances read as metres, angles as degrees "
         "DDD.MMSS",
         1},
        {"Nikon record type", "nikon", nikonHead + "XX,1,,1.0,2.0,3.0\r\n", "line 4, record XX: record type XX not read",
         0},
        {"Nikon distance unit", "nikon", "CO,Dist Units: Furlongs\r\n",
         "line 1, record CO: distance unit 'Furlongs' not known: the default kept", 0},
        {"Nikon angle unit", "nikon", "CO,Angle Units: Quadrants\r\n",
         "line 1, record CO: angle unit 'Quadrants' not known: the default kept", 0},
        {"Nikon vertical zero", "nikon", "CO,Zero VA: Nadir\r\n",
         "line 1, record CO: vertical angle zero 'Nadir' not known: the default kept", 0},
        {"Nikon coordinate order", "nikon", "CO,Coord Order: ZEN\r\n",
         "line 1, record CO: coordinate order 'ZEN' not known: the default kept", 0},
        {"Nikon letters in a coordinate", "nikon", nikonHead + "UP,1,,1.0,2.0e,3.0,PEG\r\n",
         "line 4, record UP: easting is not a number: not read", 0},
        {"Nikon shot before the units", "nikon", "SS,2,1.5,10.0,0.0000,90.0000,10:00:00,TREE\r\n",
         "line 1, record SS: no unit comments before this record: distances read as metres, angles as DDD.MMSS", 0},
        {"SDR record type", "sdr", sdrHead + "12XX\r\n", "line 2, record 12XX: record type 12 not read", 0},
        {"SDR line that is no record", "sdr", sdrHead + "hello\r\n", "line 2: not an SDR record: not read", 0},
        {"SDR letters in a coordinate", "sdr",
         sdrHead + "08TP            1001        1100.12x        2000.456         101.789\r\n",
         "line 2, record 08TP: northing is not a number: not read", 0},
        {"SDR coordinate order", "sdr", "00NMSDR33V04-01     000016-Dec-26 10:00 113171\r\n",
         "line 1, record 00NM: coordinate order '7' not known: read as N E Z", 0},
        {"SDR vertical zero", "sdr", sdrHead + "01NM" + std::string(46, ' ') + "9\r\n",
         "line 2, record 01NM: vertical angle zero '9' not known: read as zenith", 0},
        {"SDR version", "sdr", "00NMSDR99V04-01     000016-Dec-26 10:00 113111\r\n",
         "line 1, record 00NM: a header of an unknown version: read as SDR33", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const FieldFile file = ReadFieldBytes(Format(c.key), c.bytes);
        EXPECT_TRUE(std::find(file.notices.begin(), file.notices.end(), c.notice) != file.notices.end())
            << Joined(file.notices);
        EXPECT_EQ(static_cast<int>(JobPoints(ImportFieldBytes(Format(c.key), c.bytes, 0)).size()), c.points);
    }
}

// The content test: only what is unmistakably a format is read without -f.
TEST(FieldFormats, ContentTellsTheFormat) {
    struct Case {
        const char* legend;
        std::string head;
        const char* key; // nullptr: none
    } cases[] = {
        {"GSI-8 block", "110001+000000P1 81..00+00012345 82..00+00067890\r\n", "gsi"},
        {"GSI-16 block", "*110001+000000000000STN1 84..00+0000000000500000 \r\n", "gsi"},
        {"GSI-16 without the star", "110001+000000000PNC0055 21.002+0000000013384650\r\n", "gsi"},
        {"blank lines before", "\r\n\r\n110001+000000P1 81..00+00012345\r\n", "gsi"},
        {"a lone GSI-8 word is not enough", "110001+000000P1\r\n", nullptr},
        {"a job line", "P1       TREE     100.000     200.000     10.000     \r\n", nullptr},
        {"CSV", "P1,100.5,200.25,12.0,TREE\r\n", nullptr},
        {"raw measurement bytes", std::string("\x83\x01\x00\x02", 4) + std::string(38, '\0'), nullptr},
        {"empty", "", nullptr},
        {"SDR header", "00NMSDR33V04-01     000016-Dec-26 10:00 113111\r\n", "sdr"},
        {"RW5 job record", "JB,NMSITE1,DT12-16-2026\r\n", "rw5"},
        {"RW5 mode record", "MO,AD0,UN1,SF1.0,EC0,EO0.0,AU0\r\n", "rw5"},
        {"Nikon RAW", "CO,Nikon RAW data format V2.00\r\nCO,JOB\r\n", "nikon"},
        {"another comment first", "CO,a comment\r\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const FieldFormat* f = IdentifyFieldFile(c.head);
        if (c.key) {
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->key, c.key);
        } else {
            EXPECT_EQ(f, nullptr) << f->key;
        }
    }
}

// The job's rules: names and codes cut to 8 bytes (told), points outside
// the job's range or without a name left out (told as refused), a point
// without a height at Z 0.000 (told).
TEST(FieldImport, TheJobsRulesApply) {
    std::vector<std::string> notices, refused;
    const std::string bdt =
        ImportFieldBytes(Format("gsi"), Read(kData + "gsi/gsi16_angles.gsi"), 0, &notices, &refused);
    const std::map<std::string, JobPoint> points = JobPoints(bdt);
    ASSERT_EQ(points.count("LONGPOIN"), 1u);
    EXPECT_EQ(points.at("LONGPOIN").code, "VERYLONG");
    EXPECT_EQ(points.at("LONGPOIN").n, "9876543.210");
    EXPECT_EQ(points.at("LONGPOIN").e, "1234567.890");
    EXPECT_EQ(points.at("NOZ").z, "0.000");
    EXPECT_EQ(points.count("FAR"), 0u);
    EXPECT_TRUE(Mentions(notices, "line 6, point LONGPOINTNAME1: point names longer than 8 bytes cut to 8"))
        << Joined(notices);
    EXPECT_TRUE(Mentions(notices, "codes longer than 8 bytes cut to 8"));
    EXPECT_TRUE(Mentions(notices, "line 8, point NOZ: points without a height take Z 0.000"));
    EXPECT_TRUE(Mentions(refused, "line 7, point FAR: a point whose E lies outside the job's range")) << Joined(refused);
    // The station's coordinates are a point of the job too; observations
    // without coordinates are not.
    EXPECT_EQ(points.count("STN1"), 1u);
    EXPECT_EQ(points.count("A"), 0u);
}

// The job's unit: metres whatever the file holds, or feet converted with
// the link's factors; a file in feet read into a job in feet keeps its
// own numbers.
TEST(FieldImport, UnitOfTheJob) {
    const std::string bytes = Read(kData + "gsi/gsi8_units.gsi");
    struct Case {
        int unit;
        const char* name;
        const char* n;
        const char* e;
        const char* z;
    } cases[] = {
        {0, "P1", "67.890", "12.345", "1.234"},
        {0, "P2", "60.960", "30.480", "-1.000"},
        {0, "P4", "37.630", "30.480", "0.305"},
        {0, "P5", "98.765", "1.235", "-0.001"},
        {1, "P2", "200.000", "100.000", "-3.281"},   // feet stay feet
        {1, "P1", "222.736", "40.502", "4.049"},     // 67.890 m * 3.280839895
        {2, "P1", "222.736", "40.502", "4.049"},     // 1.234 m * 3.280833333 = 4.04855
        {1, "P4", "123.457", "100.000", "1.000"},    // feet stay feet
        {2, "P4", "123.456", "100.000", "1.000"},    // 37.6296 m * 3.280833333 = 123.45646
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " unit " + std::to_string(c.unit));
        const std::map<std::string, JobPoint> points = JobPoints(ImportFieldBytes(Format("gsi"), bytes, c.unit));
        ASSERT_EQ(points.count(c.name), 1u);
        EXPECT_EQ(points.at(c.name).n, c.n);
        EXPECT_EQ(points.at(c.name).e, c.e);
        EXPECT_EQ(points.at(c.name).z, c.z);
    }
}

// The job layer's reading of a file by its path, as the window calls it:
// the format from the content or the key, the coordinate lines and the
// listing as tslink-cli writes them, and each way a read can end.
TEST(FieldImport, ReadsAFileByPath) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(dir.file("long.gsi"),
                                "110001+000000P1 81..00+00012345 82..00+00067890\r\n" +
                                    std::string(kMaxTextLineBytes + 1, '1') + "\r\n",
                                error));
    struct Case {
        const char* legend;
        std::string path;
        std::string key;
        FieldReadEnd end;
        const char* expected; // fixture the lines equal (CR LF ended), or nullptr
        const char* part;     // part of the error or of a notice, or nullptr
        bool list;            // the listing instead of the import
    } cases[] = {
        {"import by content", kData + "gsi/gsi8_units.gsi", "", FieldReadEnd::Done, "gsi/gsi8_units.BDT",
         "line 8, word 5: word index 51 not read", false},
        {"import by key", kData + "sdr/sdr33_nez.sdr", "sdr", FieldReadEnd::Done, "sdr/sdr33_nez.BDT",
         "codes longer than 8 bytes cut to 8", false},
        {"listing", kData + "rw5/rw5_metres_dms.rw5", "", FieldReadEnd::Done, "rw5/rw5_metres_dms.list.txt",
         "line 11, record SS: field DR not read", true},
        {"a job file is none of the formats", kData + "interchange/job.BDT", "", FieldReadEnd::NotRecognised, nullptr,
         "(tried gsi (Leica GSI-8/GSI-16), sdr (Sokkia SDR33/SDR2x), rw5 (Carlson RW5), nikon", false},
        {"a missing file", dir.file("none.gsi"), "", FieldReadEnd::CannotRead, nullptr, "No such file", false},
        {"a folder", dir.file(""), "gsi", FieldReadEnd::CannotRead, nullptr, "Is a directory", true},
        {"a line over the limit", dir.file("long.gsi"), "", FieldReadEnd::LongLine, nullptr,
         "line 2 is longer than", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        std::string lines;
        const FieldReadOutcome o =
            c.list ? ListFieldPath(c.path, c.key,
                                   [&](std::string_view line) {
                                       lines.append(line.data(), line.size());
                                       lines += "\r\n";
                                       return true;
                                   })
                   : ImportFieldPath(c.path, c.key, 0, lines);
        EXPECT_EQ(o.end, c.end) << o.error;
        if (c.expected) {
            EXPECT_EQ(lines, Read(kData + c.expected));
        }
        if (c.part) {
            EXPECT_TRUE(o.error.find(c.part) != std::string::npos || Mentions(o.notices, c.part))
                << o.error << "\n" << Joined(o.notices);
        }
    }
    // The caller stops the listing at its first line: nothing more comes.
    int calls = 0;
    const FieldReadOutcome o = ListFieldPath(kData + "gsi/gsi8_units.gsi", "", [&](std::string_view) {
        ++calls;
        return false;
    });
    EXPECT_EQ(o.end, FieldReadEnd::Stopped);
    EXPECT_EQ(calls, 1);
}

#ifndef _WIN32
// tslink-cli import and list as a user runs them: the format known by its
// content, the bytes as expected, notices on stderr with exit 0, refusals
// with exit 1, and a file of no format refused naming what was tried.
TEST(FieldFilesCli, ImportAndList) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* expected; // fixture holding stdout, or nullptr
        const char* err;      // part of stderr, or nullptr
    } cases[] = {
        {{"import", kData + "gsi/gsi8_units.gsi"}, 0, "gsi/gsi8_units.BDT", "word index 51 not read"},
        {{"import", "-f", "gsi", kData + "gsi/gsi8_units.gsi"}, 0, "gsi/gsi8_units.BDT", nullptr},
        {{"import", "--unit", "ft", kData + "gsi/gsi8_units.gsi"}, 0, "gsi/gsi8_units.ft.BDT", nullptr},
        {{"import", kData + "gsi/gsi16_angles.gsi"}, 1, nullptr, "point FAR: a point whose E lies outside"},
        {{"list", kData + "gsi/gsi8_units.gsi"}, 0, "gsi/gsi8_units.list.txt", "word index 51 not read"},
        {{"list", kData + "gsi/gsi16_angles.gsi"}, 0, "gsi/gsi16_angles.list.txt", nullptr},
        {{"import", kData + "interchange/job.BDT"}, 1, nullptr,
         "not a field file of a format read without -f (tried gsi (Leica GSI-8/GSI-16)"},
        {{"list", kData + "interchange/job.csv"}, 1, nullptr,
         "nor a field file of a format known by its content (tried gsi (Leica GSI-8/GSI-16), sdr"},
        {{"import", "--unit", "ft", "-f", "csv", kData + "interchange/job.BDT"}, 2, nullptr,
         "--unit is for the field file formats"},
        {{"import", kData + "sdr/sdr33_nez.sdr"}, 0, "sdr/sdr33_nez.BDT", "codes longer than 8 bytes cut to 8"},
        {{"import", "-f", "sdr", kData + "sdr/sdr2x_enz_ft_gon.sdr"}, 0, "sdr/sdr2x_enz_ft_gon.BDT", nullptr},
        {{"list", kData + "sdr/sdr33_nez.sdr"}, 0, "sdr/sdr33_nez.list.txt", "record type 10 not read"},
        {{"list", kData + "sdr/sdr2x_enz_ft_gon.sdr"}, 0, "sdr/sdr2x_enz_ft_gon.list.txt", nullptr},
        {{"import", kData + "rw5/rw5_metres_dms.rw5"}, 0, "rw5/rw5_metres_dms.BDT", "record type GPS not read"},
        {{"list", kData + "rw5/rw5_metres_dms.rw5"}, 0, "rw5/rw5_metres_dms.list.txt", "line 11, record SS: field DR not read"},
        {{"import", kData + "nikon/nikon_metres_dms.raw"}, 0, "nikon/nikon_metres_dms.BDT", "record type XX not read"},
        {{"list", kData + "nikon/nikon_usft_gon_enz.raw"}, 0, "nikon/nikon_usft_gon_enz.list.txt", nullptr},
    };
    for (const Case& c : cases) {
        std::string legend;
        for (const std::string& a : c.args) legend += a + " ";
        SCOPED_TRACE(legend);
        const RunResult r = RunCli(c.args, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.expected) {
            EXPECT_EQ(r.out, Read(kData + c.expected));
        }
        if (c.err) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
    }
    // With -o the job file is written (refusals or not), and read by the
    // same rules any job file is read.
    const RunResult r = RunCli({"import", kData + "gsi/gsi16_angles.gsi", "-o", dir.file("a.BDT")}, dir);
    EXPECT_EQ(r.status, 1);
    const std::map<std::string, JobPoint> points = JobPoints(Read(dir.file("a.BDT")));
    EXPECT_EQ(points.count("STN1"), 1u);
    EXPECT_EQ(RebuildCoordLines(SplitTextLines(Read(dir.file("a.BDT")))).size(), points.size());
}

// --strict, as for a CSV import: a point left out means nothing is written
// (an old OUT kept, nothing on standard output, not even the first pieces
// of a long file) and exit 1; a file with nothing left out is written as
// without it.
TEST(FieldFilesCli, StrictImportWritesNothingWhenAPointIsLeftOut) {
    TempDir dir;
    // More than a piece of job lines before the point left out at the end.
    std::string big, error;
    for (int i = 0; i < 20000; ++i)
        big += "*110001+0000000000P" + std::to_string(10000 + i) +
               " 81..00+0000000000012345 82..00+0000000000067890 83..00+0000000000001234 \r\n";
    big += "*110001+000000000000FAR2 81..00+0000099999999000 82..00+0000000000067890 \r\n";
    ASSERT_TRUE(WriteFileAtomic(dir.file("big.gsi"), big, error)) << error;
    struct Case {
        std::string input;
        bool toFile;
        int status;
        const char* expected; // fixture of the job written; nullptr: nothing written
        const char* err;
    } cases[] = {
        {kData + "gsi/gsi16_angles.gsi", true, 1, nullptr, "nothing written (--strict): 1 point was left out"},
        {kData + "gsi/gsi16_angles.gsi", false, 1, nullptr, "nothing written (--strict): 1 point was left out"},
        {dir.file("big.gsi"), false, 1, nullptr, "point FAR2: a point whose E lies outside"},
        {kData + "gsi/gsi8_units.gsi", true, 0, "gsi/gsi8_units.BDT", "word index 51 not read"},
        {kData + "sdr/sdr33_nez.sdr", false, 0, "sdr/sdr33_nez.BDT", "codes longer than 8 bytes cut to 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + (c.toFile ? " -o" : " to standard output"));
        ASSERT_TRUE(WriteFileAtomic(dir.file("old.BDT"), "old\r\n", error)) << error;
        std::vector<std::string> args = {"import", "--strict", c.input};
        if (c.toFile) args.insert(args.end(), {"-o", dir.file("old.BDT")});
        const RunResult r = RunCli(args, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        const std::string written = c.toFile ? Read(dir.file("old.BDT")) : r.out;
        if (c.expected) {
            EXPECT_EQ(written, Read(kData + c.expected));
        } else {
            EXPECT_EQ(written, c.toFile ? "old\r\n" : "");
        }
    }
}

// An output that fills up part way through a long listing or import is
// named with the system's reason, not left with a bare exit status.
TEST(FieldFilesCli, AFullOutputIsNamed) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    std::string gsi, error;
    for (int i = 0; i < 20000; ++i)
        gsi += "*110001+0000000000P" + std::to_string(10000 + i) +
               " 81..00+0000000000012345 82..00+0000000000067890 83..00+0000000000001234 \r\n";
    ASSERT_TRUE(WriteFileAtomic(dir.file("big.gsi"), gsi, error)) << error;
    for (const char* command : {"list", "import"}) {
        SCOPED_TRACE(command);
        const std::string cmd = std::string("'") + TSLINK_CLI_PATH + "' " + command + " '" + dir.file("big.gsi") +
                                "' >/dev/full 2>'" + dir.file("stderr") + "'";
        const int raw = std::system(cmd.c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
        EXPECT_NE(Read(dir.file("stderr")).find(std::string("tslink-cli ") + command +
                                                ": standard output: No space left on device"),
                  std::string::npos)
            << Read(dir.file("stderr"));
    }
}

// Total Open Station reads the same coordinate points: each of its points
// that the file records with coordinates in metres has our N, E and Z to
// the millimetre. (It leaves feet unconverted, so the fixtures in feet are
// not compared, and computes points of its own from observations, which
// are not compared either.)
TEST(FieldFilesCli, AgreesWithTotalOpenStation) {
    if (std::system("command -v totalopenstation-cli-parser >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "totalopenstation-cli-parser is not installed";
    TempDir dir;
    struct Case {
        const char* fixture;
        const char* topsFormat;
        const char* key;
        std::size_t nameColumn; // its CSV's column holding the point's name
    } cases[] = {
        {"gsi/gsi_tops.gsi", "leica_gsi", "gsi", 2},
        {"rw5/rw5_metres_dms.rw5", "carlson_rw5", "rw5", 2},
        {"nikon/nikon_metres_dms.raw", "nikon_raw_v200", "nikon", 2},
        // Its SDR33 reader puts the point number in "pid" only.
        {"sdr/sdr_tops.sdr", "sokkia_sdr33", "sdr", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string csv = dir.file("tops.csv");
        const std::string cmd = std::string("totalopenstation-cli-parser -i '") + kData + c.fixture + "' -f " +
                                c.topsFormat + " -t csv -o '" + csv + "' --overwrite >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const std::map<std::string, JobPoint> ours =
            JobPoints(ImportFieldBytes(Format(c.key), Read(kData + c.fixture), 0));
        // Each of our points is among Total Open Station's, with the same
        // N, E and Z to the millimetre.
        std::multimap<std::string, std::vector<std::string>> theirs;
        for (const std::string& line : SplitTextLines(Read(csv))) {
            // "pid","type","point_name","x","y","z",...
            std::vector<std::string> f;
            std::string cell;
            bool quoted = false;
            for (char ch : line) {
                if (ch == '"') {
                    quoted = !quoted;
                } else if (ch == ',' && !quoted) {
                    f.push_back(cell);
                    cell.clear();
                } else {
                    cell += ch;
                }
            }
            f.push_back(cell);
            if (f.size() < 6 || f[0] == "pid") continue;
            theirs.emplace(f[c.nameColumn], std::vector<std::string>{FormatFixed(ReadDecimal(f[4]), 3),
                                                          FormatFixed(ReadDecimal(f[3]), 3),
                                                          FormatFixed(ReadDecimal(f[5]), 3)});
        }
        ASSERT_FALSE(ours.empty());
        for (const auto& p : ours) {
            SCOPED_TRACE(p.first);
            bool found = false;
            const auto range = theirs.equal_range(p.first);
            for (auto it = range.first; it != range.second; ++it)
                found = found || it->second == std::vector<std::string>{p.second.n, p.second.e, p.second.z};
            EXPECT_TRUE(found) << "N " << p.second.n << " E " << p.second.e << " Z " << p.second.z;
        }
    }
}

#endif

// SDR33 and SDR2x: the header's units and coordinate order, the point
// number width of each kind, the instrument record's vertical angle zero,
// and every record type read, worked out by hand from the fixtures.
TEST(SdrReader, HeaderSettingsDecideHowRecordsRead) {
    struct Case {
        const char* fixture;
        const char* name;
        FieldRecordKind kind;
        double n, e, z;      // metres, NaN: not set
        double height;       // IH of a station, TH of an observation; NaN: not set
        double ha, va;       // degrees; NaN: not set
        double sd;           // metres
        FieldVertical vertical;
        const char* code;
    };
    const double x = std::nan("");
    const Case cases[] = {
        {"sdr33_nez.sdr", "S1", FieldRecordKind::Station, 1000, 2000, 100, 1.5, x, x, x, FieldVertical::Zenith, "STN"},
        {"sdr33_nez.sdr", "B1", FieldRecordKind::Point, 1100, 2000, 101, x, x, x, x, FieldVertical::Zenith, "BS"},
        {"sdr33_nez.sdr", "1002", FieldRecordKind::Observation, x, x, x, 1.3, 45, 60, 20, FieldVertical::Zenith, ""},
        {"sdr33_nez.sdr", "LONGPOINTNUMBER1", FieldRecordKind::Point, 1234567.89, 7654321.098, -12.345, x, x, x, x,
         FieldVertical::Zenith, "VERYLONGCODE"},
        // SDR2x: 4-character numbers, feet, gon, E before N, angles from the horizon.
        {"sdr2x_enz_ft_gon.sdr", "1", FieldRecordKind::Station, 6561.680 * 0.3048, 3280.840 * 0.3048,
         328.084 * 0.3048, 5 * 0.3048, x, x, x, FieldVertical::Zenith, "ST"},
        {"sdr2x_enz_ft_gon.sdr", "2", FieldRecordKind::Point, 2000.000064, 1100.0000352, 100.584, x, x, x, x,
         FieldVertical::Zenith, "BS"},
        {"sdr2x_enz_ft_gon.sdr", "3", FieldRecordKind::Observation, x, x, x, 4.5 * 0.3048, 90, 0, 32.808 * 0.3048,
         FieldVertical::Elevation, "PEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " " + c.name);
        const FieldFile file = ReadFieldBytes(Format("sdr"), Read(kData + "sdr/" + c.fixture));
        const FieldRecord* r = Named(file, c.name, c.kind);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->kind, c.kind);
        EXPECT_EQ(r->code, c.code);
        auto check = [](const FieldLength& v, double want) {
            EXPECT_EQ(v.set, !std::isnan(want));
            if (v.set && !std::isnan(want)) {
                EXPECT_NEAR(v.metres, want, 1e-7);
            }
        };
        check(r->n, c.n);
        check(r->e, c.e);
        check(r->z, c.z);
        check(r->kind == FieldRecordKind::Station ? r->ih : r->th, c.height);
        check(r->sd, c.sd);
        EXPECT_EQ(r->ha.set, !std::isnan(c.ha));
        if (r->ha.set) {
            EXPECT_NEAR(r->ha.degrees, c.ha, 1e-9);
        }
        if (r->va.set) {
            EXPECT_NEAR(r->va.degrees, c.va, 1e-9);
        }
        if (r->kind == FieldRecordKind::Observation) {
            EXPECT_EQ(r->vertical, c.vertical);
            EXPECT_EQ(r->from, r->name == "3" ? "1" : "S1");
        }
    }
    const FieldFile sdr33 = ReadFieldBytes(Format("sdr"), Read(kData + "sdr/sdr33_nez.sdr"));
    EXPECT_EQ(sdr33.summary, "SDR33 (16-character point numbers), angles in deg, distances in m, coordinates N E Z");
    EXPECT_TRUE(Mentions(sdr33.notices, "line 11, record 10NM: record type 10 not read")) << Joined(sdr33.notices);
    bool backsight = false, note = false, face2 = false;
    for (const FieldRecord& r : sdr33.records) {
        if (r.kind == FieldRecordKind::Backsight) {
            backsight = true;
            EXPECT_EQ(r.from, "S1");
            EXPECT_EQ(r.name, "B1");
            EXPECT_TRUE(r.azimuth.set && r.ha.set);
        }
        if (r.type == "13NT") note = r.text == "Fence corner damaged";
        if (r.type == "09F2") face2 = r.va.degrees == 270.0;
    }
    EXPECT_TRUE(backsight && note && face2);
    const FieldFile sdr2x = ReadFieldBytes(Format("sdr"), Read(kData + "sdr/sdr2x_enz_ft_gon.sdr"));
    EXPECT_EQ(sdr2x.summary, "SDR2x (4-character point numbers), angles in gon, distances in ft, coordinates E N Z");
    EXPECT_TRUE(Mentions(sdr2x.notices, "line 8, record 12XX: record type 12 not read")) << Joined(sdr2x.notices);
}

// A header unit the reader does not know leaves those values unread,
// named, instead of reading them in another unit.
TEST(SdrReader, UnknownHeaderUnitsLeaveValuesUnread) {
    const std::string head = "00NMSDR33V04-01     000016-Dec-26 10:00 ";
    const std::string station = "02TP              S1        1000.000        2000.000         100.000           1.500";
    const std::string obs = "09F1              S1            1001          10.000     90.00000000     90.00000000";
    struct Case {
        std::string units;
        const char* notice;
        bool lengths, angles;
    } cases[] = {
        {"113111", nullptr, true, true},
        {"313111", "line 1, record 00NM: angle unit '3' not known: angles not read", true, false},
        {"193111", "line 1, record 00NM: distance unit '9' not known: lengths not read", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        const FieldFile file =
            ReadFieldBytes(Format("sdr"), head + c.units + "\r\n" + station + "\r\n" + obs + "\r\n");
        if (c.notice) {
            EXPECT_TRUE(Mentions(file.notices, c.notice)) << Joined(file.notices);
        }
        EXPECT_EQ(Named(file, "S1")->n.set, c.lengths);
        EXPECT_EQ(Named(file, "1001")->sd.set, c.lengths);
        EXPECT_EQ(Named(file, "1001")->ha.set, c.angles);
    }
    // The content test knows the header.
    EXPECT_EQ(IdentifyFieldFile(head + "113111\r\n")->key, "sdr");
    EXPECT_EQ(IdentifyFieldFile("00NMXYZ\r\n"), nullptr);
}

// Reduction of field files against hand computation:
//   HD = SD sin(ZA), N = Nstn + HD cos(HA), E = Estn + HD sin(HA),
//   Z = Zstn + IH + SD cos(ZA) - TH.
// gsi16_obs_only.gsi has no station: IH 1.600 (88 in its first block), TH
// from each block's 87 or the last one given; angles in gon, decimal
// degrees, sexagesimal degrees and mil; the last distance horizontal.
//   P1  HA 0       ZA 90   SD 10    TH 1.5  N 10.000   E 0       Z 1.6+0-1.5
//   P2  HA 45      ZA 81   SD 20    TH 1.5  HD 19.7538 N=E 13.968 Z 1.6+3.1287-1.5
//   P3  HA 135.5   ZA 95   SD 15    TH 2.0  HD 14.9429 N -10.658 E 10.474 Z 1.6-1.3073-2.0
//   P4  HA 180     ZA 90   SD 5     TH 2.0  N -5       E 0       Z -0.4
//   P5  HA 270     ZA 90   HD 7     TH 2.0  N 0        E -7      Z -0.4
// sdr33_nez.sdr: station S1 1000,2000,100, IH 1.5, TH 1.3; a face-two
// reading gives the face-one point. sdr2x_enz_ft_gon.sdr: feet, gon, E
// before N, the vertical angle from the horizon.
TEST(FieldReduce, AgreesWithHandComputation) {
    struct Expected {
        const char* name;
        double n, e, z;
    };
    struct Case {
        const char* legend;
        const char* key;
        const char* fixture;
        FieldReduceStation station;
        std::vector<Expected> points;
        const char* notice; // nullptr: none from the adapter
    };
    const std::vector<Case> cases = {
        {"observations only, from 0,0,0", "gsi", "gsi/gsi16_obs_only.gsi", {},
         {{"P1", 10.000, 0.000, 0.100}, {"P2", 13.968, 13.968, 3.229}, {"P3", -10.658, 10.474, -1.707},
          {"P4", -5.000, 0.000, -0.400}, {"P5", 0.000, -7.000, -0.400}},
         "line 1, point P1: the file gives no station before this record: reduced from 0,0,0"},
        {"observations only, --station", "gsi", "gsi/gsi16_obs_only.gsi", {true, 1000, 2000, 50, nullptr},
         {{"P1", 1010.000, 2000.000, 50.100}, {"P2", 1013.968, 2013.968, 53.229}, {"P3", 989.342, 2010.474, 48.293},
          {"P4", 995.000, 2000.000, 49.600}, {"P5", 1000.000, 1993.000, 49.600}},
         "reduced from --station"},
        {"SDR33 station, backsight, both faces", "sdr", "sdr/sdr33_nez.sdr", {},
         {{"S1", 1000, 2000, 100}, {"B1", 1100, 2000, 101}, {"1001", 1000.000, 2010.000, 100.200},
          {"1001", 1000.000, 2010.000, 100.200}, {"1002", 1012.247, 2012.247, 110.200},
          {"LONGPOINTNUMBER1", 1234567.890, 7654321.098, -12.345}},
         nullptr},
        {"SDR2x feet, gon, horizon", "sdr", "sdr/sdr2x_enz_ft_gon.sdr", {},
         {{"1", 2000.000, 1000.000, 100.000}, {"2", 2000.000, 1100.000, 100.584}, {"3", 2000.000, 1010.000, 100.152}},
         nullptr},
        // RW5: station 5000,5000,100, HI 1.5 (in the LS after the backsight),
        // HR 1.3; AR 90.3000 is 90 30 00; AL 90 is a reading of 270.
        //   3  HA 90.5  ZA 90  SD 10  N 5000+10cos90.5 = 4999.913  E 5009.9996
        //   4  HA 270   ZA 60  SD 20  HD 17.3205  E 4982.679  Z 100+1.5+10-1.3
        {"RW5 metres, DDD.MMSS, angle left", "rw5", "rw5/rw5_metres_dms.rw5", {},
         {{"1", 5000, 5000, 100}, {"2", 5100, 5000, 101}, {"3", 4999.913, 5010.000, 100.200},
          {"4", 5000.000, 4982.679, 110.200}},
         nullptr},
        // RW5 in feet and gon: 16404.2 ft = 5000.000 m; HI 4.921 ft, HR
        // 4.265 ft; SD 32.808 ft = 9.99988 m at HA 100 gon, ZA 100 gon.
        {"RW5 feet, gon", "rw5", "rw5/rw5_feet_gon.rw5", {},
         {{"10", 5000.000, 10000.000, 100.000}, {"11", 5000.000, 10010.000, 100.200}, {"12", 30.480, 60.960, 3.048}},
         nullptr},
        // Nikon: station 1 takes the coordinates of point 1 (not written
        // again), HI 1.6; the F1 shot to the backsight computes point 2 too.
        //   3  HA 45   ZA 90  SD 10  TH 1.5  N=E +7.071  Z 50+1.6-1.5
        //   4  HA 180  ZA 85  SD 20  TH 2.0  HD 19.9239  Z 50+1.6+1.7431-2
        {"Nikon metres, DDDMMSS", "nikon", "nikon/nikon_metres_dms.raw", {},
         {{"1", 1000, 2000, 50}, {"2", 1100, 2000, 51}, {"2", 1100.000, 2000.000, 51.073},
          {"3", 1007.071, 2007.071, 50.100}, {"4", 980.076, 2000.000, 51.343}},
         nullptr},
        // Nikon in US feet, gon, E before N, VA from the horizon.
        {"Nikon US feet, gon, horizon", "nikon", "nikon/nikon_usft_gon_enz.raw", {},
         {{"A", 2000.000, 1000.000, 50.000}, {"B", 2000.000, 1010.000, 50.000}},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        ReduceReport report;
        std::vector<std::string> notices;
        const std::vector<ReducedPoint> points =
            ReduceFieldBytes(Format(c.key), Read(kData + c.fixture), c.station, ReduceOptions(), &report, &notices);
        ASSERT_EQ(points.size(), c.points.size()) << Joined(notices);
        EXPECT_EQ(report.Points, points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            SCOPED_TRACE(c.points[i].name);
            EXPECT_EQ(points[i].Name, c.points[i].name);
            EXPECT_NEAR(points[i].N, c.points[i].n, 0.0005);
            EXPECT_NEAR(points[i].E, c.points[i].e, 0.0005);
            EXPECT_NEAR(points[i].Z, c.points[i].z, 0.0005);
        }
        if (c.notice) {
            EXPECT_TRUE(Mentions(notices, c.notice)) << Joined(notices);
        } else {
            EXPECT_FALSE(Mentions(notices, "no station")) << Joined(notices);
        }
    }
}

#ifndef _WIN32
// tslink-cli reduce of a field file, as a user runs it: the format known by
// its content, the station from --station or 0,0,0 with a notice, the
// points by hand computation (see above) in the job written.
TEST(FieldFilesCli, Reduce) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::map<std::string, std::vector<double>> points; // N, E, Z
        const char* err;
    } cases[] = {
        {{"reduce", kData + "gsi/gsi16_obs_only.gsi"}, 0,
         {{"P2", {13.968, 13.968, 3.229}}, {"P3", {-10.658, 10.474, -1.707}}, {"P5", {0, -7, -0.4}}},
         "the file gives no station before this record: reduced from 0,0,0 (--station N,E,Z sets it)"},
        {{"reduce", kData + "gsi/gsi16_obs_only.gsi"}, 0, {}, "\n5 points written"},
        {{"reduce", "--station", "1000,2000,50", kData + "gsi/gsi16_obs_only.gsi"}, 0,
         {{"P1", {1010, 2000, 50.1}}, {"P3", {989.342, 2010.474, 48.293}}},
         "reduced from --station"},
        {{"reduce", "-f", "sdr", kData + "sdr/sdr33_nez.sdr"}, 0,
         {{"S1", {1000, 2000, 100}}, {"1002", {1012.247, 2012.247, 110.2}}}, "S1"},
        {{"reduce", "--station", "1,2", kData + "gsi/gsi16_obs_only.gsi"}, 2, {}, "--station takes N,E,Z"},
        {{"reduce", "--station", "1,2,3", kData + "interchange/job.BDT"}, 2, {}, "--station is for field files"},
        {{"reduce", kData + "interchange/job.csv"}, 1, {},
         "nor a field file of a format known by its content (tried gsi (Leica GSI-8/GSI-16), sdr"},
    };
    for (const Case& c : cases) {
        std::string legend;
        for (const std::string& a : c.args) legend += a + " ";
        SCOPED_TRACE(legend);
        const RunResult r = RunCli(c.args, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        const std::map<std::string, JobPoint> job = JobPoints(r.out);
        for (const auto& p : c.points) {
            SCOPED_TRACE(p.first);
            ASSERT_EQ(job.count(p.first), 1u) << r.out;
            EXPECT_NEAR(ReadDecimal(job.at(p.first).n), p.second[0], 0.0005);
            EXPECT_NEAR(ReadDecimal(job.at(p.first).e), p.second[1], 0.0005);
            EXPECT_NEAR(ReadDecimal(job.at(p.first).z), p.second[2], 0.0005);
        }
    }
}

// A coordinate worked out or converted that rounds to zero is written
// "0.000", never "-0.000", by each command that writes one and so by the
// writers the job goes on to: a point due east of its station (N is
// -1.8e-15) and a file's E and Z of -0.0001 m (-0.0003 ft).
TEST(FieldFilesCli, NoMinusOnAZero) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(dir.file("zero.gsi"),
                                "*110001+000000000000000A 81..06-0000000000000001 82..06+0000000000100000 "
                                "83..06-0000000000000001 \r\n"
                                "*110002+00000000000000P2 21.322+0000000030000000 22.322+0000000010000000 "
                                "31..00+0000000000010000 \r\n",
                                error))
        << error;
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::vector<std::string>> points; // N, E, Z as written
    } cases[] = {
        {{"import", dir.file("zero.gsi")}, {{"A", {"10.000", "0.000", "0.000"}}}},
        {{"import", "--unit", "ft", dir.file("zero.gsi")}, {{"A", {"32.808", "0.000", "0.000"}}}},
        {{"reduce", dir.file("zero.gsi")},
         {{"A", {"10.000", "0.000", "0.000"}}, {"P2", {"0.000", "-10.000", "0.000"}}}},
        {{"reduce", "--unit", "ft", dir.file("zero.gsi")},
         {{"A", {"32.81", "0.00", "0.00"}}, {"P2", {"0.00", "-32.81", "0.00"}}}},
    };
    for (const Case& c : cases) {
        std::string legend;
        for (const std::string& a : c.args) legend += a + " ";
        SCOPED_TRACE(legend);
        const RunResult r = RunCli(c.args, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("-0.0"), std::string::npos) << r.out;
        const std::map<std::string, JobPoint> job = JobPoints(r.out);
        for (const auto& p : c.points) {
            SCOPED_TRACE(p.first);
            ASSERT_EQ(job.count(p.first), 1u) << r.out;
            EXPECT_EQ(job.at(p.first).n, p.second[0]);
            EXPECT_EQ(job.at(p.first).e, p.second[1]);
            EXPECT_EQ(job.at(p.first).z, p.second[2]);
        }
        // The job as the other writers pass it on.
        ASSERT_TRUE(WriteFileAtomic(dir.file("zero.BDT"), r.out, error)) << error;
        for (const std::vector<std::string>& writer : std::vector<std::vector<std::string>>{
                 {"export", "-f", "pts"}, {"export", "-f", "csv"}, {"export", "-f", "csv-header"},
                 {"export", "-f", "dxf"}, {"update"}}) {
            std::vector<std::string> args = writer;
            args.push_back(dir.file("zero.BDT"));
            SCOPED_TRACE(writer.back());
            const RunResult w = RunCli(args, dir);
            EXPECT_EQ(w.status, 0) << w.err;
            EXPECT_EQ(w.out.find("-0.0"), std::string::npos) << w.out;
        }
    }
}
#endif
