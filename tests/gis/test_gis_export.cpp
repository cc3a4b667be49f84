// GIS export: every format read back by a reader that is not ours (the
// sqlite3 program, pyshp, Python's json and xml modules, xmllint, GDAL's
// gdaltransform and gdalsrsinfo), and the export's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <dirent.h>

#include "interchange/gis/GisExchange.h"
#include "tests/gis/gis_test_support.h"

using namespace gistest;

namespace {

// PT, N, E, Z, CODE as a job holds them (code page 936 bytes).
const std::vector<RecordRow> kJob = {
    {"P1", "5000000.731", "600001.370", "100.010", "TREE"},
    {"\xB2\xE2\xCA\xD4", "5000100.000", "600101.370", "-2.500", "\xB5\xE3"}, // 测试, 点
    {"P3", "abc", "600101.370", "1.000", ""},                                  // N not a number
    {"", "5000200.000", "600201.000", "1.000", "X"},                           // no PT: not a record
    {"CP-4", "5000300.5", "6.003e5", "", "A\"B"},                              // empty Z, exponent
};

// What every reader must find: the records of kJob that are written, with
// SEQ their position among the job's complete rows.
struct Expected {
    // PT and CODE as UTF-8 text, the form every reader returns; the job itself holds them as code
    // page 936 bytes.
    std::string pt, code;
    // Counts every job row that has a PT, including rows later left out: P3 is 3, so CP-4, the
    // fifth row, is 4, because the row without a PT is not counted.
    long long seq;
    // x is E and y is N; CP-4's E "6.003e5" becomes 600300.0, and its empty Z becomes 0.0.
    double x, y, z;
};
// Three of kJob's five rows: the row without a PT is not a record, and P3 is dropped because its N
// is not a number.
const std::vector<Expected> kWritten = {
    {"P1", "TREE", 1, 600001.37, 5000000.731, 100.01},
    {"\xE6\xB5\x8B\xE8\xAF\x95", "\xE7\x82\xB9", 2, 600101.37, 5000100.0, -2.5},
    {"CP-4", "A\"B", 4, 600300.0, 5000300.5, 0.0},
};

// Each test gets a fresh temporary folder holding job.BDT built from kJob; tests that need other
// points overwrite that file.
class GisExportTest : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(dir / "job.BDT", JobBytes(kJob)); }

    // Exports job.BDT; what the export told is kept.
    std::string Export(GisFormat format, const std::string& crs, const std::string& name) {
        const std::string out = dir / name;
        report = ExportJobFile(GisFormatOf(format).key, crs, dir / "job.BDT", out);
        // Only expected, not asserted, so a test still reaches its own checks; report is replaced
        // on every call, so it always describes the latest export.
        EXPECT_TRUE(report.ok) << report.errorPath << ": " << report.error;
        return out;
    }

    TempDir dir;
    // The latest export's result; tests read it after Export, or assign it directly when they
    // expect a failure.
    Exported report;
};

// A GeoPackage geometry (hex from sqlite3): header "GP", version, flags,
// srs_id, an envelope of 0/32/48/48/64 bytes, then a WKB point with Z.
bool DecodeGpkgPoint(const std::string& hex, std::int32_t& srsId, double& x, double& y, double& z) {
    // Two hex digits make one byte; a trailing odd digit is ignored.
    std::vector<unsigned char> b;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
    if (b.size() < 8 || b[0] != 'G' || b[1] != 'P') return false;
    // Flags bit 0 gives the header byte order, and bits 1 to 3 index kEnvelope: flags 0x03 means
    // little-endian with a 32-byte envelope, so the WKB starts at byte 8 + 32 = 40.
    const bool little = b[3] & 1;
    static const int kEnvelope[] = {0, 32, 48, 48, 64};
    const int env = (b[3] >> 1) & 7;
    if (env > 4 || !little) return false; // GDAL writes little-endian headers
    // srs_id occupies bytes 4 to 7, after the two magic bytes, the version and the flags.
    std::memcpy(&srsId, &b[4], 4);
    std::size_t at = 8 + kEnvelope[env];
    // The WKB needs 29 bytes: a byte-order byte that must be 1 (little-endian), a four-byte type,
    // and three eight-byte coordinates.
    if (b.size() < at + 5 + 24 || b[at] != 1) return false;
    std::uint32_t type;
    std::memcpy(&type, &b[at + 1], 4);
    if (type != 1001 && type != 0x80000001u) return false; // ISO or 2.5D point with Z
    std::memcpy(&x, &b[at + 5], 8);
    std::memcpy(&y, &b[at + 13], 8);
    std::memcpy(&z, &b[at + 21], 8);
    return true;
}

