/*
 * Spatial lookups for plan coordinates and label placement. PlanGrid::Build copies E and N, lays a
 * grid of cells over the finite points' bounding box, and counting-sorts point indexes into cells,
 * so Query and Nearest scan only the cells a search box covers; points with a non-finite
 * coordinate are left out of both. PlaceLabels greedily gives each label its first candidate box
 * clear of labels already placed, preferring one also clear of obstacles, and finds clashes
 * through a hashed square-cell BoxGrid. ThinLabels runs it with one candidate per box to keep a
 * non-overlapping subset.
 */
#include "records/PlanIndex.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

bool Finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

int ClampCell(double f, int cells) {
    if (!(f >= 0)) return 0;  // also NaN
    if (f >= cells) return cells - 1;
    return static_cast<int>(f);
}

}  // namespace

void PlanGrid::Build(const std::vector<double>& e, const std::vector<double>& n) {
    m_e = e;
    m_n = n;
    // N is padded or cut to E's size so every index has both coordinates; a missing N reads as 0.
    m_n.resize(m_e.size(), 0.0);
    double minE = 0, maxE = 0, minN = 0, maxN = 0;
    bool any = false;
    size_t finite = 0;
    for (size_t i = 0; i < m_e.size(); ++i) {
        if (!Finite(m_e[i], m_n[i])) continue;
        ++finite;
        if (!any) {
            minE = maxE = m_e[i];
            minN = maxN = m_n[i];
            any = true;
        } else {
            minE = std::min(minE, m_e[i]);
            maxE = std::max(maxE, m_e[i]);
            minN = std::min(minN, m_n[i]);
            maxN = std::max(maxN, m_n[i]);
        }
    }
    m_minE = minE;
    m_minN = minN;
    // Halving before subtracting keeps the span finite even for extreme finite coordinates; CellE
    // and CellN halve the same way.
    m_halfSpanE = maxE / 2 - minE / 2;
    m_halfSpanN = maxN / 2 - minN / 2;

    // About two points a cell on average; a side that has no extent gets
    // one cell.
    const double target = std::max<double>(1.0, std::min<double>(1 << 20, finite / 2.0));
    if (m_halfSpanE > 0 && m_halfSpanN > 0) {
        const double ratio = m_halfSpanE / m_halfSpanN;
        // Columns over rows follow the E/N span ratio: 500 cells over 400 by 100 give ratio 4,
        // cols round(sqrt(2000)) = 45, rows round(500/45) = 11.
        double cols = std::sqrt(target * ratio);
        cols = std::max(1.0, std::min(cols, target));
        // Each side is capped at 4096 cells.
        m_cols = static_cast<int>(std::max(1.0, std::min(4096.0, std::round(cols))));
        m_rows = static_cast<int>(std::max(1.0, std::min(4096.0, std::round(target / m_cols))));
    } else if (m_halfSpanE > 0) {
        // A flat extent in N puts every cell along E, at most 4096.
        m_cols = static_cast<int>(std::min(4096.0, target));
        m_rows = 1;
    } else if (m_halfSpanN > 0) {
        m_cols = 1;
        m_rows = static_cast<int>(std::min(4096.0, target));
    } else {
        m_cols = m_rows = 1;
    }

    // Counting sort of the point indexes by cell; indexes stay ascending
    // within each cell.
    const size_t cells = static_cast<size_t>(m_cols) * static_cast<size_t>(m_rows);
    m_cellStart.assign(cells + 1, 0);
    std::vector<std::uint32_t> cellOf(m_e.size(), 0);
    for (size_t i = 0; i < m_e.size(); ++i) {
        if (!Finite(m_e[i], m_n[i])) continue;
        // Cells are row-major: the N row times m_cols plus the E column.
        const size_t c = static_cast<size_t>(CellN(m_n[i])) * static_cast<size_t>(m_cols) +
                         static_cast<size_t>(CellE(m_e[i]));
        cellOf[i] = static_cast<std::uint32_t>(c);
        // Counts go one slot ahead, so after the prefix sum m_cellStart[c] is cell c's first slot
        // in m_items and m_cellStart[cells] equals finite.
        ++m_cellStart[c + 1];
    }
    for (size_t c = 0; c < cells; ++c) m_cellStart[c + 1] += m_cellStart[c];
    m_items.assign(finite, 0);
    // Filling in ascending i keeps indexes ascending within each cell.
    std::vector<std::uint32_t> fill(m_cellStart.begin(), m_cellStart.end() - 1);
    for (size_t i = 0; i < m_e.size(); ++i) {
        if (!Finite(m_e[i], m_n[i])) continue;
        m_items[fill[cellOf[i]]++] = static_cast<std::uint32_t>(i);
    }
}

