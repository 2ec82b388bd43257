/*
 * Finds how low a ball or bull-nose tool can come down over plane polygons, and from that how deep
 * a position or path cuts in. The constructors close the polygons, give them boxes and upward
 * normals, then sort them once into a grid of cells. A drop visits the cells within reach and
 * keeps the highest face, vertex and edge contact; penetration() drops a smaller corner radius,
 * and deepest_gouge() asks it along a polyline. Drops are const but write shared visit stamps, so
 * one object must not serve two threads at once.
 */
#include "testing/dropcutter.h"

#include <algorithm>
#include <cmath>

namespace qrltesting {

namespace {

// Height of the reference point at (x, y) touching the point p, or -inf
// when p is out of reach: the corner circle's centres lie R out, so at a
// horizontal distance d the reach past them is e = d - R.
double point_height(double R, double r, double x, double y, const V3& p) {
    const double d = std::hypot(p.x - x, p.y - y);
    if (d <= R) return p.z + r;
    const double e = d - R;
    if (e > r) return -INFINITY;
    return p.z + std::sqrt(std::max(0.0, r * r - e * e));
}

// Even-odd test of (x, y) in the polygon's projection (closed point list).
bool inside(const std::vector<V3>& p, double x, double y) {
    bool in = false;
    // The last point repeats the first, so j starts at the one before it. Comparing with > at both
    // ends passes over horizontal edges, which would divide by zero.
    for (std::size_t i = 0, j = p.size() - 2; i + 1 < p.size(); j = i++) {
        if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x) in = !in;
    }
    return in;
}

// The best contact with the segment a-b. Along the segment the horizontal
// distance d(s) to the axis is convex, so the lift sqrt(r^2 - max(0, d - R)^2)
// is concave and the height (linear plus the lift) is concave over the
// interval where the segment is within reach: a ternary search finds its
// maximum.
double edge_height(double R, double r, double x, double y, const V3& a, const V3& b, double& sbest) {
    const double px = a.x - x, py = a.y - y, dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double A = dx * dx + dy * dy;
    const double reach = R + r;
    if (A < 1e-24) return -INFINITY;  // a vertical edge: its ends decide
    // The edge is within reach where A s^2 + 2 B s + C <= 0; the roots, clipped to 0..1, bound the
    // search, and a negative discriminant means the whole line stays out of reach.
    const double B = px * dx + py * dy, C = px * px + py * py - reach * reach;
    const double disc = B * B - A * C;
    if (disc < 0) return -INFINITY;
    const double q = std::sqrt(disc);
    double lo = std::max(0.0, (-B - q) / A), hi = std::min(1.0, (-B + q) / A);
    if (lo > hi) return -INFINITY;
    auto f = [&](double s) { return point_height(R, r, x, y, {a.x + s * dx, a.y + s * dy, a.z + s * dz}); };
    // Each pass keeps two thirds of the interval, so a whole edge gets from 1 to 1e-13 in about 74
    // passes; 90 is only a ceiling.
    for (int it = 0; it < 90 && hi - lo > 1e-13; ++it) {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (f(m1) < f(m2))
            lo = m1;
        else
            hi = m2;
    }
    sbest = 0.5 * (lo + hi);
    return f(sbest);
}

}  // namespace

DropCutter::DropCutter(const std::vector<Surface>& surfaces, bool skip_inactive) {
    for (const Surface& s : surfaces) {
        if (skip_inactive && !s.active) continue;
        for (const Facet& f : s.facets) {
            std::vector<V3> p;
            for (const Point& q : f.points) p.push_back({q.x, q.y, q.z});
            add(std::move(p), s.allowance);
        }
    }
    build_index();
}

DropCutter::DropCutter(const std::vector<std::vector<V3>>& polygons) {
    for (const auto& p : polygons) add(p, 0);
    build_index();
}

