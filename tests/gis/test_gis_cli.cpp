// tslink-cli export / import in the GIS formats, run as a program: the
// bytes it writes are those of the core export (which the reader tests
// check), standard input and output, its refusals and exit statuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "interchange/gis/GisExchange.h"
#include "tests/gis/gis_test_support.h"

using namespace gistest;

namespace {

const std::vector<RecordRow> kJob = {
    {"P1", "5000000.731", "600001.370", "100.010", "TREE"},
    {"\xB2\xE2\xCA\xD4", "5000100.000", "600101.370", "-2.500", "\xB5\xE3"},
    {"P3", "abc", "600101.370", "1.000", ""},
};

// GeoPackage and Shapefile stamp the date into the file; GDAL takes a fixed
// one from the environment, so two exports can be compared byte for byte.
const char kFixedDate[] = "OGR_CURRENT_DATE=2024-01-02T03:04:05Z ";

class GisCliTest : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(dir / "site.BDT", JobBytes(kJob)); }

    Result Cli(const std::string& args) { return Shell(std::string(kFixedDate) + Sh(TSLINK_CLI_PATH) + " " + args); }

    TempDir dir;
};

TEST_F(GisCliTest, ExportWritesWhatTheCoreExportWrites) {
    ::setenv("OGR_CURRENT_DATE", "2024-01-02T03:04:05Z", 1);
    const struct {
        const char* key;
        std::vector<std::string> files; // the files a format makes
    } kCases[] = {
        {"gpkg", {"site.gpkg"}},
        {"shp", {"site.shp", "site.shx", "site.dbf", "site.prj", "site.cpg"}},
        {"geojson", {"site.geojson"}},
        {"kml", {"site.kml"}},
        {"gpx", {"site.gpx"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        ::mkdir((dir / "cli").c_str(), 0755);
        ::mkdir((dir / "core").c_str(), 0755);
        Result r = Cli(std::string("export -f ") + c.key + " --crs EPSG:32633 " + Sh(dir / "site.BDT") + " -o " +
                       Sh(dir / ("cli/" + c.files[0])));
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "tslink-cli export: left out line 3 (P3): N \"abc\" is not a number\n");

        const Exported exported = ExportJobFile(c.key, "EPSG:32633", dir / "site.BDT", dir / ("core/" + c.files[0]));
        ASSERT_TRUE(exported.ok) << exported.error;
        for (const std::string& f : c.files) {
            ASSERT_TRUE(Exists(dir / ("cli/" + f))) << f;
            EXPECT_EQ(ReadFile(dir / ("cli/" + f)), ReadFile(dir / ("core/" + f))) << f;
        }
    }
    ::unsetenv("OGR_CURRENT_DATE");
}

TEST_F(GisCliTest, RefusalsAndTheirExitStatus) {
    WriteFile(dir / "old.kml", "old");
    WriteFile(dir / "notes.txt", "some words\n");
    const struct {
        const char* args;
        int status;
        const char* words;
    } kCases[] = {
        {"export -f kml site.BDT -o old.kml", 1, "old.kml: KML holds WGS 84 longitudes and latitudes"},
        {"export -f gpx --crs local site.BDT -o old.kml", 1, "old.kml: GPX holds WGS 84 longitudes and latitudes"},
        {"export -f kml --crs EPSG:0 site.BDT -o old.kml", 2, "--crs: not a coordinate system: EPSG:0"},
        {"export -f csv --crs EPSG:32633 site.BDT -o old.kml", 2, "--crs is for the GIS formats"},
        {"export -f gpkg missing.BDT -o old.kml", 1, "missing.BDT: No such file or directory"},
        {"export -f geojson site.BDT", 2, "geojson writes a file of its own: give -o FILE"},
        {"import -f pts --layer x site.BDT", 2, "--crs and --layer are for -f gis"},
        {"import -f gis --crs nonsense old.kml", 2, "--crs: not a coordinate system: nonsense"},
        {"import -f gis - < old.kml", 2, "gis reads a file of its own: give its name"},
        {"import -f gis notes.txt", 1, "notes.txt: not recognized as a supported file format"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        Result r = Shell("cd " + Sh(dir.path) + " && " + Sh(TSLINK_CLI_PATH) + " " + c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.words), std::string::npos) << r.out;
        EXPECT_EQ(ReadFile(dir / "old.kml"), "old");
        EXPECT_EQ(ReadFile(dir / "site.BDT"), JobBytes(kJob));
    }
}

TEST_F(GisCliTest, ImportOfAGeoPackageExportGivesTheJobBack) {
    const std::string job = JobBytes({kJob[0], kJob[1]});
    WriteFile(dir / "site.BDT", job);
    ASSERT_EQ(Cli("export -f gpkg --crs EPSG:32633 " + Sh(dir / "site.BDT") + " -o " + Sh(dir / "site.gpkg")).status, 0);
    Result r = Cli("import -f gis " + Sh(dir / "site.gpkg") + " -o " + Sh(dir / "back.BDT"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir / "back.BDT"), job);
    // To standard output, and the notice of a GeoJSON of local coordinates.
    Result toStdout = Cli("import -f gis " + Sh(dir / "site.gpkg"));
    EXPECT_EQ(toStdout.out, job);
    Result geojson = Cli("export -f geojson " + Sh(dir / "site.BDT") + " -o " + Sh(dir / "site.geojson"));
    ASSERT_EQ(geojson.status, 0);
    EXPECT_EQ(geojson.out, "tslink-cli export: " + dir / "site.geojson" +
                               ": GeoJSON without a coordinate system is read as WGS 84 longitudes and latitudes by "
                               "GIS programs; give the job's system to record it\n");
}

TEST_F(GisCliTest, RefusedImportWritesNothing) {
    WriteFile(dir / "long.csv", "name,X,Y\nP1,1,2\nLONGNAME9,3,4\n");
    WriteFile(dir / "old.BDT", "old");
    Result toFile = Cli("import -f gis " + Sh(dir / "long.csv") + " -o " + Sh(dir / "old.BDT"));
    EXPECT_EQ(toFile.status, 1);
    EXPECT_EQ(toFile.out, "tslink-cli import: " + dir / "long.csv" +
                              ": feature 2 \"LONGNAME9\": PT \"LONGNAME9\" is longer than 8 bytes\n");
    EXPECT_EQ(ReadFile(dir / "old.BDT"), "old");
    Result toStdout = Shell(Sh(TSLINK_CLI_PATH) + " import -f gis " + Sh(dir / "long.csv") + " 2>/dev/null");
    EXPECT_EQ(toStdout.status, 1);
    EXPECT_EQ(toStdout.out, "") << "nothing of a refused import reaches standard output";
}

} // namespace

