/*
 * Turns a power-basis arc into Bezier control points and draws such points as a polyline in a
 * viewer file. traceArc writes the first point, then subdivideArc halves the arc with splitBezier
 * until isFlat accepts a piece, and writes that piece's end point. The work arrays hold four
 * points, so the degree may not exceed 3.
 */
#include "programs/splinecnc/bezier.h"

namespace splinecnc {

void toBezier(int degree, const ArcCoefficients& coef, Point3D* Q) {
  const Point3D* a = coef.a;
  Q[0] = a[0];
  for (int i = 1; i <= degree; ++i) {
    Point3D g = a[i];
    // Nested form of the sum of a[k] * C(i,k) / C(degree,k). For degree 3 and i = 2 it gives a0 +
    // 2/3 (a1 + 1/2 a2). At i = degree every factor is 1, so the last control point is the arc at
    // t = 1.
    for (int p = i - 1; p >= 0; --p) g = a[p] + (static_cast<double>(i - p) / (degree - p)) * g;
    Q[i] = g;
  }
}

int isFlat(int degree, const Point3D* Q, double flatness2) {
  Point3D d = Q[degree] - Q[0];
  double l2 = pointDot(d, d);
  if (l2 == 0.0) return 1;
  for (int i = 1; i < degree; ++i) {
    Point3D v = Q[i] - Q[0];
    double vd = pointDot(v, d);
    // |v x d|^2 = |v|^2 |d|^2 - (v.d)^2: the squared distance times |d|^2.
    if (pointDot(v, v) * l2 - vd * vd > l2 * flatness2) return 0;
  }
  return 1;
}

void splitBezier(int degree, Point3D* b, Point3D* left, Point3D* right) {
  for (int i = 1; i <= degree + 1; ++i) {
    left[i - 1] = b[0];
    right[degree - i + 1] = b[degree - i + 1];
    if (i <= degree)
      for (int j = 0; j <= degree - i; ++j) b[j] = 0.5 * (b[j] + b[j + 1]);
  }
}

void writeViewerPoint(std::FILE* file, const Point3D& p, int code) {
  std::fprintf(file, "%10.4lf%10.4lf%10.4lf%6d\n", p.x(), p.y(), p.z(), code);
}

void writeViewerEnd(std::FILE* file) {
  std::fprintf(file, "%10.3lf%10.3lf%10.3lf%6d\n", 99999.0, 99999.0, 99999.0, 9999);
}

void ArcTracer::traceArc(int degree, const Point3D* Q, std::FILE* file) {
  static const int colours[3] = {-1010, -1011, -1012};
  ++counter_;
  int colour = colours[counter_ % 3];
  writeViewerPoint(file, Q[0], colour);
  if (degree == 1)
    writeViewerPoint(file, Q[1], colour);
  else
    subdivideArc(degree, Q, file, colour);
  writeViewerEnd(file);
}

void ArcTracer::subdivideArc(int degree, const Point3D* Q, std::FILE* file, int colour, int depth) {
  // Past 40 halvings a piece is far below any printed digit.
  if (depth >= 40 || isFlat(degree, Q, flatness2_)) {
    writeViewerPoint(file, Q[degree], colour);
    return;
  }
  Point3D work[4], left[4], right[4];
  for (int i = 0; i <= degree; ++i) work[i] = Q[i];
  splitBezier(degree, work, left, right);
  // The left half goes first because only piece ends are written: its last point is the midpoint
  // where the right half starts.
  subdivideArc(degree, left, file, colour, depth + 1);
  subdivideArc(degree, right, file, colour, depth + 1);
}

}  // namespace splinecnc
