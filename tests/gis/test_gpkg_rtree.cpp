// The GeoPackage spatial index written in one pass, checked by SQLite
// itself (rtreecheck, the rtree module's own queries) and by GDAL (spatial
// filters, and an append that runs the index's triggers).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "interchange/gis/GisExchange.h"
#include "interchange/gis/GpkgRtree.h"
#include "tests/gis/gis_test_support.h"

using namespace gistest;

namespace {

std::string Sqlite(const std::string& file, const std::string& sql) {
    Result r = Shell("sqlite3 -batch -noheader -separator '|' " + Sh(file) + " " + Sh(sql));
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

class GpkgRtreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveProgram("sqlite3")) GTEST_SKIP() << "sqlite3 is not installed";
    }
    TempDir dir;
};

// The bounds we store must be the ones SQLite's rtree module stores for
// the same value, or a point could fall outside the box of its own leaf.
TEST_F(GpkgRtreeTest, RoundingMatchesSqlite) {
    const double kValues[] = {600001.37, 5000000.731, -5000000.731, 0.1, -0.1, 12.5, 0.0, 1e-40, -1e-40,
                              123456789.123, -999999.999, 9999999.999, 3.4e38, 16.2720505291917};
    std::string sql = "CREATE VIRTUAL TABLE r USING rtree(id, minx, maxx, miny, maxy);";
    for (std::size_t i = 0; i < std::size(kValues); ++i) {
        char row[160];
        std::snprintf(row, sizeof row, "INSERT INTO r VALUES (%zu, %.17g, %.17g, 0, 0);", i, kValues[i], kValues[i]);
        sql += row;
    }
    sql += "SELECT printf('%!.17g|%!.17g', minx, maxx) FROM r ORDER BY id;"; // ! gives all 17 digits
    const std::vector<std::string> rows = Lines(Sqlite(":memory:", sql));
    ASSERT_EQ(rows.size(), std::size(kValues));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string> bounds = Split(rows[i], '|');
        ASSERT_EQ(bounds.size(), 2u) << rows[i];
        EXPECT_EQ(std::stod(bounds[0]), RtreeRoundDown(kValues[i])) << kValues[i];
        EXPECT_EQ(std::stod(bounds[1]), RtreeRoundUp(kValues[i])) << kValues[i];
    }
}

// n points on a whole-metre grid, written through the exporter; queries by
// boxes on half metres have one right answer.
struct Grid {
    int columns;
    double X(int i) const { return 600000 + (i * 7919) % columns; }
    double Y(int i) const { return 5000000 + i / columns; }
};

TEST_F(GpkgRtreeTest, PackedIndexIsSoundAndAnswersQueries) {
    // Sizes around a node's 51 cells and around a full second level.
    for (int n : {0, 1, 50, 51, 52, 2601, 2602, 20000}) {
        SCOPED_TRACE(n);
        const Grid grid{n < 100 ? 10 : 97};
        std::string job;
        for (int i = 0; i < n; ++i)
            job += MakeCoordLine("P" + std::to_string(i + 1), "", std::to_string(grid.Y(i)), std::to_string(grid.X(i)),
                                 "0") +
                   "\r\n";
        WriteFile(dir / "job.BDT", job);
        const std::string out = dir / "grid.gpkg";
        const Exported exported = ExportJobFile("gpkg", "local", dir / "job.BDT", out);
        ASSERT_TRUE(exported.ok) << exported.error;

        EXPECT_EQ(Sqlite(out, "SELECT rtreecheck('rtree_job_geom'), (SELECT count(*) FROM rtree_job_geom), "
                              "(SELECT count(*) FROM rtree_job_geom_rowid); PRAGMA integrity_check"),
                  "ok|" + std::to_string(n) + "|" + std::to_string(n) + "\nok\n");
        const struct {
            double x0, x1, y0, y1;
        } kBoxes[] = {{600000.5, 600003.5, 5000000.5, 5000020.5}, {599000, 601000, 4999000, 5001000},
                      {600010.5, 600050.5, 5000100.5, 5000150.5}, {0, 1, 0, 1}};
        for (const auto& b : kBoxes) {
            std::set<std::string> want;
            for (int i = 0; i < n; ++i)
                if (grid.X(i) >= b.x0 && grid.X(i) <= b.x1 && grid.Y(i) >= b.y0 && grid.Y(i) <= b.y1)
                    want.insert(std::to_string(i + 1));
            char sql[256];
            std::snprintf(sql, sizeof sql,
                          "SELECT id FROM rtree_job_geom WHERE maxx >= %.1f AND minx <= %.1f AND maxy >= %.1f AND "
                          "miny <= %.1f",
                          b.x0, b.x1, b.y0, b.y1);
            const std::vector<std::string> got = Lines(Sqlite(out, sql));
            EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), want) << sql;
        }
    }
}

// GDAL finds the index and uses it for a spatial filter; appending through
// GDAL runs the triggers, which keep the packed tree sound.
TEST_F(GpkgRtreeTest, GdalUsesTheIndexAndKeepsItUpToDate) {
    if (!HaveProgram("ogrinfo") || !HaveProgram("ogr2ogr")) GTEST_SKIP() << "GDAL tools missing";
    std::string job;
    for (int i = 0; i < 3000; ++i)
        job += MakeCoordLine("P" + std::to_string(i), "", std::to_string(5000000 + i), std::to_string(600000 + i % 50),
                             "1") +
               "\r\n";
    WriteFile(dir / "job.BDT", job);
    const std::string out = dir / "site.gpkg";
    const Exported exported = ExportJobFile("gpkg", "EPSG:32633", dir / "job.BDT", out);
    ASSERT_TRUE(exported.ok) << exported.error;

    Result info = Shell("ogrinfo -ro -q " + Sh(out) + " job -spat 600010.5 5000100.5 600012.5 5000200.5");
    ASSERT_EQ(info.status, 0) << info.out;
    std::size_t features = 0;
    for (std::size_t at = info.out.find("OGRFeature("); at != std::string::npos; at = info.out.find("OGRFeature(", at + 1))
        ++features;
    EXPECT_EQ(features, 4u) << info.out; // i = 111, 112, 161, 162

    WriteFile(dir / "more.csv", "PT,X,Y\nN1,600020,5000000.25\nN2,700000,6000000\n");
    Result append = Shell("ogr2ogr -append -update -nln job -a_srs EPSG:32633 " + Sh(out) + " " + Sh(dir / "more.csv") +
                          " -oo X_POSSIBLE_NAMES=X -oo Y_POSSIBLE_NAMES=Y");
    ASSERT_EQ(append.status, 0) << append.out;
    EXPECT_EQ(Sqlite(out, "SELECT rtreecheck('rtree_job_geom'), count(*) FROM rtree_job_geom"), "ok|3002\n");
    EXPECT_EQ(Sqlite(out, "SELECT j.PT FROM job j JOIN rtree_job_geom r ON r.id = j.fid WHERE r.minx > 650000"),
              "N2\n");
}

} // namespace