namespace {

// A reader stand-in for the cases GDAL cannot be made to show on demand.
void WriteScript(const std::string& path, const std::string& body) {
    WriteFile(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
}

} // namespace

// A file GDAL never finishes, a reader that crashes or talks nonsense: the
// import ends with an error naming the file, and the -o file stays as it
// was. The reader runs in a process of its own; the damaged DXF (the words
// of a binary DXF's first line, 0xFF bytes, a CR at the end) is read as
// the text it is and refused.
TEST_F(GisCliTest, ReaderThatNeverEndsOrCrashesIsStoppedAndNamed) {
    WriteFile(dir / "damaged.dxf", "AutoCAD Binary DXF\r\n" + std::string(129, '\xFF') + "\r");
    ASSERT_EQ(ReadFile(dir / "damaged.dxf").size(), 150u);
    ASSERT_EQ(::mkfifo((dir / "pipe.gpkg").c_str(), 0600), 0);
    WriteScript(dir / "crash.sh", "kill -SEGV $$");
    WriteScript(dir / "babble.sh", "printf 'hello, this is no frame'");
    WriteScript(dir / "silent.sh", "exit 0");
    const struct {
        const char* env;
        const char* file;
        const char* words;
    } kCases[] = {
        {"", "damaged.dxf", ": not recognized as a supported file format"},
        {"", "pipe.gpkg", ": reading it took longer than 1 second; the GIS reader was stopped"},
        {"TSLINK_GIS_READER=./crash.sh ", "site.gpkg", ": the GIS reader crashed reading it (signal 11"},
        {"TSLINK_GIS_READER=./babble.sh ", "site.gpkg", ": the GIS reader sent what cannot be read"},
        {"TSLINK_GIS_READER=./silent.sh ", "site.gpkg", ": the GIS reader ended without an answer (exit status 0)"},
    };
    ASSERT_EQ(Cli("export -f gpkg " + Sh(dir / "site.BDT") + " -o " + Sh(dir / "site.gpkg")).status, 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file + std::string(" ") + c.env);
        WriteFile(dir / "old.BDT", "old");
        Result r = Shell("cd " + Sh(dir.path) + " && " + c.env + Sh(TSLINK_CLI_PATH) + " import -f gis --time-limit 1 " +
                         c.file + " -o old.BDT");
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(std::string("tslink-cli import: ") + c.file + c.words), std::string::npos) << r.out;
        EXPECT_EQ(ReadFile(dir / "old.BDT"), "old");
    }
    // Without -o nothing at all reaches standard output.
    Result toStdout = Shell("cd " + Sh(dir.path) + " && " + Sh(TSLINK_CLI_PATH) +
                            " import -f gis --time-limit 1 pipe.gpkg 2>/dev/null");
    EXPECT_EQ(toStdout.status, 1);
    EXPECT_EQ(toStdout.out, "");
}

