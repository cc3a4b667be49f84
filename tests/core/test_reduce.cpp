// The reducer on the neutral event model: coordinates worked out by hand,
// set-ups tied by key, the orientation check and turn, what is left out, and
// the report text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "job/Reduce.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;
constexpr double kSec = kDeg / 3600.0;

ReduceEvent Station(const std::string& name, double n, double e, double z, double hi, std::uint32_t key) {
    ReduceEvent ev;
    ev.Kind = ReduceEventKind::Station;
    ev.Name = name;
    ev.HasCoords = true;
    ev.N = n;
    ev.E = e;
    ev.Z = z;
    ev.Height = hi;
    ev.StationKey = key;
    return ev;
}

ReduceEvent Backsight(const std::string& name, double n, double e, double z, std::uint32_t key) {
    ReduceEvent ev = Station(name, n, e, z, 0, key);
    ev.Kind = ReduceEventKind::Backsight;
    return ev;
}

ReduceEvent Obs(const std::string& name, double haDeg, double zaDeg, double sd, double ht, std::uint32_t key,
                const std::string& code = "") {
    ReduceEvent ev;
    ev.Kind = ReduceEventKind::Observation;
    ev.Name = name;
    ev.Code = code;
    ev.Ha = haDeg * kDeg;
    ev.Za = zaDeg * kDeg;
    ev.HasDistance = sd >= 0;
    ev.Slope = sd >= 0 ? sd : 0;
    ev.Height = ht;
    ev.StationKey = key;
    return ev;
}

std::vector<std::string> Lines(const std::vector<ReducedPoint>& points, int unit = 0) {
    std::vector<std::string> lines;
    for (const ReducedPoint& p : points) lines.push_back(ReducedPointLine(p, unit));
    return lines;
}

std::string Line(const char* pt, const char* code, const char* n, const char* e, const char* z) {
    std::string line(pt);
    line.resize(9, ' ');
    std::string c(code);
    c.resize(9, ' ');
    auto field = [](const char* v) {
        std::string f(v);
        f.resize(12, ' ');
        return f;
    };
    return line + c + field(n) + field(e) + field(z);
}

} // namespace

// One station at N 1000, E 2000, Z 50, instrument height 1.6; each row one
// observation and the point worked out by hand from the formulas.
TEST(Reduce, ObservationGivesHandComputedPoint) {
    struct Row {
        const char* legend;
        double ha, za, sd, ht;
        bool refraction;
        const char *n, *e, *z;
    } rows[] = {
        {"level sight at 45 degrees", 45, 90, 100, 1.5, false, "1070.711", "2070.711", "50.100"},
        {"rising sight, second quadrant", 120, 80, 50, 1.5, false, "975.380", "2042.643", "58.782"},
        {"the same point in face two", 300, 280, 50, 1.5, false, "975.380", "2042.643", "58.782"},
        {"1 km level, no refraction", 30, 90, 1000, 1.5, false, "1866.025", "2500.000", "50.100"},
        {"1 km level, curvature and K 0.13", 30, 90, 1000, 1.5, true, "1866.025", "2500.000", "50.168"},
        {"due south, falling", 180, 100, 10, 0, false, "990.152", "2000.000", "49.864"},
    };
    for (const Row& r : rows) {
        ReduceOptions options;
        options.Refraction = r.refraction;
        ReduceReport report;
        auto points = ReduceEvents({Station("S1", 1000, 2000, 50, 1.6, 1), Obs("P1", r.ha, r.za, r.sd, r.ht, 1, "KERB")},
                                   options, report);
        ASSERT_EQ(points.size(), 2u) << r.legend;
        EXPECT_EQ(ReducedPointLine(points[1], 0), Line("P1", "KERB", r.n, r.e, r.z)) << r.legend;
        EXPECT_EQ(report.Stations.at(0).Points, 1u) << r.legend;
    }
}