int PlanGrid::CellE(double e) const {
    if (!(m_halfSpanE > 0)) return 0;
    // Coordinates outside the box clamp to the edge cells, and maxE itself (f == m_cols) falls
    // into the last column.
    return ClampCell((e / 2 - m_minE / 2) / m_halfSpanE * m_cols, m_cols);
}

int PlanGrid::CellN(double n) const {
    if (!(m_halfSpanN > 0)) return 0;
    return ClampCell((n / 2 - m_minN / 2) / m_halfSpanN * m_rows, m_rows);
}

void PlanGrid::Query(double minE, double minN, double maxE, double maxN, std::vector<int>& out) const {
    // An empty index or a reversed or NaN box adds nothing; results are appended after whatever
    // out already holds.
    if (m_items.empty() || !(minE <= maxE) || !(minN <= maxN)) return;
    const int c0 = CellE(minE), c1 = CellE(maxE), r0 = CellN(minN), r1 = CellN(maxN);
    const size_t first = out.size();
    auto inside = [&](std::uint32_t i) {
        return m_e[i] >= minE && m_e[i] <= maxE && m_n[i] >= minN && m_n[i] <= maxN;
    };
    // A box over every cell takes the points in index order, already sorted.
    if (c0 == 0 && r0 == 0 && c1 == m_cols - 1 && r1 == m_rows - 1) {
        // The whole grid: walk the points in order, no sorting needed.
        for (size_t i = 0; i < m_e.size(); ++i)
            if (Finite(m_e[i], m_n[i]) && inside(static_cast<std::uint32_t>(i)))
                out.push_back(static_cast<int>(i));
        return;
    }
    for (int r = r0; r <= r1; ++r) {
        const size_t row = static_cast<size_t>(r) * static_cast<size_t>(m_cols);
        // Cells c0..c1 of one row are contiguous, so one range from c0's start to the start of
        // c1+1 covers them.
        for (size_t k = m_cellStart[row + static_cast<size_t>(c0)];
             k < m_cellStart[row + static_cast<size_t>(c1) + 1]; ++k) {
            // Cells c0..c1 of one grid row are contiguous in m_items.
            if (inside(m_items[k])) out.push_back(static_cast<int>(m_items[k]));
        }
    }
    // Only the appended part is sorted, since rows are scanned one after another.
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

int PlanGrid::Nearest(double e, double n, double radius) const {
    // A negative or NaN radius, or a non-finite probe, gives -1.
    if (m_items.empty() || !Finite(e, n) || !(radius >= 0)) return -1;
    const int c0 = CellE(e - radius), c1 = CellE(e + radius);
    const int r0 = CellN(n - radius), r1 = CellN(n + radius);
    int best = -1;
    double bestD = 0;
    const double r2 = radius * radius;
    for (int r = r0; r <= r1; ++r) {
        const size_t row = static_cast<size_t>(r) * static_cast<size_t>(m_cols);
        for (size_t k = m_cellStart[row + static_cast<size_t>(c0)];
             k < m_cellStart[row + static_cast<size_t>(c1) + 1]; ++k) {
            const std::uint32_t i = m_items[k];
            const double de = m_e[i] - e, dn = m_n[i] - n;
            // The square box first: squares of tiny differences round to
            // 0, which must not put a point outside the box on the probe.
            if (!(std::fabs(de) <= radius && std::fabs(dn) <= radius)) continue;
            const double d = de * de + dn * dn;
            if (!(d <= r2)) continue;
            // Equal distances go to the lower index, so the answer does not depend on scan order.
            if (best < 0 || d < bestD || (d == bestD && static_cast<int>(i) < best)) {
                best = static_cast<int>(i);
                bestD = d;
            }
        }
    }
    return best;
}

namespace {

// Boxes listed under every cell of a square grid they cover; a box at most
// one cell wide and high covers at most 2 x 2 cells.
class BoxGrid {
public:
    explicit BoxGrid(double cell) : m_cell(cell) {}
    static bool Usable(const LabelBox& b) {
        return std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.w) && std::isfinite(b.h) &&
               b.w >= 0 && b.h >= 0;
    }
    bool Overlaps(const LabelBox& b) const {
        bool clash = false;
        // A box listed under two covered cells is tested twice, which cannot change the answer.
        Cells(b, [&](long long k) {
            auto it = m_grid.find(k);
            if (it == m_grid.end()) return;
            for (int j : it->second)
                if (Overlap(b, m_boxes[static_cast<size_t>(j)])) clash = true;
        });
        return clash;
    }
    void Add(const LabelBox& b) {
        const int at = static_cast<int>(m_boxes.size());
        m_boxes.push_back(b);
        Cells(b, [&](long long k) { m_grid[k].push_back(at); });
    }

private:
    static bool Overlap(const LabelBox& a, const LabelBox& b) {
        // Strict comparisons: boxes that only touch along an edge do not overlap.
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    }
    long long CellOf(double v) const {
        const double c = std::floor(v / m_cell);
        // Clamping keeps the cast to long long defined for huge coordinates.
        return static_cast<long long>(std::max(-1e15, std::min(1e15, c)));
    }
    template <class F>
    void Cells(const LabelBox& b, F f) const {
        const long long x0 = CellOf(b.x), x1 = CellOf(b.x + b.w);
        const long long y0 = CellOf(b.y), y1 = CellOf(b.y + b.h);
        for (long long cy = y0; cy <= y1; ++cy)
            for (long long cx = x0; cx <= x1; ++cx)
                f(static_cast<long long>(static_cast<unsigned long long>(cx) * 2654435761ULL) ^ cy);
    }
    double m_cell;
    std::vector<LabelBox> m_boxes;
    std::unordered_map<long long, std::vector<int>> m_grid;
};

}  // namespace

