// Point-elimination module: points of a polyline dropped while they stay
// within a chordal tolerance of the chord from the last kept point, with at
// most kmax steps between kept points. The first and last points are
// always kept.
#pragma once

namespace curvelib {

// In place: n becomes the number kept. tol is a plain length; kmax = 0 or
// n <= 1 changes nothing. Names the module in the identification buffer.
void elimpts(float* pts, int& n, float tol, int kmax);
// The same with squared distances against tol^2, and a kept point forced
// whenever the polyline length from the last kept point exceeds lmax.
// Names the module in the identification buffer.
void elimpts2(float* pts, int& n, float tol, int kmax, float lmax);
// Appends the kept points of pts(i1), pts(i1 + step), ..., pts(i2) to out.
// kmax = 0: points i1 .. i2 are copied at positions nout, nout + 1, ...
// (nout ends one past the last); otherwise each kept point is written at
// nout + 1 and nout ends at the last point written. out holds cap points;
// nout counts past cap without storing.
void elimpas(const float* pts, int i1, int i2, int step, float tol, int kmax, float* out, int& nout, int cap);
// 3-D length of segment (i, i + 1) and of the polyline i .. j.
void longseg(const float* pts, int i, float& len);
void sumlong(const float* pts, int i, int j, float& len);

}  // namespace curvelib
