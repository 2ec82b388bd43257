// 4x4 matrices of reference frames, and the geometry on them. A matrix is
// 16 floats in column order: the element of row r and column c is at index
// 4c + r, the translation at 12, 13, 14. Points and vectors are 3 floats,
// boxes 6 (xmin, xmax, ymin, ymax, zmin, zmax).
#pragma once

namespace support {

int matrix_identity(float* m);
int matrix_copy(float* dst, const float* src);
// c = apply a, then b (b times a for column vectors); c may be a or b.
int matrix_product(const float* a, const float* b, float* c);
// Inverse of an affine matrix by cofactors. -1 (result untouched) when the
// matrix is singular.
int matrix_inverse(const float* m, float* result);
// 1 when every element is nearly equal, else 0 (0 when either is null).
int matrix_equal(const float* a, const float* b);
int nearly_equal(double a, double b);
// Four reals each.
int points_equal(const float* p, const float* q);
int boxes_equal(const float* a, const float* b);
// m := Rz(c) Ry(b) Rx(a) m (rotations about the fixed axes, radians).
int matrix_from_angles(float* m, double a, double b, double c);
// Angles of a rotation matrix: flag != 0 for Rz(c) Ry(b) Rx(a), flag 0 for
// Rx(a) Ry(b) Rz(c).
int matrix_angles(const float* m, double& a, double& b, double& c, int flag);
// in and out may be the same.
int transform_point(const float* in, const float* m, float* out);
int transform_vector(const float* in, const float* m, float* out);
// Box (xmin, xmax, ymin, ymax, zmin, zmax): the axis-aligned box of the
// transformed box.
int transform_box(const float* in, const float* m, float* out);
int point_add(float* p, const float* q);
int point_sub(float* p, const float* q);

}  // namespace support
