// GIS import: files written by GDAL's ogr2ogr (not by us) in every format,
// the round trip of our own exports, the naming of unnamed points, the
// refusals that name their feature, and --crs.
#include <gtest/gtest.h>

#include "interchange/FormatRegistry.h"
#include "interchange/gis/GisExchange.h"
#include "records/NumText.h"
#include "tests/gis/gis_test_support.h"

using namespace gistest;

namespace {

// Imports `file`; the job's bytes as a job file would hold them.
bool Import(const std::string& file, const GisImportOptions& options, std::string& job, GisImportReport& report,
            std::string& error) {
    job.clear();
    return ImportGisFile(file, options, [&](const std::string& line) { job += line + "\r\n"; }, report, error);
}

std::string ImportOk(const std::string& file, const GisImportOptions& options = GisImportOptions()) {
    std::string job, error;
    GisImportReport report;
    EXPECT_TRUE(Import(file, options, job, report, error)) << error;
    return job;
}

std::string ImportError(const std::string& file, const GisImportOptions& options = GisImportOptions()) {
    std::string job, error;
    GisImportReport report;
    EXPECT_FALSE(Import(file, options, job, report, error)) << job;
    return error;
}

class GisImportTest : public ::testing::Test {
protected:
    // ogr2ogr from a CSV with the arguments; the file it wrote.
    std::string Ogr2ogr(const std::string& csv, const std::string& out, const std::string& args) {
        WriteFile(dir / "src.csv", csv);
        Result r = Shell("ogr2ogr " + args + " " + Sh(dir / out) + " " + Sh(dir / "src.csv") +
                         " -oo X_POSSIBLE_NAMES=X -oo Y_POSSIBLE_NAMES=Y -oo Z_POSSIBLE_NAMES=Z");
        EXPECT_EQ(r.status, 0) << r.out;
        return dir / out;
    }

    void SetUp() override {
        if (!HaveProgram("ogr2ogr")) GTEST_SKIP() << "ogr2ogr is not installed";
    }

    TempDir dir;
};

const char kSource[] = "name,description,X,Y,Z\n"
                       "A1,curb,600001.37,5000000.731,100.01\n"
                       ",,600002.5,5000001.25,5\n"
                       "7,,600003,5000002,-1.5\n";

// The job every format of kSource gives: the point without a name takes
// the number after the largest all-digit name (7).
std::string SourceJob(bool named = true) {
    return JobBytes({{named ? "A1" : "1", "5000000.731", "600001.370", "100.010", named ? "curb" : ""},
                     {named ? "8" : "2", "5000001.250", "600002.500", "5.000", ""},
                     {named ? "7" : "3", "5000002.000", "600003.000", "-1.500", ""}});
}

TEST_F(GisImportTest, ReadsWhatOgr2ogrWritesInEachFormat) {
    const struct {
        const char* file;
        const char* args;
        const char* crs; // to bring WGS 84 back to the grid
        bool named;
    } kCases[] = {
        {"a.gpkg", "-f GPKG -a_srs EPSG:32633", "", true},
        {"a.shp", "-f 'ESRI Shapefile' -a_srs EPSG:32633", "", true},
        {"a.geojson", "-f GeoJSON -a_srs EPSG:32633", "", true},
        {"a.kml", "-f KML -s_srs EPSG:32633 -t_srs EPSG:4326 -dsco NameField=name -dsco DescriptionField=description",
         "EPSG:32633", true},
        {"a.gpx",
         "-f GPX -s_srs EPSG:32633 -t_srs EPSG:4326 -oo KEEP_GEOM_COLUMNS=YES -nln waypoints "
         "-sql 'SELECT name, description AS \"desc\", CAST(Z AS float) AS ele FROM src'",
         "EPSG:32633", true},
        {"a.dxf", "-f DXF", "", false}, // POINT entities: no names, no codes
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        const std::string file = Ogr2ogr(kSource, c.file, c.args);
        GisImportOptions options;
        options.crs = c.crs;
        EXPECT_EQ(ImportOk(file, options), SourceJob(c.named));
    }
    // A CSV with X and Y columns is read as it stands.
    WriteFile(dir / "points.csv", kSource);
    EXPECT_EQ(ImportOk(dir / "points.csv"), SourceJob());
}

// Export then import gives the job back byte for byte (three decimals, as
// the instrument writes them), code page 936 names included.
TEST_F(GisImportTest, ExportThenImportGivesTheSameJob) {
    const std::string job = JobBytes({
        {"P1", "5000000.731", "600001.370", "100.010", "TREE"},
        {"\xB2\xE2\xCA\xD4\xB5\xE3\xCE\xBB", "-12.500", "-0.125", "0.000", "\xB5\xE3"}, // 测试点位: 8 bytes
        {"12345678", "9999999.999", "-999999.999", "-0.001", "ABCDEFGH"},
        {"Q", "0.000", "0.000", "0.000", ""},
    });
    WriteFile(dir / "job.BDT", job);
    for (const GisFormatInfo& f : GisFormats()) {
        if (f.wgs84Only) continue;
        SCOPED_TRACE(f.key);
        for (const char* crs : {"EPSG:32633", "local"}) {
            const std::string out = dir / (std::string("rt.") + f.extension);
            const Exported exported = ExportJobFile(f.key, crs, dir / "job.BDT", out);
            ASSERT_TRUE(exported.ok) << exported.error;
            EXPECT_EQ(ImportOk(out), job) << crs;
        }
    }
}

TEST_F(GisImportTest, UnnamedPointsTakeTheNumbersAfterTheLargestNumberName) {
    const struct {
        const char* names; // one per point, '|' between
        const char* taken;
    } kCases[] = {
        {"||", "1|2|3"},
        {"7|B12||0099|", "7|B12|100|0099|101"},
        {"  |x", "1|x"},                   // blanks only: no name
        {"123456789||", "123456789|1|2"},  // nine digits are a name, not a number
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.names);
        std::string csv = "name,X,Y\n";
        for (const std::string& n : Split(c.names, '|')) csv += "\"" + n + "\",1,2\n";
        WriteFile(dir / "names.csv", csv);
        std::string job, error;
        GisImportReport report;
        const bool ok = Import(dir / "names.csv", GisImportOptions(), job, report, error);
        if (std::string(c.names).rfind("123456789", 0) == 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, "feature 1 \"123456789\": PT \"123456789\" is longer than 8 bytes");
            continue;
        }
        ASSERT_TRUE(ok) << error;
        std::string names;
        for (const std::string& line : SplitTextLines(job)) names += (names.empty() ? "" : "|") + CoordLinePT(line);
        EXPECT_EQ(names, c.taken);
    }
}

