#include "testing/test_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "testing/drape_fixture.h"
#include "testing/facet_fixture.h"

namespace qrltesting {

namespace {

constexpr double kPi = 3.14159265358979323846;

Point pt(double x, double y, double z) { return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}; }

// A horizontal rectangle at z as quads at most `cell` wide.
void add_flat(Surface& s, double x0, double y0, double x1, double y1, double z, double cell = 10) {
    const int nx = std::max(1, static_cast<int>(std::ceil((x1 - x0) / cell)));
    const int ny = std::max(1, static_cast<int>(std::ceil((y1 - y0) / cell)));
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const double xa = x0 + (x1 - x0) * i / nx, xb = x0 + (x1 - x0) * (i + 1) / nx;
            const double ya = y0 + (y1 - y0) * j / ny, yb = y0 + (y1 - y0) * (j + 1) / ny;
            s.facets.push_back(Facet::polygon({pt(xa, ya, z), pt(xb, ya, z), pt(xb, yb, z), pt(xa, yb, z)}));
        }
}

// A vertical wall over the XY segment a-b from z0 to z1, as quads at most
// `cell` long.
void add_wall(Surface& s, double ax, double ay, double bx, double by, double z0, double z1, double cell = 10) {
    const int n = std::max(1, static_cast<int>(std::ceil(std::hypot(bx - ax, by - ay) / cell)));
    for (int i = 0; i < n; ++i) {
        const double f0 = static_cast<double>(i) / n, f1 = static_cast<double>(i + 1) / n;
        const double x0 = ax + f0 * (bx - ax), y0 = ay + f0 * (by - ay);
        const double x1 = ax + f1 * (bx - ax), y1 = ay + f1 * (by - ay);
        s.facets.push_back(Facet::polygon({pt(x0, y0, z0), pt(x1, y1, z0), pt(x1, y1, z1), pt(x0, y0, z1)}));
    }
}

Surface plate(double half, double z) {
    Surface s;
    add_flat(s, -half, -half, half, half, z);
    return s;
}

double saddle_height(double x, double y) { return 5 + (x * x - y * y) / 60; }

// A spherical cap of radius 12 from its pole down to 87.5 degrees (its rim
// 0.52 above the plate), 12 bands of 48 sectors; the facets and the grid on
// the same nodes, the grid's normals radial.
TestPart hemisphere() {
    TestPart p{TestPartKind::hemisphere, "hemisphere on a plate", {}, {}, {}};
    const int nlat = 12, nlon = 48;
    const double rs = 12, last = 87.5 * kPi / 180;
    auto at = [&](int i, int j) {
        const double th = last * i / nlat, ph = 2 * kPi * j / nlon;
        return pt(rs * std::sin(th) * std::cos(ph), rs * std::sin(th) * std::sin(ph), rs * std::cos(th));
    };
    Surface cap;
    for (int i = 0; i < nlat; ++i)
        for (int j = 0; j < nlon; ++j) {
            if (i > 0) cap.facets.push_back(Facet::polygon({at(i, j), at(i + 1, j), at(i + 1, j + 1)}));
            cap.facets.push_back(Facet::polygon({at(i, j), at(i + 1, j + 1), at(i, j + 1)}));
        }
    GridItem g;
    g.np = nlat + 1;
    g.nq = nlon + 1;
    for (int i = 0; i <= nlat; ++i)
        for (int j = 0; j <= nlon; ++j) {
            const Point q = at(i, j);
            g.points.push_back(q);
            g.normals.push_back(pt(q.x / rs, q.y / rs, q.z / rs));
        }
    p.grids.push_back(g);
    std::vector<Point> rim;
    for (int j = 0; j <= nlon; ++j) rim.push_back(at(nlat, j));
    p.edges.push_back(rim);
    p.surfaces = {plate(40, 0), cap};
    return p;
}