// Runs a query with the sqlite3 program, with no header and fields joined by '|', one line per
// row; so each expected string ends each row with a newline. On a nonzero exit the output is still
// returned.
std::string Sqlite(const std::string& file, const std::string& sql) {
    Result r = Shell("sqlite3 -batch -noheader -separator '|' " + Sh(file) + " " + Sh(sql));
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

TEST_F(GisExportTest, GeoPackageTablesAsSqliteReadsThem) {
    if (!HaveProgram("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
    const std::string out = Export(GisFormat::GeoPackage, "EPSG:32633", "site.gpkg");
    // integrity_check prints "ok" for a sound database; application_id must equal the fixed value
    // that GeoPackage files carry.
    EXPECT_EQ(Sqlite(out, "PRAGMA application_id; PRAGMA integrity_check"), "1196444487\nok\n");
    EXPECT_EQ(Sqlite(out, "SELECT table_name, data_type, srs_id FROM gpkg_contents"), "job|features|32633\n");
    // The final 1 is the z flag, which makes Z values mandatory in the geom column.
    EXPECT_EQ(Sqlite(out, "SELECT table_name, column_name, geometry_type_name, srs_id, z FROM gpkg_geometry_columns"),
              "job|geom|POINT|32633|1\n");
    EXPECT_EQ(Sqlite(out, "SELECT organization, organization_coordsys_id FROM gpkg_spatial_ref_sys WHERE srs_id = "
                          "32633"),
              "EPSG|32633\n");
    EXPECT_EQ(Sqlite(out, "SELECT extension_name FROM gpkg_extensions WHERE table_name = 'job'"),
              "gpkg_rtree_index\n");
    // rtreecheck verifies the spatial index, and its three entries are the three written records.
    EXPECT_EQ(Sqlite(out, "SELECT rtreecheck('rtree_job_geom'), count(*) FROM rtree_job_geom"), "ok|3\n");

    // Ordered by fid so that the rows line up with kWritten in job order.
    const std::vector<std::string> rows = Lines(Sqlite(out, "SELECT PT, CODE, SEQ, hex(geom) FROM job ORDER BY fid"));
    ASSERT_EQ(rows.size(), kWritten.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string> f = Split(rows[i], '|');
        ASSERT_EQ(f.size(), 4u) << rows[i];
        EXPECT_EQ(f[0], kWritten[i].pt);
        EXPECT_EQ(f[1], kWritten[i].code);
        EXPECT_EQ(f[2], std::to_string(kWritten[i].seq));
        std::int32_t srs = 0;
        double x, y, z;
        ASSERT_TRUE(DecodeGpkgPoint(f[3], srs, x, y, z)) << f[3];
        EXPECT_EQ(srs, 32633);
        // Compared exactly: the stored double must equal the one that kWritten's literal parses
        // to, so any rounding in the export fails here.
        EXPECT_EQ(x, kWritten[i].x) << "X is E";
        EXPECT_EQ(y, kWritten[i].y) << "Y is N";
        EXPECT_EQ(z, kWritten[i].z);
    }
}

TEST_F(GisExportTest, GeoPackageOfLocalCoordinatesUsesTheUndefinedCartesianSystem) {
    if (!HaveProgram("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
    // "local" must map to the undefined Cartesian system: srs_id -1 in both tables, whose
    // gpkg_spatial_ref_sys row has organization NONE.
    const std::string out = Export(GisFormat::GeoPackage, "local", "site.gpkg");
    EXPECT_EQ(Sqlite(out, "SELECT c.srs_id, g.srs_id, s.organization FROM gpkg_contents c, gpkg_geometry_columns g, "
                          "gpkg_spatial_ref_sys s WHERE s.srs_id = c.srs_id"),
              "-1|-1|NONE\n");
}

// Prints the shape type and field names, skipping fields[0], which is pyshp's deletion flag. Then
// it prints one '|' line per record; repr keeps every digit, so stod gets back the exact double.
const char kPyshpScript[] = R"(
import sys, shapefile
r = shapefile.Reader(sys.argv[1], encoding="utf-8")
print(r.shapeType, [f[0] for f in r.fields[1:]])
for sr in r.iterShapeRecords():
    (x, y), z = sr.shape.points[0], sr.shape.z[0]
    print("|".join([sr.record["PT"], sr.record["CODE"], str(sr.record["SEQ"]), repr(x), repr(y), repr(z)]))
)";

TEST_F(GisExportTest, ShapefileAsPyshpReadsIt) {
    const std::string py = PythonWith("shapefile");
    // An empty string means no Python that can import pyshp was found.
    if (py.empty()) GTEST_SKIP() << "pyshp is not installed";
    const std::string out = Export(GisFormat::Shapefile, "EPSG:32633", "site.shp");
    Result r = Shell(py + " -c " + Sh(kPyshpScript) + " " + Sh(out));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> lines = Lines(r.out);
    // One header line, then one line per written record.
    ASSERT_EQ(lines.size(), 1 + kWritten.size()) << r.out;
    EXPECT_EQ(lines[0], "11 ['PT', 'CODE', 'SEQ']") << "POINTZ";
    for (std::size_t i = 0; i < kWritten.size(); ++i) {
        const std::vector<std::string> f = Split(lines[1 + i], '|');
        ASSERT_EQ(f.size(), 6u) << lines[1 + i];
        EXPECT_EQ(f[0], kWritten[i].pt);
        EXPECT_EQ(f[1], kWritten[i].code);
        EXPECT_EQ(f[2], std::to_string(kWritten[i].seq));
        EXPECT_EQ(std::stod(f[3]), kWritten[i].x);
        EXPECT_EQ(std::stod(f[4]), kWritten[i].y);
        EXPECT_EQ(std::stod(f[5]), kWritten[i].z);
    }
    // The .cpg names the attribute encoding and has no trailing newline.
    EXPECT_EQ(ReadFile(dir / "site.cpg"), "UTF-8");
    // Checked through GDAL only when GDAL is installed; the raw PROJCS check below runs either
    // way.
    if (HaveProgram("gdalsrsinfo")) {
        Result srs = Shell("gdalsrsinfo -o epsg " + Sh(dir / "site.prj"));
        EXPECT_NE(srs.out.find("EPSG:32633"), std::string::npos) << srs.out;
    }
    EXPECT_NE(ReadFile(dir / "site.prj").find("PROJCS[\"WGS_1984_UTM_Zone_33N\""), std::string::npos);
}

// A Shapefile sits in several files; writing it again as local must not
// leave the old .prj claiming a system.
TEST_F(GisExportTest, ShapefileWrittenAgainAsLocalDropsTheOldSystemFile) {
    Export(GisFormat::Shapefile, "EPSG:32633", "site.shp");
    ASSERT_TRUE(Exists(dir / "site.prj"));
    // The second export must succeed, remove the .prj written by the first, and leave the three
    // files every Shapefile needs.
    Export(GisFormat::Shapefile, "local", "site.shp");
    EXPECT_FALSE(Exists(dir / "site.prj"));
    EXPECT_TRUE(Exists(dir / "site.shp") && Exists(dir / "site.shx") && Exists(dir / "site.dbf"));
}

// The crs member is optional; when it is absent the script prints "-", which is what a local
// export must give.
const char kJsonScript[] = R"(
import sys, json
d = json.load(open(sys.argv[1], encoding="utf-8"))
print(d["type"], d["name"], d.get("crs", {}).get("properties", {}).get("name", "-"))
for f in d["features"]:
    p, g = f["properties"], f["geometry"]
    print("|".join([g["type"], p["PT"], p["CODE"], str(p["SEQ"])] + [repr(c) for c in g["coordinates"]]))
)";

TEST_F(GisExportTest, GeoJsonAsPythonReadsIt) {
    // Both exports write the same file name, and the second replaces the first.
    for (const char* crs : {"EPSG:32633", "local"}) {
        SCOPED_TRACE(crs);
        const std::string out = Export(GisFormat::GeoJson, crs, "site.geojson");
        Result r = Shell("python3 -c " + Sh(kJsonScript) + " " + Sh(out));
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 1 + kWritten.size()) << r.out;
        // crs is a const char*, so it is wrapped in std::string to compare text rather than
        // pointers.
        EXPECT_EQ(lines[0], std::string("FeatureCollection job ") +
                                (crs == std::string("local") ? "-" : "urn:ogc:def:crs:EPSG::32633"));
        for (std::size_t i = 0; i < kWritten.size(); ++i) {
            const std::vector<std::string> f = Split(lines[1 + i], '|');
            ASSERT_EQ(f.size(), 7u) << lines[1 + i];
            EXPECT_EQ(f[0], "Point");
            EXPECT_EQ(f[1], kWritten[i].pt);
            EXPECT_EQ(f[2], kWritten[i].code);
            EXPECT_EQ(f[3], std::to_string(kWritten[i].seq));
            EXPECT_EQ(std::stod(f[4]), kWritten[i].x);
            EXPECT_EQ(std::stod(f[5]), kWritten[i].y);
            EXPECT_EQ(std::stod(f[6]), kWritten[i].z);
        }
    }
}

// KML and GPX: well-formed XML (xmllint), values read with Python's XML
// parser, positions compared with gdaltransform's for the same points.
const char kKmlScript[] = R"(
import sys, xml.etree.ElementTree as ET
ns = {"k": "http://www.opengis.net/kml/2.2"}
for pm in ET.parse(sys.argv[1]).getroot().iter("{http://www.opengis.net/kml/2.2}Placemark"):
    lon, lat, z = pm.find(".//k:coordinates", ns).text.strip().split(",")
    seq = pm.find(".//k:SimpleData[@name='SEQ']", ns).text
    print("|".join([pm.find("k:name", ns).text, pm.find("k:description", ns).text, seq, lon, lat, z]))
)";
// SEQ sits in GDAL's extensions namespace, lon and lat are wpt attributes, and the height is ele.
const char kGpxScript[] = R"(
import sys, xml.etree.ElementTree as ET
G = "{http://www.topografix.com/GPX/1/1}"
for w in ET.parse(sys.argv[1]).getroot().iter(G + "wpt"):
    seq = w.find(G + "extensions/{http://osgeo.org/gdal}SEQ").text
    print("|".join([w.find(G + "name").text, w.find(G + "desc").text, seq, w.get("lon"), w.get("lat"),
                    w.find(G + "ele").text]))
)";