void DropCutter::add(std::vector<V3> p, double allowance) {
    if (p.size() < 3) return;
    const V3& f = p.front();
    const V3& l = p.back();
    // f and l refer into p, and push_back may move its storage, so neither may be used after this
    // line.
    if (f.x != l.x || f.y != l.y || f.z != l.z) p.push_back(f);
    Poly poly;
    poly.xmin = poly.ymin = INFINITY;
    poly.xmax = poly.ymax = poly.zmax = -INFINITY;
    // Newell's normal of the polygon.
    V3 n{};
    // The closing point is never u, but it equals the first, so the box misses nothing. A unit
    // square listed counterclockwise sums to n.z = 2, twice its area.
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        const V3 &u = p[i], &v = p[i + 1];
        n.x += (u.y - v.y) * (u.z + v.z);
        n.y += (u.z - v.z) * (u.x + v.x);
        n.z += (u.x - v.x) * (u.y + v.y);
        poly.xmin = std::min(poly.xmin, u.x), poly.xmax = std::max(poly.xmax, u.x);
        poly.ymin = std::min(poly.ymin, u.y), poly.ymax = std::max(poly.ymax, u.y);
        poly.zmax = std::max(poly.zmax, u.z);
    }
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A polygon without area keeps the zero normal: drop() then passes over its face but still
    // tries its edges and vertices.
    if (len > 0) n = {n.x / len, n.y / len, n.z / len};
    if (n.z < 0) n = {-n.x, -n.y, -n.z};
    poly.n = n;
    poly.allowance = allowance;
    poly.p = std::move(p);
    max_allowance_ = std::max(max_allowance_, allowance);
    polys_.push_back(std::move(poly));
}

void DropCutter::build_index() {
    if (polys_.empty()) return;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY, size = 0;
    for (const Poly& p : polys_) {
        x0 = std::min(x0, p.xmin), x1 = std::max(x1, p.xmax);
        y0 = std::min(y0, p.ymin), y1 = std::max(y1, p.ymax);
        size += std::max(p.xmax - p.xmin, p.ymax - p.ymin);
    }
    // Cells about the size of a facet, at most a few per facet.
    const double area = std::max(1e-6, (x1 - x0) * (y1 - y0));
    // The mean box side sets the cell, and the second term holds the grid to roughly four cells
    // per polygon: 100 tiny facets over 100 x 100 give sqrt(10000 / 400) = 5, about 20 x 20 cells.
    cell_ = std::max({size / polys_.size(), std::sqrt(area / (4.0 * polys_.size())), 1e-3});
    gx0_ = x0, gy0_ = y0;
    gnx_ = std::max(1, int((x1 - x0) / cell_) + 1);
    gny_ = std::max(1, int((y1 - y0) / cell_) + 1);
    auto cx = [&](double x) { return std::clamp(int((x - gx0_) / cell_), 0, gnx_ - 1); };
    auto cy = [&](double y) { return std::clamp(int((y - gy0_) / cell_), 0, gny_ - 1); };
    start_.assign(std::size_t(gnx_) * gny_ + 1, 0);
    // Counts go one slot late, so the running sum turns them into offsets: counts 2, 0, 1 become
    // 0, 2, 2, 3, and cell c owns the items from start_[c] up to start_[c + 1].
    for (const Poly& p : polys_)
        for (int j = cy(p.ymin); j <= cy(p.ymax); ++j)
            for (int i = cx(p.xmin); i <= cx(p.xmax); ++i) ++start_[std::size_t(j) * gnx_ + i + 1];
    for (std::size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
    items_.resize(start_.back());
    std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t n = 0; n < polys_.size(); ++n) {
        const Poly& p = polys_[n];
        for (int j = cy(p.ymin); j <= cy(p.ymax); ++j)
            for (int i = cx(p.xmin); i <= cx(p.xmax); ++i) items_[fill[std::size_t(j) * gnx_ + i]++] = n;
    }
    stamp_.assign(polys_.size(), 0);
}

