/*
 * Builds a block with sloping sides as a test part, works out an edge sampling step, and measures
 * a sideways cut by shrinking the tool's corner radius until the exact drop height comes down to
 * the position.
 */
#include "testing/facetbase_parts.h"

#include <algorithm>
#include <cmath>

namespace qrltesting {

Surface steep_block(double x0, double y0, double x1, double y1, double top, double foot, const double slopes[4]) {
    const double pi = 3.14159265358979323846;
    double run[4];
    // A height of 10 at 45 degrees runs out 10; each angle must be above 0, as tan(0) would make
    // the divisor zero.
    for (int i = 0; i < 4; ++i) run[i] = (top - foot) / std::tan(slopes[i] * pi / 180);
    auto p = [](double x, double y, double z) { return Point{float(x), float(y), float(z)}; };
    const Point t00 = p(x0, y0, top), t10 = p(x1, y0, top), t11 = p(x1, y1, top), t01 = p(x0, y1, top);
    const Point b00 = p(x0 - run[0], y0 - run[2], foot), b10 = p(x1 + run[1], y0 - run[2], foot),
                b11 = p(x1 + run[1], y1 + run[3], foot), b01 = p(x0 - run[0], y1 + run[3], foot);
    Surface s;
    s.facets.push_back(Facet::polygon({t00, t10, t11, t01}));
    s.facets.push_back(Facet::polygon({b00, t00, t01, b01}));  // -x
    s.facets.push_back(Facet::polygon({t10, b10, b11, t11}));  // +x
    s.facets.push_back(Facet::polygon({b00, b10, t10, t00}));  // -y
    s.facets.push_back(Facet::polygon({t01, t11, b11, b01}));  // +y
    return s;
}

double facet_edge_step(const Cutter& t) {
    const double tt = std::max(t.R + t.r, 2.0);
    return 0.5 * std::sqrt(tt * tt - (tt - 0.5) * (tt - 0.5));
}

double lateral_cut(const DropCutter& part, const Cutter& t, double x, double y, double z, double along) {
    auto height = [&](double s) {
        double h = -INFINITY;
        for (int k = 0; k <= 4; ++k) h = std::max(h, part.height({t.R, t.r - s}, x, y + along * k / 4));
        return h;
    };
    if (height(0) <= z) return 0;
    double lo = 0, hi = t.r;
    for (int it = 0; it < 40; ++it) {
        // height(lo) stays above z while hi moves only to cuts that come down to it, so hi is
        // returned; if no tried cut does, the result is t.r itself.
        const double m = 0.5 * (lo + hi);
        (height(m) > z ? lo : hi) = m;
    }
    return hi;
}

}  // namespace qrltesting
