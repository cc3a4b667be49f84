// Plan view arithmetic over arbitrary N/E cell texts: the grid index must
// answer exactly as a scan of every point, the fit must place every point
// of a finite job on the screen, and no two kept labels may overlap.
//
// Input: lines of "N E" cell texts (read as the program reads cells).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/NumText.h"
#include "records/PlanIndex.h"
#include "records/PlanTransform.h"

namespace {

void CheckAt(bool ok, int line) {
    if (ok) return;
    std::fprintf(stderr, "plan check failed at line %d\n", line);
    std::abort();
}
#define Check(ok) CheckAt((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<double> e, n;
    std::size_t pos = 0;
    // 64 points give a grid of many cells and rows; the checks below scan
    // every point and every pair of labels, so more would only slow the
    // search down.
    while (pos <= text.size() && e.size() < 64) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        const std::size_t sp = line.find(' ');
        n.push_back(ReadDecimal(line.substr(0, sp)));
        e.push_back(sp == std::string::npos ? 0.0 : ReadDecimal(line.substr(sp + 1)));
        pos = end + 1;
    }

    PlanGrid grid;
    grid.Build(e, n);
    PlanBox box;
    for (std::size_t i = 0; i < e.size(); ++i) box.Add(e[i], n[i]);

    // Rectangles and probes taken from the points themselves.
    for (std::size_t k = 0; k + 1 < e.size() && k < 8; ++k) {
        const double minE = std::fmin(e[k], e[k + 1]), maxE = std::fmax(e[k], e[k + 1]);
        const double minN = std::fmin(n[k], n[k + 1]), maxN = std::fmax(n[k], n[k + 1]);
        std::vector<int> got, want;
        grid.Query(minE, minN, maxE, maxN, got);
        for (std::size_t i = 0; i < e.size(); ++i)
            if (std::isfinite(e[i]) && std::isfinite(n[i]) && e[i] >= minE && e[i] <= maxE &&
                n[i] >= minN && n[i] <= maxN)
                want.push_back(static_cast<int>(i));
        Check(got == want);

        const double r = std::fabs(e[k + 1] - e[k]);
        int best = -1;
        double bd = 0;
        // A probe that is not a place finds nothing.
        for (std::size_t i = 0; i < e.size() && std::isfinite(e[k]) && std::isfinite(n[k]); ++i) {
            if (!std::isfinite(e[i]) || !std::isfinite(n[i])) continue;
            if (!(std::fabs(e[i] - e[k]) <= r && std::fabs(n[i] - n[k]) <= r)) continue;
            const double d = (e[i] - e[k]) * (e[i] - e[k]) + (n[i] - n[k]) * (n[i] - n[k]);
            if (d <= r * r && (best < 0 || d < bd)) {
                best = static_cast<int>(i);
                bd = d;
            }
        }
        Check(grid.Nearest(e[k], n[k], r) == best);
    }

    // A fitted job of ordinary extent is on the screen, every point of it.
    const PlanTransform t = PlanTransform::Fit(box, 800, 600, 20);
    Check(t.Scale() >= PlanTransform::kMinScale && t.Scale() <= PlanTransform::kMaxScale);
    // Ordinary: no coordinate near the end of the double range. Rounding
    // of the coordinates themselves may shift a point by a few of their
    // last bits times the scale.
    double maxAbs = 0;
    for (std::size_t i = 0; i < e.size(); ++i)
        if (std::isfinite(e[i]) && std::isfinite(n[i]))
            maxAbs = std::fmax(maxAbs, std::fmax(std::fabs(e[i]), std::fabs(n[i])));
    const bool ordinary = !box.empty && maxAbs < 1e250;
    const double tol = 1 + 8 * maxAbs * 2.3e-16 * t.Scale();
    std::vector<LabelBox> labels;
    for (std::size_t i = 0; i < e.size(); ++i) {
        if (!std::isfinite(e[i]) || !std::isfinite(n[i])) continue;
        const double x = t.ToX(e[i]), y = t.ToY(n[i]);
        if (ordinary) Check(x >= 20 - tol && x <= 780 + tol && y >= 20 - tol && y <= 580 + tol);
        labels.push_back({x + 5, y - 17, 6.0 * static_cast<double>(i % 9), 14});
    }
    const std::vector<int> kept = ThinLabels(labels);
    for (std::size_t a = 0; a < kept.size(); ++a)
        for (std::size_t b = a + 1; b < kept.size(); ++b) {
            const LabelBox& p = labels[static_cast<std::size_t>(kept[a])];
            const LabelBox& q = labels[static_cast<std::size_t>(kept[b])];
            Check(!(p.x < q.x + q.w && q.x < p.x + p.w && p.y < q.y + q.h && q.y < p.y + p.h));
        }
    return 0;
}