TEST_F(GisExportTest, KmlAndGpxHoldWgs84AsGdaltransformComputesIt) {
    if (!HaveProgram("xmllint") || !HaveProgram("gdaltransform")) GTEST_SKIP() << "xmllint or gdaltransform missing";
    std::string points;
    // Each written point becomes "E N 0" with six decimals, e.g. "600001.370000 5000000.731000 0".
    // gdaltransform prints longitude, latitude and height per line, and only the first two fields
    // are used.
    for (const Expected& e : kWritten) points += std::to_string(e.x) + " " + std::to_string(e.y) + " 0\n";
    WriteFile(dir / "points.txt", points);
    Result t = Shell("gdaltransform -s_srs EPSG:32633 -t_srs EPSG:4326 < " + Sh(dir / "points.txt"));
    ASSERT_EQ(t.status, 0) << t.out;
    const std::vector<std::string> expected = Lines(t.out);
    ASSERT_EQ(expected.size(), kWritten.size());

    // KML and GPX go through the same checks, each with its own reader script.
    const struct {
        GisFormat format;
        const char* file;
        const char* script;
    } kCases[] = {{GisFormat::Kml, "site.kml", kKmlScript}, {GisFormat::Gpx, "site.gpx", kGpxScript}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        const std::string out = Export(c.format, "EPSG:32633", c.file);
        // xmllint --noout exits with 0 for a well-formed file.
        Result lint = Shell("xmllint --noout " + Sh(out));
        EXPECT_EQ(lint.status, 0) << lint.out;
        Result r = Shell("python3 -c " + Sh(c.script) + " " + Sh(out));
        ASSERT_EQ(r.status, 0) << r.out;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), kWritten.size()) << r.out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::vector<std::string> f = Split(lines[i], '|');
            const std::vector<std::string> want = Split(expected[i], ' ');
            ASSERT_EQ(f.size(), 6u) << lines[i];
            ASSERT_GE(want.size(), 2u) << expected[i];
            EXPECT_EQ(f[0], kWritten[i].pt);
            EXPECT_EQ(f[1], kWritten[i].code);
            EXPECT_EQ(f[2], std::to_string(kWritten[i].seq));
            // The export does its own transformation, so its positions are compared with GDAL's
            // within 1e-7 degrees.
            EXPECT_NEAR(std::stod(f[3]), std::stod(want[0]), 1e-7) << "longitude";
            EXPECT_NEAR(std::stod(f[4]), std::stod(want[1]), 1e-7) << "latitude";
            EXPECT_EQ(std::stod(f[5]), kWritten[i].z) << "height passes unchanged";
        }
    }
}

