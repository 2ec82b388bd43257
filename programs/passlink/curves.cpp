/*
 * Turns curves of the table into tool moves: a link from the previous curve, an entry, the cut,
 * and on closed curves a short overlap past the entry. The premier_point routine fills a
 * PointState, and the later curve routines read its prev and exit to build their link, then
 * overwrite it for the next curve. The entry searches supply the point E and its segment i, which
 * the closed-curve routines take over. Moves are emitted as soon as they are computed, so the
 * order of calls is the order of the path. Buffer indices count from 1, and a closed curve's point
 * n repeats point 1.
 */
#include "programs/passlink/curves.h"

#include <cmath>
#include <cstdlib>
#include <numeric>

#include "curvelib/distance.h"
#include "curvelib/report.h"
#include "programs/passlink/heights.h"
#include "programs/passlink/leadarcs.h"
#include "programs/passlink/links.h"
#include "programs/passlink/output.h"
#include "programs/passlink/pointfile.h"
#include "programs/passlink/settings.h"

namespace passlink {

namespace {

constexpr int SECTION_MAX = 1000;

// Truncation toward zero, held inside the integer range.
int trunc_int(float v) {
  // Written as a negated comparison so that NaN lands here too, instead of reaching the cast,
  // where it would be undefined.
  if (!(v > -2.0e9f)) return -2000000000;
  if (!(v < 2.0e9f)) return 2000000000;
  return static_cast<int>(v);
}

V3 midpoint(const float* a, const float* b) {
  return {(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f, (a[2] + b[2]) * 0.5f};
}

// The overlap past the entry E toward T: 1.0 along E-T, or T itself when
// nearer; written as a cutting move and returned as the exit point.
V3 overlap(const V3& E, const V3& T) {
  const float d = dist3(E, T);
  V3 X = T;
  // Reached only for d above 1, so coinciding E and T never cause a division by zero.
  if (d > 1.0f) X = {E[0] + (T[0] - E[0]) / d, E[1] + (T[1] - E[1]) / d, E[2] + (T[2] - E[2]) / d};
  emit(X, CUT);
  return X;
}

// The approach of the first curve: rapid above F at the safety height, rapid
// to the approach height, approach move to F, then the rest of the lead-in.
void approach_moves(const Arc& arc, const V3& P, const CurveArgs& g) {
  // Without a lead-in arc the descent goes straight to P. With one, F is its first point, which is
  // why the loop below starts at the second.
  const V3 F = arc.n > 0 ? arc.p[0] : P;
  emit(F[0], F[1], g.safety, RAPID);
  emit(F[0], F[1], F[2] + g.approach, RAPID);
  emit(F, LINK);
  for (int k = 2; k <= arc.n; ++k) emit(arc.p[k - 1], LINK);
}

// Start heights of the curves, read once for the level climb.
std::vector<float> g_start_z;

// Takes a curve number counted from 1. The cache is refilled when its size differs from the
// table's, and empty rows keep 0.
float start_z(int k) {
  if (g_start_z.size() != param.curves.size()) {
    g_start_z.assign(param.curves.size(), 0.0f);
    for (std::size_t m = 0; m < param.curves.size(); ++m)
      if (param.curves[m][0] != 0) g_start_z[m] = read_record(param.curves[m][0])[2];
  }
  return g_start_z[static_cast<std::size_t>(k - 1)];
}

}  // namespace

// A new table with as many curves as the old one would pass the size test in start_z and get stale
// heights, so the cache has to be emptied here when the table changes.
void curves_reset() { g_start_z.clear(); }

void premier_point(int s, int t, const CurveArgs& g, PointState& st, PointBuf& buf) {
  const int step = t < s ? -1 : 1;
  float d = 0;
  dist_rec(s, t, d);
  int count = 0;
  // Kept on purpose: the first curve is closed only when its ends lie less
  // than 0.001 apart (L1), the loop's curves at exactly 0.001 too, so that a
  // curve list whose ends lie exactly 0.001 apart is machined as it was.
  if (d < 0.001f) lecture_rec(s, t, step, buf, count, POINT_BUFFER);
  Arc arc;
  V3 C{};
  // Two points are the least that give a segment to enter on; otherwise the curve is streamed as
  // an open one.
  if (d < 0.001f && count >= 2) {
    V3 E{};
    int i = 0;
    milieu_long(buf, count, E, i);
    const V3 B = buf.point(i + 1);
    JTenga_rayon(E, B, g.radius, arc, 10.0f, C);
    approach_moves(arc, E, g);
    // With 5 points and i = 2 the cut visits 3, 4, 5, then 2. Point 1 is skipped because point 5
    // already stands there, and the overlap move then runs from point 2 through E, since all lie
    // on one segment.
    emit_range(buf, i + 1, count, CUT);
    emit_range(buf, 2, i, CUT);
    st.exit = overlap(E, B);
    st.end = E;
    st.prev = buf.point(i);
    return;
  }
  const V3 A = read_record(s);
  const V3 B = read_record(s + step);
  JTenga_rayon(A, B, g.radius, arc, 10.0f, C);
  approach_moves(arc, A, g);
  // The end test follows the emit, so t itself is cut, and the loop works for rising and falling
  // record numbers alike.
  for (int rec = s + step;; rec += step) {
    emit(read_record(rec), CUT);
    if (rec == t) break;
  }
  st.end = read_record(t);
  st.exit = st.end;
  st.prev = read_record(t - step);
}

void courbe_ouverte(int first, int last, int start, const CurveArgs& g, PointState& st) {
  int next = 0;
  rec_suivant(first, last, start, next);
  const V3 S = read_record(start);
  const V3 N = read_record(next);
  // Must come before the cut and before fin_courbe: it still needs the previous curve's prev and
  // exit.
  JTzd_min_rayon(st.prev, st.exit, S, N, g.approach, g.safety, g.radius, g.check, g.tol, g.margin);
  const int step = last < first ? -1 : 1;
  // Cuts both ends of the range, in either direction. A range that runs against its step is empty:
  // with first = last = 10 the call is from 9 to 10 by -1, the product is -1 and nothing is cut.
  auto cut = [](int from, int to, int by) {
    if ((to - from) * by < 0) return;
    for (int rec = from;; rec += by) {
      emit(read_record(rec), CUT);
      if (rec == to) break;
    }
  };
  if (start == last) {
    cut(last - step, first, -step);
  } else if (start == first) {
    cut(first + step, last, step);
  } else {
    // Start inside the curve: with first 10, last 14 and start 12 the records are 13, 14, then 11,
    // 12. Record 10 is left out, which suits a curve whose ends coincide.
    cut(start + step, last, step);
    cut(first + step, start, step);
  }
  fin_courbe(first, last, start, st.end, st.prev);
  st.exit = st.end;
}

// Finds the segment with the largest |dx| + |dy|, heights ignored; the first one wins a tie. Needs
// n of at least 2, because the midpoint reads point i + 1.
void milieu_long(const PointBuf& buf, int n, V3& E, int& i) {
  float best = -1.0f;
  i = 1;
  for (int m = 1; m <= n - 1; ++m) {
    const float* a = buf.at(m);
    const float* b = buf.at(m + 1);
    const float l = std::fabs(b[0] - a[0]) + std::fabs(b[1] - a[1]);
    if (l > best) {
      best = l;
      i = m;
    }
  }
  E = midpoint(buf.at(i), buf.at(i + 1));
}

int first_selected(const std::vector<SegRow>& rows, int threshold) {
  const int M = static_cast<int>(rows.size());
  if (M == 0) return 0;
  // Maps a position in the partly sorted order to a row index, so exchanges move integers and the
  // rows stay untouched.
  std::vector<int> row_at(static_cast<std::size_t>(M));
  std::iota(row_at.begin(), row_at.end(), 0);
  int size = 1;
  while (size < M) size <<= 1;
  // Tournament tree over the positions still unsorted: the position whose
  // row has the smallest distance key, the lowest position on ties.
  std::vector<int> tree(2 * static_cast<std::size_t>(size), -1);
  // Compares two positions, where -1 marks a finished or padding leaf and loses to any real one.
  auto better = [&](int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    const int ka = rows[static_cast<std::size_t>(row_at[a])].dist;
    const int kb = rows[static_cast<std::size_t>(row_at[b])].dist;
    return (ka < kb || (ka == kb && a < b)) ? a : b;
  };
  for (int p = 0; p < M; ++p) tree[static_cast<std::size_t>(size + p)] = p;
  for (int k = size - 1; k >= 1; --k) tree[k] = better(tree[2 * k], tree[2 * k + 1]);
  auto refresh = [&](int p) {
    for (int k = (size + p) / 2; k >= 1; k /= 2) tree[k] = better(tree[2 * k], tree[2 * k + 1]);
  };
  // Distance keys 5, 5, 3 for segments 1, 2, 3 show the effect of the exchanges: segment 3 goes
  // first and segment 1 moves to the last position, so the order is 3, 2, 1 and not 3, 1, 2.
  for (int j = 0; j < M; ++j) {
    const int p = tree[1];
    const int r = row_at[p];
    if (rows[static_cast<std::size_t>(r)].len > threshold) return rows[static_cast<std::size_t>(r)].seg;
    // The selection sort exchanges the rows at j and p; position j is done.
    row_at[p] = row_at[j];
    row_at[j] = r;
    // Position j leaves the contest, while p now holds another row. Both paths to the root need
    // recomputing; the second pass also corrects the ancestors they share.
    tree[static_cast<std::size_t>(size + j)] = -1;
    refresh(j);
    if (p != j) refresh(p);
  }
  return 0;
}

int first_selected_full(std::vector<SegRow> rows, int threshold) {
  const std::size_t M = rows.size();
  for (std::size_t j = 0; j < M; ++j) {
    std::size_t best = j;
    for (std::size_t k = j + 1; k < M; ++k)
      if (rows[k].dist < rows[best].dist) best = k;
    // The strict comparison above picks the lowest position among equal keys, the same tie rule as
    // the tree, so both functions must agree.
    std::swap(rows[j], rows[best]);
  }
  for (const SegRow& r : rows)
    if (r.len > threshold) return r.seg;
  return 0;
}

void entree_segment(const V3& P, const PointBuf& buf, int n, V3& E, int& i) {
  std::vector<SegRow> rows;
  rows.reserve(static_cast<std::size_t>(n > 1 ? n - 1 : 0));
  int best_len = -1;
  i = 1;
  for (int m = 1; m <= n - 1; ++m) {
    const float* a = buf.at(m);
    const float* b = buf.at(m + 1);
    const float mx = (a[0] + b[0]) * 0.5f, my = (a[1] + b[1]) * 0.5f;
    // Keys are truncated: distances 7.1 and 7.9 both give 7 and tie, and a segment 2.37 long in x
    // gives length key 23.
    const SegRow row{trunc_int(std::fabs(P[0] - mx) + std::fabs(P[1] - my)),
                     trunc_int(10.0f * (std::fabs(b[0] - a[0]) + std::fabs(b[1] - a[1]))), m};
    if (row.len > best_len) {
      best_len = row.len;
      i = m;
    }
    rows.push_back(row);
  }
  // Segments count from 1, so 0 can mean that no length key passed the threshold; i then stays at
  // the first segment with the greatest length key.
  const int sel = first_selected(rows, param.segment_threshold);
  if (sel != 0) i = sel;
  E = midpoint(buf.at(i), buf.at(i + 1));
}

void entree_ferme(const V3& P, const PointBuf& buf, int n, int& i, float acc, V3& E, float& dist) {
  float dmin = 0;
  int k = 0;
  float F[3] = {E[0], E[1], E[2]};
  curvelib::segperp(buf.data(), 1, n, P.data(), dmin, k, F);
  dist = dmin;
  // No perpendicular foot, or one farther than acc: the entry is chosen by segment keys instead,
  // and dist keeps the value of the perpendicular search.
  if (k == 0 || dmin > acc) {
    i = 0;
    entree_segment(P, buf, n, E, i);
    return;
  }
  i = k;
  E = {F[0], F[1], F[2]};
}

void entree_angle(const V3& P, const PointBuf& buf, int n, int& i, float acc, V3& E, float& dist) {
  float dmin = 0;
  int k = 0;
  float F[3] = {E[0], E[1], E[2]};
  curvelib::segperp(buf.data(), 1, n, P.data(), dmin, k, F);
  if (k != 0 && dmin <= acc) {
    i = k;
    E = {F[0], F[1], F[2]};
    dist = dmin;
    return;
  }
  // Unlike entree_ferme, this fallback takes the result of a second distance search and does not
  // hold it against acc.
  curvelib::segpro2c(buf.data(), 1, n, P.data(), dmin, k, F);
  i = k;
  E = {F[0], F[1], F[2]};
  dist = dmin;
}

void courbe_fermee(const PointBuf& buf, int n, int i, const V3& E, const CurveArgs& g, PointState& st) {
  const V3 B = buf.point(i + 1);
  JTzd_min_rayon(st.prev, st.exit, E, B, g.approach, g.safety, g.radius, g.check, g.tol, g.margin);
  emit_range(buf, i + 1, n, CUT);
  emit_range(buf, 2, i, CUT);
  st.exit = overlap(E, B);
  st.end = E;
  st.prev = buf.point(i);
}

// E comes by value because the ramp entry moves it to the landing point; i is changed along with
// it.
void courbe_fermee_angle(const PointBuf& buf, int n, int i, V3 E, const CurveArgs& g, PointState& st, float slope) {
  int j = i;
  indice_suivant(n, j);
  V3 N = buf.point(j);
  int done = 0;
  liaison_arcs(st.prev, st.exit, E, N, g, done);
  // The arcs made no complete link, so the ramp has to bring the tool down. It starts from
  // st.exit, which liaison_arcs may have moved to the end of a lead-out arc.
  const bool ramp = done == 0;
  if (ramp) entree_rampe(st.exit, E, slope, buf, n, i, g);
  emit_range(buf, i + 1, n, CUT);
  emit_range(buf, 2, i, CUT);
  // Read while i still names the start of E's segment; the ramp block below advances i.
  if (!rev32()) st.prev = buf.point(i);
  if (ramp) {
    // After a ramp the turn is closed by cutting up to the landing point, since the ramp came down
    // to the curve's level only there.
    emit(E, CUT);
    indice_suivant(n, i);
    N = buf.point(i);
  }
  if (rev32()) {
    if (!ramp || dist3(E, N) != 0.0f) {
      st.prev = buf.point(i);
    } else {
      int p = 0;
      indice_precedent(n, i, p);
      st.prev = buf.point(p);
    }
  }
  st.exit = overlap(E, N);
  st.end = E;
}

void liaison_arcs(const V3& V, V3& X, const V3& E, const V3& N, const CurveArgs& g, int& done) {
  done = 0;
  const float d = dist3(X, E);
  if (d < 1e-6f) return;
  Arc out, in;
  V3 C1{}, C2{};
  JTdega_rayon(V, X, g.radius, out, d, C1);
  JTenga_rayon(E, N, g.radius, in, d, C2);
  const bool r32 = rev32();
  // With one arc missing, a lead-out alone is cut and leaves done at 0, with X advanced for the
  // caller's ramp; a lead-in alone is linked from X and sets done.
  if (r32 && (out.n == 0 || in.n == 0)) {
    if (out.n > 0) {
      for (int k = 1; k <= out.n; ++k) emit(out.p[k - 1], CUT);
      X = out.p[out.n - 1];
    } else if (in.n > 0) {
      const V3 G = in.p[0];
      liaison32(X, G, g.approach, g.safety, std::fabs(X[0] - G[0]) + std::fabs(X[1] - G[1]), g.tol, g.margin);
      for (int k = 2; k <= in.n; ++k) emit(in.p[k - 1], LINK);
      done = 1;
    }
    return;
  }
  if (out.n == 0 || in.n == 0) return;
  done = 1;
  const V3 A = out.p[out.n - 1];
  const V3 G = in.p[0];
  for (int k = 2; k <= out.n; ++k) emit(out.p[k - 1], CUT);
  float L = 0;
  longueur_bezier(A, C1, C2, G, L);
  bool linked = false;
  // A curved link is tried for short distances only, and bezier_valide can still refuse it; the
  // liaison routines then make the connection.
  const bool try_bezier = r32 ? (L < 40.0f && g.check != 0.0f) : (param.bezier_limit > L);
  if (try_bezier) {
    static PointBuf pts;
    flatten_link(A, C1, C2, G, 0.0001f, pts);
    int ok = 0;
    bezier_valide(C1, C2, pts, L, g.radius, g.check, ok);
    if (ok) {
      emit_range(pts, 2, pts.n, LINK);
      linked = true;
    }
  }
  if (!linked) {
    if (r32)
      liaison32(A, G, g.approach, g.safety, L, g.tol, g.margin);
    else
      liaison(A, G, g.approach, g.safety, L, g.tol, g.margin, 0);
  }
  for (int k = 2; k <= in.n; ++k) emit(in.p[k - 1], LINK);
}

// Descends along the curve from the height JTzd_minZ reached, losing slope units of height per
// unit of xy travel. On return E is the landing point and i the start of its segment, so the
// caller's cut begins at i + 1.
void entree_rampe(V3& X, V3& E, float slope, const PointBuf& buf, int n, int& i, const CurveArgs& g) {
  indice_suivant(n, i);
  float h = 0;
  JTzd_minZ(X, E, h, g);
  // E practically on the next point would make the first ramp step almost zero long, so that point
  // is passed over.
  if (dist3(E, buf.point(i)) < 0.001f) indice_suivant(n, i);
  E[2] = h;
  const float zc = buf.at(1)[2];
  // C is the caller's X under another name, so the exit point follows the ramp down.
  V3& C = X;
  C = E;
  // One turn of the curve at most: a ramp that has not come down by then
  // ends at the curve's level above the point it has reached.
  for (int turn = 0; turn < n; ++turn) {
    const V3 Q = buf.point(i);
    const float z = C[2] - slope * dist_xy(C, Q);
    if (z > zc && turn < n - 1) {
      emit(Q[0], Q[1], z, LINK);
      indice_suivant(n, i);
      C = {Q[0], Q[1], z};
      continue;
    }
    if (z > zc) {
      E = {C[0], C[1], zc};
    } else {
      // With slope 0.5, curve level 2 and C at height 3, a point 4 away gives z = 1 and t = (3 -
      // 2) / (3 - 1) = 0.5: E lies halfway, at height 2. The test avoids dividing by zero on a
      // level step, and the clamp keeps E at C when C is already below the level.
      float t = C[2] - z > 0.0f ? (C[2] - zc) / (C[2] - z) : 0.0f;
      if (t < 0.0f) t = 0.0f;
      if (t > 1.0f) t = 1.0f;
      E = {C[0] + t * (Q[0] - C[0]), C[1] + t * (Q[1] - C[1]), C[2] + t * (z - C[2])};
    }
    emit(E, LINK);
    int p = 0;
    indice_precedent(n, i, p);
    i = p;
    return;
  }
}

// Equal heights pass and an empty section counts as low, so callers test sec.n first where that
// matters.
void section_basse(const PointBuf& sec, float ref, int& flag) {
  flag = 1;
  for (int k = 1; k <= sec.n; ++k)
    if (ref < sec.at(k)[2]) {
      flag = 0;
      return;
    }
}

// Tries the cheapest approach first: straight across at P's height when Q is lower and near, then
// by way of an earlier curve, then a high link. Returns in h the height reached above Q, without
// going down to it.
void JTzd_minZ(const V3& P, const V3& Q, float& h, const CurveArgs& g) {
  int done = 0;
  const float dxy = dist_xy(P, Q);
  if (Q[2] < P[2] && dxy < g.clearance) {
    if (dxy < 0.5f) {
      done = 1;
    } else {
      static PointBuf sec;
      projsecv(P[0], P[1], Q[0], Q[1], 0.2f, sec);
      if (sec.n > SECTION_MAX) curvelib::report_error(100, "sub JTzd_minZ var par");
      int flag = 0;
      if (sec.n >= 1) section_basse(sec, sec.at(1)[2], flag);
      done = flag;
    }
    if (done) {
      emit(Q[0], Q[1], P[2], LINK);
      h = P[2];
      return;
    }
  }
  V3 W{};
  remontee_niveau(P, Q, W, g, h, done);
  if (!done) liaison_haute(P, Q, g.safety, g.approach, g.margin, h, 1);
}

void remontee_niveau(const V3& P, const V3& Q, V3& W, const CurveArgs& g, float& h, int& done) {
  done = 0;
  const float zq = Q[2] + 0.01f;
  const float level = param.level_height;
  static PointBuf climb, sec;
  // Searches backwards from the curve before the current one and stops at the first that
  // qualifies, not at the nearest.
  for (int k = param.current - 1; k >= 1; --k) {
    const auto& c = param.curves[static_cast<std::size_t>(k - 1)];
    if (c[0] == 0) continue;
    const float dz = start_z(k) - zq;
    // With Q at height 10 and a level of 2, curves starting above 10.01 and up to 12.01 qualify.
    if (!(dz > 0.0f && dz <= level)) continue;
    // A curve longer than the climb buffer is no candidate.
    if (std::llabs(static_cast<long long>(c[1]) - c[0]) + 1 > CLIMB_BUFFER) continue;
    int cnt = 0;
    lecture_rec(c[0], c[1], c[1] >= c[0] ? 1 : -1, climb, cnt, CLIMB_BUFFER);
    float d = 0;
    int kk = 0;
    float F[3] = {0, 0, 0};
    curvelib::segpro2c(climb.data(), 1, cnt, Q.data(), d, kk, F);
    if (kk == 0) continue;
    W = {F[0], F[1], F[2] + 0.5f};
    // The limit is level squared, so d is treated as a squared distance here and in the 0.25 test
    // below.
    if (!(d < level * level)) continue;
    int flag = 0;
    if (d < 0.25f) {
      flag = 1;
    } else {
      projsecv(W[0], W[1], Q[0], Q[1], 0.2f, sec);
      if (sec.n > SECTION_MAX) curvelib::report_error(100, "sub remontee_niveau var par");
      if (sec.n >= 1) section_basse(sec, sec.at(1)[2], flag);
    }
    if (flag) {
      done = 1;
      float hh = 0;
      liaison_haute(P, W, g.safety, g.approach, g.margin, hh, 0);
      // The crossing from W stays at W's height, half a unit above the earlier curve's point, and
      // leaves the tool over Q at that height.
      emit(Q[0], Q[1], W[2], LINK);
      h = W[2];
      return;
    }
  }
}

void liaison_haute(const V3& P, const V3& Q, float safety, float o, float margin, float& h, int mode) {
  float zmax = heights().zoutsec(P[0], P[1], Q[0], Q[1], safety, o + 2.0f);
  zmax = std::fmax(std::fmax(zmax, P[2]), Q[2]) + margin;
  // Applied after the margin, so the safety height is the ceiling of the crossing.
  if (zmax > safety) zmax = safety;
  emit(P[0], P[1], zmax, RAPID);
  emit(Q[0], Q[1], zmax, RAPID);
  // Mode 1 stops above Q and reports the height in h; the other mode goes down to Q and leaves h
  // untouched.
  if (mode == 1) {
    float zh = heights().zoutpt(Q[0], Q[1], o);
    // With Q at 10 and a height of 8 from zoutpt, zh becomes 11; an offset o of 2 then raises it
    // to 12.
    if (Q[2] > zh) zh = Q[2] + 1.0f;
    if (Q[2] + o > zh) zh = Q[2] + o;
    h = zh;
    emit(Q[0], Q[1], zh, RAPID);
  } else {
    if (Q[2] + o < zmax) emit(Q[0], Q[1], Q[2] + o, RAPID);
    emit(Q, LINK);
  }
}

// Point n is point 1 again, so 2 follows n: for n = 5 the walk is 4, 5, 2.
void indice_suivant(int n, int& i) { i = i >= n ? 2 : i + 1; }

// Mirror of the step forward: for n = 5, going back from 2 gives 1, and from 1 gives 4.
void indice_precedent(int n, int i, int& prev) { prev = i <= 1 ? n - 1 : i - 1; }

void dernier_point(float safety, float radius, const V3& X, const V3& V) {
  Arc arc;
  V3 C{};
  JTdega_rayon(V, X, radius, arc, 10.0f, C);
  if (rev32() && arc.n > 100) curvelib::report_error(100, "sub dernier_point var dega");
  // The retract rises from where the tool really stands: the end of the lead-out arc, or X when
  // there is none.
  V3 F = X;
  if (arc.n > 0) {
    for (int k = 2; k <= arc.n; ++k) emit(arc.p[k - 1], CUT);
    F = arc.p[arc.n - 1];
  }
  emit(F[0], F[1], safety, RAPID);
}

}  // namespace passlink
