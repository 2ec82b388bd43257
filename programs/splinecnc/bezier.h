// Bezier form of the fitted arcs and their drawing into a viewer file by
// subdivision at t = 1/2 until every piece is flat.
#pragma once

#include <cstdio>

#include "programs/splinecnc/fitting.h"
#include "programs/splinecnc/point3d.h"

namespace splinecnc {

// Control points Q0 .. Qd of the power-basis arc a0 .. ad (d = 1 or 3).
void toBezier(int degree, const ArcCoefficients& coef, Point3D* Q);

// 1 when every inner control point lies within sqrt(flatness2) of the line
// through Q0 and Qd; a chord of length 0 counts as flat.
int isFlat(int degree, const Point3D* Q, double flatness2);

// de Casteljau at t = 1/2; b is used up.
void splitBezier(int degree, Point3D* b, Point3D* left, Point3D* right);

// Writes one point line of a viewer file: "%10.4lf%10.4lf%10.4lf%6d\n".
void writeViewerPoint(std::FILE* file, const Point3D& p, int code);
// Writes the line that ends a polyline of a viewer file.
void writeViewerEnd(std::FILE* file);

class ArcTracer {
 public:
  void setFlatness(double v) { flatness2_ = v * v; }
  // Draws one arc (first point, flat-piece ends, end line) with the next
  // colour of the cycle -1011, -1012, -1010.
  void traceArc(int degree, const Point3D* Q, std::FILE* file);
  void subdivideArc(int degree, const Point3D* Q, std::FILE* file, int colour, int depth = 0);

 private:
  double flatness2_ = 0.000025;
  int counter_ = 0;
};

}  // namespace splinecnc
