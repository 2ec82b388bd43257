// Writes the simplifier's sample part as an ASCII STL: a flange plate of
// 160 x 100 x 15 mm with its four vertical corners filleted (radius 10), a
// through hole of diameter 12 near each corner, and a pocket of 80 x 24 mm,
// 7 mm deep, with corners of radius 6 in the middle of the top. The faces
// are meshed as a CAD exporter would: planes in fine triangles, curved
// walls in narrow facets, neighbouring pieces sharing their vertices.
//
// The plate is cut into tiles: the corner tiles carry a hole, the middle
// tile the pocket, the others are plain. A tile with a hole or a pocket is
// meshed as rings between its outline and the hole or pocket outline, both
// sampled on the same rays from the feature's centre; its outline is
// sampled every millimetre, as the plain tiles are, so tiles meet vertex
// to vertex. Usage: flange_gen <output.stl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct V3 {
    double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct P2 {
    double x, y;
};

constexpr double kLength = 160, kWidth = 100, kThick = 15;
constexpr double kCornerR = 10;                // vertical corner fillets
constexpr double kHoleR = 6, kHoleInset = 15;  // through holes
constexpr double kPocketDepth = 7, kPocketR = 6;
constexpr double kPocketX0 = 40, kPocketX1 = 120, kPocketY0 = 38, kPocketY1 = 62;
constexpr double kTile = 30;  // corner tiles are kTile square
constexpr int kRings = 10;    // rings between outline and feature
constexpr int kWallRows = 6;  // rows of the vertical walls

class Mesh {
public:
    // One triangle, turned so that its normal points along hint.
    void tri(V3 a, V3 b, V3 c, V3 hint) {
        V3 n = cross(b - a, c - a);
        if (dot(n, hint) < 0) {
            std::swap(b, c);
            n = {-n.x, -n.y, -n.z};
        }
        const double len = std::sqrt(dot(n, n));
        if (!(len > 1e-12)) return;
        tris_.push_back({{n.x / len, n.y / len, n.z / len}, a, b, c});
    }
    void quad(V3 a, V3 b, V3 c, V3 d, V3 hint) {
        tri(a, b, c, hint);
        tri(a, c, d, hint);
    }
    bool write(const std::string& path) const {
        std::FILE* f = std::fopen(path.c_str(), "w");
        if (!f) return false;
        std::fprintf(f, "solid flange\n");
        for (const Tri& t : tris_) {
            std::fprintf(f, "  facet normal %.6f %.6f %.6f\n    outer loop\n", t.n.x, t.n.y, t.n.z);
            for (const V3& v : {t.a, t.b, t.c}) std::fprintf(f, "      vertex %.4f %.4f %.4f\n", v.x, v.y, v.z);
            std::fprintf(f, "    endloop\n  endfacet\n");
        }
        std::fprintf(f, "endsolid flange\n");
        return std::fclose(f) == 0;
    }
    std::size_t size() const { return tris_.size(); }

private:
    struct Tri {
        V3 n, a, b, c;
    };
    std::vector<Tri> tris_;
};

const V3 kUp{0, 0, 1}, kDown{0, 0, -1};

// The points of a rectangle's outline every millimetre, counter-clockwise
// from (x0, y0).
std::vector<P2> rectangle_outline(double x0, double y0, double x1, double y1) {
    std::vector<P2> pts;
    const int nx = static_cast<int>(std::lround(x1 - x0)), ny = static_cast<int>(std::lround(y1 - y0));
    for (int i = 0; i < nx; ++i) pts.push_back({x0 + i, y0});
    for (int i = 0; i < ny; ++i) pts.push_back({x1, y0 + i});
    for (int i = 0; i < nx; ++i) pts.push_back({x1 - i, y1});
    for (int i = 0; i < ny; ++i) pts.push_back({x0, y1 - i});
    return pts;
}

