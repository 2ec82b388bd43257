/*
 * Builds small solids on a square plate as facet models, with the plate in one surface and the
 * solid in the next. shortlink_part picks the solid and sets edge_y by hand, so a change to a
 * solid's coordinates must be carried into its case there. Facets list their points
 * counterclockwise as seen from outside, and the solids get no bottom face because they rest on
 * the plate. shortlink_roof_projection describes plate and roof a second time, as grids, and must
 * be kept in step with plate() and roof().
 */
#include "testing/shortlink_parts.h"

#include <cmath>

namespace qrltesting {

namespace {

constexpr double kPi = 3.14159265358979323846;

Surface plate() {
    Surface s;
    s.facets.push_back(Facet::polygon({{-60, -60, 0}, {60, -60, 0}, {60, 60, 0}, {-60, 60, 0}}));
    return s;
}

// Quadrilateral sides between two outlines given in the same order, each
// side counterclockwise seen from outside when the outlines run
// counterclockwise seen from above and `upper` lies above `lower`.
void sides(Surface& s, const std::vector<Point>& lower, const std::vector<Point>& upper) {
    // The last side wraps back to point 0, so an outline must not repeat its first point. upper is
    // read with lower's indices and needs at least as many points.
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const std::size_t j = (i + 1) % lower.size();
        s.facets.push_back(Facet::polygon({lower[i], lower[j], upper[j], upper[i]}));
    }
}

Surface block() {
    Surface s;
    const std::vector<Point> base = {{-20, -8, 0}, {20, -8, 0}, {20, 8, 0}, {-20, 8, 0}};
    const std::vector<Point> top = {{-20, -8, 7}, {20, -8, 7}, {20, 8, 7}, {-20, 8, 7}};
    s.facets.push_back(Facet::polygon(top));
    sides(s, base, top);
    return s;
}

Surface wedge() {
    Surface s;
    // The top climbs 6 over a run of 20, so it stands at z 3 at y = 0. It meets the plate at y =
    // -10, so that side needs no face.
    s.facets.push_back(Facet::polygon({{-20, -10, 0}, {20, -10, 0}, {20, 10, 6}, {-20, 10, 6}}));
    s.facets.push_back(Facet::polygon({{20, 10, 0}, {-20, 10, 0}, {-20, 10, 6}, {20, 10, 6}}));
    s.facets.push_back(Facet::polygon({{20, -10, 0}, {20, 10, 0}, {20, 10, 6}}));
    s.facets.push_back(Facet::polygon({{-20, 10, 0}, {-20, -10, 0}, {-20, 10, 6}}));
    return s;
}

Surface roof() {
    Surface s;
    s.facets.push_back(Facet::polygon({{-20, -5, 0}, {20, -5, 0}, {20, 0, 5}, {-20, 0, 5}}));
    s.facets.push_back(Facet::polygon({{20, 5, 0}, {-20, 5, 0}, {-20, 0, 5}, {20, 0, 5}}));
    s.facets.push_back(Facet::polygon({{20, -5, 0}, {20, 5, 0}, {20, 0, 5}}));
    s.facets.push_back(Facet::polygon({{-20, 5, 0}, {-20, -5, 0}, {-20, 0, 5}}));
    return s;
}

// The boss as rings of its profile (radius, height) from the foot to the
// rim of the top face, each ring of 96 points; the top is a fan.
Surface boss() {
    constexpr int kSides = 96;
    constexpr int kFillet = 8;
    std::vector<std::pair<double, double>> profile = {{10, 0}, {10, 4}};
    // k starts at 1 because k = 0 would repeat (10, 4) and give a band of no height. k = 4 is 45
    // degrees, about (9.41, 5.41), and k = 8 ends at radius 8 and height 6, level with the centre
    // of the fan.
    for (int k = 1; k <= kFillet; ++k) {
        const double a = 0.5 * kPi * k / kFillet;
        profile.push_back({8 + 2 * std::cos(a), 4 + 2 * std::sin(a)});
    }
    auto ring = [&](double r, double z) {
        std::vector<Point> p;
        for (int i = 0; i < kSides; ++i) {
            // Rotated by half a side so that a side, not a corner, crosses x = 0.
            const double a = 2 * kPi * (i + 0.5) / kSides - kPi / 2;
            p.push_back(
                {static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), static_cast<float>(z)});
        }
        return p;
    };
    Surface s;
    // Neighbouring bands call ring with the same profile values, so their shared points are
    // identical and the wall has no gaps.
    for (std::size_t k = 0; k + 1 < profile.size(); ++k)
        sides(s, ring(profile[k].first, profile[k].second), ring(profile[k + 1].first, profile[k + 1].second));
    const std::vector<Point> rim = ring(profile.back().first, profile.back().second);
    for (int i = 0; i < kSides; ++i) s.facets.push_back(Facet::polygon({{0, 0, 6}, rim[i], rim[(i + 1) % kSides]}));
    return s;
}

}  // namespace

EdgePart shortlink_part(ShortLinkPart kind) {
    EdgePart p;
    p.surfaces.push_back(plate());
    // A value outside the enum matches no case and returns the plate alone, with an empty name.
    switch (kind) {
        case ShortLinkPart::block:
            p.name = "block";
            p.surfaces.push_back(block());
            p.edge_y = 8;
            break;
        case ShortLinkPart::wedge:
            p.name = "wedge";
            p.surfaces.push_back(wedge());
            p.edge_y = 10;
            break;
        case ShortLinkPart::boss:
            p.name = "boss";
            p.surfaces.push_back(boss());
            p.edge_y = 9;
            break;
        case ShortLinkPart::roof:
            p.name = "roof";
            p.surfaces.push_back(roof());
            p.edge_y = 0;
            break;
    }
    return p;
}

std::vector<ProjEntity> shortlink_roof_projection() {
    std::vector<ProjEntity> e(2);
    e[0].grids.push_back(plane_grid(-60, -60, 60, 60, 121, 121, 0));
    GridItem g;
    g.np = 81;
    g.nq = 41;
    const float s = 0.70710678f;
    for (int p = 0; p < g.np; ++p)
        for (int q = 0; q < g.nq; ++q) {
            const float x = -20.0f + 0.5f * static_cast<float>(p), y = -5.0f + 0.25f * static_cast<float>(q);
            g.points.push_back({x, y, 5.0f - std::fabs(y)});
            // The ridge belongs to both slopes, so its nodes (q = 20, where -5 + 0.25 * 20 is
            // exactly 0) get an upright normal. Without this case they would take the normal of
            // the y > 0 slope.
            g.normals.push_back(q == 20 ? Point{0, 0, 1} : Point{0, y < 0 ? -s : s, s});
        }
    e[1].grids.push_back(g);
    return e;
}

}  // namespace qrltesting
