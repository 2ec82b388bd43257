// Axis-matrix module: an axis code or three angles turned into a pair of
// 3x3 rotation matrices (forward and inverse) written to a text file.
//
// Matrices are float M[3][3] with M[r-1][c-1] the element of row r and
// column c. Elementary rotations by w (c = cos w, s = sin w, each set to 0
// below 1e-6 in magnitude) start from the identity and set: about X,
// M(2,2) = c, M(2,3) = s, M(3,2) = -s, M(3,3) = c; about Y, M(1,1) = c,
// M(1,3) = -s, M(3,1) = s, M(3,3) = c; about Z, M(1,1) = c, M(1,2) = s,
// M(2,1) = -s, M(2,2) = c.
#pragma once

#include <cstddef>
#include <string_view>

namespace curvelib {

using Mat3 = float[3][3];

// Angles about X (a), Y (b) and Z (c) in degrees from the axis code in the
// blank-padded buffer code[0..len), whose letters are upper-cased in place:
// "Z+"/"+Z"/"Z " (0, 0), "Z-"/"-Z" (180, 0), "Y+"/"+Y"/"Y " (90, 0),
// "Y-"/"-Y" (-90, 0), "X+"/"+X"/"X " (0, -90), "X-"/"-X" (0, 90); c = 0.
// Any other code leaves (0, 0, 0) and writes a console line.
void convrt(char* code, std::size_t len, float& a, float& b, float& c);
void matid(Mat3& M);
// A = A B.
void prodmat(Mat3& A, const Mat3& B);
// Forward matrix Rx(a) Ry(b) Rz(c), angles in radians (zero angles skipped).
void matrot(float a, float b, float c, Mat3& M);
// Inverse matrix: the angles are negated in place, then Rz(c) Ry(b) Rx(a).
void matinv(float& a, float& b, float& c, Mat3& M);
// Writes the matrix file: a line 1 and the rows of the forward and of the
// inverse matrix, or the single line 0 when every angle is zero. A code that
// is not blank replaces the three angles (degrees) by convrt's. Returns 0,
// or the failure of creating or writing the file.
int defmat(char* code, std::size_t len, float a, float b, float c, std::string_view name);

}  // namespace curvelib
