/*
 * Writes the tool path to and along the curves of a level group. courbe_proche picks the curve
 * start nearest to the current position, hands back the record range of that curve and marks it
 * processed. enchaine then links to the start by a three-point move, along the profile or by a
 * retract, cuts the curve and moves P to its end. It needs the first, last and start of that same
 * search, as the table no longer holds the range.
 */
#include "programs/passlink/early/links.h"

#include <algorithm>
#include <cmath>

#include "partmodel/resfile.h"
#include "programs/drapeline/facetreader.h"

namespace earlylink {

namespace {

float l1(float x, float y, const P3& p) { return std::fabs(p.x - x) + std::fabs(p.y - y); }

// The XY box of a closed curve, so that a curve none of whose points can
// beat the best so far is passed over (the choice made is the same).
using Box = CurveTable::Box;

const Box& box_of(CurveTable& t, int c) {
  if (t.boxes.size() < t.first.size()) t.boxes.resize(t.first.size());
  Box& b = t.boxes[static_cast<std::size_t>(c)];
  if (b.known) return b;
  const int f = t.first[static_cast<std::size_t>(c)], l = t.last[static_cast<std::size_t>(c)];
  const int step = l >= f ? 1 : -1;
  const P3 p0 = read_record(f);
  b = {true, p0.x, p0.x, p0.y, p0.y};
  for (int r = f;; r += step) {
    const P3 p = read_record(r);
    b.x0 = std::min(b.x0, p.x);
    b.x1 = std::max(b.x1, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.y1 = std::max(b.y1, p.y);
    if (r == l) break;
  }
  return b;
}

// No point of the box is nearer to (x, y) than this, in XY L1.
float lower_bound(const Box& b, float x, float y) {
  const float dx = x < b.x0 ? b.x0 - x : x > b.x1 ? x - b.x1 : 0.0f;
  const float dy = y < b.y0 ? b.y0 - y : y > b.y1 ? y - b.y1 : 0.0f;
  return dx + dy;
}

}  // namespace

void put_move(const P3& p, int code) { partmodel::ecores(RES_UNIT, p.x, p.y, p.z, code); }

void point_xy(const LinkSettings& s, float x, float y, int rec, float& best, int& start, int c, int& bestc) {
  const float d = l1(x, y, read_record(rec));
  if (s.v30 ? d < best : d + 0.01f < best) {
    start = rec;
    best = d;
    bestc = c;
  }
}

void courbe_proche(const LinkSettings& s, float x, float y, CurveTable& t, int level, int& start, int& first,
                   int& last) {
  float best = 9999999.0f;
  start = 0;
  int bestc = 0;
  const int from = t.levels[static_cast<std::size_t>(level)];
  const int to = t.levels[static_cast<std::size_t>(level) + 1] - 1;
  for (int c = from; c <= to; ++c) {
    // Tested before processed(), which is also true for (0, 0) and would pass over the separator
    // without writing it.
    if (t.separator(c)) {
      if (!s.v30) put_move({99999.0f, 99999.0f, 99999.0f}, partmodel::MOVE_SEPARATOR);
      continue;
    }
    if (t.processed(c)) continue;
    const int f = t.first[static_cast<std::size_t>(c)], l = t.last[static_cast<std::size_t>(c)];
    const P3 F = read_record(f), L = read_record(l);
    // An open curve offers its first record, and its last when a = e; a closed one, its ends
    // within 0.01 in XY, can be entered at each record.
    if (std::fabs(L.x - F.x) + std::fabs(L.y - F.y) > 0.01f) {
      point_xy(s, x, y, f, best, start, c, bestc);
      if (s.a == s.e) point_xy(s, x, y, l, best, start, c, bestc);
    } else {
      const float lb = lower_bound(box_of(t, c), x, y);
      // Mirrors the test in point_xy, so a curve is skipped only when none of its records could
      // win.
      if (s.v30 ? !(lb < best) : !(lb + 0.01f < best)) continue;
      const int step = l >= f ? 1 : -1;
      for (int r = f;; r += step) {
        point_xy(s, x, y, r, best, start, c, bestc);
        if (r == l) break;
      }
    }
  }
  if (start == 0) return;
  first = t.first[static_cast<std::size_t>(bestc)];
  last = t.last[static_cast<std::size_t>(bestc)];
  // Equal ends mark the curve processed; the caller's first and last were taken just before.
  t.first[static_cast<std::size_t>(bestc)] = last;
  if (s.v30 && best > s.clearance) start = first;
}

void liaison_simple(const P3& P, const P3& Q, int code) {
  put_move(P, code);
  // The corner takes the higher z, so the XY part of the link runs at the height of the higher
  // end: with P.z 2 and Q.z 5 the tool first rises to 5 over P.
  if (Q.z >= P.z)
    put_move({P.x, P.y, Q.z}, code);
  else
    put_move({Q.x, Q.y, P.z}, code);
  put_move(Q, code);
}

void liaison_degagee(const LinkSettings& s, const P3& P, const P3& Q) {
  const float o = s.approach;
  std::vector<float> profile;
  float step = 5.0f;
  float zs = 0;
  float zmax = 0;
  if (s.v30) {
    facetreader::zsegmax(P.x, P.y, Q.x, Q.y, zs, s.safety, o + 2.0f, step, profile);
    zmax = std::max({zs + 2 * o, P.z + 2 * o, Q.z + 2 * o});
  } else {
    facetreader::zsegmax(P.x, P.y, Q.x, Q.y, zs, s.safety, o + 2.0f, step, profile);
    zmax = std::max({zs, P.z, Q.z}) + s.margin;
  }
  if (zmax > s.safety) zmax = s.safety;
  put_move({P.x, P.y, zmax}, partmodel::MOVE_RAPID);
  put_move({Q.x, Q.y, zmax}, partmodel::MOVE_RAPID);
  float zq = facetreader::NO_CONTACT;
  int st = 0;
  facetreader::calvalz(Q.x, Q.y, o, zq, st);
  if (!s.v30 && Q.z > zq) zq = Q.z + 1.0f;
  if (Q.z + o > zq) zq = Q.z + o;
  put_move({Q.x, Q.y, zq}, partmodel::MOVE_RAPID);
  put_move(Q, partmodel::MOVE_LINK);
}

void liaison_proche(const LinkSettings& s, const P3& P, const P3& Q, float dist) {
  if (dist < 0.5f) {
    liaison_simple(P, Q, partmodel::MOVE_LINK);
    return;
  }
  std::vector<float> profile;
  float step = 0.5f;
  int n = 0;
  facetreader::profseg(P.x, P.y, Q.x, Q.y, 0.1f, step, profile, n);
  int st = 0;
  if (n >= 1) {
    // The ends get the real heights of P and Q. Points are x, y, z triples, so for n = 4 the last
    // z is element 11.
    profile[2] = P.z;
    profile[static_cast<std::size_t>(3 * n - 1)] = Q.z;
    facetreader::corprof2(s.safety, profile.data(), n, st, 0);
  }
  if (st != 1 || n < 2) {
    liaison_degagee(s, P, Q);
    return;
  }
  for (int i = 2; i <= n; ++i) {
    const float* p = profile.data() + 3 * (i - 1);
    put_move({p[0], p[1], p[2]}, partmodel::MOVE_LINK);
  }
}

void enchaine(const LinkSettings& s, P3& P, int first, int last, int& start) {
  const P3 Q = read_record(start);
  const float d = std::fabs(P.x - Q.x) + std::fabs(P.y - Q.y);
  if (s.v30 || d > 0.01f) {
    if (d < s.clearance)
      liaison_proche(s, P, Q, d);
    else
      liaison_degagee(s, P, Q);
  }
  const int step = last < first ? -1 : 1;
  auto cut = [](int from, int to, int step) {
    for (int r = from;; r += step) {
      put_move(read_record(r), partmodel::MOVE_CUT);
      if (r == to) break;
    }
  };
  if (start == last) {
    // A curve of one record has nothing left to cut, and cut would step away from its end record
    // without meeting it.
    if (last != first) cut(last - step, first, -step);
    start = first;
  } else if (start == first) {
    cut(first + step, last, step);
    start = last;
  } else {
    // On records 10 to 14 with start 12 this cuts 13 and 14, then 11 and 12. Record 10 is left out
    // because on a closed curve it lies within 0.01 of record 14 in XY.
    cut(start + step, last, step);
    cut(first + step, start, step);
  }
  P = read_record(start);
}

}  // namespace earlylink
