/*
 * Generates test surfaces as lists of polygons, mostly by sampling a height function on a regular
 * grid. The plane, the machined part and the terrain differ only in the function and grid size
 * they hand to heightfield_surface, while the pyramid and the cap place their triangles directly.
 * Coordinates are computed in double and narrowed to float in pt, when a vertex is made.
 */
#include "testing/facet_fixture.h"

#include <algorithm>
#include <cmath>

namespace qrltesting {

namespace {

Point pt(double x, double y, double z) { return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}; }

// Concave fillet of radius rf at the foot of a wall, d from the wall:
// rf at the wall, 0 from d = rf on.
double foot_fillet(double d, double rf) {
    // The arc's centre lies rf from the wall and rf above the floor; with rf = 3 and d = 1 the
    // height is 3 - sqrt(9 - 4), about 0.76. Without the two early returns the root would go
    // negative behind the wall and the arc would rise again beyond rf.
    if (d <= 0) return rf;
    if (d >= rf) return 0;
    return rf - std::sqrt(rf * rf - (rf - d) * (rf - d));
}

}  // namespace

Surface heightfield_surface(double x0, double y0, double x1, double y1, int nx, int ny,
                            const std::function<double(double, double)>& f) {
    Surface s;
    s.facets.reserve(static_cast<std::size_t>(2 * nx * ny));
    const double dx = (x1 - x0) / nx, dy = (y1 - y0) / ny;
    // Heights are sampled once per grid corner, row by row, so triangles meeting at a corner get
    // the same vertex and leave no cracks. nx and ny must be at least 1, as the cell sizes divide
    // by them.
    std::vector<double> z(static_cast<std::size_t>((nx + 1) * (ny + 1)));
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) z[static_cast<std::size_t>(j * (nx + 1) + i)] = f(x0 + i * dx, y0 + j * dy);
    auto at = [&](int i, int j) { return pt(x0 + i * dx, y0 + j * dy, z[static_cast<std::size_t>(j * (nx + 1) + i)]); };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and run
            // counterclockwise seen from above when x1 > x0 and y1 > y0.
            s.facets.push_back(Facet::polygon({at(i, j), at(i + 1, j), at(i + 1, j + 1)}));
            s.facets.push_back(Facet::polygon({at(i, j), at(i + 1, j + 1), at(i, j + 1)}));
        }
    return s;
}

Surface tilted_plane(double a, double b, double c, double half, int n) {
    return heightfield_surface(-half, -half, half, half, n, n, [=](double x, double y) { return a * x + b * y + c; });
}

Surface pyramid(double cx, double cy, double half, double height) {
    Surface s;
    const Point apex = pt(cx, cy, height);
    const Point c[4] = {pt(cx - half, cy - half, 0), pt(cx + half, cy - half, 0), pt(cx + half, cy + half, 0),
                        pt(cx - half, cy + half, 0)};
    // The modulo joins corner 3 back to corner 0. With a positive height the faces turn outwards;
    // the base itself gets no facet.
    for (int i = 0; i < 4; ++i) s.facets.push_back(Facet::polygon({c[i], c[(i + 1) % 4], apex}));
    return s;
}

Surface sphere_cap(double cx, double cy, double cz, double radius, int nlat, int nlon) {
    Surface s;
    const double pi = 3.14159265358979323846;
    auto at = [&](int i, int j) {
        const double th = (pi / 2) * i / nlat;  // 0 at the pole
        const double ph = 2 * pi * j / nlon;
        return pt(cx + radius * std::sin(th) * std::cos(ph), cy + radius * std::sin(th) * std::sin(ph),
                  cz + radius * std::cos(th));
    };
    for (int i = 0; i < nlat; ++i)
        for (int j = 0; j < nlon; ++j) {
            // At the pole the upper edge of a sector shrinks to a point, so one triangle is enough
            // and a second would have no area. The cap has nlon * (2 * nlat - 1) facets: 56 for 4
            // bands and 8 sectors.
            if (i == 0) {
                s.facets.push_back(Facet::polygon({at(0, 0), at(1, j), at(1, j + 1)}));
                continue;
            }
            s.facets.push_back(Facet::polygon({at(i, j), at(i + 1, j), at(i + 1, j + 1)}));
            s.facets.push_back(Facet::polygon({at(i, j), at(i + 1, j + 1), at(i, j + 1)}));
        }
    return s;
}

double machined_height(double x, double y) {
    // Outer block 0..100 x 0..80, top 20, its edge rounded (radius 2) down
    // to the ground at 0 beyond the block.
    const double top = 20, floor = 8, rf = 3;
    const double dout = std::min({x, 100 - x, y, 80 - y});
    if (dout <= 0) return 0;
    double z = top;
    // The rounding covers only heights 18 to 20: dout = 1 gives 18 + sqrt(3), about 19.73. Below
    // 18 the field drops straight to the ground.
    if (dout < 2) z = top - 2 + std::sqrt(std::max(0.0, 4 - (2 - dout) * (2 - dout)));
    // Pocket 20..80 x 15..65, floor at 8, filleted at the foot of its walls.
    const double dp = std::min({x - 20, 80 - x, y - 15, 65 - y});
    if (dp > 0) {
        z = floor + foot_fillet(dp, rf);
        // Two cylindrical bosses of radius 6 up to 16, filleted at their foot.
        const double bx[2] = {38, 62};
        for (double cx : bx) {
            const double d = std::hypot(x - cx, y - 40) - 6;
            // Taking the maximum lets a boss raise the pocket surface but not cut into the
            // pocket's own fillet.
            z = std::max(z, d <= 0 ? 16.0 : floor + foot_fillet(d, rf));
        }
    }
    return z;
}

Surface machined_part(int target) {
    // Cells of a 5:4 grid over the block and a margin of 5.
    const double w = 110, h = 90;
    const int ny = std::max(2, static_cast<int>(std::sqrt(target / 2.0 * h / w)));
    // Two triangles a cell: target 2000 gives ny = 28 and nx = 35, so 1960 facets, with cells
    // close to square.
    const int nx = std::max(2, target / 2 / ny);
    return heightfield_surface(-5, -5, -5 + w, -5 + h, nx, ny, machined_height);
}

Surface terrain(int target, double size) {
    const int n = std::max(2, static_cast<int>(std::sqrt(target / 2.0)));
    return heightfield_surface(0, 0, size, size, n, n, [](double x, double y) {
        return 5 * std::sin(x * 0.05) * std::cos(y * 0.07) + 2 * std::sin(x * 0.31 + y * 0.17);
    });
}

void write_raw_facet_files(const ZoneFixture& zone, const std::vector<float>& dim_records,
                           const std::vector<float>& words) {
    // Both vectors are passed on as given, without matching one against the other, so a test can
    // make the two files disagree.
    write_bytes(zone.zone_path("base.dim"), direct_reals_file(15, dim_records));
    write_bytes(zone.zone_path("base.res"), direct_reals_file(1, words));
}

}  // namespace qrltesting
