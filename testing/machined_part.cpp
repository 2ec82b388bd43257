#include "testing/machined_part.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "support/freeform.h"

namespace qrltesting {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A drafted wall with a fillet at its foot, as a height along t, the
// horizontal distance from the wall's top edge towards its foot. The wall
// falls from top to bottom over the run w; the fillet of radius rf is the
// circle tangent to the wall line and to the floor. With theta the wall's
// angle to the horizontal, the corner between wall and floor opens by
// pi - theta, so the tangent points lie rf / tan((pi - theta) / 2) from the
// corner along each line.
struct Wall {
    double top, bottom, run, fillet;

    double height(double t) const {
        const double depth = top - bottom;
        const double theta = std::atan2(depth, run);
        const double tangent = fillet / std::tan((kPi - theta) / 2);
        const double t1 = run - tangent * std::cos(theta);
        const double t2 = run + tangent;
        if (t <= 0) return top;
        if (t <= t1) return top - depth * t / run;
        if (t <= t2) {
            const double dt = t - t2;
            return bottom + fillet - std::sqrt(std::max(0.0, fillet * fillet - dt * dt));
        }
        return bottom;
    }

    // The largest t at which the wall still stands at or above z.
    double reach(double z) const {
        if (z >= top) return 0;
        double lo = 0, hi = run + 4 * fillet + 1;
        for (int i = 0; i < 80; ++i) {
            const double mid = (lo + hi) / 2;
            (height(mid) >= z ? lo : hi) = mid;
        }
        return lo;
    }
};

struct RoundedRect {
    double cx, cy, hx, hy, corner;

    // Signed distance from the outline: negative inside.
    double distance(double x, double y) const {
        const double qx = std::fabs(x - cx) - (hx - corner);
        const double qy = std::fabs(y - cy) - (hy - corner);
        const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
        return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0) - corner;
    }

    // The outline offset by d (negative: inwards).
    RoundedRect offset(double d) const { return {cx, cy, hx + d, hy + d, std::max(0.0, corner + d)}; }

    // Points about `spacing` apart counterclockwise from the middle of the
    // lower side, the first point repeated at the end.
    std::vector<Point> outline(double spacing, float z) const {
        const double sx = hx - corner, sy = hy - corner;
        // Pieces: straight sides and quarter circles, counterclockwise.
        struct Piece {
            double x0, y0, x1, y1;  // a side
            double ax, ay, a0;      // or an arc centre and start angle
            bool arc;
        };
        std::vector<Piece> pieces = {
            {cx, cy - hy, cx + sx, cy - hy, 0, 0, 0, false},      {0, 0, 0, 0, cx + sx, cy - sy, -kPi / 2, true},
            {cx + hx, cy - sy, cx + hx, cy + sy, 0, 0, 0, false}, {0, 0, 0, 0, cx + sx, cy + sy, 0, true},
            {cx + sx, cy + hy, cx - sx, cy + hy, 0, 0, 0, false}, {0, 0, 0, 0, cx - sx, cy + sy, kPi / 2, true},
            {cx - hx, cy + sy, cx - hx, cy - sy, 0, 0, 0, false}, {0, 0, 0, 0, cx - sx, cy - sy, kPi, true},
            {cx - sx, cy - hy, cx, cy - hy, 0, 0, 0, false},
        };
        std::vector<Point> pts;
        for (const Piece& p : pieces) {
            const double length = p.arc ? corner * kPi / 2 : std::hypot(p.x1 - p.x0, p.y1 - p.y0);
            if (length <= 0) continue;
            const int n = std::max(1, static_cast<int>(std::ceil(length / spacing)));
            for (int i = 0; i < n; ++i) {
                const double f = static_cast<double>(i) / n;
                double x, y;
                if (p.arc) {
                    const double a = p.a0 + f * kPi / 2;
                    x = p.ax + corner * std::cos(a);
                    y = p.ay + corner * std::sin(a);
                } else {
                    x = p.x0 + f * (p.x1 - p.x0);
                    y = p.y0 + f * (p.y1 - p.y0);
                }
                pts.push_back({static_cast<float>(x), static_cast<float>(y), z});
            }
        }
        pts.push_back(pts.front());
        return pts;
    }
};

// The pocket and the two islands.
const RoundedRect kPocket{0, 0, 100, 70, 15};
const Wall kPocketWall{0, MachinedPart::floor_z, 30 * std::tan(15 * kPi / 180), 5};
const RoundedRect kIslandA{-45, 0, 22, 22, 22};  // a disc
const Wall kIslandAWall{-12, MachinedPart::floor_z, 18 * std::tan(10 * kPi / 180), 4};
const RoundedRect kIslandB{45, 10, 20, 25, 5};
const Wall kIslandBWall{-8, MachinedPart::floor_z, 22 * std::tan(10 * kPi / 180), 4};

// Height of an island: its top inside, its wall falling outwards.
double island_height(const RoundedRect& outline, const Wall& wall, double x, double y) {
    const double d = outline.distance(x, y);
    return d <= 0 ? wall.top : wall.height(d);
}

// Pieces of the curve set: a run of points as one curve line.
void add_curve(CurveSet& set, const std::vector<Point>& pts, int level) {
    const int first = static_cast<int>(set.points.size()) + 2;
    set.points.insert(set.points.end(), pts.begin(), pts.end());
    set.lines.push_back({first, first + static_cast<int>(pts.size()) - 1, level});
}