// A point of the plate's outline moved onto the corner fillet when it lies
// in a corner's square of side kCornerR.
P2 on_plate_outline(P2 p) {
    const double cx = p.x < kLength / 2 ? kCornerR : kLength - kCornerR;
    const double cy = p.y < kWidth / 2 ? kCornerR : kWidth - kCornerR;
    const bool in_x = p.x < kCornerR || p.x > kLength - kCornerR;
    const bool in_y = p.y < kCornerR || p.y > kWidth - kCornerR;
    if (!in_x || !in_y) return p;
    const double dx = p.x - cx, dy = p.y - cy, d = std::hypot(dx, dy);
    return {cx + kCornerR * dx / d, cy + kCornerR * dy / d};
}

bool on_plate_edge(P2 p) {
    const double e = 1e-9;
    return p.x < e || p.y < e || p.x > kLength - e || p.y > kWidth - e;
}

// Distance-like function of the pocket outline (a rounded rectangle):
// negative inside, zero on it.
double pocket_field(P2 p) {
    const double hx = (kPocketX1 - kPocketX0) / 2 - kPocketR, hy = (kPocketY1 - kPocketY0) / 2 - kPocketR;
    const double qx = std::fabs(p.x - (kPocketX0 + kPocketX1) / 2) - hx;
    const double qy = std::fabs(p.y - (kPocketY0 + kPocketY1) / 2) - hy;
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0) - kPocketR;
}

// Where the ray from c towards p meets the outline of a convex feature
// given by its field (negative inside); by bisection.
P2 on_feature(P2 c, P2 p, const std::function<double(P2)>& field) {
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (field({c.x + mid * (p.x - c.x), c.y + mid * (p.y - c.y)}) < 0 ? lo : hi) = mid;
    }
    return {c.x + lo * (p.x - c.x), c.y + lo * (p.y - c.y)};
}

V3 at(P2 p, double z) { return {p.x, p.y, z}; }
P2 mix(P2 a, P2 b, double t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }

// The rings between a tile's outline and its feature's outline, on the
// plane z, facing hint.
void rings(Mesh& m, const std::vector<P2>& outer, const std::vector<P2>& inner, double z, V3 hint) {
    const std::size_t n = outer.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t k1 = (k + 1) % n;
        for (int r = 0; r < kRings; ++r) {
            const double t0 = double(r) / kRings, t1 = double(r + 1) / kRings;
            m.quad(at(mix(outer[k], inner[k], t0), z), at(mix(outer[k1], inner[k1], t0), z),
                   at(mix(outer[k1], inner[k1], t1), z), at(mix(outer[k], inner[k], t1), z), hint);
        }
    }
}

// A vertical wall along the closed outline pts from z0 to z1; the outward
// side is away from (towards, when inward) the centre c.
void wall(Mesh& m, const std::vector<P2>& pts, double z0, double z1, P2 c, bool inward, bool closed = true) {
    const std::size_t n = pts.size();
    for (std::size_t k = 0; k + (closed ? 0 : 1) < n; ++k) {
        const P2 a = pts[k], b = pts[(k + 1) % n];
        V3 hint{(a.x + b.x) / 2 - c.x, (a.y + b.y) / 2 - c.y, 0};
        if (inward) hint = {-hint.x, -hint.y, 0};
        for (int r = 0; r < kWallRows; ++r) {
            const double za = z0 + (z1 - z0) * r / kWallRows, zb = z0 + (z1 - z0) * (r + 1) / kWallRows;
            m.quad(at(a, za), at(b, za), at(b, zb), at(a, zb), hint);
        }
    }
}

// A plain tile: a grid of 1 mm squares on the plane z.
void plain_tile(Mesh& m, double x0, double y0, double x1, double y1, double z, V3 hint) {
    for (double x = x0; x < x1 - 1e-9; x += 1)
        for (double y = y0; y < y1 - 1e-9; y += 1)
            m.quad(at({x, y}, z), at({x + 1, y}, z), at({x + 1, y + 1}, z), at({x, y + 1}, z), hint);
}

