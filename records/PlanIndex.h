// Finding points quickly in the plan view: a uniform grid over the survey
// coordinates for "which points lie in this rectangle" (drawing only what
// is on screen) and "which point is under the mouse", and the greedy
// thinning that drops plan labels which would overlap one drawn before.
#pragma once

#include <cstdint>
#include <vector>

class PlanGrid {
public:
    // Indexes the points (e[i], n[i]); both vectors have the same length.
    // Points with a non-finite coordinate are left out of every answer.
    void Build(const std::vector<double>& e, const std::vector<double>& n);

    int Size() const { return static_cast<int>(m_e.size()); }

    // Appends to `out` the indexes of the points with minE <= E <= maxE and
    // minN <= N <= maxN, in ascending order.
    void Query(double minE, double minN, double maxE, double maxN, std::vector<int>& out) const;

    // The point nearest to (e, n) no farther than `radius` (and within the
    // square of half-side `radius` around it); -1 when none.
    // Of points at the same distance the lowest index wins, so of points
    // stacked on one spot it is the first.
    int Nearest(double e, double n, double radius) const;

private:
    // Cell column / row of a coordinate, clamped into the grid.
    int CellE(double e) const;
    int CellN(double n) const;

    std::vector<double> m_e, m_n;
    double m_minE = 0, m_minN = 0, m_halfSpanE = 0, m_halfSpanN = 0;
    int m_cols = 0, m_rows = 0;
    std::vector<std::uint32_t> m_cellStart;  // m_cols * m_rows + 1 offsets into m_items
    std::vector<std::uint32_t> m_items;      // point indexes grouped by cell, ascending in each
};

// A label's rectangle on the screen (x, y the top-left corner, in pixels).
struct LabelBox {
    double x = 0, y = 0, w = 0, h = 0;
};

// Goes through `boxes` in order and keeps each one that overlaps none of
// the boxes kept before it (boxes that merely touch do not overlap).
// Returns the positions of the kept boxes, ascending. So the first label
// always stays, and callers put the labels that matter most first.
std::vector<int> ThinLabels(const std::vector<LabelBox>& boxes);

// Labels with `perLabel` places each, in order of preference: label i's
// places are candidates[i * perLabel ...]. Goes through the labels in
// order and gives each the first of its places that overlaps no place
// given before and no obstacle (the crosses), or failing that the first
// that overlaps no place given before; returns the place chosen for each
// label, -1 when every one of its places is taken (the label is left out).
std::vector<int> PlaceLabels(const std::vector<LabelBox>& candidates, int perLabel,
                             const std::vector<LabelBox>& obstacles = {});
