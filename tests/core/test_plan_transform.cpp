// The plan view's survey <-> screen mapping, its grid index and label
// thinning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "records/PlanIndex.h"
#include "records/PlanTransform.h"

namespace {

// Adds the two corners through PlanBox::Add, so the box's extent is exactly those corners and
// passes the same finiteness filter as real points.
PlanBox Box(double minE, double minN, double maxE, double maxN) {
    PlanBox b;
    b.Add(minE, minN);
    b.Add(maxE, maxN);
    return b;
}

// Worked case "wide box": a 10 margin on each side leaves 200 by 100 of the screen, and the box is
// 100 by 50, so the scale is min(200/100, 100/50) = 2 and the box spans x 10..210 and y 10..110.
// For "tall box" the scale is min(20, 1) = 1, and the 10-wide box is centred at x 110, giving
// 105..115. Screen y grows downward, so the north edge gets the smaller y.
TEST(PlanTransform, FitCentresTheBoxAtOneScaleForBothAxes) {
    const struct {
        const char* legend;
        PlanBox box;
        double w, h, margin;
        double scale;
        // where the box's west, east, north and south edges land
        double xWest, xEast, yNorth, ySouth;
    } cases[] = {
        {"wide box fills the width", Box(0, 0, 100, 50), 220, 120, 10, 2, 10, 210, 10, 110},
        {"tall box fills the height", Box(0, 0, 10, 100), 220, 120, 10, 1, 105, 115, 10, 110},
        {"large coordinates", Box(500000, 4200000, 500400, 4200100), 420, 320, 10, 1, 10, 410, 110, 210},
        {"negative coordinates", Box(-300, -200, -100, -100), 400, 200, 0, 2, 0, 400, 0, 200},
        {"one point shows 10 units across", Box(5, 7, 5, 7), 200, 100, 0, 10, 100, 100, 50, 50},
        {"points on an east-west line", Box(0, 3, 100, 3), 220, 120, 10, 2, 10, 210, 60, 60},
        {"points on a north-south line", Box(8, 0, 8, 50), 220, 120, 10, 2, 110, 110, 10, 110},
        {"margin wider than the screen", Box(0, 0, 1, 1), 10, 10, 20, 1, 4.5, 5.5, 4.5, 5.5},
    };
    // Each case checks all four edges, which pins down both the one shared scale and the centring
    // on the axis that does not limit it.
    for (const auto& c : cases) {
        const PlanTransform t = PlanTransform::Fit(c.box, c.w, c.h, c.margin);
        EXPECT_DOUBLE_EQ(t.Scale(), c.scale) << c.legend;
        EXPECT_NEAR(t.ToX(c.box.minE), c.xWest, 1e-6) << c.legend;
        EXPECT_NEAR(t.ToX(c.box.maxE), c.xEast, 1e-6) << c.legend;
        EXPECT_NEAR(t.ToY(c.box.maxN), c.yNorth, 1e-6) << c.legend;
        EXPECT_NEAR(t.ToY(c.box.minN), c.ySouth, 1e-6) << c.legend;
    }
}

// An empty box gets scale 1, with survey (0,0) at the screen centre, which is (100,50) on a 200 by
// 100 screen.
TEST(PlanTransform, FitOfNothingAndOfExtremeExtents) {
    const PlanTransform empty = PlanTransform::Fit(PlanBox(), 200, 100, 10);
    EXPECT_DOUBLE_EQ(empty.Scale(), 1);
    EXPECT_DOUBLE_EQ(empty.ToX(0), 100);
    EXPECT_DOUBLE_EQ(empty.ToY(0), 50);

    // A cell typed as 1e300 must not break the drawing: both ends stay on
    // the screen with finite coordinates.
    const PlanTransform huge = PlanTransform::Fit(Box(-1e300, 0, 1e300, 1), 220, 120, 10);
    EXPECT_NEAR(huge.ToX(-1e300), 10, 1e-6);
    EXPECT_NEAR(huge.ToX(1e300), 210, 1e-6);
    // Here maxE - minE would be 3.4e308, which is beyond the largest double, so that span
    // overflows to infinity if it is taken directly; the test only asks for a finite position and
    // the centre at x 110.
    const PlanTransform widest =
        PlanTransform::Fit(Box(-1.7e308, 0, 1.7e308, 1), 220, 120, 10);
    EXPECT_TRUE(std::isfinite(widest.ToX(1.7e308)));
    EXPECT_NEAR(widest.ToX(0), 110, 1e-6);
}

// Add drops any point with an infinite or NaN coordinate, so the box stays empty until the first
// finite point arrives and its bounds come only from finite points.
TEST(PlanBox, LeavesOutPointsThatCannotBeDrawn) {
    PlanBox b;
    b.Add(std::numeric_limits<double>::infinity(), 1);
    b.Add(2, std::nan(""));
    EXPECT_TRUE(b.empty);
    b.Add(3, 4);
    b.Add(-1, 9);
    EXPECT_FALSE(b.empty);
    EXPECT_EQ(b.minE, -1);
    EXPECT_EQ(b.maxE, 3);
    EXPECT_EQ(b.minN, 4);
    EXPECT_EQ(b.maxN, 9);
}

// The factor multiplies the starting scale of 2, so 1.25 gives 2.5 and 0.5 gives 1; the scale
// stops at kMaxScale or kMinScale, and a zero or NaN factor leaves the view as it was. In every
// case the survey point under (x, y) must land back at (x, y).
TEST(PlanTransform, ZoomKeepsThePointUnderTheCursor) {
    const struct {
        const char* legend;
        double x, y, factor;
        double scale;  // expected scale after the zoom
    } cases[] = {
        {"zoom in at the centre", 100, 50, 2, 4},
        {"zoom in at a corner", 0, 0, 1.25, 2.5},
        {"zoom out off-centre", 170, 20, 0.5, 1},
        {"zoom about a point off the screen", -50, 300, 3, 6},
        {"zoom in past the limit stops there", 40, 60, 1e300, PlanTransform::kMaxScale},
        {"zoom out past the limit stops there", 40, 60, 1e-320, PlanTransform::kMinScale},
        {"a factor of zero changes nothing", 40, 60, 0, 2},
        {"a NaN factor changes nothing", 40, 60, std::nan(""), 2},
    };
    for (const auto& c : cases) {
        // Scale 2 with survey (1000, 2000) at the screen origin, rebuilt for each case so the
        // cases do not compound.
        PlanTransform t(2, 1000, 2000);
        const double e = t.ToE(c.x), n = t.ToN(c.y);
        t.ZoomAbout(c.x, c.y, c.factor);
        EXPECT_DOUBLE_EQ(t.Scale(), c.scale) << c.legend;
        EXPECT_NEAR(t.ToX(e), c.x, 1e-6) << c.legend;
        EXPECT_NEAR(t.ToY(n), c.y, 1e-6) << c.legend;
    }
}

// Factors 4 and 0.25 are powers of two, so 0.5 * 4 * 0.25 is exact, and the view origin must come
// back to the screen origin without drift.
TEST(PlanTransform, ZoomInThenOutReturnsToTheSameView) {
    PlanTransform t(0.5, 500000, 4200000);
    t.ZoomAbout(123, 45, 4);
    t.ZoomAbout(123, 45, 0.25);
    EXPECT_DOUBLE_EQ(t.Scale(), 0.5);
    EXPECT_NEAR(t.ToX(500000), 0, 1e-6);
    EXPECT_NEAR(t.ToY(4200000), 0, 1e-6);
}

// Pan shifts the screen position of every point by (dx, dy) and never touches the scale; the case
// at scale 1e5 on coordinates near 500000 checks that large offsets keep enough precision for a
// 1e-3 tolerance.
TEST(PlanTransform, PanMovesEveryPointByTheDrag) {
    const struct {
        const char* legend;
        double scale, dx, dy;
    } cases[] = {
        {"right and down", 2, 30, 40},
        {"left and up", 0.01, -7.5, -3},
        {"nothing", 5, 0, 0},
        {"at high zoom on large coordinates", 1e5, 1, 1},
    };
    const double points[][2] = {{0, 0}, {500000.125, 4200000.5}, {-12, 7}};
    for (const auto& c : cases) {
        PlanTransform t(c.scale, 500000, 4200000);
        for (const auto& p : points) {
            const double x = t.ToX(p[0]), y = t.ToY(p[1]);
            // The copy leaves t as it was for the next point, so each point is measured from the
            // same starting view.
            PlanTransform moved = t;
            moved.Pan(c.dx, c.dy);
            EXPECT_NEAR(moved.ToX(p[0]), x + c.dx, 1e-3) << c.legend;
            EXPECT_NEAR(moved.ToY(p[1]), y + c.dy, 1e-3) << c.legend;
            EXPECT_DOUBLE_EQ(moved.Scale(), c.scale) << c.legend;
        }
    }
}

// A non-integer scale and an origin with fractional parts make rounding errors show up if ToE and
// ToN are not exact inverses of ToX and ToY.
TEST(PlanTransform, ScreenAndSurveyAreInverse) {
    const PlanTransform t(3.5, 12.25, 98.75);
    for (double x : {0.0, 1.0, 333.3, -40.0})
        for (double y : {0.0, 2.0, 517.0}) {
            EXPECT_NEAR(t.ToX(t.ToE(x)), x, 1e-9);
            EXPECT_NEAR(t.ToY(t.ToN(y)), y, 1e-9);
        }
    // North is up: a larger N is higher on the screen, a larger E further right.
    EXPECT_LT(t.ToY(100), t.ToY(99));
    EXPECT_GT(t.ToX(13), t.ToX(12));
}

TEST(ScaleBar, LengthIsOneTwoOrFiveTimesAPowerOfTen) {
    const struct { double max, length; } cases[] = {
        {1, 1},       {1.5, 1},        {1.99, 1},      {2, 2},        {4.99, 2},
        {5, 5},       {9.999, 5},      {10, 10},       {99, 50},      {100, 100},
        {1000, 1000}, {0.3, 0.2},      {0.07, 0.05},   {0.001, 0.001}, {250000, 200000},
        {0, 0},       {-5, 0},         {std::numeric_limits<double>::infinity(), 0},
        {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ScaleBarLength(c.max), c.length) << c.max;
}

// ---------------------------------------------------------------------------
struct GridCase {
    // Printed with each failure to show which grid broke.
    const char* legend;
    // Parallel arrays: point i is (e[i], n[i]), and i is the id that Query and Nearest report.
    std::vector<double> e, n;
};

// Reference for PlanGrid::Query. It uses a closed rectangle, skips non-finite points and lists ids
// in ascending order, so the grid must also return ascending ids for the vectors to compare equal.
std::vector<int> BruteQuery(const GridCase& g, double minE, double minN, double maxE, double maxN) {
    std::vector<int> out;
    for (size_t i = 0; i < g.e.size(); ++i)
        if (std::isfinite(g.e[i]) && std::isfinite(g.n[i]) && g.e[i] >= minE && g.e[i] <= maxE &&
            g.n[i] >= minN && g.n[i] <= maxN)
            out.push_back(static_cast<int>(i));
    return out;
}

// Reference for PlanGrid::Nearest. The per-axis check against r comes first, so squaring never
// sees far-off differences such as 2e300 that would overflow to infinity. The strict d < bd keeps
// the lowest id on ties, and a NaN r fails every comparison and gives -1.
int BruteNearest(const GridCase& g, double e, double n, double r) {
    int best = -1;
    // Read only once best has been set.
    double bd = 0;
    for (size_t i = 0; i < g.e.size(); ++i) {
        if (!std::isfinite(g.e[i]) || !std::isfinite(g.n[i])) continue;
        if (!(std::fabs(g.e[i] - e) <= r && std::fabs(g.n[i] - n) <= r)) continue;
        const double d = (g.e[i] - e) * (g.e[i] - e) + (g.n[i] - n) * (g.n[i] - n);
        if (d <= r * r && (best < 0 || d < bd)) {
            best = static_cast<int>(i);
            bd = d;
        }
    }
    return best;
}

// A fixed-seed linear congruential sequence, where unsigned arithmetic wraps modulo 2^32, so every
// run gets the same points. e falls in 500000..501999.9 and n in 4200000..4200999.9 on a 0.1 step,
// dense enough that many points share a grid cell.
GridCase Scatter(int count) {
    GridCase g{"scattered job", {}, {}};
    unsigned s = 12345;
    for (int i = 0; i < count; ++i) {
        s = s * 1103515245u + 12345u;
        g.e.push_back(500000 + (s >> 8) % 20000 / 10.0);
        s = s * 1103515245u + 12345u;
        g.n.push_back(4200000 + (s >> 8) % 10000 / 10.0);
    }
    return g;
}

TEST(PlanGrid, AnswersAsAScanOfEveryPointWould) {
    const double inf = std::numeric_limits<double>::infinity();
    // Covers empty, coincident, collinear, unusable and extreme inputs, where a grid's cell size
    // could come out as zero, infinite or NaN.
    std::vector<GridCase> grids = {
        {"no points", {}, {}},
        {"one point", {5}, {7}},
        {"points on one spot", {1, 1, 1}, {2, 2, 2}},
        {"an east-west line", {0, 1, 2, 3, 4, 5}, {9, 9, 9, 9, 9, 9}},
        {"a north-south line", {3, 3, 3, 3}, {0, 10, 20, 30}},
        {"with unusable points", {0, inf, 5, std::nan(""), 10}, {0, 1, 5, 2, 10}},
        {"extreme extent", {-1e300, 0, 1e300}, {0, 1, -1e300}},
        Scatter(3000),
    };
    // Each row is minE, minN, maxE, maxN; the rows include the whole plane, rectangles that miss
    // every point, and zero-size rectangles on a point.
    const double rects[][4] = {
        {-1e308, -1e308, 1e308, 1e308}, {0, 0, 5, 5},           {2, 8, 4, 10},
        {500500, 4200200, 500900, 4200300}, {501000, 4200500, 501000.5, 4200500.5},
        {600000, 0, 700000, 1},         {5, 7, 5, 7},           {3, 5, 3, 25},
    };
    for (const GridCase& g : grids) {
        PlanGrid grid;
        grid.Build(g.e, g.n);
        for (const auto& r : rects) {
            std::vector<int> got;
            grid.Query(r[0], r[1], r[2], r[3], got);
            EXPECT_EQ(got, BruteQuery(g, r[0], r[1], r[2], r[3])) << g.legend << " rect " << r[0];
        }
        // Each row is e, n, radius; a radius of 0 accepts only an exact hit.
        const double probes[][3] = {{0, 0, 1},           {1, 2, 0},           {2.4, 9.2, 0.5},
                                    {3, 14, 5},          {500700, 4200250, 2}, {500700, 4200250, 50},
                                    {1e300, -1e300, 1}, {7, 7, 100}};
        for (const auto& p : probes)
            EXPECT_EQ(grid.Nearest(p[0], p[1], p[2]), BruteNearest(g, p[0], p[1], p[2]))
                << g.legend << " probe " << p[0] << "," << p[1];
    }
}

// Ids 1, 2 and 3 share (1,2), and Nearest must report 1, the first of them. The point (4,4) is 5
// away from (9,9) on each axis, beyond radius 1, so that probe gives -1.
TEST(PlanGrid, StackedPointsGiveTheFirstOne) {
    PlanGrid grid;
    grid.Build({4, 1, 1, 1}, {4, 2, 2, 2});
    EXPECT_EQ(grid.Nearest(1.1, 2, 0.5), 1);
    EXPECT_EQ(grid.Nearest(9, 9, 1), -1);
    EXPECT_EQ(grid.Nearest(1, 2, std::nan("")), -1);
}

TEST(PlanGrid, TinyDistancesDoNotRoundOntoTheProbe) {
    // 1e-300 squared rounds to 0: the point beside the probe is still not
    // at distance 0 from it.
    PlanGrid grid;
    grid.Build({0, 0, 0}, {0, 1e-300, 0});
    // Ids 0 and 2 lie at distance 1e-300, whose square is 0, the same as the exact hit of id 1; id
    // 1 must still win over the earlier id 0.
    EXPECT_EQ(grid.Nearest(0, 1e-300, 0), 1);
    // Ids 0 and 2 both sit exactly on the probe, so the first of them, 0, is chosen.
    EXPECT_EQ(grid.Nearest(0, 0, 0), 0);
}

// ---------------------------------------------------------------------------
TEST(ThinLabels, KeepsEachLabelThatOverlapsNoneKeptBefore) {
    // Labels are judged in input order, and a box is kept if it overlaps no box kept before it. In
    // "a dropped label does not block", box 1 (x 15..35) hits box 0 and is dropped, so box 2 (x
    // 30..50), which overlaps only box 1, is kept. Edges that only touch do not count. A box with
    // a NaN coordinate or a negative width is left out, while one far off at 1e30 is kept.
    const struct {
        const char* legend;
        std::vector<LabelBox> boxes;
        std::vector<int> kept;
    } cases[] = {
        {"nothing", {}, {}},
        {"apart", {{0, 0, 20, 10}, {30, 0, 20, 10}, {0, 20, 20, 10}}, {0, 1, 2}},
        {"touching edges do not overlap", {{0, 0, 20, 10}, {20, 0, 20, 10}, {0, 10, 20, 10}}, {0, 1, 2}},
        {"second overlaps the first", {{0, 0, 20, 10}, {19, 9, 20, 10}}, {0}},
        {"a dropped label does not block", {{0, 0, 20, 10}, {15, 0, 20, 10}, {30, 0, 20, 10}}, {0, 2}},
        {"same spot keeps the first", {{5, 5, 30, 12}, {5, 5, 30, 12}, {5, 5, 30, 12}}, {0}},
        {"a long label over several short", {{0, 0, 8, 8}, {100, 0, 8, 8}, {-5, 2, 200, 4}}, {0, 1}},
        {"unusable boxes are left out",
         {{std::nan(""), 0, 5, 5}, {0, 0, 5, 5}, {0, 0, -1, 5}, {1e30, 1e30, 5, 5}},
         {1, 3}},
        {"negative screen positions", {{-40, -40, 30, 10}, {-20, -35, 30, 10}, {-5, -5, 4, 4}}, {0, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(ThinLabels(c.boxes), c.kept) << c.legend;
}

// places holds each label's candidates in a row, two per label here, so label i owns places 2i and
// 2i+1; the result gives each label its chosen candidate or -1. In "every place taken", label 2's
// right place (2..22) hits label 0's box, and its left place (-28..-8) hits label 1's chosen left
// place (-25..-5), so label 2 gets -1.
TEST(PlaceLabels, EachLabelTakesItsFirstFreePlace) {
    // Two places per label: right of the point, then left of it.
    const struct {
        const char* legend;
        std::vector<LabelBox> places;
        std::vector<int> chosen;
    } cases[] = {
        {"nothing", {}, {}},
        {"apart: the first place", {{0, 0, 20, 10}, {-30, 0, 20, 10}, {50, 0, 20, 10}, {20, 0, 20, 10}}, {0, 0}},
        {"taken: the second place", {{0, 0, 20, 10}, {-30, 0, 20, 10}, {10, 0, 20, 10}, {-20, 0, 20, 10}}, {0, 1}},
        {"every place taken: left out",
         {{0, 0, 20, 10}, {-30, 0, 20, 10}, {5, 0, 20, 10}, {-25, 0, 20, 10}, {2, 0, 20, 10}, {-28, 0, 20, 10}},
         {0, 1, -1}},
        {"an unusable place is skipped", {{std::nan(""), 0, 5, 5}, {0, 0, 5, 5}}, {1}},
    };
    for (const auto& c : cases) EXPECT_EQ(PlaceLabels(c.places, 2), c.chosen) << c.legend;
}

// Obstacles only steer the choice: a place clear of them is preferred, but when every place is
// covered the first place is still taken, whereas a clash with another label leaves the label out.
TEST(PlaceLabels, AnObstacleIsAvoidedWhereAnotherPlaceIsFree) {
    const std::vector<LabelBox> places = {{0, 0, 20, 10}, {-30, 0, 20, 10}};
    const struct {
        const char* legend;
        std::vector<LabelBox> obstacles;
        std::vector<int> chosen;
    } cases[] = {
        {"none", {}, {0}},
        {"on the first place", {{5, 5, 2, 2}}, {1}},
        // Both places covered: a label still beats no label.
        {"on both", {{5, 5, 2, 2}, {-25, 5, 2, 2}}, {0}},
    };
    for (const auto& c : cases) EXPECT_EQ(PlaceLabels(places, 2, c.obstacles), c.chosen) << c.legend;
}

// 5000 points over 2000 by 1000 survey units, divided by 4, fill about 500 by 250 screen units
// with 24 by 12 boxes, so many labels must be dropped; N is subtracted from 4201000 so that north
// is up.
TEST(ThinLabels, NoTwoKeptLabelsOverlapInADenseJob) {
    const GridCase g = Scatter(5000);
    std::vector<LabelBox> boxes;
    for (size_t i = 0; i < g.e.size(); ++i)
        boxes.push_back({(g.e[i] - 500000) / 4, (4201000 - g.n[i]) / 4, 24, 12});
    const std::vector<int> kept = ThinLabels(boxes);
    ASSERT_FALSE(kept.empty());
    EXPECT_LT(kept.size(), boxes.size());
    for (size_t a = 0; a < kept.size(); ++a)
        for (size_t b = a + 1; b < kept.size(); ++b) {
            const LabelBox& p = boxes[static_cast<size_t>(kept[a])];
            const LabelBox& q = boxes[static_cast<size_t>(kept[b])];
            // This is the same half-open test as ThinLabels uses, so touching edges do not
            // overlap.
            const bool overlap = p.x < q.x + q.w && q.x < p.x + p.w && p.y < q.y + q.h && q.y < p.y + p.h;
            ASSERT_FALSE(overlap) << kept[a] << " and " << kept[b];
        }
    // Every dropped label overlaps some kept one (nothing dropped needlessly).
    size_t k = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        // kept is ascending, so one pointer k walks it alongside i to skip the kept ids.
        if (k < kept.size() && kept[k] == static_cast<int>(i)) {
            ++k;
            continue;
        }
        const LabelBox& p = boxes[i];
        const bool blocked = std::any_of(kept.begin(), kept.end(), [&](int j) {
            const LabelBox& q = boxes[static_cast<size_t>(j)];
            // Only a label earlier in input order can have blocked label i, which matches the
            // greedy order.
            return j < static_cast<int>(i) && p.x < q.x + q.w && q.x < p.x + p.w && p.y < q.y + q.h &&
                   q.y < p.y + p.h;
        });
        ASSERT_TRUE(blocked) << i;
    }
}

}  // namespace