TEST_F(GisImportTest, WhatTheJobCannotHoldIsRefusedNamingTheFeature) {
    const struct {
        const char* row; // name,description,X,Y,Z
        const char* error;
    } kCases[] = {
        {"ABCDEFGHI,,1,2,3", "feature 1 \"ABCDEFGHI\": PT \"ABCDEFGHI\" is longer than 8 bytes"},
        {"\xE6\xB5\x8B\xE8\xAF\x95\xE6\xB5\x8B\xE8\xAF\x95\xE7\x82\xB9,,1,2,3",
         "feature 1 \"\xE6\xB5\x8B\xE8\xAF\x95\xE6\xB5\x8B\xE8\xAF\x95\xE7\x82\xB9\": PT \"\xE6\xB5\x8B\xE8\xAF\x95"
         "\xE6\xB5\x8B\xE8\xAF\x95\xE7\x82\xB9\" is longer than 8 bytes"}, // 5 characters, 10 bytes
        {"P1,LONGCODE9,1,2,3", "feature 1 \"P1\": CODE \"LONGCODE9\" is longer than 8 bytes"},
        {"P1,,1,123456789.5,3", "feature 1 \"P1\": N 123456789.500 is longer than 11 characters"},
        {"P1,,-1234567.5,2,3", "feature 1 \"P1\": E -1234567.500 is longer than 11 characters"},
        {"P1,,1,2,99999999", "feature 1 \"P1\": Z 99999999.000 is longer than 11 characters"},
        {"\xF0\x9F\x98\x80,,1,2,3", "feature 1 \"\xF0\x9F\x98\x80\": PT has characters code page 936 cannot hold"},
        {"\"P\nQ\",,1,2,3", "feature 1 \"P\nQ\": PT holds a control character"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.row);
        WriteFile(dir / "bad.csv", std::string("name,description,X,Y,Z\n") + c.row + "\n");
        EXPECT_EQ(ImportError(dir / "bad.csv"), c.error);
    }
}

// --crs transforms; X is the longitude in a geographic source whatever its
// authority's axis order.
TEST_F(GisImportTest, CrsTransformsAsGdaltransformDoes) {
    if (!HaveProgram("gdaltransform")) GTEST_SKIP() << "gdaltransform is not installed";
    const std::string file = Ogr2ogr("name,X,Y,Z\nW1,16.272,45.146,12.5\n", "w.gpkg", "-f GPKG -a_srs EPSG:4326");
    WriteFile(dir / "in.txt", "16.272 45.146 12.5\n");
    Result t = Shell("gdaltransform -s_srs EPSG:4326 -t_srs EPSG:32633 < " + Sh(dir / "in.txt"));
    const std::vector<std::string> e = Split(Lines(t.out).at(0), ' ');
    ASSERT_GE(e.size(), 3u) << t.out;
    GisImportOptions options;
    options.crs = "EPSG:32633";
    std::string job, error;
    GisImportReport report;
    ASSERT_TRUE(Import(file, options, job, report, error)) << error;
    EXPECT_EQ(job, JobBytes({{"W1", FormatFixed(std::stod(e[1]), 3), FormatFixed(std::stod(e[0]), 3), "12.500", ""}}));
    EXPECT_EQ(report.sourceCrs, "WGS 84 (EPSG:4326)");

    // Without --crs the source's own numbers stay: degrees, and the import
    // says so.
    ASSERT_TRUE(Import(file, GisImportOptions(), job, report, error)) << error;
    EXPECT_EQ(job, JobBytes({{"W1", "45.146", "16.272", "12.500", ""}}));
    ASSERT_EQ(report.notices.size(), 1u);
    EXPECT_EQ(report.notices[0].rfind("the points are longitudes and latitudes in degrees", 0), 0u);
}

