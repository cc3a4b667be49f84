#include "records/PlanTransform.h"

#include <algorithm>
#include <cmath>

namespace {

double ClampScale(double s) {
    if (!(s >= PlanTransform::kMinScale)) return PlanTransform::kMinScale;  // also NaN
    if (s > PlanTransform::kMaxScale) return PlanTransform::kMaxScale;
    return s;
}

}  // namespace

void PlanBox::Add(double e, double n) {
    if (!std::isfinite(e) || !std::isfinite(n)) return;
    if (empty) {
        minE = maxE = e;
        minN = maxN = n;
        empty = false;
        return;
    }
    minE = std::min(minE, e);
    maxE = std::max(maxE, e);
    minN = std::min(minN, n);
    maxN = std::max(maxN, n);
}

PlanTransform::PlanTransform(double scale, double originE, double originN)
    : m_scale(ClampScale(scale)), m_originE(originE), m_originN(originN) {}

PlanTransform PlanTransform::Fit(const PlanBox& box, double width, double height, double margin) {
    const double w = std::max(1.0, width - 2 * margin);
    const double h = std::max(1.0, height - 2 * margin);
    double scale = 1;
    double ce = 0, cn = 0;
    if (!box.empty) {
        ce = box.CenterE();
        cn = box.CenterN();
        const double he = box.HalfSpanE(), hn = box.HalfSpanN();
        if (he > 0 && hn > 0) {
            scale = std::min(w / 2 / he, h / 2 / hn);
        } else if (he > 0) {
            scale = w / 2 / he;
        } else if (hn > 0) {
            scale = h / 2 / hn;
        } else {
            scale = std::min(w, h) / 10;
        }
    }
    scale = ClampScale(scale);
    // The box centre goes to the screen centre.
    return PlanTransform(scale, ce - (width / 2) / scale, cn + (height / 2) / scale);
}

void PlanTransform::ZoomAbout(double x, double y, double factor) {
    if (!(factor > 0) || !std::isfinite(factor)) return;
    const double e = ToE(x), n = ToN(y);
    m_scale = ClampScale(m_scale * factor);
    m_originE = e - x / m_scale;
    m_originN = n + y / m_scale;
}

void PlanTransform::Pan(double dx, double dy) {
    m_originE -= dx / m_scale;
    m_originN += dy / m_scale;
}

double ScaleBarLength(double maxLength) {
    if (!(maxLength > 0) || !std::isfinite(maxLength)) return 0;
    // 10^e as the nearest double: exact products up to 10^22, and one
    // rounding for a negative power (a C library's pow need not be as
    // exact: 10^-3 just above 0.001 would give a bar of 0.0005 for 0.001).
    const auto powerOfTen = [](int e) {
        double p = 1;
        for (int i = 0; i < (e < 0 ? -e : e); ++i) p *= 10;
        return e < 0 ? 1 / p : p;
    };
    int e = static_cast<int>(std::floor(std::log10(maxLength)));
    double p = powerOfTen(e);
    // log10 of a value just below a power of ten can round up to it.
    if (p > maxLength) p = powerOfTen(--e);
    if (powerOfTen(e + 1) <= maxLength) p = powerOfTen(++e);
    if (p * 5 <= maxLength) return p * 5;
    if (p * 2 <= maxLength) return p * 2;
    return p;
}
