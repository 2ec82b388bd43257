// Reference frames. Eight frames (1 CAD, 2 MACHINE, 3 CALCUL, 4-8 user),
// each a matrix and its inverse read from an axis file, combined with
// CALCUL so that points and vectors move between any frame and the
// calculation frame. The matrices (matrices.h) and the axis files
// (axisfiles.h) it is built on come with this header.
//
// Kept on purpose: a point or vector whose x is a marker is not moved, but
// the single forms test x > 90000 and the list forms x >= 90000, so a lone
// point at exactly x = 90000 moves and the same point in a list stays. The
// callers' undefined points and separators rely on the two rules as they
// are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/axisfiles.h"
#include "support/matrices.h"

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

}  // namespace support