// The outer walls of a tile: the runs of its outline that lie on the plate's
// edge, with the fillet applied.
void outer_walls(Mesh& m, const std::vector<P2>& outline) {
    const P2 centre{kLength / 2, kWidth / 2};
    const std::size_t n = outline.size();
    for (std::size_t k = 0; k < n; ++k) {
        const P2 a = outline[k], b = outline[(k + 1) % n];
        if (!on_plate_edge(a) || !on_plate_edge(b)) continue;
        // Both ends on one straight edge of the plate, or on the fillet.
        const bool same_edge =
            (a.x == b.x && (a.x < 1e-9 || a.x > kLength - 1e-9)) || (a.y == b.y && (a.y < 1e-9 || a.y > kWidth - 1e-9));
        if (!same_edge) continue;
        wall(m, {on_plate_outline(a), on_plate_outline(b)}, 0, kThick, centre, false, false);
    }
}

void corner_tile(Mesh& m, double x0, double y0) {
    const P2 hole{x0 < kLength / 2 ? kHoleInset : kLength - kHoleInset,
                  y0 < kWidth / 2 ? kHoleInset : kWidth - kHoleInset};
    const std::vector<P2> square = rectangle_outline(x0, y0, x0 + kTile, y0 + kTile);
    std::vector<P2> outline, circle;
    for (const P2& p : square) {
        outline.push_back(on_plate_outline(p));
        const double dx = p.x - hole.x, dy = p.y - hole.y, d = std::hypot(dx, dy);
        circle.push_back({hole.x + kHoleR * dx / d, hole.y + kHoleR * dy / d});
    }
    rings(m, outline, circle, kThick, kUp);
    rings(m, outline, circle, 0, kDown);
    wall(m, circle, 0, kThick, hole, true);
    outer_walls(m, square);
}

void side_tile(Mesh& m, double x0, double y0, double x1, double y1) {
    plain_tile(m, x0, y0, x1, y1, kThick, kUp);
    plain_tile(m, x0, y0, x1, y1, 0, kDown);
    outer_walls(m, rectangle_outline(x0, y0, x1, y1));
}

void pocket_tile(Mesh& m, double x0, double y0, double x1, double y1) {
    const P2 c{(kPocketX0 + kPocketX1) / 2, (kPocketY0 + kPocketY1) / 2};
    const std::vector<P2> outline = rectangle_outline(x0, y0, x1, y1);
    std::vector<P2> pocket;
    for (const P2& p : outline) pocket.push_back(on_feature(c, p, pocket_field));
    const double floor = kThick - kPocketDepth;
    rings(m, outline, pocket, kThick, kUp);
    wall(m, pocket, floor, kThick, c, true);
    // The floor: rings shrinking to 10 % of the outline, then a fan.
    std::vector<P2> inner;
    for (const P2& p : pocket) inner.push_back(mix(c, p, 0.1));
    rings(m, pocket, inner, floor, kUp);
    for (std::size_t k = 0; k < inner.size(); ++k)
        m.tri(at(c, floor), at(inner[k], floor), at(inner[(k + 1) % inner.size()], floor), kUp);
    plain_tile(m, x0, y0, x1, y1, 0, kDown);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: flange_gen <output.stl>\n");
        return 2;
    }
    Mesh m;
    const double xs[] = {0, kTile, kLength - kTile, kLength};
    const double ys[] = {0, kTile, kWidth - kTile, kWidth};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double x0 = xs[i], x1 = xs[i + 1], y0 = ys[j], y1 = ys[j + 1];
            if (i != 1 && j != 1)
                corner_tile(m, x0, y0);
            else if (i == 1 && j == 1)
                pocket_tile(m, x0, y0, x1, y1);
            else
                side_tile(m, x0, y0, x1, y1);
        }
    }
    if (!m.write(argv[1])) {
        std::fprintf(stderr, "flange_gen: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("flange_gen: %zu triangles in %s\n", m.size(), argv[1]);
    return 0;
}
