// Point module: accessors of points and point arrays.
//
// A point is three floats (x, y, z). A point array stores points one after
// another; point i, counted from 1, sits at elements 3i-3 .. 3i-1 of the
// C++ array (positions 3i-2 .. 3i counted from 1). Routines take point
// numbers and write their results through output arguments.
#pragma once

namespace curvelib {

// Address of point i (from 1) of a point array.
inline float* pt(float* pts, int i) { return pts + 3 * i - 3; }
inline const float* pt(const float* pts, int i) { return pts + 3 * i - 3; }

// a = x, b = y, c = z. First routine of the module: names it in the
// identification buffer.
void cop3v(float& a, float& b, float& c, float x, float y, float z);
// x, y, z of P.
void getpt3(float& x, float& y, float& z, const float* P);
// x, y, z of point i.
void getpti(float& x, float& y, float& z, const float* pts, int i);
// Q = P.
void coppt(float* Q, const float* P);
// P = (x, y, z).
void setpt(float* P, float x, float y, float z);
// P = point i.
void lipti(float* P, const float* pts, int i);
// Point i of pts1 = point j of pts2.
void coppti(float* pts1, int i, const float* pts2, int j);
// Point i = (x, y, z).
void setpti(float* pts, int i, float x, float y, float z);
// Point i = P.
void ecpti(float* pts, int i, const float* P);
// M = (A + B) * 0.5, all three coordinates.
void milieu(float* M, const float* A, const float* B);

}  // namespace curvelib
