// Process-wide run settings of the simplifier: unit factor and point setter,
// plane and boundary tolerances, and the input and face counters.
#pragma once

namespace meshthin {

// A mesh point: three single-precision reals.
struct Point {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// Stores read coordinates into a point (as read, or scaled by the unit factor).
using PointSetter = void (*)(Point& p, double x, double y, double z);

void setPoint(Point& p, double x, double y, double z);
void setScaledPoint(Point& p, double x, double y, double z);

struct RunSettings {
  double unitFactor = 1.0;
  PointSetter pointSetter = setPoint;
  double planeTolerance = 0.02;
  double boundaryTolerance2 = 0.01 * 0.01;  // squared
  long long inputCount = 0;                 // facets read, valid or not
  int faceCount = 0;                        // faces written
};

RunSettings& settings();

// Plane tolerance as entered; the boundary tolerance becomes min(0.02, tolerance / 2), squared.
void setTolerance(double tolerance);

// Back to the values a run starts with.
void resetSettings();

}  // namespace meshthin
