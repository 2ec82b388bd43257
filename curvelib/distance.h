// Distance module: vector products, point-to-point, point-to-line and
// point-to-segment distances in the plane (XY) and in space, and searches
// for the nearest segment or vertex of a polyline.
//
// Kept on purpose: the arithmetic is single precision, and angtot turns
// radians into degrees with pi = 3.1416, not a closer value; results and
// the console lines of the callers were made that way.
//
// Points are float[3]; point arrays and point numbers as in points.h.
// Squared distances throughout unless the name says otherwise. A segment
// whose squared length is below 1e-6 is degenerate: the distance is taken
// to its end B and t = 0. Searches report 99999 and index 0 when nothing
// qualifies; a candidate replaces the best only when strictly nearer.
#pragma once

namespace curvelib {

constexpr float kNotFound = 99999.0f;

// s = u . v (3-D). First routine of the module: names it in the
// identification buffer.
void prosca(const float* u, const float* v, float& s);
// w = u x v.
void provec(const float* u, const float* v, float* w);
// w = b - a.
void vecdif(float* w, const float* a, const float* b);
// q = |v|^2.
void norm3c(const float* v, float& q);
void dist3(const float* a, const float* b, float& d);
void dist2(const float* a, const float* b, float& d);
void dist3c(const float* a, const float* b, float& d2);
void dist2c(const float* a, const float* b, float& d2);
// Squared XY distance between a and (x, y); z is not used.
void dist2cx(const float* a, float x, float y, float z, float& d2);

// Point P against the segment or line A-B. t is the foot parameter
// ((P - A) . (B - A)) / |B - A|^2, 0 at A and 1 at B.
void dpseg3(const float* A, const float* B, const float* P, float& d2);
void dpdrt3(const float* A, const float* B, const float* P, float& d2, float& t);
void dpdrt2(const float* A, const float* B, const float* P, float& d2, float& t);
// Segment distance in XY; t returned unclamped.
void dpseg2(const float* A, const float* B, const float* P, float& d2, float& t);
// Segment distance in XY; t returned clamped to [0, 1].
void dpseg2c(const float* A, const float* B, const float* P, float& d2, float& t);
// Distance to the foot when it falls on the segment, else 99999 (t still
// returned). Degenerate (|B - A|^2 <= 1e-6): 99999, t not written.
void dpperp2(const float* A, const float* B, const float* P, float& d2, float& t);

// Nearest segment (m, m+1), m = i .. j-1, by dpseg3 / dpseg2.
void segpro3(const float* pts, int i, int j, const float* P, float& dmin, int& k);
void segpro2(const float* pts, int i, int j, const float* P, float& dmin, int& k);
// Nearest segment m = i .. n-1 whose foot falls on it; F = the foot (3-D).
// F is left as it was when no segment qualifies.
void segperp(const float* pts, int i, int n, const float* P, float& dmin, int& k, float* F);
// Nearest segment m = i .. n-1 with the foot clamped to it; dmin starts at
// 1e37; k = m, or m + 1 when the best foot is the segment's end.
void segpro2c(const float* pts, int i, int n, const float* P, float& dmin, int& k, float* F);
// Nearest vertex m = i .. j in XY.
void ptpro2(const float* pts, int i, int j, const float* P, float& dmin, int& k);
// Nearest pair (segment m of pts1, vertex q of pts2) in XY: k1 = m,
// k2 = q. Both keep their entry values when no pair is below 99999.
void paipro(const float* pts1, int i1, int j1, const float* pts2, int i2, int j2, int& k1, int& k2);
// Turning angle in degrees of the polyline i .. j taken as closed; every
// fourth point when j - i >= 10. Shows it on the console.
void angtot(const float* pts, int i, int j, float& angle);

}  // namespace curvelib