// EPSG:4326 orders its axes latitude, longitude; a GIS file holds X =
// longitude = E whatever the authority says.
TEST_F(GisExportTest, GeographicSystemKeepsEastingAsX) {
    // A single point with N 45.146 and E 16.272; the expected output puts E first, as the
    // longitude.
    WriteFile(dir / "job.BDT", JobBytes({{"G1", "45.146", "16.272", "100.000", ""}}));
    const std::string out = Export(GisFormat::GeoJson, "EPSG:4326", "geo.geojson");
    Result r = Shell("python3 -c " + Sh("import json,sys; print(json.load(open(sys.argv[1]))['features'][0]"
                                      "['geometry']['coordinates'])") +
                   " " + Sh(out));
    // Python prints the list with its own float repr, so Z 100.000 shows as 100.0.
    EXPECT_EQ(r.out, "[16.272, 45.146, 100.0]\n");
    const std::string kml = Export(GisFormat::Kml, "EPSG:4326", "geo.kml");
    // KML writes the height as 100, with no trailing zeros.
    EXPECT_NE(ReadFile(kml).find("<coordinates>16.272,45.146,100</coordinates>"), std::string::npos)
        << ReadFile(kml);
}

TEST_F(GisExportTest, RecordsThatAreNotNumbersAreLeftOutAndNamed) {
    Export(GisFormat::GeoPackage, "local", "site.gpkg");
    // Of five rows, one has no PT and is not a record, and P3 is left out, which leaves three
    // written.
    EXPECT_EQ(report.written, 3);
    // A left-out record is named by its line in the job, its PT and the value that failed.
    EXPECT_EQ(report.leftOut, std::vector<std::string>{"line 3 (P3): N \"abc\" is not a number"});

    // Q has both N "1x" and Z "nan" wrong, yet gives one entry; only its prefix is checked, so
    // which field it names is not fixed.
    WriteFile(dir / "job.BDT", JobBytes({{"Q", "1x", "2", "nan", ""}, {"R", "1", "2", "3", ""}}));
    Export(GisFormat::GeoPackage, "local", "q.gpkg");
    ASSERT_EQ(report.leftOut.size(), 1u);
    // rfind from position 0 tests that the message starts with this prefix.
    EXPECT_EQ(report.leftOut[0].rfind("line 1 (Q): ", 0), 0u) << report.leftOut[0];
    EXPECT_EQ(report.written, 1);
}

