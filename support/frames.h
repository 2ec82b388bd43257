// Reference frames and 4x4 matrices. Eight frames (1 CAD, 2 MACHINE,
// 3 CALCUL, 4-8 user), each a matrix and its inverse read from an axis file,
// combined with CALCUL so that points and vectors move between any frame and
// the calculation frame. Matrices are 16 floats in column order: the element
// of row r and column c is at index 4c + r, the translation at 12, 13, 14.
// Also the axis and view file formats and the table of data-file types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace support {

constexpr int FRAME_CAD = 1;
constexpr int FRAME_MACHINE = 2;
constexpr int FRAME_CALCUL = 3;
constexpr int FRAME_COUNT = 8;

// Frame slot flags.
constexpr int FRAME_DEFINED = 1;
constexpr int FRAME_LOADED = 2;
constexpr int FRAME_IDENTITY = 4;
constexpr int FRAME_COMBINED_IDENTITY = 8;

// ---- matrices and geometry -------------------------------------------------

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

// ---- frames ----------------------------------------------------------------

// 0; -1 for k outside 1-8 or a file that cannot be read.
int frame_define(int k, std::string_view name);
int frame_define_scaled(int k, double scale, std::string_view name);
// mi: matrix then inverse, 32 reals.
int frame_define_matrix(int k, const float* mi);
// Combined matrix (frame to CALCUL) / its inverse.
int frame_matrix(int k, float* out);
int frame_inverse(int k, float* out);
int frame_point_to_calcul(int k, float* p);
int frame_point_from_calcul(int k, float* p);
int frame_vector_to_calcul(int k, float* v);
int frame_vector_from_calcul(int k, float* v);
int frame_points_to_calcul(int k, std::int16_t n, float* p);
int frame_points_from_calcul(int k, std::int16_t n, float* p);
int frame_vectors_to_calcul(int k, std::int16_t n, float* v);
int frame_vectors_from_calcul(int k, std::int16_t n, float* v);

// Flags and name of slot k (1-8); 0 and "" for a bad k.
int frame_flags(int k);
std::string frame_name(int k);
// Back to the initial state of the eight slots. For tests.
void frames_reset_for_tests();

// Blank-padded entries (the name is cut of trailing blanks). A name of 128
// characters or more gives ERR_TOOLONG.
void repdef(int& k, std::string_view name, int& status);
void repdefe(int& k, float scale, std::string_view name, int& status);
void repmat(int k, float* m, int& status);
void repinv(int k, float* m, int& status);
void repp2c(int k, const float* in, float* out, int& status);
void repc2p(int k, const float* in, float* out, int& status);
void repv2c(int k, const float* in, float* out, int& status);
void repc2v(int k, const float* in, float* out, int& status);
void repnp2c(int k, int n, const float* in, float* out, int& status);
void repnc2p(int k, int n, const float* in, float* out, int& status);
void repnv2c(int k, int n, const float* in, float* out, int& status);
void repnc2v(int k, int n, const float* in, float* out, int& status);

// ---- files -----------------------------------------------------------------

// 32 reals (matrix, inverse). 0; -21 missing; -25 open or read failure;
// -26 write failure.
int read_axis_file(std::string_view path, float* mi);
int write_axis_file(std::string_view path, const float* mi);
// 38 reals: matrix, inverse, three pairs.
int read_view_file(std::string_view path, float* v);
int write_view_file(std::string_view path, const float* v);
int read_axis(std::string_view stem, float* mi);
int write_axis(std::string_view stem, const float* mi);
int read_view(std::string_view stem, float* v);
int write_view(std::string_view stem, const float* v);

std::string file_type_pattern(int type);
std::string file_type_extension(int type);
// 0 or an expansion status; -42 too long. out is NUL-terminated.
int file_type_name(char* out, int type, std::string_view stem, std::size_t size);

}  // namespace support
