#include "programs/passlink/links.h"

#include <algorithm>
#include <cmath>

#include "curvelib/convexe.h"
#include "curvelib/flatten.h"
#include "curvelib/report.h"
#include "programs/passlink/heights.h"
#include "programs/passlink/output.h"
#include "programs/passlink/retract.h"
#include "programs/passlink/settings.h"

namespace passlink {

namespace {

// With no part under the tool the height drops to -99999, so the comparisons here treat the place
// as free.
float tool_z(float x, float y, float z0) {
  float z = heights().zoutpt(x, y, z0);
  if (z > 99998.0f) z = -99999.0f;
  return z;
}

float l1_xy(const V3& a, const V3& b) { return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]); }

// Height of the approach point above B: the tool height with the radius
// enlarged by o, at least 1 above B when B lies above it, at least B + o.
float approach_height(const V3& B, float o) {
  // For B at 10 and o = 3, a tool height of 12 gives 13, one of 20 stays 20, and one of 8 gives
  // first 11 and then 13.
  float zt = heights().zoutpt(B[0], B[1], o);
  if (B[2] > zt) zt = B[2] + 1.0f;
  if (B[2] + o > zt) zt = B[2] + o;
  return zt;
}

// A section point where the tool found no part (-99999) is no height that
// a link may pass below: it takes the ceiling, so the check that follows
// refuses the link (left as -99999, the convex chain would drop it, or the
// end raising would hide it, and the link would pass through an unknown
// part).
void no_height_to_ceiling(PointBuf& prof, float ceiling) {
  for (int k = 1; k <= prof.n; ++k) {
    float& z = prof.at(k)[2];
    if (z < -90000.0f) z = ceiling;
  }
}

// Section A-B into prof, its points of no height at the ceiling and its end
// heights raised to A and B.
void raised_section(const V3& A, const V3& B, PointBuf& prof, int capacity, float ceiling) {
  projsecv(A[0], A[1], B[0], B[1], 100.0f, prof);
  if (prof.n > capacity) curvelib::report_error(100, "sub calzseg2_verif var par");
  no_height_to_ceiling(prof, ceiling);
  if (prof.n >= 1) {
    if (prof.at(1)[2] < A[2]) prof.at(1)[2] = A[2];
    if (prof.at(prof.n)[2] < B[2]) prof.at(prof.n)[2] = B[2];
  }
}

}  // namespace

// The length of the control polygon, which is never shorter than the curve itself.
void longueur_bezier(const V3& A, const V3& C1, const V3& C2, const V3& G, float& L) {
  L = dist3(A, C1) + dist3(C1, C2) + dist3(C2, G);
}

void flatten_link(const V3& A, const V3& C1, const V3& C2, const V3& G, float tol, PointBuf& pts) {
  // The flattening writes through a raw pointer, so the full capacity must exist before the call.
  pts.reserve(BEZIER_MAX);
  int n = 0;
  curvelib::flatten_cubic(A.data(), C1.data(), C2.data(), G.data(), tol, pts.data(), n, BEZIER_MAX);
  if (n > BEZIER_MAX) curvelib::report_error(100, "sub JTzd_min_rayon var bezier");
  pts.n = n;
}

void bezier_valide(const V3& C1, const V3& C2, const PointBuf& pts, float L, float R, float check, int& ok) {
  // The extra radius grows with the arc up to a limit: R = 5 gives 1.5, R = 20 gives 3. Both
  // control points must lie strictly above the tool height taken with it.
  const float s = std::fmin(0.3f * R, 3.0f);
  ok = 0;
  if (!(tool_z(C1[0], C1[1], s) < C1[2])) return;
  if (!(tool_z(C2[0], C2[1], s) < C2[2])) return;
  const float limit = rev32() ? check : param.check99;
  const int m = pts.n;
  // A long curve is checked at each inner point with a radius enlarged by only 0.2; a short one
  // only at its middle point, with the larger s. The end points are left out because they belong
  // to arcs that verif_arc has already checked.
  if (L > limit) {
    for (int k = 2; k <= m - 1; ++k) {
      const float* p = pts.at(k);
      if (p[2] < tool_z(p[0], p[1], 0.2f)) return;
    }
  } else {
    const int mid = m / 2;
    // Fewer than two points leave no middle, and the curve is refused.
    if (mid < 1) return;
    const float* p = pts.at(mid);
    if (!(p[2] > tool_z(p[0], p[1], s))) return;
  }
  ok = 1;
}