TEST_F(GisImportTest, LayerIsChosenOrNamed) {
    // A GPX file has waypoint, route and track layers; the waypoints hold the
    // points.
    const std::string gpx = Ogr2ogr("name,X,Y\nW1,16.272,45.146\n", "w.gpx", "-f GPX -a_srs EPSG:4326 -nln waypoints");
    std::string job, error;
    GisImportReport report;
    ASSERT_TRUE(Import(gpx, GisImportOptions(), job, report, error)) << error;
    EXPECT_EQ(report.layer, "waypoints");
    EXPECT_EQ(job, JobBytes({{"W1", "45.146", "16.272", "0.000", ""}}));

    GisImportOptions options;
    options.layer = "nope";
    EXPECT_EQ(ImportError(gpx, options), "no layer \"nope\" (layers: waypoints routes tracks route_points track_points)");
    options.layer = "routes";
    EXPECT_EQ(ImportOk(gpx, options), "") << "a layer without points gives an empty job";
}

// Our own DXF export writes a POINT and a TEXT per record; the TEXT
// entities are labels, not points.
TEST_F(GisImportTest, DxfTextLabelsAreNotPoints) {
    const std::string dxf =
        ExportTextLines(*FindInterchangeFormat("dxf"), ExportSettings(),
                        SplitTextLines(JobBytes({{"P1", "10.000", "20.000", "1.000", ""},
                                                 {"P2", "11.000", "21.000", "2.000", ""}})));
    WriteFile(dir / "job.dxf", dxf);
    std::string job, error;
    GisImportReport report;
    ASSERT_TRUE(Import(dir / "job.dxf", GisImportOptions(), job, report, error)) << error;
    EXPECT_EQ(job, JobBytes({{"1", "10.000", "20.000", "1.000", ""}, {"2", "11.000", "21.000", "2.000", ""}}));
    EXPECT_EQ(report.notices, std::vector<std::string>{"2 text labels left out"});

    // The same file with its last line ended by a CR alone (GDAL's reader
    // never finishes a CR at the end of a file): the same points.
    WriteFile(dir / "cr.dxf", dxf.substr(0, dxf.find_last_not_of("\r\n") + 1) + "\r");
    std::string crJob;
    ASSERT_TRUE(Import(dir / "cr.dxf", GisImportOptions(), crJob, report, error)) << error;
    EXPECT_EQ(crJob, job);
}

TEST_F(GisImportTest, FilesGdalCannotUseAreRefused) {
    EXPECT_NE(ImportError(dir / "missing.gpkg").find("No such file or directory"), std::string::npos)
        << ImportError(dir / "missing.gpkg");
    WriteFile(dir / "notes.txt", "just some words\n");
    EXPECT_FALSE(ImportError(dir / "notes.txt").empty());
    // GDAL's DXF reader would never finish this one (a CR, then NUL bytes).
    WriteFile(dir / "nul.dxf", std::string("  9\n$REGE\r\0\0\0\0\0\0\0" "0", 18));
    EXPECT_EQ(ImportError(dir / "nul.dxf"), "a DXF text file with NUL bytes in it, which GDAL cannot read");
    // The same, claimed by the KML reader first for its "<kml": it is refused
    // by that reader and never reaches the DXF one.
    WriteFile(dir / "kml-nul.dxf", std::string("  9\n$<kmlREGE\r\0\0\0\0\0\0\0" "0", 22));
    EXPECT_FALSE(ImportError(dir / "kml-nul.dxf").empty());
    // A CR at the very end, no NUL: GDAL's DXF reader would not finish it
    // either; it reads it with the line ended, and refuses it.
    WriteFile(dir / "cr-end.dxf", "  9\n$REGE\r");
    EXPECT_FALSE(ImportError(dir / "cr-end.dxf").empty());

    // A layer without a system cannot be transformed.
    const std::string dxf = Ogr2ogr(kSource, "a.dxf", "-f DXF");
    GisImportOptions options;
    options.crs = "EPSG:32633";
    EXPECT_EQ(ImportError(dxf, options), "the layer has no coordinate system to transform from");
    options.crs = "EPSG:0";
    EXPECT_NE(ImportError(dxf, options).find("not a coordinate system"), std::string::npos);
}

} // namespace
