/*
 * Chooses the next curve of a level group, joins the tool position to it and writes the link and
 * cutting moves. A search, courbe_proche or its plain twin, returns the entry record start with
 * the curve's first and last records and marks the curve as taken in the table. enchaine needs
 * those three values from the search, since the table no longer holds the original pair. It picks
 * a link by distance, cuts the curve and leaves P at the end point, from which the next search can
 * start. The point file and the result unit must be open throughout.
 */
#include "programs/passlink/early/links.h"

#include <algorithm>
#include <cmath>

#include "partmodel/resfile.h"
#include "programs/drapeline/facetreader.h"

namespace earlylink {

namespace {

// StartIndex::nearest uses the same float expression; if the two differ, the two searches can
// settle near ties differently.
float l1(float x, float y, const P3& p) { return std::fabs(p.x - x) + std::fabs(p.y - y); }

}  // namespace

void put_move(const P3& p, int code) { partmodel::ecores(RES_UNIT, p.x, p.y, p.z, code); }

void point_xy(const LinkSettings& s, float x, float y, int rec, float& best, int& start, int c, int& bestc) {
  const float d = l1(x, y, read_record(rec));
  // With best at 5.00, a candidate at 4.995 replaces it in passlink30 but not in passlink31.
  if (s.v30 ? d < best : d + 0.01f < best) {
    start = rec;
    best = d;
    bestc = c;
  }
}

void courbe_proche_plain(const LinkSettings& s, float x, float y, CurveTable& t, int level, int& start, int& first,
                         int& last) {
  float best = 9999999.0f;
  start = 0;
  int bestc = 0;
  const int from = t.levels[static_cast<std::size_t>(level)];
  const int to = t.levels[static_cast<std::size_t>(level) + 1] - 1;
  for (int c = from; c <= to; ++c) {
    if (t.separator(c)) {
      if (!s.v30) put_move({99999.0f, 99999.0f, 99999.0f}, partmodel::MOVE_SEPARATOR);
      continue;
    }
    if (t.processed(c)) continue;
    const int f = t.first[static_cast<std::size_t>(c)], l = t.last[static_cast<std::size_t>(c)];
    const P3 F = read_record(f), L = read_record(l);
    // An open curve can be entered at its ends alone, the last one just when a equals e; a closed
    // curve can be entered at any record, so each is tried.
    if (std::fabs(L.x - F.x) + std::fabs(L.y - F.y) > 0.01f) {
      point_xy(s, x, y, f, best, start, c, bestc);
      if (s.a == s.e) point_xy(s, x, y, l, best, start, c, bestc);
    } else {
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
  // Equal first and last is the mark for processed, so the pair has to be copied out before this
  // line: (9, 5) is returned as such and stays in the table as (5, 5).
  t.first[static_cast<std::size_t>(bestc)] = last;
  // Beyond the clearance, passlink30 gives up the nearer entry: with clearance 5 and the best
  // record at 8, the curve is started at its first record.
  if (s.v30 && best > s.clearance) start = first;
}

// The plain search keeps a candidate when it is nearer than the best so
// far (by more than 0.01 in passlink31), visiting them in order. Only a
// candidate nearer than all before it (a running minimum) can be kept: the
// others are passed over by either rule. passlink30 ends at the first
// nearest candidate. In passlink31 the running minima are found from the
// last one (the first nearest) backwards, down to one nearer than the
// minimum before it by more than the margin, which is kept whatever came
// before; the rule is then played forward over them.
void courbe_proche(const LinkSettings& s, float x, float y, CurveTable& t, int level, int& start, int& first,
                   int& last) {
  StartIndex& ix = t.starts;
  // The index is a snapshot of the group. Groups count from 1 and a new index has level 0, so the
  // first search builds it; coming back to an earlier group rebuilds it without the curves already
  // taken.
  if (ix.level() != level) ix.build(t, level, s.a == s.e);
  if (!s.v30)
    for (int k = 0; k < ix.separators(); ++k) put_move({99999.0f, 99999.0f, 99999.0f}, partmodel::MOVE_SEPARATOR);
  start = 0;
  float best = 9999999.0f;
  int bestc = 0;
  StartIndex::Hit h;
  if (!ix.nearest(x, y, StartIndex::kNone, h)) return;
  if (s.v30) {
    if (!(h.d < best)) return;
    start = h.rec;
    best = h.d;
    bestc = h.curve;
  } else {
    std::vector<StartIndex::Hit> minima{h};  // the nearest first
    for (;;) {
      const StartIndex::Hit cur = minima.back();
      StartIndex::Hit prev;
      if (!ix.nearest(x, y, cur.seq, prev)) break;  // cur is the first candidate
      // For distances 10, 6, 5.995 in visit order, 5.995 does not beat 6 by the margin, so the
      // walk goes back; 6 beats 10 and is the anchor. Replaying 5.995 against 6 then changes
      // nothing, and 6 is chosen as in the plain search.
      if (cur.d + 0.01f < std::min(prev.d, 9999999.0f)) {
        start = cur.rec;
        best = cur.d;
        bestc = cur.curve;
        minima.pop_back();
        break;
      }
      minima.push_back(prev);
    }
    for (auto it = minima.rbegin(); it != minima.rend(); ++it) {
      if (it->d + 0.01f < best) {
        start = it->rec;
        best = it->d;
        bestc = it->curve;
      }
    }
  }
  if (start == 0) return;
  first = t.first[static_cast<std::size_t>(bestc)];
  last = t.last[static_cast<std::size_t>(bestc)];
  t.first[static_cast<std::size_t>(bestc)] = last;
  // The table mark and the index must change together, or the next search would offer this curve
  // again.
  ix.remove(bestc);
  if (s.v30 && best > s.clearance) start = first;
}

void liaison_simple(const P3& P, const P3& Q, int code) {
  put_move(P, code);
  // The crossing in XY is made at the higher of the two heights: from z 2 to z 5 the tool rises
  // over P first, from 5 to 2 it comes down over Q.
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
    // With zs 20, P.z 12, Q.z 15 and approach 3 this gives 26; the other form with margin 10 gives
    // 30. Both are then capped at the safety height.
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
  // The rapid descent stops at least the approach distance above Q, and the rest is made as a link
  // move. With Q.z 10, approach 3 and zq 8, passlink31 goes to 11 and then to 13.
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
    // The profile holds x, y, z triples, so these are the heights of its first and last points
    // (indices 2 and 11 for n = 4), set to the real ends before the correction.
    profile[2] = P.z;
    profile[static_cast<std::size_t>(3 * n - 1)] = Q.z;
    facetreader::corprof2(s.safety, profile.data(), n, st, 0);
  }
  // st is still 0 when no profile point was found, so that case takes the retract link too.
  if (st != 1 || n < 2) {
    liaison_degagee(s, P, Q);
    return;
  }
  // The first profile point is the tool's present position and is not written again.
  for (int i = 2; i <= n; ++i) {
    const float* p = profile.data() + 3 * (i - 1);
    put_move({p[0], p[1], p[2]}, partmodel::MOVE_LINK);
  }
}

void enchaine(const LinkSettings& s, P3& P, int first, int last, int& start) {
  const P3 Q = read_record(start);
  const float d = std::fabs(P.x - Q.x) + std::fabs(P.y - Q.y);
  // passlink31 writes no link when the tool already stands at the start; passlink30 writes one
  // even then.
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
  // The link has already reached start, so cutting begins at its neighbour. For records 5 to 9,
  // start 9 cuts 8 down to 5 and start 5 cuts 6 up to 9. A curve of a single record has nothing to
  // cut.
  if (start == last) {
    if (last != first) cut(last - step, first, -step);
    start = first;
  } else if (start == first) {
    cut(first + step, last, step);
    start = last;
  } else {
    // Start 7 of 5 to 9 cuts 8, 9, 6, 7. Record 5 is passed over because on a closed curve it lies
    // at the same XY place as 9, and the tool ends where it entered.
    cut(start + step, last, step);
    cut(first + step, start, step);
  }
  P = read_record(start);
}

}  // namespace earlylink