// A ridge along x at y = 0, 8 high, its roof falling to the plate at
// y = +/-10, cut off square at x = +/-15 by vertical triangles.
TestPart wedge() {
    TestPart p{TestPartKind::wedge, "wedge", {}, {}, {}};
    Surface w;
    for (int i = 0; i < 6; ++i) {
        const double x0 = -15 + 5 * i, x1 = x0 + 5;
        w.facets.push_back(Facet::polygon({pt(x0, -10, 0), pt(x1, -10, 0), pt(x1, 0, 8), pt(x0, 0, 8)}));
        w.facets.push_back(Facet::polygon({pt(x1, 10, 0), pt(x0, 10, 0), pt(x0, 0, 8), pt(x1, 0, 8)}));
    }
    for (double x : {-15.0, 15.0}) {
        w.facets.push_back(Facet::polygon({pt(x, -10, 0), pt(x, 10, 0), pt(x, 0, 8)}));
        p.edges.push_back({pt(x, -10, 0), pt(x, 0, 8), pt(x, 10, 0)});
    }
    p.edges.push_back({pt(-15, 0, 8), pt(15, 0, 8)});
    p.surfaces = {plate(40, 0), w};
    return p;
}

// A square boss (10 x 10, 10 high) at (-14, 0) on a plate, and beside it
// a block 15 high whose vertical face stands at x = 8.
TestPart boss_wall() {
    TestPart p{TestPartKind::boss_wall, "boss beside a vertical wall", {}, {}, {}};
    Surface ground, boss, block;
    add_flat(ground, -40, -40, 8, 40, 0);
    const double x0 = -19, x1 = -9, y0 = -5, y1 = 5, h = 10;
    add_wall(boss, x0, y0, x1, y0, 0, h);
    add_wall(boss, x1, y0, x1, y1, 0, h);
    add_wall(boss, x1, y1, x0, y1, 0, h);
    add_wall(boss, x0, y1, x0, y0, 0, h);
    add_flat(boss, x0, y0, x1, y1, h);
    p.edges.push_back({pt(x0, y0, h), pt(x1, y0, h), pt(x1, y1, h), pt(x0, y1, h), pt(x0, y0, h)});
    add_wall(block, 8, -40, 8, 40, 0, 15);
    add_flat(block, 8, -40, 40, 40, 15);
    p.edges.push_back({pt(8, -40, 15), pt(8, 40, 15)});
    p.surfaces = {ground, boss, block};
    return p;
}

// A block whose top is z = 10 over [-40, 40]^2, a pocket [-20, 20] x
// [-15, 15] with its floor at 0 and vertical walls, and a slot 7 wide
// from its right wall to x = 36.
TestPart slot_pocket() {
    TestPart p{TestPartKind::slot_pocket, "pocket with vertical walls and a narrow slot", {}, {}, {}};
    Surface top, floor, walls;
    add_flat(top, -40, 15, 40, 40, 10);
    add_flat(top, -40, -40, 40, -15, 10);
    add_flat(top, -40, -15, -20, 15, 10);
    add_flat(top, 20, 3.5, 40, 15, 10);
    add_flat(top, 20, -15, 40, -3.5, 10);
    add_flat(top, 36, -3.5, 40, 3.5, 10);
    add_flat(floor, -20, -15, 20, 15, 0);
    add_flat(floor, 20, -3.5, 36, 3.5, 0);
    add_wall(walls, -20, -15, -20, 15, 0, 10);
    add_wall(walls, -20, 15, 20, 15, 0, 10);
    add_wall(walls, 20, -15, -20, -15, 0, 10);
    add_wall(walls, 20, 15, 20, 3.5, 0, 10);
    add_wall(walls, 20, -3.5, 20, -15, 0, 10);
    add_wall(walls, 20, 3.5, 36, 3.5, 0, 10);
    add_wall(walls, 36, -3.5, 20, -3.5, 0, 10);
    add_wall(walls, 36, 3.5, 36, -3.5, 0, 10);
    p.edges.push_back({pt(-20, -15, 10), pt(20, -15, 10), pt(20, -3.5, 10), pt(36, -3.5, 10), pt(36, 3.5, 10),
                       pt(20, 3.5, 10), pt(20, 15, 10), pt(-20, 15, 10), pt(-20, -15, 10)});
    p.surfaces = {top, floor, walls};
    return p;
}

