// The plan view's mapping between survey coordinates and the screen.
//
// Survey coordinates are northing N (up) and easting E (right); the screen
// has x to the right and y down, in pixels. One scale (pixels per coordinate
// unit) serves both axes, so a plan is never stretched:
//     x = (E - originE) * scale        y = (originN - N) * scale
// (originE, originN) is the survey point at the screen's top-left corner.
//
// Everything here is plain arithmetic on doubles so it can be tested and
// reused without a window.
#pragma once

#include <cmath>

// The extent of a set of points. Points with a non-finite coordinate are
// not taken (they cannot be drawn).
struct PlanBox {
    bool empty = true;
    double minE = 0, maxE = 0, minN = 0, maxN = 0;

    void Add(double e, double n);
    // Half the difference, computed so it stays finite for any two finite
    // coordinates (maxE - minE alone can overflow).
    double HalfSpanE() const { return maxE / 2 - minE / 2; }
    double HalfSpanN() const { return maxN / 2 - minN / 2; }
    double CenterE() const { return minE / 2 + maxE / 2; }
    double CenterN() const { return minN / 2 + maxN / 2; }
};

class PlanTransform {
public:
    // Scales are kept within these bounds by every operation.
    static constexpr double kMinScale = 1e-300;
    static constexpr double kMaxScale = 1e6;

    PlanTransform() = default;
    PlanTransform(double scale, double originE, double originN);

    double Scale() const { return m_scale; }
    double OriginE() const { return m_originE; }
    double OriginN() const { return m_originN; }

    // The difference is taken first (it keeps the precision of large
    // coordinates at high zoom); halves stand in when it would overflow.
    double ToX(double e) const {
        const double d = e - m_originE;
        return std::isinf(d) ? (e / 2 - m_originE / 2) * m_scale * 2 : d * m_scale;
    }
    double ToY(double n) const {
        const double d = m_originN - n;
        return std::isinf(d) ? (m_originN / 2 - n / 2) * m_scale * 2 : d * m_scale;
    }
    double ToE(double x) const { return m_originE + x / m_scale; }
    double ToN(double y) const { return m_originN - y / m_scale; }

    // The largest scale at which `box` fits into a width x height screen
    // less `margin` pixels on every side, with the box centred. A box of one
    // point (or of points on one spot) shows 10 units across the smaller
    // side; a box that is a line uses the span it has. An empty box puts
    // survey 0/0 at the centre at one pixel per unit.
    static PlanTransform Fit(const PlanBox& box, double width, double height, double margin);

    // Multiplies the scale by `factor`, keeping the survey point under the
    // screen point (x, y) where it is. The scale stops at its bounds.
    void ZoomAbout(double x, double y, double factor);

    // Moves the drawing by (dx, dy) pixels on the screen.
    void Pan(double dx, double dy);

private:
    double m_scale = 1;
    double m_originE = 0;
    double m_originN = 0;
};

// The scale bar's length: the largest 1, 2 or 5 times a power of ten that
// is not above `maxLength` (in coordinate units). 0 when maxLength is not a
// positive finite number.
double ScaleBarLength(double maxLength);
