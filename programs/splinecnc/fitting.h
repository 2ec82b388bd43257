// Least-squares fitting of one stretch of a run by a straight line or a
// cubic that passes through the stretch's end points and stays within the
// chordal tolerance of the stretch's polyline.
#pragma once

#include <vector>

#include "programs/splinecnc/point3d.h"

namespace splinecnc {

// Coefficients of an arc in the power basis, C(t) = a0 + a1 t + a2 t^2 + a3 t^3
// for t in [0, 1]; a degree-1 arc uses a0 and a1 only.
struct ArcCoefficients {
  Point3D a[4];
};

class CurveFitter {
 public:
  // Tolerances are given as lengths and stored squared.
  void setTolerance(double tol) { fitTolerance2_ = tol * tol; }
  void setThreePointTolerance(double tol) { threePointTolerance2_ = tol * tol; }
  double fitTolerance2() const { return fitTolerance2_; }
  double threePointTolerance2() const { return threePointTolerance2_; }

  // Fits the stretch P[a] .. P[b] (L: cumulative chord lengths of P).
  // Returns 1 and sets coef and degree (1 or 3) when it fits, else 0.
  int fitCurve(const Point3D* P, const double* L, int a, int b, ArcCoefficients& coef, int& degree);

 private:
  int fitCubic(const Point3D* P, const double* L, int a, int b, ArcCoefficients& coef);

  double fitTolerance2_ = 0.0001;
  double threePointTolerance2_ = 0.0004;
  // Work storage reused by every fit: parameters and values of the
  // orthogonal polynomials p1 .. p3 at the points of the stretch.
  std::vector<double> t_, p1_, p2_, p3_;
};

// Arc length of an arc on [0, 1]: exact for degree 1, else 200 chords.
double curveLength(int degree, const ArcCoefficients& coef);

// Point of the arc at t by Horner's rule (degree 3; a degree-1 arc must
// have a2 = a3 = 0).
inline Point3D evaluateArc(const ArcCoefficients& c, double t) {
  Point3D r = c.a[3];
  for (int k = 2; k >= 0; --k) r = t * r + c.a[k];
  return r;
}

}  // namespace splinecnc