// z = 5 + (x^2 - y^2) / 60, its facets and its projection grid on the same
// nodes 2 apart (with no xy term, the cells' two triangles and the grid's
// bilinear patches are the same surface).
TestPart saddle() {
    TestPart p{TestPartKind::saddle, "saddle", {}, {}, {}};
    p.xmin = p.ymin = -32;
    p.xmax = p.ymax = 32;
    p.surfaces = {heightfield_surface(-32, -32, 32, 32, 32, 32, saddle_height)};
    GridItem g;
    g.np = 33;
    g.nq = 33;
    for (int i = 0; i < g.np; ++i)
        for (int j = 0; j < g.nq; ++j) {
            const double x = -32 + 2 * i, y = -32 + 2 * j;
            // The normal (-fx, -fy, 1) normalised.
            const double fx = x / 30, fy = -y / 30, l = std::sqrt(fx * fx + fy * fy + 1);
            g.points.push_back(pt(x, y, saddle_height(x, y)));
            g.normals.push_back(pt(-fx / l, -fy / l, 1 / l));
        }
    p.grids.push_back(g);
    return p;
}

PlanePath line(double x0, double y0, double x1, double y1) { return {{{x0, y0}, {x1, y1}}, false}; }

PlanePath circle(double cx, double cy, double radius) {
    PlanePath p;
    p.closed = true;
    const int n = std::max(16, static_cast<int>(std::ceil(2 * kPi * radius / 2.0)));
    for (int i = 0; i < n; ++i) {
        const double a = -kPi / 2 + 2 * kPi * i / n;
        p.xy.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
    }
    return p;
}

PlanePath rectangle(double x0, double y0, double x1, double y1) {
    return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true};
}

// Passes at constant y (along x from x0 to x1) or at constant x (along y),
// the first at c0, then every spacing, alternately reversed.
void zigzag(std::vector<PlanePath>& out, bool along_x, double c0, double spacing, int n, double a0, double a1) {
    for (int k = 0; k < n; ++k) {
        const double c = c0 + k * spacing;
        const double s = k % 2 == 0 ? a0 : a1, e = k % 2 == 0 ? a1 : a0;
        out.push_back(along_x ? line(s, c, e, c) : line(c, s, c, e));
    }
}

V3 lerp(const V3& a, const V3& b, double f) {
    return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
}

// Plane points of a path about `spacing` apart (a closed path back to its
// first point).
std::vector<std::array<double, 2>> resample(const PlanePath& p, double spacing) {
    std::vector<std::array<double, 2>> out;
    const std::size_t n = p.xy.size();
    const std::size_t segs = p.closed ? n : n - 1;
    for (std::size_t i = 0; i < segs; ++i) {
        const auto& a = p.xy[i];
        const auto& b = p.xy[(i + 1) % n];
        const int m = std::max(1, static_cast<int>(std::ceil(std::hypot(b[0] - a[0], b[1] - a[1]) / spacing)));
        for (int k = 0; k < m; ++k) {
            const double f = static_cast<double>(k) / m;
            out.push_back({a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1])});
        }
    }
    out.push_back(p.closed ? p.xy.front() : p.xy.back());
    return out;
}

// The exact height of the tool, and a floor far below where nothing is
// under it.
double exact(const DropCutter& part, const Cutter& tool, double x, double y) {
    const double z = part.height(tool, x, y);
    return std::isfinite(z) ? z : -1000;
}

// Whether the chord a-b stands `margin` above the exact height at every
// sample 0.05 apart.
bool chord_clear(const DropCutter& part, const Cutter& tool, const V3& a, const V3& b, double margin) {
    const double len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    const int n = std::max(1, static_cast<int>(std::ceil(len / 0.05)));
    for (int k = 1; k < n; ++k) {
        const V3 q = lerp(a, b, static_cast<double>(k) / n);
        if (q.z < exact(part, tool, q.x, q.y) + margin) return false;
    }
    return true;
}

