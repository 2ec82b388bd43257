#include "testing/projection_parts.h"

#include <algorithm>

namespace qrltesting {

namespace {

// Height touching the point p; the corner circle's centres lie R out, so
// at a horizontal distance d the reach past them is d - R.
double point_height(const Cutter& t, double x, double y, const V3& p) {
    const double d = std::hypot(p.x - x, p.y - y);
    if (d <= t.R) return p.z + t.r;
    const double e = d - t.R;
    if (e > t.r) return -INFINITY;
    return p.z + std::sqrt(std::max(0.0, t.r * t.r - e * e));
}

}  // namespace

double segment_height(const Cutter& t, double x, double y, const V3& a, const V3& b) {
    double best = std::max(point_height(t, x, y, a), point_height(t, x, y, b));
    // Along the segment the horizontal distance to the axis is convex and
    // the lift over it concave and non-increasing in that distance: the
    // height is concave over the stretch within reach, so a ternary search
    // finds its maximum.
    const double px = a.x - x, py = a.y - y, dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double A = dx * dx + dy * dy;
    if (A < 1e-24) return best;
    const double reach = t.R + t.r;
    const double B = px * dx + py * dy, C = px * px + py * py - reach * reach;
    const double disc = B * B - A * C;
    if (disc < 0) return best;
    const double q = std::sqrt(disc);
    double lo = std::max(0.0, (-B - q) / A), hi = std::min(1.0, (-B + q) / A);
    if (lo > hi) return best;
    auto f = [&](double s) { return point_height(t, x, y, {a.x + s * dx, a.y + s * dy, a.z + s * dz}); };
    for (int it = 0; it < 200 && hi - lo > 1e-14; ++it) {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (f(m1) < f(m2))
            lo = m1;
        else
            hi = m2;
    }
    return std::max(best, f(0.5 * (lo + hi)));
}

double PolylinePart::height(const Cutter& t, double x, double y) const {
    double best = -INFINITY;
    for (const auto& l : lines_) {
        if (l.size() == 1) best = std::max(best, point_height(t, x, y, l[0]));
        for (std::size_t i = 0; i + 1 < l.size(); ++i) best = std::max(best, segment_height(t, x, y, l[i], l[i + 1]));
    }
    return best;
}

}  // namespace qrltesting
