/*
 * Cuts quadratic and cubic Bezier arcs at their middle again and again until each piece passes a
 * flatness test or the depth limit, then stores the end of each piece. The public routines set up
 * n and convert to double; quad_rec and cubic_rec do the recursion, and append counts and stores.
 * The left half is handled before the right, which keeps the points in order along the arc.
 */
#include "curvelib/flatten.h"

#include <cmath>

#include "curvelib/points.h"

namespace curvelib {

namespace {

// Depth beyond which a piece is taken as flat: far below any tolerance the
// callers use, it only bounds the work for a tolerance of zero or less.
constexpr int kMaxDepth = 20;

struct D3 {
    double v[3];
};

D3 of(const float* p) { return D3{{p[0], p[1], p[2]}}; }
D3 mid(const D3& a, const D3& b) { return D3{{(a.v[0] + b.v[0]) / 2, (a.v[1] + b.v[1]) / 2, (a.v[2] + b.v[2]) / 2}}; }

void append(float* pts, int& n, int cap, const D3& p) {
    // n grows even when the array is full, so it ends as the count the arc needed. Points are
    // numbered from 1.
    ++n;
    if (n >= 1 && n <= cap)
        setpt(pt(pts, n), static_cast<float>(p.v[0]), static_cast<float>(p.v[1]), static_cast<float>(p.v[2]));
}

void quad_rec(const D3& p0, const D3& p1, const D3& p2, double tol, float* pts, int& n, int cap, int depth) {
    double f = 0;
    for (int c = 0; c < 3; ++c) {
        const double e = 2 * p1.v[c] - p0.v[c] - p2.v[c];
        f += e * e;
    }
    // f is the squared gap between the arc's middle and the chord's middle. For (0,0,0), (1,2,0),
    // (2,0,0), e is 4 in y and f = 16 / 16 = 1; each half then has f = 0.0625.
    f /= 16;
    if (f < tol || depth >= kMaxDepth) {
        // Only the end is added, since the start belongs to the piece before it.
        append(pts, n, cap, p2);
        return;
    }
    const D3 l = mid(p0, p1), r = mid(p1, p2), m = mid(l, r);
    quad_rec(p0, l, m, tol, pts, n, cap, depth + 1);
    quad_rec(m, r, p2, tol, pts, n, cap, depth + 1);
}

void cubic_rec(const D3& p0, const D3& p1, const D3& p2, const D3& p3, double tol, float* pts, int& n, int cap,
               int depth) {
    D3 m;
    for (int c = 0; c < 3; ++c) m.v[c] = (3 * p2.v[c] + 3 * p1.v[c] + p0.v[c] + p3.v[c]) / 8;
    double d1, d2, d3;
    chord_dist2(p0.v, p3.v, p1.v, d1);
    chord_dist2(p0.v, p3.v, p2.v, d2);
    const double dmax = d2 < d1 ? d1 : d2;
    chord_dist2(p0.v, p3.v, m.v, d3);
    // For the arch (0,0,0), (1,4,0), (3,4,0), (4,0,0), the squared distances to the chord are 16
    // for the control points and 9 for m, so 7 is compared with tol.
    if (std::fabs(dmax - d3) < tol || depth >= kMaxDepth) {
        append(pts, n, cap, p3);
        return;
    }
    // de Casteljau split at t = 1/2.
    const D3 l1 = mid(p0, p1), h = mid(p1, p2), r2 = mid(p2, p3);
    const D3 l2 = mid(l1, h), r1 = mid(h, r2), mm = mid(l2, r1);
    cubic_rec(p0, l1, l2, mm, tol, pts, n, cap, depth + 1);
    cubic_rec(mm, r1, r2, p3, tol, pts, n, cap, depth + 1);
}

}  // namespace

void chord_dist2(const double* A, const double* B, const double* Q, double& d2) {
    const double D[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    const double l2 = D[0] * D[0] + D[1] * D[1] + D[2] * D[2];
    if (l2 >= 0.0001) {
        // t is not clamped, so Q may project beyond A or B.
        const double t = ((D[0] * Q[0] + D[1] * Q[1] + D[2] * Q[2]) - (A[0] * D[0] + A[1] * D[1] + A[2] * D[2])) / l2;
        d2 = 0;
        for (int c = 0; c < 3; ++c) {
            const double e = A[c] + t * D[c] - Q[c];
            d2 += e * e;
        }
    } else {
        d2 = 0;
        for (int c = 0; c < 3; ++c) {
            const double e = B[c] - Q[c];
            d2 += e * e;
        }
    }
}

void flatten_quad(const float* P0, const float* P1, const float* P2, float tol, float* pts, int& n, int cap) {
    n = 0;
    append(pts, n, cap, of(P0));
    flatten_quad_rec(P0, P1, P2, tol, pts, n, cap);
}

void flatten_quad_rec(const float* P0, const float* P1, const float* P2, float tol, float* pts, int& n, int cap) {
    quad_rec(of(P0), of(P1), of(P2), tol, pts, n, cap, 0);
}

void flatten_quad1(const float* P0, const float* P1, const float* P2, float* pts, int& n, float tol, int cap) {
    // Position 1 is counted as already filled, so the first new point lands at 2.
    n = 1;
    flatten_quad_rec(P0, P1, P2, tol, pts, n, cap);
}

void flatten_cubic(const float* P0, const float* P1, const float* P2, const float* P3, float tol, float* pts, int& n,
                   int cap) {
    n = 0;
    append(pts, n, cap, of(P0));
    flatten_cubic_rec(P0, P1, P2, P3, tol, pts, n, cap);
}

void flatten_cubic_rec(const float* P0, const float* P1, const float* P2, const float* P3, float tol, float* pts,
                       int& n, int cap) {
    cubic_rec(of(P0), of(P1), of(P2), of(P3), tol, pts, n, cap, 0);
}

}  // namespace curvelib