// Appends the points after a up to b, halving the chord where it dips
// below the part. Where the halves have shrunk to a few thousandths the
// height jumps (a vertical face): the tool goes straight up (or comes down)
// on the low side, across at the highest height the chord needs, and down
// to b. Points stay more than 0.002 apart, so no reader drops one.
void refine(const DropCutter& part, const Cutter& tool, const V3& a, const V3& b, double lift, double level, int depth,
            std::vector<V3>& out) {
    if (chord_clear(part, tool, a, b, lift / 3)) {
        out.push_back(b);
        return;
    }
    if (depth >= 7) {
        double top = std::max(a.z, b.z);
        const int n = 20;
        for (int k = 0; k <= n; ++k) {
            const V3 q = lerp(a, b, static_cast<double>(k) / n);
            top = std::max(top, std::max(exact(part, tool, q.x, q.y) + lift, level));
        }
        if (top - a.z > 0.002) out.push_back({a.x, a.y, top});
        if (top - b.z > 0.002) out.push_back({b.x, b.y, top});
        out.push_back(b);
        return;
    }
    const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
    const V3 m{mx, my, std::max(exact(part, tool, mx, my) + lift, level)};
    refine(part, tool, a, m, lift, level, depth + 1, out);
    refine(part, tool, m, b, lift, level, depth + 1, out);
}

}  // namespace

const std::vector<TestPartKind>& all_test_part_kinds() {
    static const std::vector<TestPartKind> kinds = {TestPartKind::hemisphere, TestPartKind::wedge,
                                                    TestPartKind::boss_wall, TestPartKind::slot_pocket,
                                                    TestPartKind::saddle};
    return kinds;
}

TestPart test_part(TestPartKind kind) {
    switch (kind) {
        case TestPartKind::hemisphere: return hemisphere();
        case TestPartKind::wedge: return wedge();
        case TestPartKind::boss_wall: return boss_wall();
        case TestPartKind::slot_pocket: return slot_pocket();
        case TestPartKind::saddle: return saddle();
    }
    return hemisphere();
}

namespace {

// Waterline passes along y beside a vertical wall whose top edge runs along
// y at x = edge (the material on the side `side`, +1 or -1) and stands at
// top: the first on the roll over the edge, the others just clear of the
// face, 1.3 lower each.
void waterline(std::vector<PlanePath>& out, const Cutter& tool, double edge, int side, double top, double y0,
               double y1) {
    const double on = edge - side * (tool.R + 0.6 * tool.r), off = edge - side * (tool.R + tool.r + 0.1);
    out.push_back(line(on, y0, on, y1));
    for (int k = 1; k <= 3; ++k) {
        PlanePath p = k % 2 ? line(off, y1, off, y0) : line(off, y0, off, y1);
        p.level = top + 0.8 * tool.r - 1.3 * k;
        out.push_back(p);
    }
}

}  // namespace

std::vector<PlanePath> test_paths(const TestPart& part, const Cutter& tool, double s) {
    const double rt = tool.R + tool.r;
    std::vector<PlanePath> p;
    const double o = rt + 1.5;  // loops keep this much from the features
    // Passes over an edge half a step apart, starting where the tool first
    // reaches it: the steepest part of its roll over the edge.
    const double sa = s / 2;
    switch (part.kind) {
        case TestPartKind::hemisphere:
            // Ends on the dome's flank; the link to the next block over its top.
            zigzag(p, true, 4, s, 3, -25, 0);
            zigzag(p, true, -1, -s, 2, 0, 25);
            p.push_back(circle(0, 0, 6));
            p.push_back(circle(0, 0, 12 + o));
            p.push_back(line(36, 36, -36, 36));
            break;
        case TestPartKind::wedge:
            // Along the ridge, ending on the roof so that the short links
            // cross it; then off the roof's square end.
            zigzag(p, true, -2, sa, 5, -25, 5);
            zigzag(p, true, -4.5, -s, 2, 5, 25);
            p.push_back(rectangle(-10, -3, 10, 3));
            p.push_back(rectangle(-15 - o, -10 - o, 15 + o, 10 + o));
            p.push_back(line(36, 36, -36, 36));
            break;
        case TestPartKind::boss_wall:
            // Along the wall's top edge, then across the boss.
            zigzag(p, false, 8 - rt + 0.1, sa, 5, -25, 25);
            waterline(p, tool, 8, 1, 15, -25, 25);
            zigzag(p, true, 1, s, 2, 0, -32);
            p.push_back(rectangle(-16.5, -2.5, -11.5, 2.5));
            p.push_back(rectangle(-19 - o, -5 - o, -9 + o, 5 + o));
            p.push_back(line(30, -30, 30, 30));
            break;
        case TestPartKind::slot_pocket:
            // Along the left wall's top edge, then into the slot and out
            // over its end.
            zigzag(p, false, -20 + rt - 0.1, -sa, 5, -10, 10);
            waterline(p, tool, -20, -1, 10, -10, 10);
            zigzag(p, true, -0.5, s, 2, 10, 38);
            p.push_back(rectangle(-20 - o, -15 - o, 20 + o, 15 + o));
            p.push_back(rectangle(-20 + o, -15 + o, 20 - o, 15 - o));
            p.push_back(line(30, 35, -30, 35));
            break;
        case TestPartKind::saddle:
            zigzag(p, true, -6, s, 4, 5, 25);
            zigzag(p, true, -6 + 3 * s + 5, s, 2, 25, -25);
            p.push_back(circle(0, 0, 10));
            p.push_back(circle(0, 22, 4));
            p.push_back(line(-25, -28, 25, -28));
            break;
    }
    return p;
}

