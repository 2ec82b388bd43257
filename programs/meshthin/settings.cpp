/*
 * Keeps one RunSettings object for the whole process and fills points with coordinates narrowed to
 * float; the scaled setter multiplies in double first.
 */
#include "programs/meshthin/settings.h"

#include <algorithm>

namespace meshthin {

void setPoint(Point& p, double x, double y, double z) {
  p.x = static_cast<float>(x);
  p.y = static_cast<float>(y);
  p.z = static_cast<float>(z);
}

void setScaledPoint(Point& p, double x, double y, double z) {
  const double f = settings().unitFactor;
  p.x = static_cast<float>(x * f);
  p.y = static_cast<float>(y * f);
  p.z = static_cast<float>(z * f);
}

RunSettings& settings() {
  static RunSettings s;
  return s;
}

void setTolerance(double tolerance) {
  RunSettings& s = settings();
  s.planeTolerance = tolerance;
  // A tolerance of 0.02 gives b = 0.01 and a stored square of 0.0001; from 0.04 upwards b stays at
  // 0.02.
  const double b = std::min(0.02, tolerance / 2.0);
  s.boundaryTolerance2 = b * b;
}

void resetSettings() { settings() = RunSettings(); }

}  // namespace meshthin
