/*
 * Copies points between separate coordinates, three-float points and numbered places in point
 * arrays. The array forms turn a number into an address with pt and hand over to a plain copy, so
 * neither the number nor the array's size is checked and the caller must keep both in range.
 */
#include "curvelib/points.h"

#include "support/ident.h"

namespace curvelib {

namespace {
constexpr const char* kIdent = "@(#)points.f\t1.4 03/06/18 QUARLO";
}

void cop3v(float& a, float& b, float& c, float x, float y, float z) {
    support::ident_set(kIdent);
    a = x;
    b = y;
    c = z;
}

void getpt3(float& x, float& y, float& z, const float* P) {
    x = P[0];
    y = P[1];
    z = P[2];
}

void getpti(float& x, float& y, float& z, const float* pts, int i) { getpt3(x, y, z, pt(pts, i)); }

void coppt(float* Q, const float* P) {
    Q[0] = P[0];
    Q[1] = P[1];
    Q[2] = P[2];
}

void setpt(float* P, float x, float y, float z) {
    P[0] = x;
    P[1] = y;
    P[2] = z;
}

void lipti(float* P, const float* pts, int i) { coppt(P, pt(pts, i)); }

void coppti(float* pts1, int i, const float* pts2, int j) { coppt(pt(pts1, i), pt(pts2, j)); }

void setpti(float* pts, int i, float x, float y, float z) { setpt(pt(pts, i), x, y, z); }

void ecpti(float* pts, int i, const float* P) { coppt(pt(pts, i), P); }

// M may be A or B itself, since a coordinate is read before it is overwritten; arccoinr relies on
// this.
void milieu(float* M, const float* A, const float* B) {
    M[0] = (A[0] + B[0]) * 0.5f;
    M[1] = (A[1] + B[1]) * 0.5f;
    M[2] = (A[2] + B[2]) * 0.5f;
}

}  // namespace curvelib