// Feet: the metres times the download's factors, two decimals.
TEST(Reduce, PointLineInFeet) {
    ReducedPoint p{"A", "", 1000.0, -0.001, 6.0};
    EXPECT_EQ(ReducedPointLine(p, 0), Line("A", "", "1000.000", "-0.001", "6.000"));
    // -0.001 m is -0.0033 ft: a zero, written without a sign.
    EXPECT_EQ(ReducedPointLine(p, 1), Line("A", "", "3280.84", "0.00", "19.69"));
    EXPECT_EQ(ReducedPointLine(p, 2), Line("A", "", "3280.83", "0.00", "19.68"));
    // A CR or LF in a recorded name would split the job's line.
    ReducedPoint q{"A\rB\n", "K\x01", 1, 2, 3};
    EXPECT_EQ(ReducedPointLine(q, 0), Line("A_B_", "K_", "1.000", "2.000", "3.000"));
}

// Recorded points come out as recorded, in stream order; observations tie
// to the last set-up of their key before them.
TEST(Reduce, SetupsByKeyInStreamOrder) {
    ReduceEvent pt;
    pt.Kind = ReduceEventKind::Point;
    pt.Name = "K1";
    pt.HasCoords = true;
    pt.N = 5;
    pt.E = 6;
    pt.Z = 7;
    ReduceReport report;
    auto points = ReduceEvents(
        {
            pt,
            Station("S1", 1000, 2000, 50, 1.6, 1),
            Station("S2", 0, 0, 0, 0, 2),
            Obs("A", 90, 90, 10, 0, 1), // from S1
            Obs("B", 90, 90, 10, 0, 2), // from S2
            Station("S3", 500, 500, 10, 1, 1), // key 1 again: S3 takes over
            Obs("C", 0, 90, 10, 1, 1),
        },
        {}, report);
    EXPECT_EQ(Lines(points), (std::vector<std::string>{
                                 Line("K1", "", "5.000", "6.000", "7.000"),
                                 Line("S1", "", "1000.000", "2000.000", "50.000"),
                                 Line("S2", "", "0.000", "0.000", "0.000"),
                                 Line("A", "", "1000.000", "2010.000", "51.600"),
                                 Line("B", "", "0.000", "10.000", "0.000"),
                                 Line("S3", "", "500.000", "500.000", "10.000"),
                                 Line("C", "", "510.000", "500.000", "10.000"),
                             }));
    ASSERT_EQ(report.Stations.size(), 3u);
    EXPECT_EQ(report.Stations[0].Points, 1u);
    EXPECT_EQ(report.Stations[1].Points, 1u);
    EXPECT_EQ(report.Stations[2].Points, 1u);
    EXPECT_EQ(report.Points, 7u);
}

// The backsight B1 lies due north (azimuth 0); the circle read 4" on it, so
// the orientation is 4" short. The foresight P2 is stored before the
// backsight observation: only the first pass can turn it.
TEST(Reduce, OrientationCheckAndTurn) {
    std::vector<ReduceEvent> events = {
        Station("S1", 1000, 2000, 50, 1.6, 1),
        Backsight("B1", 1100, 2000, 51, 1),
        Obs("P2", 90 + 4.0 / 3600, 90, 200, 1.6, 1),
        Obs("B1", 4.0 / 3600, 90, -1, 0, 1), // an angle only
    };
    struct Row {
        bool orient;
        const char* n;
        bool rotated;
    } rows[] = {{false, "999.996", false}, {true, "1000.000", true}};
    for (const Row& r : rows) {
        ReduceOptions options;
        options.Orient = r.orient;
        ReduceReport report;
        auto points = ReduceEvents(events, options, report);
        ASSERT_EQ(points.size(), 3u);
        EXPECT_EQ(ReducedPointLine(points[2], 0), Line("P2", "", r.n, "2200.000", "50.000")) << r.orient;
        ASSERT_EQ(report.Stations.size(), 1u);
        EXPECT_TRUE(report.Stations[0].HasOrientation);
        EXPECT_NEAR(report.Stations[0].OrientationSeconds, -4.0, 1e-6);
        EXPECT_EQ(report.Stations[0].Rotated, r.rotated);
        EXPECT_EQ(report.WithoutDistance.Count, 1u);
    }
}

