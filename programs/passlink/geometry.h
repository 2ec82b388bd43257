// Points of the linking routines: three single-precision reals, and point
// buffers stored as point arrays (point i from 1 at 3i-3 .. 3i-1).
#pragma once

#include <array>
#include <cmath>
#include <vector>

namespace passlink {

using V3 = std::array<float, 3>;

// A growable point array.
struct PointBuf {
  std::vector<float> v;
  int n = 0;
  float* data() { return v.data(); }
  const float* data() const { return v.data(); }
  // Point i (from 1).
  float* at(int i) { return v.data() + 3 * i - 3; }
  const float* at(int i) const { return v.data() + 3 * i - 3; }
  V3 point(int i) const { return {at(i)[0], at(i)[1], at(i)[2]}; }
  void clear() { n = 0; }
  void reserve(int cap) {
    if (static_cast<int>(v.size()) < 3 * cap) v.resize(3 * static_cast<std::size_t>(cap));
  }
  void push(float x, float y, float z) {
    if (static_cast<int>(v.size()) < 3 * (n + 1)) v.resize(v.size() * 2 + 48);
    float* p = v.data() + 3 * n;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    ++n;
  }
  void push(const V3& p) { push(p[0], p[1], p[2]); }
};

inline float dist3(const V3& a, const V3& b) {
  const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
inline float dist_xy(const V3& a, const V3& b) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  return std::sqrt(dx * dx + dy * dy);
}
inline float dist_l1(const V3& a, const V3& b) {
  return std::fabs(b[0] - a[0]) + std::fabs(b[1] - a[1]) + std::fabs(b[2] - a[2]);
}

}  // namespace passlink