std::vector<Point> straight(double x0, double y0, double x1, double y1, float z, double spacing) {
    const int n = std::max(1, static_cast<int>(std::ceil(std::hypot(x1 - x0, y1 - y0) / spacing)));
    std::vector<Point> pts;
    for (int i = 0; i <= n; ++i) {
        const double f = static_cast<double>(i) / n;
        pts.push_back({static_cast<float>(x0 + f * (x1 - x0)), static_cast<float>(y0 + f * (y1 - y0)), z});
    }
    return pts;
}

}  // namespace

double machined_part_height(double x, double y) {
    const double d = kPocket.distance(x, y);
    if (d >= 0) return 0;
    double z = kPocketWall.height(-d);
    z = std::max(z, island_height(kIslandA, kIslandAWall, x, y));
    z = std::max(z, island_height(kIslandB, kIslandBWall, x, y));
    return z;
}

std::vector<Surface> machined_part_surfaces(double step, int tiles) {
    const int nx = static_cast<int>(std::ceil((MachinedPart::xmax - MachinedPart::xmin) / step));
    const int ny = static_cast<int>(std::ceil((MachinedPart::ymax - MachinedPart::ymin) / step));
    std::vector<Point> grid(static_cast<std::size_t>(nx + 1) * (ny + 1));
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const double x = std::min(MachinedPart::xmax, MachinedPart::xmin + i * step);
            const double y = std::min(MachinedPart::ymax, MachinedPart::ymin + j * step);
            grid[static_cast<std::size_t>(j) * (nx + 1) + i] = {static_cast<float>(x), static_cast<float>(y),
                                                                static_cast<float>(machined_part_height(x, y))};
        }
    std::vector<Surface> surfaces(static_cast<std::size_t>(tiles) * tiles);
    auto at = [&](int i, int j) { return grid[static_cast<std::size_t>(j) * (nx + 1) + i]; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            Surface& s = surfaces[static_cast<std::size_t>(j * tiles / ny) * tiles + i * tiles / nx];
            // Counterclockwise seen from above, so the normals point up.
            s.facets.push_back(Facet::polygon({at(i, j), at(i + 1, j), at(i + 1, j + 1)}));
            s.facets.push_back(Facet::polygon({at(i, j), at(i + 1, j + 1), at(i, j + 1)}));
        }
    return surfaces;
}

GridItem machined_part_grid(double step) {
    GridItem g;
    g.np = static_cast<int>((MachinedPart::xmax - MachinedPart::xmin) / step) + 1;
    g.nq = static_cast<int>((MachinedPart::ymax - MachinedPart::ymin) / step) + 1;
    for (int i = 0; i < g.np; ++i)
        for (int j = 0; j < g.nq; ++j) {
            const double x = MachinedPart::xmin + i * step, y = MachinedPart::ymin + j * step;
            // The normal (-fx, -fy, 1) normalised, the slopes by central
            // differences.
            const double e = 0.01;
            const double fx = (machined_part_height(x + e, y) - machined_part_height(x - e, y)) / (2 * e);
            const double fy = (machined_part_height(x, y + e) - machined_part_height(x, y - e)) / (2 * e);
            const double l = std::sqrt(fx * fx + fy * fy + 1);
            g.points.push_back(
                {static_cast<float>(x), static_cast<float>(y), static_cast<float>(machined_part_height(x, y))});
            g.normals.push_back({static_cast<float>(-fx / l), static_cast<float>(-fy / l), static_cast<float>(1 / l)});
        }
    return g;
}

CurveSet machined_part_contours(double R, double r, const std::vector<double>& tips, double spacing, double clearance) {
    // Drafted walls only recede above the tip level, so a tool whose axis
    // keeps R + clearance from the wall there never touches them.
    CurveSet set;
    int level = 0;
    for (std::size_t k = 0; k < tips.size(); ++k) {
        const double tip = tips[k];
        const float z = static_cast<float>(tip + r);
        ++level;
        add_curve(set, kPocket.offset(-(kPocketWall.reach(tip) + R + clearance)).outline(spacing, z), level);
        if (tip < kIslandAWall.top - 0.3)
            add_curve(set, kIslandA.offset(kIslandAWall.reach(tip) + R + clearance).outline(spacing, z), level);
        if (tip < kIslandBWall.top - 0.3)
            add_curve(set, kIslandB.offset(kIslandBWall.reach(tip) + R + clearance).outline(spacing, z), level);
        if (k + 1 == tips.size() / 2) set.lines.push_back({0, 0, level});
    }
    // Open passes over the floor, 1 above it, between the islands and the walls.
    const float zf = static_cast<float>(MachinedPart::floor_z + 1 + r);
    ++level;
    add_curve(set, straight(-10, -50, 10, -50, zf, spacing), level);
    add_curve(set, straight(10, 50, -10, 50, zf, spacing), level);
    return set;
}

bool write_point_file(const std::string& path, const std::vector<Point>& points, float header) {
    std::vector<unsigned char> out((points.size() + 1) * 16, 0);
    auto put = [&](std::size_t at, float v) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(u >> (8 * i));
    };
    put(0, header);
    for (std::size_t i = 0; i < points.size(); ++i) {
        put((i + 1) * 16, points[i].x);
        put((i + 1) * 16 + 4, points[i].y);
        put((i + 1) * 16 + 8, points[i].z);
    }
    return write_bytes(path, out);
}

bool write_curve_list(const std::string& path, const std::vector<std::array<int, 3>>& lines) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    for (const auto& l : lines) f << support::FreeLine().i(l[0]).i(l[1]).i(l[2]).lines().front() << "\r\n";
    return static_cast<bool>(f);
}

}  // namespace qrltesting