CurveSet test_curves(const DropCutter& part, const Cutter& tool, const std::vector<PlanePath>& paths, double lift) {
    CurveSet set;
    int level = 0;
    for (const PlanePath& path : paths) {
        const auto xy = resample(path, 0.5);
        std::vector<V3> pts;
        if (path.closed) {
            // One height round the loop: the highest the tool needs at any
            // point of its chords.
            double z = -1000;
            for (std::size_t i = 0; i + 1 < xy.size(); ++i) {
                const auto &a = xy[i], &b = xy[i + 1];
                const int n = std::max(1, static_cast<int>(std::ceil(std::hypot(b[0] - a[0], b[1] - a[1]) / 0.05)));
                for (int k = 0; k < n; ++k) {
                    const double f = static_cast<double>(k) / n;
                    z = std::max(z, exact(part, tool, a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1])));
                }
            }
            for (const auto& q : xy) pts.push_back({q[0], q[1], z + lift});
        } else {
            auto z = [&](const std::array<double, 2>& q) {
                return std::max(exact(part, tool, q[0], q[1]) + lift, path.level);
            };
            pts.push_back({xy[0][0], xy[0][1], z(xy[0])});
            for (std::size_t i = 1; i < xy.size(); ++i) {
                const V3 b{xy[i][0], xy[i][1], z(xy[i])};
                const V3 a = pts.back();
                refine(part, tool, a, b, lift, path.level, 0, pts);
            }
        }
        std::vector<Point> curve;
        for (const V3& q : pts) curve.push_back(pt(q.x, q.y, q.z));
        const int first = static_cast<int>(set.points.size()) + 2;
        set.points.insert(set.points.end(), curve.begin(), curve.end());
        set.lines.push_back({first, first + static_cast<int>(curve.size()) - 1, ++level});
    }
    return set;
}

namespace {

ParFile zone_parameters(const TestPart& part, const TestTool& tool) {
    ParFile par = linking_parameters(tool.corner, tool.radius);
    par.numbers[13] = static_cast<float>(part.xmin);
    par.numbers[14] = static_cast<float>(part.xmax);
    par.numbers[15] = static_cast<float>(part.ymin);
    par.numbers[16] = static_cast<float>(part.ymax);
    par.numbers[17] = -10000.0f;
    return par;
}

void write_part_models(ZoneFixture& zone, const TestPart& part) {
    ProjEntity e;
    e.grids = part.grids;
    for (const Surface& s : part.surfaces)
        for (const Facet& f : s.facets) {
            // A quad (its first point repeated) that is not vertical.
            if (f.points.size() != 5 || std::fabs(f.normal.z) < 0.05f) continue;
            const Point n = f.normal.z > 0 ? f.normal : Point{-f.normal.x, -f.normal.y, -f.normal.z};
            GridItem g;
            g.np = g.nq = 2;
            g.points = {f.points[0], f.points[1], f.points[3], f.points[2]};
            g.normals.assign(4, n);
            e.grids.push_back(g);
        }
    for (const auto& edge : part.edges) {
        if (!e.polyline.empty()) e.polyline.push_back({99999, 99999, 99999});
        e.polyline.insert(e.polyline.end(), edge.begin(), edge.end());
    }
    // The facet model's surfaces keep active entities after the first.
    std::vector<ProjEntity> entities(std::max<std::size_t>(1, part.surfaces.size()));
    entities[0] = e;
    write_projection_part(zone, entities);
    zone.write_facet_model(part.surfaces, false);
}

}  // namespace