// V-X is the last segment of the finished pass and S-N the first of the next. The distance from X
// to S is also the tangent length of both arcs, so the control points move out as the gap grows.
// When X and S coincide nothing is written.
void JTzd_min_rayon(const V3& V, const V3& X, const V3& S, const V3& N, float o, float safety, float R, float check,
                    float tol, float margin) {
  const float d = dist3(X, S);
  if (d < 1e-6f) return;
  Arc out, in;
  V3 C1{}, C2{};
  JTdega_rayon(V, X, R, out, d, C1);
  JTenga_rayon(S, N, R, in, d, C2);
  const bool r32 = rev32();
  if (out.n > 0 && in.n > 0) {
    const V3 A = out.p[out.n - 1];
    const V3 G = in.p[0];
    for (int k = 2; k <= out.n; ++k) emit(out.p[k - 1], CUT);
    float L = 0;
    longueur_bezier(A, C1, C2, G, L);
    bool done = false;
    const bool try_bezier = r32 ? (L < 40.0f && check != 0.0f) : (param.bezier_limit > L);
    if (try_bezier) {
      static PointBuf pts;
      // A very short curve gets a tolerance ten times finer.
      flatten_link(A, C1, C2, G, L < 2.0f ? 1e-5f : 1e-4f, pts);
      int ok = 0;
      bezier_valide(C1, C2, pts, L, R, check, ok);
      if (ok) {
        // Point 1 is A, already written as the last point of the lead-out arc.
        emit_range(pts, 2, pts.n, LINK);
        done = true;
      }
    }
    if (!done) {
      if (r32)
        liaison32(A, G, o, safety, L, tol, margin);
      else
        liaison(A, G, o, safety, L, tol, margin, 0);
    }
    for (int k = 2; k <= in.n; ++k) emit(in.p[k - 1], LINK);
  } else if (out.n > 0) {
    const V3 A = out.p[out.n - 1];
    for (int k = 1; k <= out.n; ++k) emit(out.p[k - 1], CUT);
    if (r32)
      liaison32(A, S, o, safety, l1_xy(A, S), tol, margin);
    else
      liaison(A, S, o, safety, l1_xy(A, S), tol, margin, 1);
  } else if (in.n > 0) {
    const V3 G = in.p[0];
    if (r32)
      liaison32(X, G, o, safety, l1_xy(X, G), tol, margin);
    else
      liaison(X, G, o, safety, l1_xy(X, G), tol, margin, 2);
    for (int k = 2; k <= in.n; ++k) emit(in.p[k - 1], LINK);
  } else {
    if (r32)
      liaison32(X, S, o, safety, l1_xy(X, S), tol, margin);
    else
      liaison(X, S, o, safety, l1_xy(X, S), tol, margin, 3);
  }
}

void liaison(V3 A, V3 B, float o, float safety, float /*d*/, float tol, float margin, int mode) {
  const float dab = dist3(A, B);
  const float h = std::fmin(o, dab);
  if (param.link_distance == 0.0f) {
    JTzd_max_bezier(A, B, safety, o, margin);
    return;
  }
  // A short link is a direct move unless that would cut the part; then
  // it is checked like any other link.
  if (dab < param.short_link) {
    V3 moves[3];
    const int n = direct_moves(A, B, false, moves);
    if (direct_clears(A, moves, n)) {
      liaison_directe(A, B);
      return;
    }
  }
  int accepted = 0;
  liaison_voisine(A, B, mode, accepted);
  if (accepted)
    mode = 0;
  else
    liaison_courte(A, B, o, accepted);
  if (mode != 0) {
    A[2] += h;
    B[2] += h;
  }
  if (accepted) {
    static PointBuf prof;
    int ok = 0;
    calzseg2_verif(A, B, prof, ok, safety, PROFILE_MAX);
    const float e = std::fmin(0.2f * dist3(A, B), 5.0f);
    releve_section(prof, e);
    if (ok && prof.n >= 2) {
      ecrliaison(A, B, prof, h, mode);
      return;
    }
    V3 P1{}, P2{};
    int flag = 0;
    points_lateraux(A, B, P1, P2, tol, flag);
    if (flag) {
      for (V3* p : {&P1, &P2}) {
        const float z = tool_z((*p)[0], (*p)[1], 0.0f);
        if (z > (*p)[2]) (*p)[2] = z;
      }
      const V3 X = P2[2] <= P1[2] ? P2 : P1;
      calzseg30(A, X, B, prof, ok, safety);
      if (ok && prof.n >= 2) {
        ecrliaison(A, B, prof, h, mode);
        return;
      }
    }
  }
  if (mode == 1) B[2] -= h;
  if (mode == 2) A[2] -= h;
  if (mode == 3) {
    A[2] -= h;
    B[2] -= h;
  }
  JTzd_max_bezier(A, B, safety, o, margin);
}