// A GeoJSON file as QGIS writes it, by hand: a MultiPoint becomes one
// record a point (name-1, name-2 when it has a name, the next free numbers
// when it has none), each feature takes PT, else name, else a number; the
// line and the polygon are left out and named by their ids. The same
// points from a GeoPackage of MultiPoint geometry (ogr2ogr -nlt "MULTIPOINT Z")
// come from its MultiPoint layer.
TEST_F(GisCliTest, MultiPointsBecomeOneRecordEachAndLinesAreNamed) {
    WriteFile(dir / "stakes.geojson", R"({
"type": "FeatureCollection",
"name": "stakes",
"crs": { "type": "name", "properties": { "name": "urn:ogc:def:crs:EPSG::32633" } },
"features": [
{ "type": "Feature", "properties": { "PT": "A", "name": "ignored", "CODE": "PEG" }, "geometry": { "type": "MultiPoint", "coordinates": [ [ 600000.0, 5000000.0, 10.0 ], [ 600010.5, 5000010.25, 11.0 ] ] } },
{ "type": "Feature", "properties": { "PT": null, "name": "B7", "CODE": null }, "geometry": { "type": "Point", "coordinates": [ 600020.0, 5000020.0, 12.0 ] } },
{ "type": "Feature", "properties": { "PT": "", "name": null, "CODE": "X" }, "geometry": { "type": "MultiPoint", "coordinates": [ [ 600030.0, 5000030.0 ], [ 600040.0, 5000040.0 ] ] } },
{ "type": "Feature", "properties": { "PT": "L1", "name": null, "CODE": null }, "geometry": { "type": "LineString", "coordinates": [ [ 600000.0, 5000000.0 ], [ 600010.0, 5000010.0 ] ] } },
{ "type": "Feature", "properties": { "PT": null, "name": null, "CODE": null }, "geometry": { "type": "Polygon", "coordinates": [ [ [ 600000.0, 5000000.0 ], [ 600010.0, 5000000.0 ], [ 600010.0, 5000010.0 ], [ 600000.0, 5000000.0 ] ] ] } }
]
}
)");
    const std::string expected = JobBytes({
        {"A-1", "5000000.000", "600000.000", "10.000", "PEG"},
        {"A-2", "5000010.250", "600010.500", "11.000", "PEG"},
        {"B7", "5000020.000", "600020.000", "12.000", ""},
        {"1", "5000030.000", "600030.000", "0.000", "X"},
        {"2", "5000040.000", "600040.000", "0.000", "X"},
    });
    Result r = Cli("import -f gis " + Sh(dir / "stakes.geojson") + " -o " + Sh(dir / "stakes.BDT"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "tslink-cli import: 2 features that are not points left out: feature 3 (Line String), "
                     "feature 4 (Polygon)\n");
    EXPECT_EQ(ReadFile(dir / "stakes.BDT"), expected);

    if (!HaveProgram("ogr2ogr")) GTEST_SKIP() << "ogr2ogr is not installed";
    ASSERT_EQ(Shell("ogr2ogr -f GPKG -nlt \"MULTIPOINT Z\" -where \"OGR_GEOMETRY IN ('POINT', 'MULTIPOINT')\" " +
                    Sh(dir / "stakes.gpkg") + " " + Sh(dir / "stakes.geojson"))
                  .status,
              0);
    Result gpkg = Cli("import -f gis " + Sh(dir / "stakes.gpkg") + " -o " + Sh(dir / "fromgpkg.BDT"));
    EXPECT_EQ(gpkg.status, 0) << gpkg.out;
    EXPECT_EQ(gpkg.out, "");
    EXPECT_EQ(ReadFile(dir / "fromgpkg.BDT"), expected);
}

