#include "partmodel/facetbase.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "partmodel/facetfile.h"
#include "partmodel/facetgrid.h"
#include "partmodel/inputerr.h"
#include "partmodel/intseg.h"
#include "partmodel/partbase.h"
#include "partmodel/projcontext.h"
#include "partmodel/secframe.h"
#include "partmodel/toolshape.h"
#include "partmodel/transfo.h"
#include "partmodel/units.h"
#include "support/console.h"
#include "support/fdirect.h"
#include "support/fields.h"
#include "support/frames.h"
#include "support/freeform.h"
#include "support/progress.h"
#include "support/textnum.h"

namespace partmodel {

namespace {

constexpr float kNone = -99999.0f;
constexpr float kUndefined = facetfile::UNDEFINED_X;
constexpr int kMaxSamples = 10000;

// Values of a surface for one query.
struct SurfQuery {
    float a;                           // allowance (0 for thin tools)
    float fumin, fumax, fvmin, fvmax;  // facet window
    float h;                           // edge sampling step
    float rr;                          // edge contact radius
    double rho;                        // the tool's own corner radius on this surface (zr + a)
    double rho_in;                     // edges closer than this are covered by the samples
};

// Per-facet data of the index: where its block starts in the word table,
// its surface, and the largest horizontal part of its normal.
struct FacetRef {
    std::int64_t word;
    int surface;
};

struct Index {
    std::vector<FacetRef> facets;
    std::vector<FacetBox> boxes;
    std::vector<float> zmax;  // per facet: highest z of its defined points
    std::vector<float> nxy;   // per surface: largest |(nx, ny)| of its facets
    std::vector<float> nmag;  // per surface: largest |n| of its facets
    double nxy_max = 1;       // the largest of them, at least 1
    double allow_max = 0;     // largest |allowance| of the surfaces
    FacetGrid grid;
    float coord_max = 0;  // largest |coordinate| held
    // Surface values of the query in progress: computed on first need.
    std::vector<std::uint32_t> surf_stamp;
    std::vector<char> surf_kept;
    std::vector<SurfQuery> surf_values;
    std::uint32_t epoch = 0;
};

FacetBaseState g_base;
Index g_index;
bool g_use_index = true;
// Entity record of the part database read last (process-wide).
int g_entity_last = 0;
float g_entity_rec[PB_FIELDS] = {};
// Never destroyed: the record-file exit handler closes its units.
facetfile::FacetFiles& g_files = *new facetfile::FacetFiles;
// Work buffer of one facet block and the crossing list, sized from the base.
std::vector<float> g_work;
std::vector<Crossing> g_cross;

// ---- errors ------------------------------------------------------------------

[[noreturn]] void base_error(const std::string& file) {
    support::console_free(support::FreeLine().text("erreur dans inibase"));
    input_error("sub inibase " + file);
}

bool same_directory(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string dir_of(const std::string& path) {
    const std::size_t p = path.rfind('/');
    if (p == std::string::npos) return ".";
    return p == 0 ? "/" : path.substr(0, p);
}

// The two empty record files of the temporary directory; never created over
// the zone's own files.
void make_tmp_copies() {
    const std::string dim = facetfile::expand_name("$TMP/base.dim");
    const std::string res = facetfile::expand_name("$TMP/base.res");
    const std::string zone_dim = facetfile::expand_name(facetfile::DIM_NAME);
    if (dim.empty() || same_directory(dir_of(dim), dir_of(zone_dim))) return;
    int unit = 0, st = 0;
    support::fdopen(unit, dim, 2, st, "2I,7R");
    if (st != 0) base_error(dim);
    support::fdclose(unit, st);
    unit = 0;
    st = 0;
    support::fdopen(unit, res, 2, st, "1R");
    if (st == 0) support::fdclose(unit, st);
}

// ---- one facet block in section coordinates ---------------------------------

struct Query {
    float zr, R, u, vstart, vend;
    const float* M;
    float wumin, wumax, wvmin, wvmax;  // window before the allowance
};

// The surface's box test and its values; false when it is passed over.
bool surface_query(const FacetSurface& s, const Query& q, SurfQuery& sq) {
    float umin, umax, vmin, vmax;
    boitsec(s.box[0], s.box[1], s.box[2], s.box[3], umin, umax, vmin, vmax, q.M);
    float a = s.allowance;
    if (!(umax + a >= q.wumin && umin - a <= q.wumax && vmax + a >= q.wvmin && vmin - a <= q.wvmax)) return false;
    if (q.zr + a < 1.0f) a = 0.0f;
    sq.a = a;
    sq.fumin = q.wumin - a;
    sq.fumax = q.wumax + a;
    sq.fvmin = q.wvmin - a;
    sq.fvmax = q.wvmax + a;
    float t = q.R + q.zr + a;
    if (t < 2.0f) t = 2.0f;
    sq.h = 0.5f * std::sqrt(t * t - (t - 0.5f) * (t - 0.5f));
    float rr = q.zr + a;
    if (rr < 1.0f) rr = 1.0f;
    sq.rr = rr;
    // Samples h apart leave a tool beside an edge up to (h/2)^2 / (2 rho)
    // of lateral penetration; farther out than rho less that sag (and the
    // 0.01 of the shrunk-tool rule) a tool may reach the edge where no
    // sample does.
    sq.rho = double(q.zr) + double(a);
    const double half = 0.5 * double(sq.h);
    sq.rho_in = sq.rho > 0 ? sq.rho - 0.012 - half * half / (2 * sq.rho) : 0;
    return true;
}

// Copies the block at word w of the table into the work buffer, in section
// coordinates. Returns k; the normal at g_work[1..3], the points from 4.
int load_block(std::int64_t w, const float* M) {
    const float* src = &g_base.words[static_cast<std::size_t>(w)];
    const int k = static_cast<int>(src[0]);
    const std::size_t n = facetfile::BLOCK_HEAD + 3 * static_cast<std::size_t>(k);
    float* b = g_work.data();
    std::copy(src, src + n, b);
    float* p = b + facetfile::BLOCK_HEAD;
    // ptvsecm's arithmetic, inlined for the hot loop.
    const float m0 = M[0], m1 = M[1], m3 = M[3], m4 = M[4];
    for (int i = 0; i < k; ++i, p += 3) {
        if (p[0] > kUndefined) continue;
        const float x = p[0], y = p[1];
        p[0] = m0 * x + m1 * y;
        p[1] = m3 * x + m4 * y;
    }
    const float nx = b[1], ny = b[2];
    b[1] = m0 * nx + m1 * ny;
    b[2] = m3 * nx + m4 * ny;
    return k;
}

// Range of sample numbers j (0..ns) of the edge p + (j / ns)(q - p) that can
// fall in [lo, hi] on coordinate c; the plain test decides for each of them.
void sample_range(const float* p, const float* q, int c, float lo, float hi, int ns, int& j0, int& j1) {
    const double a = p[c], d = static_cast<double>(q[c]) - p[c];
    const double margin = 1e-6 + 4e-6 * (std::fabs(a) + std::fabs(q[c]) + std::fabs(lo) + std::fabs(hi));
    if (std::fabs(d) <= margin) return;  // nearly constant: every sample
    double t0 = (lo - margin - a) / d, t1 = (hi + margin - a) / d;
    if (t0 > t1) std::swap(t0, t1);
    const double s0 = std::floor(t0 * ns) - 1, s1 = std::ceil(t1 * ns) + 1;
    if (s0 > j0) j0 = s0 > ns ? ns + 1 : static_cast<int>(s0);
    if (s1 < j1) j1 = s1 < -1 ? -1 : static_cast<int>(s1);
}

// Edge samples of the block: calls fn(P) for each sample in the facet
// window, then edge(p, q, sampled) for each edge in the window, sampled
// telling whether one of its samples lay in the window. Returns whether an
// edge lies in the window.
template <typename F, typename G>
bool edge_samples(const float* pts, int k, const SurfQuery& sq, F&& fn, G&& edge) {
    bool any = false;
    for (int i = 0; i + 1 < k; ++i) {
        const float* p = pts + 3 * i;
        const float* q = p + 3;
        if ((p[0] < sq.fumin && q[0] < sq.fumin) || (p[0] > sq.fumax && q[0] > sq.fumax) || p[0] > kUndefined ||
            q[0] > kUndefined)
            continue;
        any = true;
        const float du = q[0] - p[0], dv = q[1] - p[1], dz = q[2] - p[2];
        const float l1 = std::fabs(du) + std::fabs(dv) + std::fabs(dz);
        // At most kMaxSamples intervals: an edge longer than that many steps
        // (kilometres) is sampled more coarsely rather than without end.
        const float ratio = l1 / sq.h;
        if (std::isnan(ratio)) continue;
        const int ns = ratio < float(kMaxSamples) ? static_cast<int>(ratio) + 1 : kMaxSamples;
        // Samples lie between the ends (within rounding): an edge wholly
        // beyond the window in v gives none.
        // (The plain loop, kept for comparison, samples every point.)
        const float vlo = std::min(p[1], q[1]), vhi = std::max(p[1], q[1]);
        const float slack =
            1e-6f + 4e-6f * (std::fabs(vlo) + std::fabs(vhi) + std::fabs(sq.fvmin) + std::fabs(sq.fvmax));
        // Wholly beyond the window in v: no sample, and out of the tool's
        // reach.
        if (g_use_index && (vhi < sq.fvmin - slack || vlo > sq.fvmax + slack)) continue;
        int j0 = 0, j1 = ns;
        if (g_use_index && ns > 8) {
            sample_range(p, q, 0, sq.fumin, sq.fumax, ns, j0, j1);
            sample_range(p, q, 1, sq.fvmin, sq.fvmax, ns, j0, j1);
            if (j0 < 0) j0 = 0;
            if (j1 > ns) j1 = ns;
        }
        bool sampled = false;
        for (int j = j0; j <= j1; ++j) {
            const float t = static_cast<float>(j) / static_cast<float>(ns);
            const float P[3] = {p[0] + t * du, p[1] + t * dv, p[2] + t * dz};
            if (!(sq.fumin <= P[0] && P[0] <= sq.fumax && sq.fvmin <= P[1] && P[1] <= sq.fvmax)) continue;
            sampled = true;
            fn(P);
        }
        edge(p, q, sampled);
    }
    return any;
}

// ---- edges the samples may miss -------------------------------------------------

// Lift of the reference point above a point at horizontal distance d from
// the axis, for a corner radius rho at R from it; -inf out of reach.
inline double tool_lift(double d, double R, double rho) {
    if (d <= R) return rho;
    const double e = d - R;
    return e < rho ? std::sqrt(rho * rho - e * e) : -INFINITY;
}

// Distance from (a, b) to the section segment u, v in [vs, ve].
inline double section_distance(double a, double b, double u, double vs, double ve) {
    const double dv = b < vs ? vs - b : (b > ve ? b - ve : 0.0), du = a - u;
    return std::sqrt(du * du + dv * dv);
}

// Horizontal distance between the edge p-q (section coordinates) and the
// section segment u, v in [vs, ve].
double edge_section_distance(const float* p, const float* q, double u, double vs, double ve) {
    const double pu = p[0], pv = p[1], qu = q[0], qv = q[1];
    // Crossing: the edge passes through the line u within [vs, ve].
    if ((pu - u) * (qu - u) <= 0) {
        const double du = qu - pu;
        const double v =
            std::fabs(du) > 0 ? pv + (u - pu) / du * (qv - pv) : std::clamp(vs, std::min(pv, qv), std::max(pv, qv));
        if (vs <= v && v <= ve) return 0;
        if (std::fabs(du) == 0 && std::max(pv, qv) >= vs && std::min(pv, qv) <= ve) return 0;
    }
    // Otherwise an end of one lies nearest the other.
    auto point_edge = [&](double a, double b) {
        const double eu = qu - pu, ev = qv - pv, l2 = eu * eu + ev * ev;
        double t = l2 > 0 ? ((a - pu) * eu + (b - pv) * ev) / l2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double du = a - (pu + t * eu), dv = b - (pv + t * ev);
        return std::sqrt(du * du + dv * dv);
    };
    return std::min({section_distance(pu, pv, u, vs, ve), section_distance(qu, qv, u, vs, ve), point_edge(u, vs),
                     point_edge(u, ve)});
}

// Highest reference point of a tool of corner radius rho (R from the axis)
// standing on the section u, v in [vs, ve] and touching the edge p-q: the
// largest over the edge of its height plus the lift at its distance from
// the section. That distance is convex along the edge, so the height is
// concave where the edge is within reach; beyond, a value below every
// height that falls away from the reach keeps the search unimodal.
double edge_contact(const float* p, const float* q, double u, double vs, double ve, double R, double rho) {
    if (!(rho > 0)) return -INFINITY;
    const double pu = p[0], pv = p[1], pz = p[2], du = double(q[0]) - pu, dv = double(q[1]) - pv,
                 dz = double(q[2]) - pz;
    const double reach = R + rho, floor = std::min(pz, pz + dz) - 1;
    auto f = [&](double t) {
        const double d = section_distance(pu + t * du, pv + t * dv, u, vs, ve);
        if (d >= reach) return floor - (d - reach);
        return pz + t * dz + tool_lift(d, R, rho);
    };
    // Golden-section search of the unimodal height over t in [0, 1].
    const double g = 0.5 * (std::sqrt(5.0) - 1);
    double lo = 0, hi = 1, m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
    double f1 = f(m1), f2 = f(m2);
    for (int it = 0; it < 80 && hi - lo > 1e-10; ++it) {
        if (f1 < f2) {
            lo = m1, m1 = m2, f1 = f2;
            m2 = lo + g * (hi - lo), f2 = f(m2);
        } else {
            hi = m2, m2 = m1, f2 = f1;
            m1 = hi - g * (hi - lo), f1 = f(m1);
        }
    }
    const double best = std::max({f(0), f(1), f1, f2});
    return best > floor ? best : -INFINITY;
}

// Whether the samples of the edge p-q may leave a tool on the section
// short of it: the edge lies beside the section in the band the samples
// may miss, or none of its samples lay in the window. e is the edge's
// horizontal distance from the section less R.
inline bool edge_at_risk(double e, bool sampled, double rho, double rho_in) {
    return e < rho && (!sampled || e >= rho_in);
}

// The edges a query may have missed, kept until its height is known. An
// edge asks for its contact with the corner radius 0.005 smaller (half the
// shrunk tool's 0.01, so that the face beside the edge, which the shrunk
// tool may meet, is covered too) or, within 0.005 of the reach, where the
// tool passes beside the edge and meets what lies under it (the face below
// a top edge), for its contact itself. Where the result stays below what
// the edges ask, it takes their exact contact. Edges that cannot rise
// above the result change nothing and are not searched.
struct MissedEdge {
    float p[3], q[3];
    double rho, rho_in, R;
    bool sampled;
    int j0, j1;                            // profile samples concerned
    double va = -INFINITY, vb = INFINITY;  // and their abscissas
};

struct MissedEdges {
    std::vector<MissedEdge> list;

    void add(const float* p, const float* q, const SurfQuery& sq, double R, bool sampled, int j0 = 0, int j1 = 0) {
        list.push_back(
            {{p[0], p[1], p[2]}, {q[0], q[1], q[2]}, sq.rho, sq.rho_in, R, sampled, j0, j1, -INFINITY, INFINITY});
    }

    // What the edge asks (strict) and its exact contact (full) for the tool
    // on the section u, [vs, ve], e its distance from it less R; nothing
    // when it cannot rise above z.
    static void ask(const MissedEdge& m, double e, double u, double vs, double ve, float z, double& strict,
                    double& full) {
        if (!edge_at_risk(e, m.sampled, m.rho, m.rho_in)) return;
        const double top = std::max(m.p[2], m.q[2]) + tool_lift(e + m.R, m.R, m.rho);
        if (!(top > double(z))) return;
        const double f = edge_contact(m.p, m.q, u, vs, ve, m.R, m.rho);
        if (!(f > double(z))) return;
        const double s = edge_contact(m.p, m.q, u, vs, ve, m.R, m.rho - 0.005);
        strict = std::max(strict, s == -INFINITY ? f : s);
        full = std::max(full, f);
    }

    void apply_section(double u, double vs, double ve, float& z) const {
        double strict = -INFINITY, full = -INFINITY;
        for (const MissedEdge& m : list)
            ask(m, edge_section_distance(m.p, m.q, u, vs, ve) - m.R, u, vs, ve, z, strict, full);
        if (double(z) < strict) z = std::max(z, static_cast<float>(full));
    }

    // Profile triples (v, -, z), n samples.
    void apply_profile(double u, float* prof, int n) const {
        static std::vector<double> strict, full;
        strict.assign(static_cast<std::size_t>(n), -INFINITY);
        full.assign(static_cast<std::size_t>(n), -INFINITY);
        for (const MissedEdge& m : list)
            for (int j = m.j0; j <= m.j1; ++j) {
                const double v = prof[3 * j];
                if (!(m.va <= v && v <= m.vb)) continue;
                if (std::max(m.p[2], m.q[2]) + m.rho <= double(prof[3 * j + 2])) continue;
                ask(m, edge_section_distance(m.p, m.q, u, v, v) - m.R, u, v, v, prof[3 * j + 2], strict[j], full[j]);
            }
        for (int j = 0; j < n; ++j) {
            float& z = prof[3 * j + 2];
            if (double(z) < strict[j]) z = std::max(z, static_cast<float>(full[j]));
        }
    }
};

// Crossings of the offset block with the plane u, with duplicates dropped
// and sorted on v; returns the count of defined crossings (even) or 0.
int chords(float* pts, int k, float u) {
    g_cross.clear();
    for (int i = 0; i + 1 < k; ++i) {
        float* p = pts + 3 * i;
        float* q = p + 3;
        // An undefined end (x or z above 90000) is never cut.
        if (p[2] > kUndefined || q[2] > kUndefined || p[0] > kUndefined || q[0] > kUndefined) continue;
        float v = 0, z = 0;
        int found = 0;
        intseg(p, q, u, v, z, found);
        if (found) g_cross.push_back({v, z});
    }
    return cut_chords(g_cross.data(), static_cast<int>(g_cross.size()));
}

void raise(float& z, float h) {
    if (h > z) z = h;
}

// The contact of zcontact, inlined into the sampling loops; a point whose
// z + a is not above zio is passed over.
inline void contact(float R, float y, float z, float a, float b, float v, float& zio) {
    if (z + a <= zio) return;
    float h;
    if (point_contact({a, R}, std::fabs(y - v), b, z, false, h)) raise(zio, h);
}

// Beside a steep facet's edge the face of a tool with its corner radius
// less the samples' sag (and the 0.01) may lie under the section where the
// offset face does not: such a tool meets the face, not the edge, so the
// sag does not excuse it, and the facet's edges within reach are taken as
// missed. Moves the offset block in to that radius and collects its chords.
int shrunk_chords(float* pts, int k, const float* normal, const SurfQuery& sq, float u) {
    const double half = 0.5 * double(sq.h);
    const double in = sq.rho > 0 ? 0.014 + half * half / (2 * sq.rho) : 0;
    const float dx = float(-normal[0] * in), dy = float(-normal[1] * in), dz = float(-normal[2] * in);
    for (int i = 0; i < k; ++i) {
        float* p = pts + 3 * i;
        if (p[0] > kUndefined) continue;
        p[0] += dx, p[1] += dy, p[2] += dz;
    }
    return chords(pts, k, u);
}

// One facet block for secfac.
void facet_height(std::int64_t w, const Query& q, const SurfQuery& sq, float& z, MissedEdges& missed) {
    const int k = load_block(w, q.M);
    float* pts = g_work.data() + facetfile::BLOCK_HEAD;
    const double R = q.R;
    const double Rt = std::max(R, 0.0);
    // Whether an edge within reach may rise above the height reached.
    auto rises = [&](const float* p, const float* e, double d) {
        return d - Rt < sq.rho && std::max(p[2], e[2]) + tool_lift(d, Rt, sq.rho) > double(z);
    };
    bool beside = false;  // such an edge that the samples cover
    auto edge = [&](const float* p, const float* e, bool sampled) {
        // Out of reach of the height reached by its distance across alone.
        const double pu = double(p[0]) - q.u, eu = double(e[0]) - q.u;
        const double across = pu * eu <= 0 ? 0.0 : std::min(std::fabs(pu), std::fabs(eu));
        if (!(std::max(p[2], e[2]) + tool_lift(across, Rt, sq.rho) > double(z))) return;
        const double d = edge_section_distance(p, e, q.u, q.vstart, q.vend);
        if (!rises(p, e, d)) return;
        if (edge_at_risk(d - Rt, sampled, sq.rho, sq.rho_in))
            missed.add(p, e, sq, Rt, sampled);
        else
            beside = true;
    };
    const bool any = edge_samples(
        pts, k, sq,
        [&](const float* P) {
            const float wv = P[0] - q.u;
            if (q.R != 0.0f) {
                if (q.vstart < P[1] && P[1] < q.vend) {
                    contact(q.R, P[1], P[2], sq.rr, wv * wv, P[1], z);
                } else {
                    contact(q.R, P[1], P[2], sq.rr, wv * wv, q.vstart, z);
                    contact(q.R, P[1], P[2], sq.rr, wv * wv, q.vend, z);
                }
            } else {
                const float b = std::sqrt(std::fabs(sq.rr * sq.rr - wv * wv));
                if (q.vstart < P[1] && P[1] < q.vend) {
                    raise(z, P[2] + b);
                } else {
                    contact(q.R, P[1], P[2], b, b, q.vstart, z);
                    contact(q.R, P[1], P[2], b, b, q.vend, z);
                }
            }
        },
        edge);
    if (!any) return;
    // The points as sampled, for the edges beside the shrunk face.
    static std::vector<float> sampled_pts;
    if (beside) sampled_pts.assign(pts, pts + 3 * k);
    decalfac2(pts, k, q.zr, q.R, sq.a, g_work.data() + 1);
    const int c = chords(pts, k, q.u);
    // Under the offset face all along the section, no point of the facet
    // reaches above it.
    bool covered = false;
    for (int i = 0; i + 1 < c; i += 2) {
        const Crossing& a = g_cross[i];
        const Crossing& b = g_cross[i + 1];
        if (q.vstart > b.v || q.vend < a.v) continue;
        covered = covered || (a.v <= q.vstart && q.vend <= b.v);
        if (q.vstart < a.v && q.vend > b.v) {
            raise(z, a.z);
            raise(z, b.z);
        } else {
            if (q.vend > b.v) raise(z, b.z);
            if (q.vstart < a.v) raise(z, a.z);
            float h;
            if (chord_height(a, b, q.vstart, h)) raise(z, h);
            if (chord_height(a, b, q.vend, h)) raise(z, h);
        }
    }
    if (!beside || covered) return;
    const int cs = shrunk_chords(pts, k, g_work.data() + 1, sq, q.u);
    for (int i = 0; i + 1 < cs; i += 2)
        if (!(q.vstart > g_cross[i + 1].v || q.vend < g_cross[i].v)) {
            const float* sp = sampled_pts.data();
            for (int j = 0; j + 1 < k; ++j) {
                const float* p = sp + 3 * j;
                const float* e = p + 3;
                if (p[0] > kUndefined || e[0] > kUndefined) continue;
                if (!rises(p, e, edge_section_distance(p, e, q.u, q.vstart, q.vend))) continue;
                missed.add(p, e, sq, Rt, true);
                missed.list.back().rho_in = -INFINITY;
            }
            return;
        }
}

// One facet block for secfacn: profile triples (v, -, z).
// Samples j0..j1 of a profile whose abscissas lie in [lo, hi]: found by
// bisection when the abscissas ascend, else every sample.
void profile_span(const float* prof, int n, bool ascending, double lo, double hi, int& j0, int& j1) {
    j0 = 0;
    j1 = n - 1;
    if (!ascending) return;
    int a = 0, b = n;  // first abscissa >= lo
    while (a < b) {
        const int m = (a + b) / 2;
        if (double(prof[3 * m]) < lo)
            a = m + 1;
        else
            b = m;
    }
    j0 = a;
    a = 0, b = n;  // first abscissa > hi
    while (a < b) {
        const int m = (a + b) / 2;
        if (double(prof[3 * m]) <= hi)
            a = m + 1;
        else
            b = m;
    }
    j1 = a - 1;
}

// One facet block for secfacn: profile triples (v, -, z).
void facet_profile(std::int64_t w, const Query& q, const SurfQuery& sq, float* prof, int n, bool ascending,
                   MissedEdges& missed) {
    const int k = load_block(w, q.M);
    float* pts = g_work.data() + facetfile::BLOCK_HEAD;
    const double R = std::fabs(double(q.R));
    const std::size_t first = missed.list.size();  // this facet's edges
    auto edge = [&](const float* p, const float* e, bool sampled) {
        const double Rt = std::max(double(q.R), 0.0);
        const double reach = Rt + std::fabs(sq.rho) + 1e-3 + 1e-5 * (std::fabs(double(p[1])) + std::fabs(double(e[1])));
        int j0, j1;
        profile_span(prof, n, ascending, std::min(p[1], e[1]) - reach, std::max(p[1], e[1]) + reach, j0, j1);
        if (j0 > j1) return;
        // Out of reach of the heights reached under it.
        float zlow = prof[3 * j0 + 2];
        for (int j = j0 + 1; j <= j1; ++j) zlow = std::min(zlow, prof[3 * j + 2]);
        if (std::max(p[2], e[2]) + sq.rho <= double(zlow)) return;
        missed.add(p, e, sq, Rt, sampled, j0, j1);
    };
    const bool any = edge_samples(
        pts, k, sq,
        [&](const float* P) {
            const float wv = P[0] - q.u;
            // A sample reaches the tool at most R + rr (or the half chord) away.
            const double reach =
                R + std::max(double(sq.rr), std::fabs(double(wv))) + 1e-3 + 1e-5 * std::fabs(double(P[1]));
            int j0, j1;
            profile_span(prof, n, ascending, double(P[1]) - reach, double(P[1]) + reach, j0, j1);
            if (q.R != 0.0f) {
                for (int j = j0; j <= j1; ++j) contact(q.R, P[1], P[2], sq.rr, wv * wv, prof[3 * j], prof[3 * j + 2]);
            } else {
                const float b = std::sqrt(std::fabs(sq.rr * sq.rr - wv * wv));
                for (int j = j0; j <= j1; ++j) contact(q.R, P[1], P[2], b, b, prof[3 * j], prof[3 * j + 2]);
            }
        },
        edge);
    if (!any) return;
    decalfac2(pts, k, q.zr, q.R, sq.a, g_work.data() + 1);
    const int c = chords(pts, k, q.u);
    for (int i = 0; i + 1 < c; i += 2) {
        const Crossing& a = g_cross[i];
        const Crossing& b = g_cross[i + 1];
        if (q.vstart > b.v || q.vend < a.v) continue;
        int j0, j1;
        profile_span(prof, n, ascending, a.v, b.v, j0, j1);
        for (int j = j0; j <= j1; ++j) {
            float h;
            if (chord_height(a, b, prof[3 * j], h)) raise(prof[3 * j + 2], h);
        }
    }
    // The samples under the shrunk face take the facet's edges as missed.
    const std::size_t last = missed.list.size();
    if (last == first) return;
    const int cs = shrunk_chords(pts, k, g_work.data() + 1, sq, q.u);
    for (int i = 0; i + 1 < cs; i += 2) {
        const Crossing& a = g_cross[i];
        const Crossing& b = g_cross[i + 1];
        if (q.vstart > b.v || q.vend < a.v) continue;
        int j0, j1;
        profile_span(prof, n, ascending, a.v, b.v, j0, j1);
        for (std::size_t e = first; e < last; ++e) {
            MissedEdge m = missed.list[e];
            m.rho_in = -INFINITY;
            m.j0 = std::max(m.j0, j0);
            m.j1 = std::min(m.j1, j1);
            m.va = a.v, m.vb = b.v;
            if (m.j0 <= m.j1) missed.list.push_back(m);
        }
    }
}

Query make_query(float zr, float R, float u, float vstart, float vend, const float* M) {
    Query q{zr, R, u, vstart, vend, M, 0, 0, 0, 0};
    q.wumin = u - R - zr;
    q.wumax = u + R + zr;
    q.wvmin = vstart - R - zr;
    q.wvmax = vend + R + zr;
    return q;
}

// Every facet that can touch the query, with its surface's values: through
// the index, or every facet of every surface that passes its box test.
// With zcur (a single height being raised), the facets around the section's
// start come first, and a facet that cannot reach above *zcur is passed over.
template <typename F>
void for_each_facet(const Query& q, const float* zcur, F&& fn) {
    const auto& surfaces = g_base.surfaces;
    if (!g_use_index || !g_base.built) {
        for (const FacetSurface& s : surfaces) {
            SurfQuery sq;
            if (!surface_query(s, q, sq)) continue;
            for (std::int64_t w = s.start; w < s.end;) {
                fn(w, sq);
                w += facetfile::BLOCK_HEAD + 3 * static_cast<std::int64_t>(g_base.words[w]);
            }
        }
        return;
    }
    Index& ix = g_index;
    if (++ix.epoch == 0) {
        std::fill(ix.surf_stamp.begin(), ix.surf_stamp.end(), 0u);
        ix.epoch = 1;
    }
    // How far from the section a facet can reach: its edge samples lie in
    // the facet window, its offset face moves it by at most
    // |n_xy| (a + zr) + R.
    const double amax = ix.allow_max, nmax = ix.nxy_max;
    const double reach_base = std::fabs(double(q.R)) + std::fabs(double(q.zr));
    const double reach = std::fabs(double(q.R)) + (std::fabs(double(q.zr)) + amax) * nmax;
    const double big = std::max(
        {std::fabs(double(q.u)), std::fabs(double(q.vstart)), std::fabs(double(q.vend)), double(ix.coord_max)});
    const double margin = 1e-3 + 1e-5 * big;
    // An edge sample acts within R + rr of the section, rr at least 1 (a
    // thin tool's edges are taken with the unit radius), or within the
    // window's diagonal when the window is wider than rr.
    const double R = std::fabs(double(q.R));
    const double rr_max = std::max(1.0, double(q.zr) + amax);
    double edge_reach = R + rr_max;
    if (!(q.R >= 0.0f) || (q.R == 0.0f && reach_base + amax > rr_max)) edge_reach = 1.415 * (reach_base + amax);
    const double wgrid = std::max({reach, reach_base + amax, edge_reach}) + margin;
    // The section's ends in XY.
    float x1, y1, x2, y2;
    ptdsec(q.u, q.vstart, x1, y1, q.M);
    ptdsec(q.u, q.vend, x2, y2, q.M);
    struct Candidate {
        std::uint32_t facet;
        bool done;
    };
    static std::vector<Candidate> cands;
    cands.clear();
    ix.grid.visit(x1, y1, x2, y2, wgrid + margin, [&](std::uint32_t i) {
        const FacetRef& f = ix.facets[i];
        const std::size_t si = static_cast<std::size_t>(f.surface);
        if (ix.surf_stamp[si] != ix.epoch) {
            ix.surf_stamp[si] = ix.epoch;
            ix.surf_kept[si] = surface_query(surfaces[si], q, ix.surf_values[si]);
        }
        if (!ix.surf_kept[si]) return;
        const SurfQuery& sq = ix.surf_values[si];
        // The facet's box in section coordinates (its corners), against the
        // section widened by what reaches it: a rectangle in u, a capsule.
        const FacetBox& b = ix.boxes[i];
        const float m0 = q.M[0], m1 = q.M[1], m3 = q.M[3], m4 = q.M[4];
        const float ua = m0 * b.xmin, ub = m0 * b.xmax, uc = m1 * b.ymin, ud = m1 * b.ymax;
        const float va = m3 * b.xmin, vb = m3 * b.xmax, vc = m4 * b.ymin, vd = m4 * b.ymax;
        const double umin = std::min(ua, ub) + double(std::min(uc, ud));
        const double umax = std::max(ua, ub) + double(std::max(uc, ud));
        const double vmin = std::min(va, vb) + double(std::min(vc, vd));
        const double vmax = std::max(va, vb) + double(std::max(vc, vd));
        const double a = std::fabs(double(sq.a));
        const double ru = reach_base + a + margin;
        // An edge sample acts within R + rr of the section (torus), within
        // rr (ball, when the window is no wider) or within the window's
        // diagonal; the offset face within |n_xy| (a + zr) + R.
        const double R = std::fabs(double(q.R));
        double edge;
        if (q.R > 0.0f)
            edge = R + sq.rr;
        else if (q.R == 0.0f && ru - margin <= sq.rr)
            edge = sq.rr;
        else
            edge = ru * 1.415;
        const double rv = std::max(edge, R + (a + std::fabs(double(q.zr))) * ix.nxy[si]) + margin;
        const double du = std::max({0.0, umin - q.u, q.u - umax});
        const double dv = std::max({0.0, vmin - q.vend, q.vstart - vmax});
        if (du > ru || du * du + dv * dv > rv * rv) return;
        if (!zcur) {
            fn(f.word, sq);
            return;
        }
        cands.push_back({i, false});
    });
    if (!zcur) return;
    // Highest a facet's contacts can be above its highest point: an edge
    // sample gives at most rr (torus) or the half chord across the section
    // (ball), plus 0.002 for the ball's term under the root; the offset face
    // at most |n| (zr + a).
    auto above = [&](std::size_t si) {
        const SurfQuery& sq = ix.surf_values[si];
        const double edge =
            (q.R != 0.0f ? double(sq.rr) : std::max(double(sq.rr), std::fabs(double(q.zr)) + std::fabs(double(sq.a)))) +
            0.002;
        const double face = std::fabs(double(q.zr) + double(sq.a)) * ix.nmag[si];
        return std::max(edge, face);
    };
    auto cannot_raise = [&](std::uint32_t i) {
        const double top = ix.zmax[i];
        const double slack = 1e-4 + 1e-5 * (std::fabs(top) + std::fabs(double(*zcur)));
        return top + above(static_cast<std::size_t>(ix.facets[i].surface)) + slack <= *zcur;
    };
    // The facets under the section's start first: they usually give the
    // height, and the others then mostly cannot rise above it.
    for (Candidate& c : cands) {
        const FacetBox& b = ix.boxes[c.facet];
        if (b.xmin <= x1 && x1 <= b.xmax && b.ymin <= y1 && y1 <= b.ymax) {
            const FacetRef& f = ix.facets[c.facet];
            fn(f.word, ix.surf_values[static_cast<std::size_t>(f.surface)]);
            c.done = true;
        }
    }
    for (const Candidate& c : cands) {
        if (c.done || cannot_raise(c.facet)) continue;
        const FacetRef& f = ix.facets[c.facet];
        fn(f.word, ix.surf_values[static_cast<std::size_t>(f.surface)]);
    }
}

// ---- building -------------------------------------------------------------------

void build_index() {
    Index& ix = g_index;
    ix = Index{};
    ix.nxy.assign(g_base.surfaces.size(), 0.0f);
    ix.nmag.assign(g_base.surfaces.size(), 0.0f);
    double extent_hint = std::fabs(double(g_base.r)) + std::fabs(double(g_base.R));
    for (std::size_t s = 0; s < g_base.surfaces.size(); ++s) {
        const FacetSurface& sf = g_base.surfaces[s];
        for (std::int64_t w = sf.start; w < sf.end;) {
            const float* b = &g_base.words[static_cast<std::size_t>(w)];
            const int k = static_cast<int>(b[0]);
            FacetBox box{1e30f, -1e30f, 1e30f, -1e30f};
            float top = -INFINITY;
            bool any = false;
            for (int i = 0; i < k; ++i) {
                const float* p = b + facetfile::BLOCK_HEAD + 3 * i;
                if (p[0] > kUndefined) continue;
                // A z that is not a number raises nothing; one above 90000
                // is held as it stands.
                if (p[2] > top) top = p[2];
                if (!(std::isfinite(p[0]) && std::isfinite(p[1]))) {
                    // Left to the plain tests: the facet is visited always.
                    box = FacetBox{NAN, NAN, NAN, NAN};
                    top = INFINITY;
                    any = true;
                    break;
                }
                any = true;
                box.xmin = std::min(box.xmin, p[0]);
                box.xmax = std::max(box.xmax, p[0]);
                box.ymin = std::min(box.ymin, p[1]);
                box.ymax = std::max(box.ymax, p[1]);
                ix.coord_max = std::max({ix.coord_max, std::fabs(p[0]), std::fabs(p[1])});
            }
            // A facet with no defined point has no edge and no face.
            if (any) {
                ix.facets.push_back({w, static_cast<int>(s)});
                ix.boxes.push_back(box);
                ix.zmax.push_back(top);
                const float n = std::sqrt(b[1] * b[1] + b[2] * b[2]);
                if (n > ix.nxy[s] || std::isnan(n)) ix.nxy[s] = std::isnan(n) ? 1e30f : n;
                const float n3 = std::sqrt(b[1] * b[1] + b[2] * b[2] + b[3] * b[3]);
                if (n3 > ix.nmag[s] || std::isnan(n3)) ix.nmag[s] = std::isnan(n3) ? 1e30f : n3;
            }
            w += facetfile::BLOCK_HEAD + 3 * static_cast<std::int64_t>(k);
        }
    }
    const std::size_t ns = g_base.surfaces.size();
    for (std::size_t s = 0; s < ns; ++s) {
        ix.allow_max = std::max(ix.allow_max, std::fabs(double(g_base.surfaces[s].allowance)));
        ix.nxy_max = std::max(ix.nxy_max, double(ix.nxy[s]));
    }
    ix.surf_stamp.assign(ns, 0u);
    ix.surf_kept.assign(ns, 0);
    ix.surf_values.resize(ns);
    ix.grid.build(ix.boxes, 0.5 * (extent_hint + 1.0));
}

// Reads the entity record e when it is not the one held; the third field of
// the record held decides. A surface of no entity (0) is inactive. An entity
// the part database cannot give (no basepart.bas, a record beyond it) stops
// the run: keeping the record read before would make the surface active or
// not by the order of the file, and an empty base would let every link pass.
bool entity_active(int e) {
    if (e == 0) return false;
    if (e != g_entity_last) {
        float rec[PB_FIELDS] = {};
        int st = 0;
        lirecb(e, rec, st);
        if (st != 0) base_error(facetfile::expand_name("$QRLZONE/basepart.bas"));
        std::copy(rec, rec + PB_FIELDS, g_entity_rec);
        g_entity_last = e;
    }
    return g_entity_rec[2] == 1.0f;
}

}  // namespace

// ---- entries --------------------------------------------------------------------

void inioutb2(float r, float R) {
    facunit(g_base.factor);
    g_base.r = r;
    g_base.R = R;
}

void inibase(float r, float R, float xmin, float xmax, float ymin, float ymax) {
    float factor = 1;
    facunit(factor);
    inioutb2(r, R);
    g_base.status = 0;
    g_base.built = false;
    g_base.surfaces.clear();
    std::vector<float>().swap(g_base.words);
    g_index = Index{};

    facetfile::FacetFiles& files = g_files;
    if (files.open() != facetfile::FF_OK) base_error(files.failed_file());
    int n = 0;
    if (files.read_count(n) != facetfile::FF_OK) base_error(files.failed_file());
    make_tmp_copies();

    // Pass 1: the surfaces kept, their sizes checked against base.res.
    struct Kept {
        std::int64_t start, end;
        float box[6];
        float allowance;
    };
    std::vector<Kept> kept;
    std::int64_t total = 0;
    // Surface record n is read first (its end index sized the word table
    // once; the tables are now sized from the kept blocks), its entity
    // looked up like any other.
    {
        facetfile::SurfaceRecord last;
        if (files.read_surface(n, last) != facetfile::FF_OK) base_error(files.failed_file());
        entity_active(last.entity);
    }
    support::progress_bar(n, 0);
    for (int k = 2; k <= n; ++k) {
        support::progress_bar(n, k);
        facetfile::SurfaceRecord rec;
        if (files.read_surface(k, rec) != facetfile::FF_OK) base_error(files.failed_file());
        // A value that is no number or beyond any part (a NaN start index
        // would skip the surface, a NaN box keep it out of every window).
        if (!facetfile::surface_values_sound(rec)) base_error(files.dim_path());
        if (files.check_indices(rec) != facetfile::FF_OK) base_error(files.res_path());
        Kept s{rec.start, rec.end, {}, rec.allowance * g_base.factor};
        if (!entity_active(rec.entity)) s.start = 0;
        boitrep(rec.box, s.box, 1);
        if (!(xmax >= s.box[0] && xmin <= s.box[1] && ymax >= s.box[2] && ymin <= s.box[3])) continue;
        if (s.start == 0) continue;
        total += s.end - s.start;
        kept.push_back(s);
    }
    // No active surface meets the window: the model is another part's (or
    // lies elsewhere), and an empty base would let every link pass.
    if (kept.empty()) base_error(files.dim_path());

    // Pass 2: the words of each kept surface, checked block by block and
    // taken into the calculation frame.
    try {
        g_base.words.resize(static_cast<std::size_t>(total));
    } catch (const std::bad_alloc&) {
        base_error(files.res_path());
    }
    std::int64_t at = 0;
    int max_points = 1;
    for (const Kept& s : kept) {
        const std::int64_t count = s.end - s.start;
        float* dst = g_base.words.data() + at;
        if (files.read_words(s.start, count, dst) != facetfile::FF_OK) base_error(files.res_path());
        FacetSurface fs;
        fs.start = at;
        for (std::int64_t q = 0; q < count;) {
            int k = 0;
            const std::int64_t next = facetfile::block_end(dst, 0, q, count, k);
            if (next == 0 || !facetfile::block_values_sound(dst + q, k)) base_error(files.res_path());
            float* b = dst + q;
            b[0] = static_cast<float>(k);
            float* p = b + facetfile::BLOCK_HEAD;
            for (int i = 0; i < k; ++i, p += 3)
                if (p[0] < kUndefined) ptversc(p[0], p[1], p[2], p[0], p[1], p[2], 1);
            float nv[3] = {b[1], b[2], b[3]};
            int st = 0;
            support::repv2c(1, nv, nv, st);
            for (int i = 0; i < 3; ++i) b[1 + i] = nv[i] / g_base.factor;
            max_points = std::max(max_points, k);
            q = next;
        }
        at += count;
        fs.end = at;
        std::copy(s.box, s.box + 6, fs.box);
        fs.allowance = s.allowance;
        g_base.surfaces.push_back(fs);
    }
    g_base.max_points = max_points;
    g_work.assign(facetfile::BLOCK_HEAD + 3 * static_cast<std::size_t>(max_points), 0.0f);
    g_cross.reserve(static_cast<std::size_t>(max_points));
    build_index();
    g_base.built = true;
}

void zcontact(float R, float y, float z, float a, float b, float v, float& zio) { contact(R, y, z, a, b, v, zio); }

void decalfac2(float* block, int k, float zr, float R, float a, float* normal) {
    facetfile::offset_block(block, k, zr, R, a, normal);
}

void secfac(float zr, float R, float u, float vstart, float vend, const float* frame, float& z) {
    z = kNone;
    const Query q = make_query(zr, R, u, vstart, vend, frame);
    static MissedEdges missed;
    missed.list.clear();
    for_each_facet(q, &z, [&](std::int64_t w, const SurfQuery& sq) { facet_height(w, q, sq, z, missed); });
    missed.apply_section(u, vstart, vend, z);
}

void secfacn(float zr, float R, float u, float vstart, float vend, const float* frame, float&, float* profile,
             int count) {
    const Query q = make_query(zr, R, u, vstart, vend, frame);
    bool ascending = g_use_index;
    for (int j = 0; j + 1 < count; ++j)
        if (!(profile[3 * j] <= profile[3 * j + 3])) ascending = false;
    static MissedEdges missed;
    missed.list.clear();
    for_each_facet(q, nullptr, [&](std::int64_t w, const SurfQuery& sq) {
        facet_profile(w, q, sq, profile, count, ascending, missed);
    });
    missed.apply_profile(u, profile, std::max(count, 0));
}

namespace {

// The section of a query: frame, u, vstart, vend; an end closer than 0.01
// to the start is replaced by (x1 + 1, y2).
void query_section(float x1, float y1, float x2, float y2, float* M, float& u, float& vs, float& ve) {
    const float dx = x2 - x1, dy = y2 - y1;
    if (std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy) < 0.01) x2 = x1 + 1;
    matsec(x1, y1, x2, y2, M);
    ptvsec(x1, y1, u, vs, M);
    float u2;
    ptvsec(x2, y2, u2, ve, M);
}

}  // namespace

void zoutsec(float x1, float y1, float x2, float y2, float& z, float zmax, float z0) {
    const float zr = z0 + g_base.r;
    float M[9], u, vs, ve;
    query_section(x1, y1, x2, y2, M, u, vs, ve);
    secfac(zr, g_base.R, u, vs, ve, M, z);
    if (zmax < z) z = zmax;
}

void zoutpt(float x, float y, float z0, float& z) {
    zoutsec(x, y, x, y + 0.02f, z, 100000.0f, z0);
    const float floor = z0 + projctx().H;
    if (z < floor) z = floor;
}

namespace {

// Intervals of a profile of length L: int(L / step); a step that is not
// above 0 (or a count beyond reason) gives the two ends alone.
int profile_intervals(float L, float step) {
    const float ratio = step > 0.0f ? L / step : 0.0f;
    return ratio >= 0.0f && ratio < 1.0e8f ? static_cast<int>(ratio) : 0;
}

}  // namespace

int zoutprof_samples(float x1, float y1, float x2, float y2, float step) {
    float M[9], u, vs, ve;
    query_section(x1, y1, x2, y2, M, u, vs, ve);
    return profile_intervals(ve - vs, step) + 2;
}

void zoutprof(float x1, float y1, float x2, float y2, float& z, float zmax, float z0, float step, float* profile,
              int& count) {
    const float zr = z0 + g_base.r;
    float M[9], u, vs, ve;
    query_section(x1, y1, x2, y2, M, u, vs, ve);
    const float L = ve - vs;
    const int ns = profile_intervals(L, step);
    count = ns + 2;
    for (int j = 0; j <= ns + 1; ++j) {
        profile[3 * j] = vs + static_cast<float>(j) * L / static_cast<float>(ns + 1);
        profile[3 * j + 1] = 0.0f;
        profile[3 * j + 2] = kNone;
    }
    secfacn(zr, g_base.R, u, vs, ve, M, z, profile, count);
    z = -999999.0f;
    for (int j = 0; j < count; ++j) raise(z, profile[3 * j + 2]);
    if (zmax < z) z = zmax;
    for (int j = 0; j < count; ++j) {
        const float v = profile[3 * j];
        ptdsec(u, v, profile[3 * j], profile[3 * j + 1], M);
    }
}

void corprof(float zdef, float* profile, int n, int& status, int swap) {
    status = 0;
    if (n < 1) return;
    float zmax = -90000.0f;
    for (int i = 0; i < n; ++i) {
        float& z = profile[3 * i + 2];
        if (z < -90000.0f) z = zdef;
        raise(zmax, z);
    }
    if (!(zdef > zmax)) return;
    const float zlast = profile[3 * (n - 1) + 2];
    for (int i = 0; i < n; ++i) raise(profile[3 * i + 2], zlast);
    const float hi = std::max(profile[2], zlast);
    for (int i = 1; i < n; ++i)
        if (profile[3 * i + 2] > hi + 5.0f) return;
    profile[2] += 0.1f;
    if (n > 1) profile[3 * (n - 1) + 2] += 0.1f;
    for (int i = 1; i + 1 < n; ++i) profile[3 * i + 2] += 0.2f;
    if (swap == 1)
        for (int i = 0; i < n; ++i) std::swap(profile[3 * i], profile[3 * i + 1]);
    status = 1;
}

void ecrbase2(int& unit, float r, float R) {
    unit = 0;
    support::TextFile f;
    if (f.open("outil900.res", support::TextOpen::write_new) != 0) return;
    // Reals 10 wide with 3 decimals and an integer 6 wide, in the fields of
    // the exchange files.
    auto point_line = [](float x, float y, float z, int tag) {
        return support::field_real(x, 10, 3) + support::field_real(y, 10, 3) + support::field_real(z, 10, 3) +
               support::field_int(tag, 6);
    };
    f.write_line(support::field_real(2.0f, 10, 3) + support::field_int(0, 10) + support::field_int(0, 10) +
                 support::field_int(0, 6));
    std::vector<float> block;
    for (const FacetSurface& s : g_base.surfaces) {
        support::console_free(
            support::FreeLine().r(s.box[0]).r(s.box[1]).r(s.box[2]).r(s.box[3]).i(s.start + 1).i(s.end + 1));
        for (std::int64_t w = s.start; w < s.end;) {
            const float* src = &g_base.words[static_cast<std::size_t>(w)];
            const int k = static_cast<int>(src[0]);
            block.assign(src, src + facetfile::BLOCK_HEAD + 3 * static_cast<std::size_t>(k));
            decalfac2(block.data() + facetfile::BLOCK_HEAD, k, r, R, s.allowance, block.data() + 1);
            for (int i = 0; i < k; ++i) {
                const float* p = block.data() + facetfile::BLOCK_HEAD + 3 * i;
                if (p[0] > kUndefined)
                    f.write_line(point_line(99999.0f, 99999.0f, 99999.0f, 9999));
                else
                    f.write_line(point_line(p[0], p[1], p[2], -1003));
            }
            f.write_line(point_line(99999.0f, 99999.0f, 99999.0f, 9999));
            w += facetfile::BLOCK_HEAD + 3 * static_cast<std::int64_t>(k);
        }
    }
    f.close();
}

void basemulrep(int n) {
    float factor = 1;
    facunit(factor);
    int k = support::FRAME_CALCUL, st = 0;
    support::repdefe(k, factor, support::nomout(n, ".mul"), st);
}

const FacetBaseState& facetbase_state() { return g_base; }
void facetbase_use_index(bool on) { g_use_index = on; }

void facetbase_reset_for_tests() {
    g_base = FacetBaseState{};
    g_index = Index{};
    g_entity_last = 0;
    std::fill(g_entity_rec, g_entity_rec + PB_FIELDS, 0.0f);
    g_files.close();
    g_work.clear();
    g_cross.clear();
}

}  // namespace partmodel
