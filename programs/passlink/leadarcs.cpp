/*
 * Builds the 45 degree arcs that lift the tool off one pass and set it down on the next, and fits
 * them to the part. JTenga_rayon and JTdega_rayon run the same chain: segment_angle2 gives a
 * frame, an arc is laid out in it, rayon_proj finds the tool heights under its points, and
 * verif_arc raises, shortens or refuses it. A refused arc comes back with n = 0. The section
 * queries share one static buffer, so a result must be read before the next query.
 */
#include "programs/passlink/leadarcs.h"

#include <cmath>

#include "curvelib/report.h"
#include "programs/passlink/heights.h"
#include "support/freeform.h"

namespace passlink {

namespace {

// Kept on purpose: the arcs turn degrees into radians with 0.017453333, not
// pi/180 (the ramp slope uses 0.017453292); the lead arcs of the tool paths
// made before were drawn with it.
constexpr float DEG = 0.017453333f;  // radians per degree of the arcs

PointBuf& scratch() {
  static PointBuf b;
  return b;
}

void point_line(const char* label, const V3& p) {
  support::console_free(support::FreeLine().text(label).r(p[0]).r(p[1]).r(p[2]));
}

}  // namespace

void segment_angle2(const V3& p1, const V3& p2, Frame frame, float& length, int side) {
  const float dx = p2[0] - p1[0], dy = p2[1] - p1[1], dz = p2[2] - p1[2];
  const float dxy = std::sqrt(dx * dx + dy * dy);
  length = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (dxy < 1e-8f) {
    support::console_free(support::FreeLine().text("points confondus:"));
    point_line("p1: ", p1);
    point_line("p2: ", p2);
    for (int k = 0; k < 9; ++k) frame[k] = (k % 4 == 0) ? 1.0f : 0.0f;
    return;
  }
  const float ux = dx / length, uy = dy / length, uz = dz / length;
  // Cross section of length 0.5 through the end, from the right of the
  // segment to its left; g is the part's slope across the segment.
  const V3& X = side == -1 ? p1 : p2;
  const float ax = X[0] + 0.25f * dy / dxy, ay = X[1] - 0.25f * dx / dxy;
  const float bx = X[0] - 0.25f * dy / dxy, by = X[1] + 0.25f * dx / dxy;
  PointBuf& sec = scratch();
  projsecv(ax, ay, bx, by, 100.0f, sec);
  if (sec.n > 300) curvelib::report_error(100, "sub segment_angle2 var par");
  // The section is 0.5 long, so doubling the rise gives the slope: 0.1 higher on the left makes g
  // 0.2. An empty section counts as level.
  const float g = sec.n >= 1 ? (sec.at(sec.n)[2] - sec.at(1)[2]) * 2.0f : 0.0f;
  // V is horizontal across the segment but for the slope g, and
  // perpendicular to U.
  float a, b;
  // Dividing by the larger horizontal component avoids a zero divisor on segments along x or y.
  // For U = (1, 0, 0) and g = 0.2, (b, a, g) is (0, 1, 0.2) before scaling.
  if (std::fabs(ux) > std::fabs(uy)) {
    a = ux;
    b = -(g * uz + ux * uy) / ux;
  } else {
    a = -(g * uz - ux * uy) / uy;
    b = -uy;
  }
  const float vl = std::sqrt(b * b + a * a + g * g);
  const float vx = b / vl, vy = a / vl, vz = g / vl;
  frame[0] = ux;
  frame[1] = uy;
  frame[2] = uz;
  frame[3] = vx;
  frame[4] = vy;
  frame[5] = vz;
  frame[6] = uy * vz - uz * vy;
  frame[7] = uz * vx - ux * vz;
  frame[8] = ux * vy - uy * vx;
}

void matvec(const Frame f, const V3& l, V3& out) {
  for (int k = 0; k < 3; ++k) out[k] = l[0] * f[k] + l[1] * f[3 + k] + l[2] * f[6 + k];
}

void arc_entree(float R, const Frame frame, const V3& P, Arc& arc, float t, V3& C) {
  for (int k = 0; k <= 9; ++k) {
    const float a = static_cast<float>(45 - 5 * k) * DEG;
    V3 off;
    matvec(frame, {-R * std::sin(a), 0.0f, R * (1.0f - std::cos(a))}, off);
    arc.p[k] = {P[0] + off[0], P[1] + off[1], P[2] + off[2]};
  }
  arc.n = 10;
  const float a45 = 45.0f * DEG;
  V3 off;
  matvec(frame, {-(t * std::cos(a45) + R * std::sin(a45)), 0.0f, R * (1.0f - std::cos(a45)) + t * std::sin(a45)}, off);
  C = {P[0] + off[0], P[1] + off[1], P[2] + off[2]};
}

// Starts at p1 + L U, the pass end, and climbs away, so both arcs are listed in the direction of
// travel.
void arc_sortie(float R, const Frame frame, const V3& p1, float L, Arc& arc, float t, V3& C) {
  for (int k = 0; k <= 9; ++k) {
    const float a = static_cast<float>(5 * k) * DEG;
    V3 off;
    matvec(frame, {L + R * std::sin(a), 0.0f, R * (1.0f - std::cos(a))}, off);
    arc.p[k] = {p1[0] + off[0], p1[1] + off[1], p1[2] + off[2]};
  }
  arc.n = 10;
  const float a45 = 45.0f * DEG;
  V3 off;
  matvec(frame, {L + R * std::sin(a45) + t * std::cos(a45), 0.0f, R * (1.0f - std::cos(a45)) + t * std::sin(a45)}, off);
  C = {p1[0] + off[0], p1[1] + off[1], p1[2] + off[2]};
}

void rayon_proj(const Arc& arc, Arc& T) {
  PointBuf& sec = scratch();
  T.n = 0;
  for (int k = 0; k + 1 < arc.n; k += 2) {
    const V3& a = arc.p[k];
    const V3& b = arc.p[k + 1];
    heights().section(a[0], a[1], b[0], b[1], 100.0f, sec);
    if (sec.n > 1000) curvelib::report_error(100, "sub rayon_proj var par");
    if (sec.n < 1) {
      T.p[T.n++] = {a[0], a[1], -99999.0f};
      T.p[T.n++] = {b[0], b[1], -99999.0f};
      continue;
    }
    // A section of one point is entered twice, which keeps T.p[k] under arc.p[k].
    for (int e : {1, sec.n}) {
      V3 q = sec.point(e);
      if (q[2] > 99998.0f) q[2] = -99999.0f;
      T.p[T.n++] = q;
    }
  }
  // An odd last point has no partner: its own height.
  if (arc.n % 2 == 1) {
    const V3& a = arc.p[arc.n - 1];
    heights().section(a[0], a[1], a[0], a[1], 100.0f, sec);
    float z = sec.n >= 1 ? sec.at(1)[2] : -99999.0f;
    if (z > 99998.0f) z = -99999.0f;
    T.p[T.n++] = {a[0], a[1], z};
  }
}

// Moves points i to j to the front in unchanged order; the caller sets arc.n from m.
void tab_inverse(Arc& arc, int i, int j, int& m) {
  m = j - i + 1;
  if (m > 20) curvelib::report_error(100, "sub tab_inverse var inter");
  V3 tmp[20];
  for (int k = 0; k < m; ++k) tmp[k] = arc.p[i - 1 + k];
  for (int k = 0; k < m; ++k) arc.p[k] = tmp[k];
}

// Walks from the pass end outwards; the pass end itself is not tested.
void verif_arc(Arc& arc, const Arc& T, int side, int& ok) {
  const int n = arc.n;
  int passed = 0;
  int stop = 0;
  const int from = side == 1 ? 2 : n - 1;
  const int to = side == 1 ? n : 1;
  for (int k = from; side == 1 ? k <= to : k >= to; k += side) {
    float& z = arc.p[k - 1][2];
    const float h = T.p[k - 1][2];
    // A point up to 0.2 too low is raised: 5.0 under a height of 5.15 becomes 5.15, while 5.3 ends
    // the walk.
    if (z + 0.2f < h) {
      stop = k;
      break;
    }
    if (h > z) z = h;
    ++passed;
  }
  if (stop == 0) {
    ok = 1;
    return;
  }
  // With 10 points, a lead-out stopped at point 8 has passed six and keeps points 1 to 7; stopped
  // at 7 it has passed five and is refused.
  if (passed > n / 2) {
    if (side == 1) {
      arc.n = stop - 1;
    } else {
      int m = 0;
      tab_inverse(arc, stop + 1, n, m);
      arc.n = m;
    }
    ok = 1;
    return;
  }
  ok = 0;
}

void JTenga_rayon(const V3& S, const V3& N, float R, Arc& arc, float t, V3& C) {
  arc.n = 0;
  if (!(R > 0.0f)) return;
  Frame frame;
  float L = 0;
  segment_angle2(S, N, frame, L, -1);
  arc_entree(R, frame, S, arc, t, C);
  Arc T;
  rayon_proj(arc, T);
  int ok = 0;
  verif_arc(arc, T, -1, ok);
  if (ok == 0) arc.n = 0;
}

void JTdega_rayon(const V3& V, const V3& X, float R, Arc& arc, float t, V3& C) {
  arc.n = 0;
  if (!(R > 0.0f)) return;
  Frame frame;
  float L = 0;
  // Side 1 takes the cross slope at X, where the pass ends; the lead-in takes it at S.
  segment_angle2(V, X, frame, L, 1);
  arc_sortie(R, frame, V, L, arc, t, C);
  Arc T;
  rayon_proj(arc, T);
  int ok = 0;
  verif_arc(arc, T, 1, ok);
  if (ok == 0) arc.n = 0;
}

}  // namespace passlink