std::vector<int> PlaceLabels(const std::vector<LabelBox>& candidates, int perLabel,
                             const std::vector<LabelBox>& obstacles) {
    // A perLabel below 1 gives no labels.
    if (perLabel < 1) return {};
    const size_t per = static_cast<size_t>(perLabel);
    // Candidates come in groups of perLabel; a partial last group is ignored, so 10 candidates at
    // 4 per label give 2 labels.
    const size_t labels = candidates.size() / per;
    std::vector<int> chosen(labels, -1);
    double cell = 1;
    // The cell is at least the largest finite side, and at least 1, so a box spans at most 2 x 2
    // cells.
    for (const LabelBox& b : candidates)
        if (std::isfinite(b.w) && std::isfinite(b.h)) cell = std::max({cell, b.w, b.h});
    for (const LabelBox& b : obstacles)
        if (std::isfinite(b.w) && std::isfinite(b.h)) cell = std::max({cell, b.w, b.h});
    BoxGrid placed(cell), blocked(cell);
    for (const LabelBox& b : obstacles)
        if (BoxGrid::Usable(b)) blocked.Add(b);
    for (size_t i = 0; i < labels; ++i) {
        // The first place clear of labels and obstacles, else the first
        // clear of labels.
        int fallback = -1;
        for (size_t k = 0; k < per; ++k) {
            const LabelBox& b = candidates[i * per + k];
            // Unusable candidates (non-finite or negative size) are never chosen.
            if (!BoxGrid::Usable(b) || placed.Overlaps(b)) continue;
            if (!blocked.Overlaps(b)) {
                chosen[i] = static_cast<int>(k);
                break;
            }
            if (fallback < 0) fallback = static_cast<int>(k);
        }
        // The choice stays -1 when every candidate clashes with a placed label or is unusable.
        if (chosen[i] < 0) chosen[i] = fallback;
        // Labels placed earlier keep their place; later labels must avoid them.
        if (chosen[i] >= 0) placed.Add(candidates[i * per + static_cast<size_t>(chosen[i])]);
    }
    return chosen;
}

std::vector<int> ThinLabels(const std::vector<LabelBox>& boxes) {
    // Each box is its own only candidate, so it is kept only when clear of every kept box before
    // it: A, B over A, C clear gives {0, 2}.
    const std::vector<int> chosen = PlaceLabels(boxes, 1);
    std::vector<int> kept;
    for (size_t i = 0; i < chosen.size(); ++i)
        if (chosen[i] == 0) kept.push_back(static_cast<int>(i));
    return kept;
}