void liaison32(V3 A, V3 B, float o, float safety, float d, float tol, float margin) {
  (void)tol;
  if (param.link_distance == 0.0f) {
    retract32(A, B, safety, o, margin);
    return;
  }
  // Up, across and down, unless that would cut the part.
  if (d < param.short_link) {
    V3 moves[3];
    const int n = direct_moves(A, B, true, moves);
    if (direct_clears(A, moves, n)) {
      for (int i = 0; i < n; ++i) emit(moves[i], LINK);
      return;
    }
  }
  const float len = dist3(A, B);
  bool pass = len <= o;
  if (!pass) pass = !(len > std::fabs(approach_height(B, o) - B[2]) + 3.0f);
  if (pass) {
    static PointBuf prof, second;
    int st = 0;
    raised_section(A, B, prof, PROFILE_MAX, safety);
    corprof_link(safety, prof, st);
    if (st == 1) {
      emit_range(prof, 1, prof.n, LINK);
      emit(B, LINK);
      return;
    }
    // Beside the link's midpoint, at height 0: the side of the lower tool.
    V3 P1{}, P2{};
    int flag = 0;
    points_lateraux({A[0], A[1], 0.0f}, {B[0], B[1], 0.0f}, P1, P2, tol, flag);
    if (flag) {
      const float h1 = heights().zoutpt(P1[0], P1[1], 0.0f);
      const float h2 = heights().zoutpt(P2[0], P2[1], 0.0f);
      const V3 X = h2 <= h1 ? P2 : P1;
      projsecv(A[0], A[1], X[0], X[1], 100.0f, prof);
      if (prof.n > PROFILE_MAX) curvelib::report_error(100, "sub calzseg2_verif var par");
      projsecv(X[0], X[1], B[0], B[1], 100.0f, second);
      if (second.n > PROFILE_MAX) curvelib::report_error(100, "sub calzseg2_verif var par");
      if (prof.n + second.n - 1 > PROFILE_MAX) curvelib::report_error(100, "sub calzseg30 var par");
      for (int k = 2; k <= second.n; ++k) prof.push(second.point(k));
      no_height_to_ceiling(prof, safety);
      if (prof.n >= 1) {
        if (prof.at(1)[2] < A[2]) prof.at(1)[2] = A[2];
        if (prof.at(prof.n)[2] < B[2]) prof.at(prof.n)[2] = B[2];
      }
      corprof_link(safety, prof, st);
      if (st == 1) {
        emit_range(prof, 1, prof.n, LINK);
        emit(B, LINK);
        return;
      }
    }
  }
  retract32(A, B, safety, o, margin);
}

