/*
 * Measures points against points, lines and segments, in XY or in space, and searches polylines
 * for the nearest segment or vertex. For lines and segments, foot gives the foot parameter, and
 * the distance is then taken to the foot or, where a segment is clamped, to its nearer end. The
 * searches run these measurements on each candidate and keep the best so far. Distances stay
 * squared, so comparing them needs no root; only dist3 and dist2 take one.
 */
#include "curvelib/distance.h"

#include <cmath>

#include "curvelib/console_out.h"
#include "curvelib/lines.h"
#include "curvelib/points.h"
#include "support/ident.h"

namespace curvelib {

namespace {

constexpr const char* kIdent = "@(#)distance.f\t1.7 04/02/09 QUARLO";
constexpr float kDegenerate = 1e-6f;

inline float sq(float v) { return v * v; }

// Foot parameter of P on A-B: with D = B - A, c = -(D . P) and
// t = -((D . A + c) / |D|^2). In XY the z parts are left out. Returns
// |D|^2; t is only set when |D|^2 >= 1e-6.
float foot(const float* A, const float* B, const float* P, bool xy, float& t) {
    const float dx = B[0] - A[0], dy = B[1] - A[1], dz = xy ? 0.0f : B[2] - A[2];
    const float l2 = dx * dx + dy * dy + dz * dz;
    if (l2 < kDegenerate) return l2;
    // With A = (0,0,0), B = (4,0,0), P = (1,2,0): |D|^2 = 16, c = -4 and t = 0.25, so the foot is
    // (1,0,0).
    float c = -(dx * P[0] + dy * P[1] + (xy ? 0.0f : dz * P[2]));
    t = -((dx * A[0] + dy * A[1] + (xy ? 0.0f : dz * A[2]) + c) / l2);
    return l2;
}

// Squared distance from P to A + t (B - A).
float to_param(const float* A, const float* B, const float* P, float t, bool xy) {
    float d = sq(A[0] + t * (B[0] - A[0]) - P[0]) + sq(A[1] + t * (B[1] - A[1]) - P[1]);
    if (!xy) d += sq(A[2] + t * (B[2] - A[2]) - P[2]);
    return d;
}

float d3c(const float* a, const float* b) { return sq(a[0] - b[0]) + sq(a[1] - b[1]) + sq(a[2] - b[2]); }
float d2c(const float* a, const float* b) { return sq(a[0] - b[0]) + sq(a[1] - b[1]); }

// Distance to the segment (the foot kept between A and B) or to the whole
// line; t is returned unclamped. Degenerate: d2 to B, t = 0.
enum class Reach { segment, line };

void foot_dist(const float* A, const float* B, const float* P, bool xy, Reach reach, float& d2, float& t) {
    const bool segment = reach == Reach::segment;
    float tt = 0.0f;
    if (foot(A, B, P, xy, tt) < kDegenerate) {
        d2 = xy ? d2c(P, B) : d3c(P, B);
        t = 0.0f;
        return;
    }
    // For A = (0,0,0), B = (4,0,0) and P = (6,1,0), t is 1.5: the segment gives 4 + 1 = 5,
    // measured to B, while the whole line gives 1.
    if (segment && tt < 0.0f)
        d2 = xy ? d2c(P, A) : d3c(P, A);
    else if (segment && tt > 1.0f)
        d2 = xy ? d2c(P, B) : d3c(P, B);
    else
        d2 = to_param(A, B, P, tt, xy);
    t = tt;
}

}  // namespace

void prosca(const float* u, const float* v, float& s) {
    support::ident_set(kIdent);
    s = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

void provec(const float* u, const float* v, float* w) {
    // The locals let w be the same array as u or v.
    const float x = u[1] * v[2] - u[2] * v[1];
    const float y = u[2] * v[0] - u[0] * v[2];
    const float z = u[0] * v[1] - u[1] * v[0];
    w[0] = x;
    w[1] = y;
    w[2] = z;
}

void vecdif(float* w, const float* a, const float* b) {
    w[0] = b[0] - a[0];
    w[1] = b[1] - a[1];
    w[2] = b[2] - a[2];
}

void norm3c(const float* v, float& q) { q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

void dist3(const float* a, const float* b, float& d) { d = std::sqrt(d3c(a, b)); }
void dist2(const float* a, const float* b, float& d) { d = std::sqrt(d2c(a, b)); }
void dist3c(const float* a, const float* b, float& d2) { d2 = d3c(a, b); }
void dist2c(const float* a, const float* b, float& d2) { d2 = d2c(a, b); }

void dist2cx(const float* a, float x, float y, float /*z*/, float& d2) { d2 = sq(a[0] - x) + sq(a[1] - y); }

void dpseg3(const float* A, const float* B, const float* P, float& d2) {
    float t;
    foot_dist(A, B, P, false, Reach::segment, d2, t);
}

void dpdrt3(const float* A, const float* B, const float* P, float& d2, float& t) {
    foot_dist(A, B, P, false, Reach::line, d2, t);
}

void dpdrt2(const float* A, const float* B, const float* P, float& d2, float& t) {
    foot_dist(A, B, P, true, Reach::line, d2, t);
}

void dpseg2(const float* A, const float* B, const float* P, float& d2, float& t) {
    foot_dist(A, B, P, true, Reach::segment, d2, t);
}

void dpseg2c(const float* A, const float* B, const float* P, float& d2, float& t) {
    // d2 is already measured to the nearer end when the foot lies outside, so clamping t
    // afterwards only makes it agree with d2.
    foot_dist(A, B, P, true, Reach::segment, d2, t);
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
}

void dpperp2(const float* A, const float* B, const float* P, float& d2, float& t) {
    const float dx = B[0] - A[0], dy = B[1] - A[1];
    const float l2 = dx * dx + dy * dy;
    // The negated test also sends a NaN length to the not-found result. Past it, foot is sure to
    // set tt.
    if (!(l2 > kDegenerate)) {
        d2 = kNotFound;
        return;
    }
    float tt = 0.0f;
    foot(A, B, P, true, tt);
    t = tt;
    d2 = (tt >= 0.0f && tt <= 1.0f) ? to_param(A, B, P, tt, true) : kNotFound;
}

namespace {
// The m of i .. last with the smallest dist(m) below 99999 (the first one
// of equals); 99999 and 0 when there is none.
template <typename Dist>
void nearest(int i, int last, Dist dist, float& dmin, int& k) {
    // The starting value is also the cutoff: a squared distance of 99999 or more, or a NaN, is
    // never picked.
    dmin = kNotFound;
    k = 0;
    for (int m = i; m <= last; ++m) {
        const float d = dist(m);
        if (d < dmin) {
            dmin = d;
            k = m;
        }
    }
}
}  // namespace

void segpro3(const float* pts, int i, int j, const float* P, float& dmin, int& k) {
    // The last candidate is j - 1, because segment m also reads point m + 1.
    nearest(
        i, j - 1,
        [&](int m) {
            float d;
            dpseg3(pt(pts, m), pt(pts, m + 1), P, d);
            return d;
        },
        dmin, k);
}

void segpro2(const float* pts, int i, int j, const float* P, float& dmin, int& k) {
    nearest(
        i, j - 1,
        [&](int m) {
            float d, t;
            dpseg2(pt(pts, m), pt(pts, m + 1), P, d, t);
            return d;
        },
        dmin, k);
}

void segperp(const float* pts, int i, int n, const float* P, float& dmin, int& k, float* F) {
    dmin = kNotFound;
    k = 0;
    float tbest = 0.0f;
    for (int m = i; m <= n - 1; ++m) {
        // dpperp2 may return without writing t, hence the reset for each segment.
        float d = kNotFound, t = 0.0f;
        dpperp2(pt(pts, m), pt(pts, m + 1), P, d, t);
        if (d < dmin) {
            dmin = d;
            k = m;
            tbest = t;
        }
    }
    // The foot is rebuilt once, from the t saved with the winning segment; k = 0 means there is
    // none.
    if (k != 0) ptparam(pt(pts, k), pt(pts, k + 1), F, tbest);
}

void segpro2c(const float* pts, int i, int n, const float* P, float& dmin, int& k, float* F) {
    // The higher start lets far points qualify too, beyond the 99999 cutoff of the other searches.
    dmin = 1e37f;
    k = 0;
    int best = 0;
    float tbest = 0.0f;
    for (int m = i; m <= n - 1; ++m) {
        float d, t;
        dpseg2c(pt(pts, m), pt(pts, m + 1), P, d, t);
        if (d < dmin) {
            dmin = d;
            best = m;
            tbest = t;
        }
    }
    if (best != 0) {
        // The exact comparison holds because dpseg2c assigns 1.0f itself when it clamps. best
        // stays the segment's start for ptparam, while k moves to the end vertex: best = 3 with t
        // clamped to 1 gives k = 4.
        k = (tbest == 1.0f) ? best + 1 : best;
        ptparam(pt(pts, best), pt(pts, best + 1), F, tbest);
    }
}

void ptpro2(const float* pts, int i, int j, const float* P, float& dmin, int& k) {
    nearest(
        i, j, [&](int m) { return d2c(pt(pts, m), P); }, dmin, k);
}

void paipro(const float* pts1, int i1, int j1, const float* pts2, int i2, int j2, int& k1, int& k2) {
    float best = kNotFound;
    for (int m = i1; m <= j1 - 1; ++m) {
        for (int q = i2; q <= j2; ++q) {
            float d, t;
            dpseg2(pt(pts1, m), pt(pts1, m + 1), pt(pts2, q), d, t);
            // Among equally near pairs the lowest m wins, then the lowest q.
            if (d < best) {
                best = d;
                k1 = m;
                k2 = q;
            }
        }
    }
}

namespace {
// Turn in XY at vertex b between a->b and b->c, radians.
float turn(const float* a, const float* b, const float* c) {
    const float ux = b[0] - a[0], uy = b[1] - a[1];
    const float vx = c[0] - b[0], vy = c[1] - b[1];
    const float cross = ux * vy - uy * vx;
    const float dot = ux * vx + uy * vy;
    // Nearly collinear edges count as no turn, including a full reversal, where atan2 would give
    // about pi in size.
    if (std::fabs(cross) < 1e-6f) return 0.0f;
    return std::atan2(cross, dot);
}
}  // namespace

void angtot(const float* pts, int i, int j, float& angle) {
    angle = 0.0f;
    // With j = i + 12 the step is 4: the loop turns at i + 4 and i + 8, and the closing turn at i
    // uses i + 8 and i + 4 as neighbours.
    const int s = (j - i >= 10) ? 4 : 1;
    for (int m = i + s; m <= j - s; m += s) angle += turn(pt(pts, m - s), pt(pts, m), pt(pts, m + s));
    // Closing vertex: the last point repeats the first. A range of a single
    // point has none (its neighbours would lie outside the range).
    if (j > i) angle += turn(pt(pts, j - s), pt(pts, i), pt(pts, i + s));
    // A counterclockwise square given as 5 points sums four quarter turns, three in the loop and
    // one at the closing vertex, so about 360; clockwise gives about -360.
    angle = angle * 180.0f / 3.1416f;
    console_text_real("angle: ", angle);
}

}  // namespace curvelib
