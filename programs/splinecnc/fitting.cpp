#include "programs/splinecnc/fitting.h"

#include <cmath>

namespace splinecnc {

namespace {

void straightLine(const Point3D& pa, const Point3D& pb, ArcCoefficients& coef, int& degree) {
  coef.a[0] = pa;
  coef.a[1] = pb - pa;
  coef.a[2] = Point3D();
  coef.a[3] = Point3D();
  degree = 1;
}

// Squared distance of m from the segment [pa, pb]; a segment of length 0
// is its end point.
double segmentDistance2(const Point3D& pa, const Point3D& m, const Point3D& pb) {
  Point3D u = m - pa;
  Point3D v = pb - pa;
  double uv = pointDot(u, v);
  double vv = pointDot(v, v);
  if (uv <= 0.0 || vv <= 0.0) return pointDot(u, u);
  if (uv >= vv) return pointDistance2(m, pb);
  return pointDot(u, u) - uv * uv / vv;
}

}  // namespace

int CurveFitter::fitCurve(const Point3D* P, const double* L, int a, int b, ArcCoefficients& coef, int& degree) {
  int m = b - a + 1;
  if (m <= 2) {
    straightLine(P[a], P[b], coef, degree);
    return 1;
  }
  if (m == 3) {
    // The middle point is measured against the segment, not its line, so a
    // reversal is never cut short by a straight move.
    if (!(segmentDistance2(P[a], P[a + 1], P[b]) <= threePointTolerance2_)) return 0;
    straightLine(P[a], P[b], coef, degree);
    return 1;
  }
  const double span = L[b] - L[a];
  // Lengths beyond the range of a double: only the two-point stretches,
  // straight moves between data points, can be trusted.
  if (!std::isfinite(span)) return 0;
  if (span == 0.0) {
    // Every point of the stretch is the same point: a straight move of
    // length 0 represents it exactly.
    straightLine(P[a], P[b], coef, degree);
    return 1;
  }
  if (!fitCubic(P, L, a, b, coef)) return 0;
  degree = 3;
  return 1;
}

// Cubic least-squares fit on chord-length parameters with orthogonal
// polynomials p0 .. p3 (three-term recurrence), then corrected with two
// Lagrange multipliers so the curve meets P[a] at t = 0 and P[b] at t = 1.
int CurveFitter::fitCubic(const Point3D* P, const double* L, int a, int b, ArcCoefficients& coef) {
  const int m = b - a + 1;
  const int r = m - 1;
  if (static_cast<int>(t_.size()) < m) {
    t_.resize(m);
    p1_.resize(m);
    p2_.resize(m);
    p3_.resize(m);
  }
  double* t = t_.data();
  double* p1 = p1_.data();
  double* p2 = p2_.data();
  double* p3 = p3_.data();

  const double la = L[a];
  const double span = L[b] - la;
  t[0] = 0.0;
  double sumT = 0.0;
  for (int s = 1; s < r; ++s) {
    t[s] = (L[a + s] - la) / span;
    sumT += t[s];
  }
  t[r] = 1.0;
  sumT += 1.0;

  const double n0 = m;
  const double alpha1 = sumT / n0;
  double n1 = 0.0, tp1 = 0.0;
  for (int s = 0; s < m; ++s) {
    double v = t[s] - alpha1;
    p1[s] = v;
    n1 += v * v;
    tp1 += t[s] * v * v;
  }
  const double alpha2 = tp1 / n1;
  const double beta2 = n1 / n0;
  double n2 = 0.0, tp2 = 0.0;
  for (int s = 0; s < m; ++s) {
    double v = (t[s] - alpha2) * p1[s] - beta2;
    p2[s] = v;
    n2 += v * v;
    tp2 += t[s] * v * v;
  }
  const double alpha3 = tp2 / n2;
  const double beta3 = n2 / n1;
  double n3 = 0.0;
  Point3D c[4];
  for (int s = 0; s < m; ++s) {
    double v = (t[s] - alpha3) * p2[s] - beta3 * p1[s];
    p3[s] = v;
    n3 += v * v;
    const Point3D& q = P[a + s];
    c[0] += q;
    c[1] += p1[s] * q;
    c[2] += p2[s] * q;
    c[3] += v * q;
  }
  const double nk[4] = {n0, n1, n2, n3};
  for (int k = 0; k < 4; ++k) c[k] /= nk[k];

  // End conditions.
  const double e0[4] = {1.0, p1[0], p2[0], p3[0]};
  const double e1[4] = {1.0, p1[r], p2[r], p3[r]};
  Point3D r0, r1;
  double s00 = 0.0, s01 = 0.0, s11 = 0.0;
  for (int k = 0; k < 4; ++k) {
    r0 += e0[k] * c[k];
    r1 += e1[k] * c[k];
    s00 += e0[k] * e0[k] / nk[k];
    s01 += e0[k] * e1[k] / nk[k];
    s11 += e1[k] * e1[k] / nk[k];
  }
  r0 -= P[a];
  r1 -= P[b];
  const double d = s11 * s00 - s01 * s01;
  const Point3D lambda0 = (s11 * r0 - s01 * r1) / d;
  const Point3D lambda1 = (s00 * r1 - s01 * r0) / d;
  for (int k = 0; k < 4; ++k) c[k] -= (e0[k] * lambda0 + e1[k] * lambda1) / nk[k];

  // Power basis from the power coefficients of p1 .. p3.
  const double q2_1 = -(alpha1 + alpha2);
  const double q2_0 = alpha1 * alpha2 - beta2;
  const double q3_2 = -(alpha1 + alpha2 + alpha3);
  const double q3_1 = alpha1 * alpha2 + alpha2 * alpha3 + alpha1 * alpha3 - beta2 - beta3;
  const double q3_0 = alpha3 * beta2 + alpha1 * beta3 - alpha1 * alpha2 * alpha3;
  coef.a[0] = c[0] + (-alpha1) * c[1] + q2_0 * c[2] + q3_0 * c[3];
  coef.a[1] = c[1] + q2_1 * c[2] + q3_1 * c[3];
  coef.a[2] = c[2] + q3_2 * c[3];
  coef.a[3] = c[3];
  // Repeated points can leave fewer than four distinct parameters; the
  // system is then singular and its result is refused.
  for (const Point3D& q : coef.a)
    if (!pointFinite(q)) return 0;

  // Compare the curve with the polyline at t = 0, 0.01, ... (accumulated).
  // Kept on purpose: t grows by adding 0.01, so the last sample is 0.99 and
  // t = 1 is never tested; the arcs of the programs converted before were
  // cut by this test.
  int s = 1;
  for (double tt = 0.0; tt <= 1.0; tt += 0.01) {
    while (s < r && t[s] <= tt) ++s;
    double f = (tt - t[s - 1]) / (t[s] - t[s - 1]);
    Point3D onPolyline = (1.0 - f) * P[a + s - 1] + f * P[a + s];
    if (pointDistance2(evaluateArc(coef, tt), onPolyline) > fitTolerance2_) return 0;
  }
  return 1;
}

double curveLength(int degree, const ArcCoefficients& coef) {
  if (degree == 1) return pointNorm(coef.a[1]);
  double length = 0.0;
  Point3D previous = coef.a[0];
  for (int k = 1; k <= 200; ++k) {
    Point3D next = evaluateArc(coef, k / 200.0);
    length += pointDistance(previous, next);
    previous = next;
  }
  return length;
}

}  // namespace splinecnc
