// Line module: unit normals, the crossing of two plane segments and the
// point of a segment at a parameter.
#pragma once

namespace curvelib {

// Unit normal (dy, -dx) / L of the direction (dx, dy), L its length; the
// zero vector gives (0, 0). First routine of the module: names it in the
// identification buffer.
void normal2(float dx, float dy, float& nx, float& ny);
// Whether segment P1P2 crosses segment P3P4 in the plane (ok = 1 or 0) and
// the parameter t of the crossing on P1P2. Parallel segments give ok = 0
// and leave t as it was. An end point lying on the other segment counts as
// lying on the side of that segment's unit normal.
void interseg2(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int& ok, float& t);
// P = A + t (B - A) in 3-D.
void ptparam(const float* A, const float* B, float* P, float t);

}  // namespace curvelib