void write_test_linking_zone(ZoneFixture& zone, const TestPart& part, const TestTool& tool, const LinkOptions& opt,
                             const CurveSet& curves) {
    ParFile par = zone_parameters(part, tool);
    par.numbers[7] = opt.step;
    par.numbers[36] = opt.lead_arc;
    if (opt.ramp != 0.0f) {
        par.numbers[28] = 506;
        par.numbers[42] = opt.ramp;
    }
    write_linking_zone(zone, par, 20.0f, &part.surfaces);
    write_part_models(zone, part);
    zone.write_mul(1, static_cast<float>(part.xmin), static_cast<float>(part.xmax), static_cast<float>(part.ymin),
                   static_cast<float>(part.ymax));
    // The levels of the closed curves.
    std::string niv;
    for (const auto& l : curves.lines) {
        const Point& a = curves.points[static_cast<std::size_t>(l[0] - 2)];
        const Point& b = curves.points[static_cast<std::size_t>(l[1] - 2)];
        if (a.x == b.x && a.y == b.y && a.z == b.z) niv += "0. 0. " + std::to_string(a.z) + "\r\n";
    }
    zone.write_file(zone.toolpath_file(1, ".niv"), niv);
    write_point_file(zone.tmp_path("qrlcon.res"), curves.points);
    write_curve_list(zone.tmp_path("qrlcon.tab"), curves.lines);
}

void write_test_drape_zone(ZoneFixture& zone, const TestPart& part, const TestTool& tool,
                           const std::vector<std::vector<Point>>& polylines, float step) {
    write_linking_zone(zone, zone_parameters(part, tool), 20.0f, &part.surfaces);
    zone.write_mul(1, static_cast<float>(part.xmin), static_cast<float>(part.xmax), static_cast<float>(part.ymin),
                   static_cast<float>(part.ymax));
    // Lines whose only points lie far along them: no bracket, every
    // crossing's height from the facet base.
    std::vector<GridLineSpec> gx, gy;
    for (double v = part.xmin; v <= part.xmax + 1e-9; v += step)
        gx.push_back({static_cast<float>(v), {{1000, 0}, {1001, 0}}});
    for (double v = part.ymin; v <= part.ymax + 1e-9; v += step)
        gy.push_back({static_cast<float>(v), {{1000, 0}, {1001, 0}}});
    write_grid(zone.tmp_path("usi.x"), gx);
    write_grid(zone.tmp_path("usi.y"), gy);
    write_orient(zone.tmp_path("orient.tmp"), polylines);
    write_pasgri(zone.tmp_path("pasgri.tmp"), step);
}

std::vector<MovePath> move_paths(const ResFile& res) {
    std::vector<MovePath> out(1);
    for (std::size_t k = 0; k < res.records.size(); ++k) {
        const ResRecord& r = res.records[k];
        if (r.code == -1004) {
            if (!out.back().points.empty()) out.emplace_back();
            continue;
        }
        out.back().points.push_back({r.x, r.y, r.z});
        out.back().records.push_back(k + 1);
    }
    if (out.back().points.empty()) out.pop_back();
    return out;
}

PartOracle::PartOracle(const std::vector<Surface>& surfaces) : drop(surfaces) {
    for (const Surface& s : surfaces)
        for (const Facet& f : s.facets)
            for (const Point& q : f.points) top = std::max(top, static_cast<double>(q.z) + s.allowance);
}