// The backsight's own circle reading serves the check when no observation
// of the backsight point follows; a backsight without coordinates, or on
// the station itself, gives none.
TEST(Reduce, OrientationFromBacksightCircle) {
    ReduceEvent bs = Backsight("B1", 1000, 2100, 50, 1); // due east
    bs.HasCircle = true;
    bs.Circle = 90 * kDeg - 10 * kSec;
    ReduceEvent noCoords = bs;
    noCoords.HasCoords = false;
    ReduceEvent onStation = Backsight("B1", 1000, 2000, 50, 1);
    onStation.HasCircle = true;
    struct Row {
        const char* legend;
        ReduceEvent bs;
        bool has;
        double seconds;
    } rows[] = {
        {"circle on an eastern backsight", bs, true, 10.0},
        {"backsight without coordinates", noCoords, false, 0},
        {"backsight on the station", onStation, false, 0},
    };
    for (const Row& r : rows) {
        ReduceReport report;
        ReduceEvents({Station("S1", 1000, 2000, 50, 1.6, 1), r.bs}, {}, report);
        EXPECT_EQ(report.Stations.at(0).HasOrientation, r.has) << r.legend;
        EXPECT_NEAR(report.Stations.at(0).OrientationSeconds, r.seconds, 1e-6) << r.legend;
    }
}

// What is left out, and why, as the report says it.
TEST(Reduce, LeftOutCountedAndNamed) {
    ReduceEvent unknown;
    ReduceEvent noCoords = Station("S0", 0, 0, 0, 0, 3);
    noCoords.HasCoords = false;
    std::vector<ReduceEvent> events = {
        Obs("EARLY", 0, 90, 10, 0, 1), // before any station of key 1
        Station("S1", 1000, 2000, 50, 1.6, 1),
        Backsight("B1", 1100, 2000, 51, 1),
        Obs("B1", 0.5 / 3600, 90, 100, 0, 1),
        Obs("A1", 0, 90, -1, 0, 1), // no distance
        Obs("X", 0, 90, 10, 0, 9),  // key 9 never set up
        unknown,
        unknown,
        noCoords,
        Obs("Q", 0, 90, 10, 0, 3),
    };
    ReduceReport report;
    auto points = ReduceEvents(events, {}, report);
    EXPECT_EQ(points.size(), 3u); // S1, B1 (recorded), B1 (observed)
    EXPECT_EQ(report.WithoutStation.Count, 2u);
    EXPECT_EQ(report.WithoutDistance.Count, 1u);
    EXPECT_EQ(report.StationNoCoords.Count, 1u);
    EXPECT_EQ(report.UnknownKinds, 2u);
    EXPECT_EQ(ReduceReportText(report),
              "Station S1: 1 point computed, orientation difference -0.5\"\n"
              "Station S0: no coordinates, no points computed\n"
              "3 points written\n"
              "Left out: 2 observations with no station set up before it: EARLY, X\n"
              "Left out: 1 angle observation without a distance: A1\n"
              "Left out: 1 observation from a station without coordinates: Q\n"
              "Left out: 2 records of no known kind\n");
}

// The names kept per reason stop at kReduceNamesShown; the count goes on.
TEST(Reduce, ManyLeftOutNamesAreCut) {
    std::vector<ReduceEvent> events;
    for (int i = 0; i < 25; ++i) events.push_back(Obs("P" + std::to_string(i), 0, 90, 10, 0, 7));
    ReduceReport report;
    ReduceEvents(events, {}, report);
    EXPECT_EQ(report.WithoutStation.Count, 25u);
    EXPECT_EQ(report.WithoutStation.Names.size(), kReduceNamesShown);
    std::string text = ReduceReportText(report);
    EXPECT_NE(text.find(", P19 and 5 more\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("P20"), std::string::npos) << text;
}
