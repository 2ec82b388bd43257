// Point3D: a point or vector of three doubles with the arithmetic the
// translator's fitting needs.
#pragma once

#include <cmath>

namespace splinecnc {

// Three coordinates held in x, y, z order. The operators work on one coordinate at a time and
// check nothing, so an overflow shows up as inf or nan, which pointFinite can then detect.
class Point3D {
 public:
  Point3D() = default;
  Point3D(double x, double y, double z) : v_{x, y, z} {}
  // Puts one value in all three coordinates; explicit, so that a plain double never turns into a
  // point unasked.
  explicit Point3D(double s) : v_{s, s, s} {}

  void set(double x, double y, double z) {
    v_[0] = x;
    v_[1] = y;
    v_[2] = z;
  }
  void fill(double s) { set(s, s, s); }
  void get(double& x, double& y, double& z) const {
    x = v_[0];
    y = v_[1];
    z = v_[2];
  }

  double x() const { return v_[0]; }
  double y() const { return v_[1]; }
  double z() const { return v_[2]; }
  // The index must be 0, 1 or 2; it is not checked.
  double operator[](int i) const { return v_[i]; }
  double& operator[](int i) { return v_[i]; }

  Point3D& operator+=(const Point3D& b) {
    v_[0] += b.v_[0];
    v_[1] += b.v_[1];
    v_[2] += b.v_[2];
    return *this;
  }
  Point3D& operator-=(const Point3D& b) {
    v_[0] -= b.v_[0];
    v_[1] -= b.v_[1];
    v_[2] -= b.v_[2];
    return *this;
  }
  Point3D& operator/=(double s) {
    v_[0] /= s;
    v_[1] /= s;
    v_[2] /= s;
    return *this;
  }

 private:
  double v_[3] = {0.0, 0.0, 0.0};
};

// The left operand is taken by value, so the compound operator changes a copy and the caller's
// point keeps its value.
inline Point3D operator+(Point3D a, const Point3D& b) { return a += b; }
inline Point3D operator-(Point3D a, const Point3D& b) { return a -= b; }
inline Point3D operator*(double s, const Point3D& a) { return Point3D(s * a.x(), s * a.y(), s * a.z()); }
inline Point3D operator/(Point3D a, double s) { return a /= s; }

inline double pointDot(const Point3D& a, const Point3D& b) { return a.x() * b.x() + a.y() * b.y() + a.z() * b.z(); }
// Squared distance, which spares the square root when it is compared with a squared tolerance:
// from (1, 2, 3) to (4, 6, 3) it is 9 + 16 + 0 = 25.
inline double pointDistance2(const Point3D& a, const Point3D& b) {
  Point3D d = a - b;
  return pointDot(d, d);
}
inline double pointDistance(const Point3D& a, const Point3D& b) { return std::sqrt(pointDistance2(a, b)); }
inline double pointNorm(const Point3D& a) { return std::sqrt(pointDot(a, a)); }

inline bool pointFinite(const Point3D& a) {
  return std::isfinite(a.x()) && std::isfinite(a.y()) && std::isfinite(a.z());
}

}  // namespace splinecnc