DropHeight DropCutter::drop(const Cutter& t, double x, double y) const {
    DropHeight best;
    if (polys_.empty()) return best;
    const double reach = t.R + t.r + max_allowance_ + 1e-9;
    // A polygon in several cells is handled once per drop, by its stamp. When the counter wraps to
    // 0, old stamps could match again, so all are cleared and counting resumes at 1.
    if (++tick_ == 0) std::fill(stamp_.begin(), stamp_.end(), 0), tick_ = 1;
    auto cx = [&](double v) { return std::clamp(int(std::floor((v - gx0_) / cell_)), 0, gnx_ - 1); };
    auto cy = [&](double v) { return std::clamp(int(std::floor((v - gy0_) / cell_)), 0, gny_ - 1); };
    const int i0 = cx(x - reach), i1 = cx(x + reach), j0 = cy(y - reach), j1 = cy(y + reach);
    double face = -INFINITY, vertex = -INFINITY, edge = -INFINITY;
    DropHeight edge_at;
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            const std::size_t c = std::size_t(j) * gnx_ + i;
            for (std::size_t k = start_[c]; k < start_[c + 1]; ++k) {
                const std::size_t n = items_[k];
                if (stamp_[n] == tick_) continue;
                stamp_[n] = tick_;
                const Poly& p = polys_[n];
                const double r = t.r + p.allowance, R = t.R;
                if (x < p.xmin - R - r || x > p.xmax + R + r || y < p.ymin - R - r || y > p.ymax + R + r) continue;
                // No contact with the polygon stands above its top point plus r.
                if (p.zmax + r <= std::max({face, vertex, edge})) continue;
                const V3& nn = p.n;
                if (nn.z > 1e-9) {
                    // The torus touches the plane at the point r along -n
                    // from the corner circle's centre that faces it.
                    const double nh = std::hypot(nn.x, nn.y);
                    const double hx = nh > 1e-12 ? nn.x / nh : 0, hy = nh > 1e-12 ? nn.y / nh : 0;
                    // With nn = (0.707, 0, 0.707), R = 4 and r = 2 the contact lies 1.414 + 4 =
                    // 5.414 towards -x, and the reference point stands 1.414 above it.
                    const double qx = x - (r * nn.x + R * hx), qy = y - (r * nn.y + R * hy);
                    if (inside(p.p, qx, qy)) {
                        const V3& o = p.p[0];
                        const double qz = o.z - (nn.x * (qx - o.x) + nn.y * (qy - o.y)) / nn.z;
                        face = std::max(face, qz + r * nn.z);
                    }
                }
                for (std::size_t e = 0; e + 1 < p.p.size(); ++e) {
                    vertex = std::max(vertex, point_height(R, r, x, y, p.p[e]));
                    double s = 0;
                    const double h = edge_height(R, r, x, y, p.p[e], p.p[e + 1], s);
                    if (h > edge) {
                        edge = h;
                        edge_at.a = p.p[e];
                        edge_at.b = p.p[e + 1];
                        edge_at.t = s;
                    }
                }
            }
        }
    const double z = std::max({face, vertex, edge});
    if (z == -INFINITY) return best;
    // An edge's best point may be its own end, where the vertex gives the same height up to
    // rounding; the margin then reports the vertex or face, and a and b stay zero.
    if (edge > std::max(face, vertex) + 1e-9) {
        best = edge_at;
        best.kind = Contact::edge;
    } else {
        best.kind = face >= vertex ? Contact::face : Contact::vertex;
    }
    best.z = z;
    return best;
}

double DropCutter::penetration(const Cutter& t, double x, double y, double z, double edge_sag) const {
    // Over a flat face at 0 with r = 3, a tool at z = 2.95 gives 2.99 - 2.95 = 0.04. The floor of
    // 1e-6 keeps the radius positive.
    const Cutter shrunk{t.R, std::max(1e-6, t.r - 0.01)};
    const double pen = height(shrunk, x, y) - z;
    if (pen <= 0 || edge_sag <= 0) return pen;
    const DropHeight d = drop({t.R, std::max(1e-6, t.r - 0.01 - edge_sag)}, x, y);
    // The second drop's contact decides, and the minimum lets the sag only lower the result.
    if (d.kind == Contact::edge || d.kind == Contact::vertex) return std::min(pen, d.z - z);
    return pen;
}

PathGouge deepest_gouge(const DropCutter& part, const Cutter& t, const std::vector<V3>& path, double edge_sag,
                        double step) {
    PathGouge worst;
    auto probe = [&](const V3& q, std::size_t seg) {
        const double d = part.penetration(t, q.x, q.y, q.z, edge_sag);
        // The strict comparison keeps the first of equal depths, so a point shared by two segments
        // is reported with the earlier one.
        if (d > worst.depth) worst = {d, q.x, q.y, q.z, seg};
    };
    if (path.size() == 1) probe(path[0], 0);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const V3 &a = path[i], &b = path[i + 1];
        const double len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
        // Rounding up keeps samples no farther apart than step: length 0.12 at step 0.05 gives n =
        // 3, 0.04 apart. A zero-length segment still gets n = 1; step must be positive.
        const int n = std::max(1, int(std::ceil(len / step)));
        for (int k = 0; k <= n; ++k) {
            const double s = double(k) / n;
            probe({a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)}, i);
        }
    }
    return worst;
}

}  // namespace qrltesting