std::string gouge_report(const PartOracle& oracle, const Cutter& tool, const ResFile& res, double edge_sag,
                         double* deepest) {
    const DropCutter& part = oracle.drop;
    // No sample above every facet's reach can cut in: such segments (the
    // rapids at the safety height) are passed over.
    const double reach = oracle.top + tool.r;
    PathGouge worst;
    std::size_t rec = 0, next = 0;
    for (const MovePath& m : move_paths(res)) {
        for (std::size_t i = 0; i + 1 < m.points.size() || (m.points.size() == 1 && i == 0); ++i) {
            const V3& a = m.points[i];
            const V3& b = m.points.size() == 1 ? a : m.points[i + 1];
            if (std::min(a.z, b.z) > reach) continue;
            const PathGouge g = deepest_gouge(part, tool, {a, b}, edge_sag);
            if (g.depth > worst.depth) {
                worst = g;
                worst.segment = i;
                rec = m.records[i];
                next = m.points.size() == 1 ? rec : m.records[i + 1];
            }
        }
    }
    if (deepest) *deepest = worst.depth;
    if (!(worst.depth > 0)) return "";
    const int code = res.records[next - 1].code;
    char text[300];
    std::snprintf(
        text, sizeof text,
        "cuts in %.3f at (%.3f, %.3f, %.3f) on the move from record %zu to record %zu (code %d), exact height "
        "%.3f",
        worst.depth, worst.x, worst.y, worst.z, rec, next, code, part.height(tool, worst.x, worst.y));
    return text;
}

LinkKinds link_kinds(const ResFile& res) {
    LinkKinds k;
    bool cut = false, rapid = false;
    int moves = 0;
    for (const ResRecord& r : res.records) {
        if (r.code == -1003) {
            if (cut && moves + (rapid ? 1 : 0) > 0) (rapid ? k.retract : moves <= 3 ? k.direct : k.profile) += 1;
            cut = true;
            rapid = false;
            moves = 0;
        } else if (r.code == -1001) {
            rapid = true;
        } else if (r.code == -1002) {
            ++moves;
        }
    }
    return k;
}

std::string curves_cut_in_order(const CurveSet& set, const std::vector<ResRecord>& recs) {
    auto same = [](const ResRecord& r, const Point& p) {
        return std::fabs(r.x - p.x) < 0.002f && std::fabs(r.y - p.y) < 0.002f && std::fabs(r.z - p.z) < 0.002f;
    };
    std::size_t pos = 0;
    int curve = 0;
    for (const auto& line : set.lines) {
        if (line[0] == 0) continue;
        ++curve;
        std::vector<Point> pts;
        const int step = line[1] >= line[0] ? 1 : -1;
        for (int r = line[0];; r += step) {
            pts.push_back(set.points[static_cast<std::size_t>(r - 2)]);
            if (r == line[1]) break;
        }
        const Point &a = pts.front(), &b = pts.back();
        const bool closed = std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) <= 0.001f;
        const std::size_t m = pts.size() - 1;
        bool found = false;
        for (; pos < recs.size() && !found; ++pos) {
            if (recs[pos].code != -1003) continue;
            if (closed) {
                for (std::size_t j = 1; j < pts.size() && !found; ++j) {
                    if (!same(recs[pos], pts[j])) continue;
                    bool ok = pos + m <= recs.size();
                    for (std::size_t k = 0; ok && k < m; ++k)
                        ok = recs[pos + k].code == -1003 && same(recs[pos + k], pts[1 + (j - 1 + k) % m]);
                    if (ok) {
                        found = true;
                        pos += m - 1;
                    }
                }
            } else {
                for (int dir : {1, -1}) {
                    bool ok = pos + m <= recs.size();
                    for (std::size_t k = 0; ok && k < m; ++k)
                        ok = recs[pos + k].code == -1003 && same(recs[pos + k], dir == 1 ? pts[1 + k] : pts[m - 1 - k]);
                    if (ok) {
                        found = true;
                        pos += m - 1;
                        break;
                    }
                }
            }
        }
        if (!found)
            return "curve " + std::to_string(curve) + " (records " + std::to_string(line[0]) + " to " +
                   std::to_string(line[1]) + ") not cut once in order after the curves before it";
    }
    // Found in order, and not cut again: besides its own points a curve adds
    // at most a lead-out arc (9), the overlap past a closed curve's entry,
    // the end of a ramp and the rise of a lifted link.
    std::size_t want = 0, cuts = 0;
    for (const auto& line : set.lines)
        if (line[0] != 0) want += static_cast<std::size_t>(std::abs(line[1] - line[0])) + 12;
    for (const ResRecord& r : recs) cuts += r.code == -1003 ? 1 : 0;
    if (cuts > want)
        return std::to_string(cuts) + " cutting moves where the curves hold at most " + std::to_string(want) +
               ": a curve cut twice";
    return "";
}

}  // namespace qrltesting