// GeoJSON records a system only by an authority's code: a PROJ string or a
// WKT (our own Shapefile's .prj, the WKT gdalsrsinfo prints with blanks and
// line ends around it) is written as the code PROJ identifies; a system
// PROJ knows no code for is refused, naming the formats that keep any
// system, and nothing is written. Python's json and ogrinfo read the crs.
TEST_F(GisCliTest, GeoJsonWritesTheSystemByItsCodeOrRefuses) {
    ASSERT_EQ(Cli("export -f shp --crs EPSG:32633 " + Sh(dir / "site.BDT") + " -o " + Sh(dir / "own.shp")).status, 0);
    const std::string prj = ReadFile(dir / "own.prj");
    ASSERT_EQ(prj.compare(0, 7, "PROJCS["), 0) << prj;
    const std::string grid = "+proj=tmerc +lat_0=0 +lon_0=117 +k=1 +x_0=500000 +y_0=0 +ellps=GRS80 +units=m";
    const std::string utm33 = "WGS 84 / UTM zone 33N (EPSG:32633)";
    const struct {
        std::string crs;
        const char* code;   // the crs member written, or nullptr: refused
        std::string found;  // the system told as found for it, when not given by its code
    } kCases[] = {
        {"EPSG:32633", "urn:ogc:def:crs:EPSG::32633", ""},
        {"+proj=utm +zone=33 +datum=WGS84", "urn:ogc:def:crs:EPSG::32633", utm33},
        // EPSG's own, easting first (not EPSG:3045, northing first).
        {"+proj=utm +zone=33 +ellps=GRS80 +units=m", "urn:ogc:def:crs:EPSG::25833",
         "ETRS89 / UTM zone 33N (EPSG:25833)"},
        {prj, "urn:ogc:def:crs:EPSG::32633", utm33},
        {"\n  " + prj + "\n\n", "urn:ogc:def:crs:EPSG::32633", utm33},
        {" \tEPSG:32633\r\n", "urn:ogc:def:crs:EPSG::32633", ""},
        {grid, nullptr, ""},
    };
    const std::string python = PythonWith("json");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.crs);
        ::unlink((dir / "out.geojson").c_str());
        Result r = Cli("export -f geojson --crs " + Sh(c.crs) + " " + Sh(dir / "site.BDT") + " -o " +
                       Sh(dir / "out.geojson"));
        if (!c.code) {
            EXPECT_EQ(r.status, 1) << r.out;
            EXPECT_NE(r.out.find("out.geojson: GeoJSON records a coordinate system only by an authority's code, and "
                                 "PROJ finds none for the system given; export to GeoPackage (gpkg) or Shapefile "
                                 "(shp), which keep any coordinate system"),
                      std::string::npos)
                << r.out;
            EXPECT_FALSE(Exists(dir / "out.geojson"));
            continue;
        }
        EXPECT_EQ(r.status, 0) << r.out;
        const std::string told = "tslink-cli export: " + dir / "out.geojson" +
                                 ": the coordinate system is recorded as " + c.found +
                                 ", the system PROJ finds it to be\n";
        EXPECT_EQ(r.out, "tslink-cli export: left out line 3 (P3): N \"abc\" is not a number\n" +
                             (c.found.empty() ? std::string() : told));
        ASSERT_FALSE(python.empty());
        Result crs = Shell(python + " -c " +
                           Sh("import json,sys; d=json.load(open(sys.argv[1])); "
                              "print(d['crs']['properties']['name'], d['features'][0]['geometry']['coordinates'])") +
                           " " + Sh(dir / "out.geojson"));
        EXPECT_EQ(crs.out, std::string(c.code) + " [600001.37, 5000000.731, 100.01]\n");
    }
    if (!HaveProgram("ogrinfo")) GTEST_SKIP() << "ogrinfo is not installed";
    ASSERT_EQ(Cli("export -f geojson --crs \"$(gdalsrsinfo -o wkt1 EPSG:32633 2>/dev/null || cat " +
                  Sh(dir / "own.prj") + ")\" " + Sh(dir / "site.BDT") + " -o " + Sh(dir / "out.geojson"))
                  .status,
              0);
    EXPECT_NE(Shell("ogrinfo -ro -so -al " + Sh(dir / "out.geojson")).out.find("ID[\"EPSG\",32633]"),
              std::string::npos);
}

