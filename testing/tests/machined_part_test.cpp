// The sample machined part: its facet model follows the analytic height, and
// its level contours keep every tool clear of the part.
#include "testing/machined_part.h"

#include <cmath>

#include <gtest/gtest.h>

namespace qrltesting {
namespace {

TEST(MachinedPart, HeightsOfTheShape) {
    struct Case {
        double x, y, z;
    } cases[] = {
        {-120, 0, 0},    // outside the pocket
        {0, -40, -30},   // pocket floor
        {-45, 0, -12},   // top of the round island
        {45, 10, -8},    // top of the other island
        {0, -69.99, 0},  // just inside the pocket's edge: still at the top
    };
    for (const Case& c : cases) EXPECT_NEAR(machined_part_height(c.x, c.y), c.z, 0.05) << c.x << " " << c.y;
    // The walls fall monotonically from the edge to the floor.
    double last = 1;
    for (double y = -70; y <= -50; y += 0.1) {
        double z = machined_part_height(0, y);
        EXPECT_LE(z, last + 1e-9);
        last = z;
    }
}

TEST(MachinedPart, FacetVerticesLieOnThePart) {
    auto surfaces = machined_part_surfaces(5.0, 3);
    ASSERT_EQ(surfaces.size(), 9u);
    std::size_t facets = 0;
    for (const auto& s : surfaces) {
        facets += s.facets.size();
        for (const auto& f : s.facets) {
            ASSERT_EQ(f.points.size(), 4u);
            EXPECT_GT(f.normal.z, 0.0f);
            for (const auto& p : f.points) EXPECT_NEAR(p.z, machined_part_height(p.x, p.y), 1e-4);
        }
    }
    EXPECT_EQ(facets, 52u * 40u * 2u);
}

// The lowest clearance of a tool (total radius R, corner radius r, axis at
// (x, y), reference point at z) over the analytic part, sampled over its
// footprint: the tool's underside at distance rho from the axis is
// z - r + ... for a torus: z - sqrt(r^2 - (rho - a)^2) beyond a, z - r inside.
double clearance(double R, double r, const Point& p, double (*height)(double, double)) {
    const double a = R - r;
    double worst = 1e9;
    for (double rho = 0; rho <= R; rho += R / 20)
        for (double ang = 0; ang < 2 * M_PI; ang += M_PI / 24) {
            double under = rho <= a ? p.z - r : p.z - std::sqrt(std::max(0.0, r * r - (rho - a) * (rho - a)));
            double part = height(p.x + rho * std::cos(ang), p.y + rho * std::sin(ang));
            worst = std::min(worst, under - part);
        }
    return worst;
}

// Height of the default facet model at (x, y): the plane of the grid
// triangle under the point (cells split along their rising diagonal).
double mesh_height(double x, double y, double step = 2.5) {
    const double u = (x - MachinedPart::xmin) / step, v = (y - MachinedPart::ymin) / step;
    const double i = std::floor(u), j = std::floor(v), fu = u - i, fv = v - j;
    auto h = [&](double di, double dj) {
        return machined_part_height(MachinedPart::xmin + (i + di) * step, MachinedPart::ymin + (j + dj) * step);
    };
    if (fu >= fv) return h(0, 0) + fu * (h(1, 0) - h(0, 0)) + fv * (h(1, 1) - h(1, 0));
    return h(0, 0) + fv * (h(0, 1) - h(0, 0)) + fu * (h(1, 1) - h(0, 1));
}

TEST(MachinedPart, ContoursKeepTheToolClear) {
    const std::vector<double> tips = {-4, -15, -27};
    struct Tool {
        double R, r;
    } tools[] = {{5, 5}, {5, 1}};
    for (const Tool& t : tools) {
        CurveSet set = machined_part_contours(t.R, t.r, tips);
        int separators = 0, closed = 0;
        for (const auto& l : set.lines) {
            if (l[0] == 0) {
                ++separators;
                continue;
            }
            ASSERT_GE(l[0], 2);
            ASSERT_LE(l[1] - 2, static_cast<int>(set.points.size()) - 1);
            const Point& a = set.points[static_cast<std::size_t>(l[0] - 2)];
            const Point& b = set.points[static_cast<std::size_t>(l[1] - 2)];
            if (a.x == b.x && a.y == b.y) ++closed;
            // Clear of the part and of its facet model.
            for (int k = l[0]; k <= l[1]; k += 3) {
                const Point& p = set.points[static_cast<std::size_t>(k - 2)];
                EXPECT_GE(clearance(t.R, t.r, p, machined_part_height), -1e-3);
                EXPECT_GE(clearance(t.R, t.r, p, [](double x, double y) { return mesh_height(x, y); }), -1e-3)
                    << "R " << t.R << " r " << t.r << " at " << p.x << " " << p.y << " " << p.z;
            }
        }
        EXPECT_EQ(separators, 1);
        EXPECT_EQ(closed, 3 + 2 + 2);  // the pocket at each level, each island below its top
    }
}

}  // namespace
}  // namespace qrltesting