// KML and GPX take longitudes and latitudes only; a point that has none is
// left out rather than written where no reader can place it.
TEST_F(GisExportTest, PointsOffTheEarthAreLeftOutOfKmlAndGpx) {
    // N100 has latitude 100, past 90, and E1E10 has longitude 1e10; only OK falls inside WGS 84.
    WriteFile(dir / "job.BDT", JobBytes({{"N100", "100", "16", "1", ""},
                                         {"E1E10", "45", "1e10", "1", ""},
                                         {"OK", "45", "16", "1", ""}}));
    for (GisFormat format : {GisFormat::Kml, GisFormat::Gpx}) {
        // Both formats reuse one file name, and report is checked after each export.
        Export(format, "EPSG:4326", "geo.xml");
        EXPECT_EQ(report.written, 1);
        EXPECT_EQ(report.leftOut, (std::vector<std::string>{
                                      "line 1 (N100): lies outside WGS 84's longitudes and latitudes",
                                      "line 2 (E1E10): lies outside WGS 84's longitudes and latitudes"}));
    }
}

TEST_F(GisExportTest, BytesThatAreNotCodePage936AreReplacedAndNamed) {
    WriteFile(dir / "job.BDT", JobBytes({{"A\xFF", "1", "2", "3", ""}}));
    const std::string out = Export(GisFormat::GeoJson, "EPSG:32633", "bad.geojson");
    // A notice, not a left-out record: the point is still written, and the message quotes the raw
    // bytes.
    EXPECT_EQ(report.notices,
              std::vector<std::string>{
                  "SEQ 1 (A\xFF): PT or CODE is not code page 936 text; written with U+FFFD in its place"});
    // The GeoJSON must hold the UTF-8 encoding of U+FFFD right after the A.
    EXPECT_NE(ReadFile(out).find("\"A\xEF\xBF\xBD\""), std::string::npos);
}