// No file of a Shapefile's set is written over a file the command reads:
// the job, the code table, the rest of a Shapefile read on import. Nothing
// is written, the file read stays as it was.
TEST_F(GisCliTest, NoOutputFileIsAFileTheCommandReads) {
    const std::string job = ReadFile(dir / "site.BDT");
    WriteFile(dir / "j.dbf", job);
    WriteFile(dir / "J.prj", job);
    WriteFile(dir / "j_lines.dbf", job);
    WriteFile(dir / "codes.csv", "code,layer,line\nTREE,trees,yes\n");
    ASSERT_EQ(::link((dir / "site.BDT").c_str(), (dir / "linked.cpg").c_str()), 0);
    ASSERT_EQ(Cli("export -f shp " + Sh(dir / "site.BDT") + " -o " + Sh(dir / "in.shp")).status, 0);
    const struct {
        const char* args;
        const char* read; // the file that must stay as it was
        const char* words;
    } kCases[] = {
        {"export -f shp j.dbf -o j.shp", "j.dbf", "j.dbf (a file of j.shp) is the input file j.dbf"},
        {"export -f shp J.prj -o J.SHP", "J.prj", "J.prj (a file of J.SHP) is the input file J.prj"},
        {"export -f shp site.BDT -o linked.shp", "site.BDT", "linked.cpg (a file of linked.shp) is the input file site.BDT"},
        {"export -f shp --lines j_lines.dbf -o j.shp", "j_lines.dbf",
         "j_lines.dbf (a file of j.shp) is the input file j_lines.dbf"},
        {"export -f dxf --lines --code-table codes.csv site.BDT -o codes.csv", "codes.csv",
         "codes.csv is the code table codes.csv"},
        {"import -f gis in.shp -o in.dbf", "in.dbf", "in.dbf is the file in.dbf read with the input file in.shp"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        const std::string before = ReadFile(dir / c.read);
        Result r = Shell("cd " + Sh(dir.path) + " && " + Sh(TSLINK_CLI_PATH) + " " + c.args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.out, std::string("tslink-cli ") + (c.args[0] == 'e' ? "export: " : "import: ") + c.words +
                             "; nothing was written\n");
        EXPECT_EQ(ReadFile(dir / c.read), before);
    }
    EXPECT_FALSE(Exists(dir / "j.shp"));
    EXPECT_FALSE(Exists(dir / "J.shp"));
}
