// Flattening module: quadratic and cubic Bezier arcs cut recursively at
// t = 1/2 into polylines within a flatness tolerance (a squared length).
//
// Outputs go to a point array of cap points. n holds the number of points
// already in the array; each new point is appended after them and counted,
// but only points up to cap are stored, so a caller that checks n against
// its capacity afterwards sees an arc that did not fit. Computed in double
// precision, stored as floats.
#pragma once

namespace curvelib {

// Squared distance from Q to the line AB; to B when |B - A|^2 < 0.0001.
void chord_dist2(const double* A, const double* B, const double* Q, double& d2);

// pts(1) = P0, n = 1, then flatten_quad_rec.
void flatten_quad(const float* P0, const float* P1, const float* P2, float tol, float* pts, int& n, int cap);
// Appends the end points of the flat pieces of the arc (not P0). A piece is
// flat when |2 P1 - P0 - P2|^2 / 16 < tol.
void flatten_quad_rec(const float* P0, const float* P1, const float* P2, float tol, float* pts, int& n, int cap);
// n = 1 (position 1 left as it is), then flatten_quad_rec.
void flatten_quad1(const float* P0, const float* P1, const float* P2, float* pts, int& n, float tol, int cap);
// pts(1) = P0, n = 1, then flatten_cubic_rec; n ends as the number of points.
void flatten_cubic(const float* P0, const float* P1, const float* P2, const float* P3, float tol, float* pts, int& n,
                   int cap);
// Appends the end points of the flat pieces of the cubic arc (not P0). A
// piece is flat when |max(c(P1), c(P2)) - c(M)| < tol, c the chord_dist2 to
// the chord P0-P3 and M the arc's point at t = 1/2.
void flatten_cubic_rec(const float* P0, const float* P1, const float* P2, const float* P3, float tol, float* pts,
                       int& n, int cap);

}  // namespace curvelib