// Reports whether any entry's name starts with ".tslink"; a folder that cannot be opened counts as
// having none.
bool FolderHasTemporaryFiles(const std::string& folder) {
    DIR* d = ::opendir(folder.c_str());
    bool found = false;
    // readdir returns null at the end, which ends the loop; a null d ends it at once.
    while (dirent* e = d ? ::readdir(d) : nullptr)
        if (std::strncmp(e->d_name, ".tslink", 7) == 0) found = true;
    if (d) ::closedir(d);
    return found;
}

TEST_F(GisExportTest, RefusalsLeaveAnExistingFileAsItWas) {
    const struct {
        GisFormat format;
        const char* crs;
        const char* words; // in the message
    } kCases[] = {
        {GisFormat::Kml, "local", "KML holds WGS 84 longitudes and latitudes"},
        {GisFormat::Gpx, "local", "GPX holds WGS 84 longitudes and latitudes"},
        {GisFormat::GeoPackage, "EPSG:99999999", "not a coordinate system"},
        {GisFormat::GeoJson, "+proj=nonsense", "not a coordinate system"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.crs);
        // Each refusal targets a file that already exists with known content.
        const std::string out = dir / (std::string("old.") + GisFormatOf(c.format).extension);
        WriteFile(out, "old bytes");
        // Called directly rather than through Export, which expects success.
        report = ExportJobFile(GisFormatOf(c.format).key, c.crs, dir / "job.BDT", out);
        EXPECT_FALSE(report.ok);
        EXPECT_NE(report.error.find(c.words), std::string::npos) << report.error;
        // A refused export must not truncate or replace the existing file.
        EXPECT_EQ(ReadFile(out), "old bytes");
    }
    // Checked once, after every refusal has run.
    EXPECT_FALSE(FolderHasTemporaryFiles(dir.path));
}

TEST_F(GisExportTest, UnwritableFolderIsNamed) {
    // The target's folder does not exist; errorPath must name the output file, and error must be
    // the system's message for a missing path.
    report = ExportJobFile("gpkg", "local", dir / "job.BDT", dir / "no/such/folder/a.gpkg");
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(report.errorPath, dir / "no/such/folder/a.gpkg");
    EXPECT_EQ(report.error, "No such file or directory");
}

TEST(GisCrs, DescribesWhatTheUserGave) {
    const struct {
        const char* given;
        const char* description;
    } kCases[] = {
        {"EPSG:32633", "WGS 84 / UTM zone 33N (EPSG:32633)"},
        {"epsg:4326", "WGS 84 (EPSG:4326)"},
        {"local", "local"},
        {"LOCAL", "local"},
        {"+proj=tmerc +lon_0=117 +ellps=krass +units=m", "unknown"},
    };
    for (const auto& c : kCases) {
        std::string description, error;
        EXPECT_TRUE(DescribeCrs(c.given, description, error)) << c.given << ": " << error;
        EXPECT_EQ(description, c.description) << c.given;
    }
}

TEST(GisCrs, ListsProjectedAndGeographicSystems) {
    const std::vector<CrsEntry> list = ListCrsEntries();
    bool utm33 = false, wgs84 = false;
    for (const CrsEntry& e : list) {
        // The flag is set again from every entry with this code, so the last such entry decides.
        if (e.code == "EPSG:32633") utm33 = e.name == "WGS 84 / UTM zone 33N" && !e.geographic;
        if (e.code == "EPSG:4326") wgs84 = e.geographic;
    }
    EXPECT_TRUE(utm33 && wgs84);
    // Requires more than 1000 entries, not just the two systems checked above.
    EXPECT_GT(list.size(), 1000u);
}

} // namespace