int direct_moves(const V3& A, const V3& B, bool over, V3 moves[3]) {
  const float dx = B[0] - A[0], dy = B[1] - A[1], dz = B[2] - A[2];
  const float h2 = dx * dx + dy * dy;
  if (!over && h2 > 0.0025f) {
    const V3 M = {(A[0] + B[0]) * 0.5f, (A[1] + B[1]) * 0.5f, (A[2] + B[2]) * 0.5f};
    // Kept on purpose: the y component is +dz dy, not -dz dy, so on a link
    // that rises or falls along y the via point leaves the link's vertical
    // plane; the short links of the tool paths made before pass there.
    float nx = -dz * dx, ny = dz * dy, nz = h2;
    const float l = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= l;
    ny /= l;
    nz /= l;
    const float k = 0.1f * std::sqrt(h2);
    moves[0] = {M[0] + k * nx, M[1] + k * ny, M[2] + k * nz};
    moves[1] = B;
    return 2;
  }
  const float zt = std::fmax(A[2], B[2]) + 0.1f;
  moves[0] = {A[0], A[1], zt};
  moves[1] = {B[0], B[1], zt};
  moves[2] = B;
  return 3;
}

bool direct_clears(const V3& A, const V3* moves, int n) {
  static PointBuf prof;
  V3 P = A;
  for (int i = 0; i < n; ++i) {
    const V3& Q = moves[i];
    const float dx = Q[0] - P[0], dy = Q[1] - P[1], dz = Q[2] - P[2];
    const float len2 = dx * dx + dy * dy;
    // A vertical move stands over its lower end: a pass point, or a point
    // of this link judged with the move before.
    if (len2 > 1e-8f) {
      // Tool heights over the facets every 0.05 along the move's 3-D length.
      const float lxy = std::sqrt(len2), l3 = std::sqrt(len2 + dz * dz);
      const float step = std::fmax(DIRECT_STEP * lxy / l3, 0.001f);
      heights().zoutprof(P[0], P[1], Q[0], Q[1], 1.0e30f, 0.0f, step, prof);
      if (prof.n < 1) return false;
      // The move is judged as its ends stand: where the tool height at a
      // pass end (A first, B last) lies above that end, the move may start
      // or finish that much below it.
      const float below_p = i == 0 ? std::fmax(0.0f, prof.at(1)[2] - P[2]) : 0.0f;
      const float below_q = i == n - 1 ? std::fmax(0.0f, prof.at(prof.n)[2] - Q[2]) : 0.0f;
      for (int k = 1; k <= prof.n; ++k) {
        const float* s = prof.at(k);
        float t = ((s[0] - P[0]) * dx + (s[1] - P[1]) * dy) / len2;
        t = std::fmin(std::fmax(t, 0.0f), 1.0f);
        const float z = P[2] + t * dz;
        if (s[2] > z + (1.0f - t) * below_p + t * below_q + DIRECT_TOL) return false;
      }
    }
    P = Q;
  }
  return true;
}

void liaison_directe(const V3& A, const V3& B) {
  V3 moves[3];
  const int n = direct_moves(A, B, false, moves);
  for (int i = 0; i < n; ++i) emit(moves[i], LINK);
}

// Applies only with no arc at either end and no fixed direction. The limit is 2 or two steps,
// whichever is larger: a step of 3 allows plan distances below 6. mode is read here and reset by
// the caller.
void liaison_voisine(const V3& A, const V3& B, int& mode, int& flag) {
  const float dxy = dist_xy(A, B);
  flag = (param.fixed_direction == 0 && mode == 3 && (dxy < 2.0f || dxy < 2.0f * param.step)) ? 1 : 0;
}

// A link no longer than o is accepted outright. Otherwise its length is weighed against the
// approach height plus allowances: with the fine check, o = 5, tool offset 0 and step 1 the limit
// is 5 + 1 + 3 = 9.
void liaison_courte(const V3& A, const V3& B, float o, int& flag) {
  flag = 1;
  const float d = dist3(A, B);
  if (o < d) {
    const float zt = param.fine_check ? o + B[2] : approach_height(B, o);
    if (std::fabs(zt - B[2]) + 2.0f * param.tool_offset + param.step + 3.0f < d) flag = 0;
  }
}

void points_lateraux(const V3& A, const V3& B, V3& P1, V3& P2, float tol, int& flag) {
  const float dxy = dist_xy(A, B);
  // Points one above the other have no sideways direction, so flag 0 tells the caller to skip the
  // detour.
  if (dxy < 1e-8f) {
    flag = 0;
    return;
  }
  const float ux = (B[0] - A[0]) / dxy, uy = (B[1] - A[1]) / dxy;
  const V3 M = {(A[0] + B[0]) * 0.5f, (A[1] + B[1]) * 0.5f, (A[2] + B[2]) * 0.5f};
  // P1 lies to the right of the way from A to B and P2 to the left: from (0, 0) to (10, 0) they
  // are (5, -tol) and (5, tol).
  P1 = {M[0] + tol * uy, M[1] - tol * ux, M[2]};
  P2 = {M[0] - tol * uy, M[1] + tol * ux, M[2]};
  flag = 1;
}

void calzseg2_verif(const V3& A, const V3& B, PointBuf& prof, int& ok, float ceiling, int capacity) {
  raised_section(A, B, prof, capacity, ceiling);
  static PointBuf work;
  work.reserve(prof.n > 0 ? prof.n : 1);
  int m = 0;
  curvelib::convexe(prof.data(), prof.n, work.data(), m);
  work.n = m;
  // The approach is added before the check, so the ceiling applies to the heights that will be
  // travelled.
  if (param.fixed_direction)
    for (int k = 1; k <= m; ++k) work.at(k)[2] += param.approach;
  section_valide(ceiling, work, ok);
  prof.n = 0;
  for (int k = 1; k <= m; ++k) prof.push(work.point(k));
}

void calzseg30(const V3& A, const V3& X, const V3& B, PointBuf& prof, int& ok, float ceiling) {
  calzseg2_verif(A, X, prof, ok, ceiling, PROFILE_MAX);
  if (!ok || prof.n < 2) {
    ok = 0;
    return;
  }
  static PointBuf second;
  calzseg2_verif(X, B, second, ok, ceiling, PROFILE_MAX);
  if (!ok || second.n < 2) {
    ok = 0;
    return;
  }
  if (prof.n + second.n - 1 > PROFILE_MAX) curvelib::report_error(100, "sub calzseg30 var par");
  for (int k = 2; k <= second.n; ++k) prof.push(second.point(k));
  // The joined profile needs its own check, because each leg was measured against X. With A and B
  // at 10 and X at 18 both legs pass, yet 18 is more than 5 above the ends of the whole and the
  // link is refused.
  section_valide(ceiling, prof, ok);
  releve_section(prof, std::fmin(0.2f * dist3(A, B), 5.0f));
}

// Accepts a profile that stays strictly below the ceiling and nowhere more than 5 above its higher
// end: ends at 10 and 12 allow up to 17. A point without a height is set to the ceiling and so
// fails the first test. An empty profile is accepted.
void section_valide(float ceiling, PointBuf& prof, int& ok) {
  const int n = prof.n;
  float zmax = -1e38f;
  for (int k = 1; k <= n; ++k) {
    float& z = prof.at(k)[2];
    if (z < -90000.0f) z = ceiling;
    zmax = std::fmax(zmax, z);
  }
  ok = 1;
  if (n < 1) return;
  if (!(zmax < ceiling)) {
    ok = 0;
    return;
  }
  const float first = prof.at(1)[2], last = prof.at(n)[2];
  const float hi = last > first ? last : first;
  for (int k = 2; k <= n; ++k)
    if (prof.at(k)[2] > hi + 5.0f) {
      ok = 0;
      return;
    }
}

// Runs after the checks, which therefore see the heights without this lift. With a fixed direction
// nothing is added, since calzseg2_verif has already put the approach on the profile.
void releve_section(PointBuf& prof, float e) {
  if (param.fixed_direction != 0 || prof.n < 1) return;
  const int n = prof.n;
  prof.at(1)[2] += 0.1f;
  if (n > 1) prof.at(n)[2] += 0.1f;
  for (int k = 2; k <= n - 1; ++k) prof.at(k)[2] += e;
}

// With a mode other than 0, A and B arrive lifted by h. The lifted A is written first, and the
// last move brings the tool back down: B lifted from 10 to 12 ends at 10.
void ecrliaison(const V3& A, const V3& B, const PointBuf& prof, float h, int mode) {
  if (mode != 0) emit(A, CUT);
  emit_range(prof, 1, prof.n, LINK);
  emit(B, LINK);
  if (mode != 0) emit(B[0], B[1], B[2] - h, LINK);
}

}  // namespace passlink
